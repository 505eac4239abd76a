#include "guardedapplication.h"

#include "programlog.h"
#include "services.h"

#include <QtGlobal>
#include <exception>

namespace varunda {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // The operator gets a plain Portuguese notice; the technical text (often the engine's
    // English message and its SQL) goes to the log for whoever supports the installation.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCritical("Varunda: erro não tratado: %s", e.what());
    } catch (...) {
        qCritical("Varunda: erro não tratado de tipo desconhecido");
    }
    // Names the log file, so that the operator can find it for whoever supports them.
    Services::messages().error(activeWindow(),
                               QStringLiteral("Ocorreu um erro e a operação não foi concluída. ") +
                                   programlog::detailsSentence());
    return false;
}

} // namespace varunda
