#include "guardedapplication.h"

#include "services.h"

#include <exception>

namespace varunda {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Services::messages().error(activeWindow(),
                                   QStringLiteral("Ocorreu um erro e a operação não foi concluída:\n%1")
                                       .arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Services::messages().error(
            activeWindow(), QStringLiteral("Ocorreu um erro desconhecido e a operação não foi concluída."));
    }
    return false;
}

} // namespace varunda
