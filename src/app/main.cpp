#include "callerid.h"
#include "commandline.h"
#include "deskwiring.h"
#include "guardedapplication.h"
#include "keyboard.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "services.h"
#include "startup.h"
#include "terminalprogress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace varunda;

QtMessageHandler previousHandler = nullptr;

// While the application starts, a fatal error is the platform plugin failing to load (no
// display, a plugin missing): told in Portuguese and ended with 1, not aborted.
void failedStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    std::fputs(startup::displayFailedText(message.trimmed()).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // Answered on the terminal before the application exists, so no display is needed.
    if (const auto ended = startup::answerCommandLine(argc, argv))
        return *ended;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Moving to a server: a terminal job without windows.
    {
        if (const auto url = startup::copyToRequested(arguments)) {
            QCoreApplication core(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("Varunda"));
            startup::startLog();
            if (url->isEmpty()) {
                std::fputs(
                    "--copy-to: falta o endereço do servidor (ex.: postgresql://varunda@servidor/varunda)\n",
                    stderr);
                return 2;
            }
            startup::CopyReport report;
            {
                // On the error output, so that the report on the standard output stays as it was;
                // its last line is ended before the report is written.
                TerminalProgress progress([](const QString& text) {
                    std::fputs(text.toLocal8Bit().constData(), stderr);
                    std::fflush(stderr);
                });
                report = startup::copyToServer(*url, progress);
            }
            std::fputs(report.text.toLocal8Bit().constData(), report.exitCode == 0 ? stdout : stderr);
            return report.exitCode;
        }
    }
    // Without a display the toolkit would abort with a core dump; the operator gets a sentence.
    if (const QString missing = startup::missingDisplay(arguments, QProcessEnvironment::systemEnvironment());
        !missing.isEmpty()) {
        std::fputs(missing.toLocal8Bit().constData(), stderr);
        return 1;
    }
    previousHandler = qInstallMessageHandler(failedStart);
    varunda::GuardedApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    loadToolkitTranslations();
    installEnterPressesButton();
    QApplication::setApplicationName(QStringLiteral("Varunda"));
    // As soon as the data folder is known (it takes the application's name).
    startup::startLog();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varunda.png")));

    // The passwords are typed in masked dialogs; the outcome is told on the terminal and in a
    // box, for a program started from a shortcut.
    if (startup::changeKeyRequested(QApplication::arguments())) {
        const auto report = startup::changeDatabaseKey(nullptr);
        std::fputs(report.text.toLocal8Bit().constData(), report.exitCode == 0 ? stdout : stderr);
        if (report.exitCode == 0)
            Services::messages().information(nullptr, report.text.trimmed());
        else
            Services::messages().error(nullptr, report.text.trimmed());
        return report.exitCode;
    }

    std::unique_ptr<MainWindow> desk;
    std::unique_ptr<DeskWiring> wiring;
    LoginWindow acesso([&desk, &wiring]() -> DeskWindow* {
        desk = std::make_unique<MainWindow>();
        wiring = std::make_unique<DeskWiring>(desk.get());
        return desk.get();
    });
    if (const auto ended = acesso.run())
        return *ended;
    return app.exec();
}
