#include "guardedapplication.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "services.h"
#include "settingswindow.h"
#include "stockentry.h"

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
        MainWindow* a = desk.get();
        a->setToolbarHandler(5, [a] {
            SettingsWindow con(a, a);
            Services::opener().openModal(&con);
        });
        a->setToolbarHandler(6, [a] {
            StockEntry ent(a);
            Services::opener().openModal(&ent);
        });
        // TODO(lead): once the desk branch is merged MainWindow implements DeskOrders; then
        // add #include "ordermaintenance.h" and wire "Consulta":
        // a->setConsultaHandler([a] {
        //     OrderMaintenance cons_ped(a, a);
        //     Services::opener().openModal(&cons_ped);
        // });
        return a;
    });
    if (const auto ended = acesso.run())
        return *ended;
    return app.exec();
}
