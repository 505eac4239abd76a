#include "customerregister.h"
#include "guardedapplication.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "productregister.h"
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
    std::unique_ptr<CustomerRegisterOpener> customers;
    LoginWindow acesso([&desk, &customers]() -> DeskWindow* {
        desk = std::make_unique<MainWindow>();
        customers = std::make_unique<CustomerRegisterOpener>(desk.get());
        desk->setToolbarHandler(1, [w = desk.get()] { ProductRegister::open(w, w); });
        desk->setToolbarHandler(2, [c = customers.get()] { c->openCustomerRegister(); });
        return desk.get();
    });
    if (!acesso.load())
        return 1;
    Services::opener().openModal(&acesso);
    if (Services::programEnd().ended() || !desk)
        return 0;
    return app.exec();
}
