#include "guardedapplication.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "reportwindow.h"
#include "services.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <memory>

int main(int argc, char** argv) {
    varunda::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varunda"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varunda.png")));

    using namespace varunda;
    std::unique_ptr<MainWindow> desk;
    LoginWindow acesso([&desk]() -> DeskWindow* {
        desk = std::make_unique<MainWindow>();
        desk->setToolbarHandler(3, [w = desk.get()] {
            ReportWindow rel(w);
            Services::opener().openModal(&rel);
        });
        return desk.get();
    });
    if (const auto ended = acesso.run())
        return *ended;
    return app.exec();
}
