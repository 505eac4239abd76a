#include "fakes.h"

#include "keyboard.h"

namespace varunda::test {

FakeServices::FakeServices() {
    resetSession();
    Services::setMessages(&messages);
    Services::setOpener(&opener);
    Services::setProgramEnd(&programEnd);
    Services::setClock(&clock);
    Services::setDirectory(&directory);
    Services::setDataDirectory(&dataDirectory);
    Services::setPrinters(&printers);
    Services::setPasswordPrompt(&passwords);
    // The keys behave as in the program: Enter presses the focused button.
    installEnterPressesButton();
}

FakeServices::~FakeServices() {
    Services::setMessages(nullptr);
    Services::setOpener(nullptr);
    Services::setProgramEnd(nullptr);
    Services::setClock(nullptr);
    Services::setDirectory(nullptr);
    Services::setDataDirectory(nullptr);
    Services::setPrinters(nullptr);
    Services::setPasswordPrompt(nullptr);
    resetSession();
}

} // namespace varunda::test
