/*
 * Installs the fake services for one test's lifetime and gives the fake progress display a
 * Progress that records each update into the run it was opened for. Each open appends a Run and
 * hands its RecordedProgress that run's index. The constructor resets the session before
 * installing the fakes, and the destructor removes them before resetting it again.
 */
#include "fakes.h"

#include "keyboard.h"

namespace varunda::test {

namespace {

class RecordedProgress final : public Progress {
public:
    RecordedProgress(FakeProgressDisplay& display, qsizetype run) : display_(display), run_(run) {}

protected:
    bool update() override {
        // Looked up by index on every update, because a later open appends to runs and may move
        // the earlier elements.
        auto& run = display_.runs[run_];
        run.percents.append(percent());
        ++run.updates;
        // A part is recorded only when it differs from the last one, so several updates in the
        // same part add it once.
        if (!partName().isEmpty() && (run.parts.isEmpty() || run.parts.last() != partName()))
            run.parts.append(partName());
        // A finished run is never told to stop, whatever the cancel settings are.
        if (finished())
            return true;
        // Any one condition stops the run. With cancelAt 50, updates at 30 and 60 answer true,
        // then false, and mark the run cancelled.
        const bool stop = (display_.cancelAt >= 0 && percent() >= display_.cancelAt) ||
                          (!display_.cancelInPart.isEmpty() && partName() == display_.cancelInPart) ||
                          (display_.cancelAtUpdate >= 0 && run.updates >= display_.cancelAtUpdate);
        if (stop)
            run.cancelled = true;
        return !stop;
    }

private:
    FakeProgressDisplay& display_;
    qsizetype run_;
};

} // namespace

std::unique_ptr<Progress> FakeProgressDisplay::open(QWidget*, const QString& text) {
    runs.append({text, {}, {}, false, 0});
    return std::make_unique<RecordedProgress>(*this, runs.size() - 1);
}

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
    setProgressDisplay(&progress);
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
    setProgressDisplay(nullptr);
    resetSession();
}

} // namespace varunda::test
