#include "backupwindow.h"
#include "guardedapplication.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "services.h"
#include "userregister.h"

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
        desk->setToolbarHandler(4, [w = desk.get()] {
            UserRegister cad_usu(w);
            Services::opener().openModal(&cad_usu);
        });
        desk->setToolbarHandler(7, [w = desk.get()] {
            BackupWindow bac(w);
            Services::opener().openModal(&bac);
        });
        return desk.get();
    });
    if (!acesso.load())
        return 1;
    Services::opener().openModal(&acesso);
    if (Services::programEnd().ended() || !desk)
        return 0;
    return app.exec();
}
