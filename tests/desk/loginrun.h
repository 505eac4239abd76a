#pragma once

// A desk started as the program starts it: the login window handing over to a real main
// window, on a fresh program database with fake services.
#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "testdb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

namespace varunda::test {

struct LoginRun {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = createProgramDatabase();
    std::unique_ptr<MainWindow> desk;
    std::unique_ptr<LoginWindow> acesso;
    // Given each desk the login makes, before it is shown (the program's window wiring).
    std::function<void(MainWindow*)> onDesk;

    // The name and password typed and "OK" clicked: the desk, or null when none was made.
    MainWindow* login(const QString& name, const QString& password) {
        acesso = std::make_unique<LoginWindow>([this]() -> DeskWindow* {
            desk = std::make_unique<MainWindow>();
            if (onDesk)
                onDesk(desk.get());
            return desk.get();
        });
        if (!acesso->load())
            return nullptr;
        acesso->show();
        acesso->usu->setText(name);
        acesso->sen->setText(password);
        QTest::mouseClick(acesso->Command1, Qt::LeftButton);
        return desk.get();
    }
};

} // namespace varunda::test
