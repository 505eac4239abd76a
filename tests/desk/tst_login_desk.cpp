/*
 * Checks that logging in through test::LoginRun hands over to the real MainWindow and that the
 * stored user's rights shape it. Each test builds a fresh Run, stores one user row or none, and
 * logs in with a name and password. It then checks which desk controls and toolbar positions are
 * enabled and which caption the customer key shows. A wrong password returns no window, keeps the
 * login window visible and leaves exactly one message.
 */
#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "loginrun.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "passwords.h"
#include "session.h"
#include "testdb.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace varunda;

// The login handing over to the real main window.
class TestLoginDesk : public QObject {
    Q_OBJECT

    using Run = test::LoginRun;

    // The desk controls that a lack of the orders right must disable: the order and customer
    // panels' buttons and frames plus the customer key field.
    static QList<QWidget*> deskControls(MainWindow* a) {
        return {a->order->Command1, a->order->Command2,  a->order->Command3, a->Command4,        a->Command5,
                a->customer->fon,   a->customer->Frame1, a->order->Frame2,   a->customer->Frame3};
    }

private Q_SLOTS:
    // With ped and rel false, every desk control is off and only toolbar position 3 is disabled.
    // Setting fone_numero to 'N' turns the key caption into "Número:".
    void operatorWithoutOrdersRightGetsALauncher() {
        Run run;
        test::UserRow user{QStringLiteral("caixa"), passwords::hash(QStringLiteral("123"))};
        user.ped = false;
        user.rel = false;
        test::insertUser(*run.db, user);
        run.db->exec(QStringLiteral("update geral set fone_numero = 'N'"));

        MainWindow* a = run.login(QStringLiteral("caixa"), QStringLiteral("123"));
        QVERIFY(a);
        QVERIFY(a->isVisible());
        QVERIFY(!run.acesso->isVisible());
        for (QWidget* w : deskControls(a))
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        for (int pos = 1; pos <= 8; ++pos)
            QCOMPARE(a->toolbarButton(pos)->isEnabled(), pos != 3);
        QCOMPARE(a->customer->Label1->text(), QStringLiteral("Número:"));
    }

    // With an unset ped the desk stays usable. bac false disables position 7 alone, while position
    // 8 stays enabled, and the caption keeps "Fone:".
    void fullRightsLeaveTheDeskUsable() {
        Run run;
        test::UserRow user{QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))};
        user.ped = std::nullopt; // an unset orders right does not lock the desk
        user.bac = false;
        test::insertUser(*run.db, user);

        MainWindow* a = run.login(QStringLiteral("ana"), QStringLiteral("Abc1"));
        QVERIFY(a);
        for (QWidget* w : deskControls(a))
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!a->toolbarButton(7)->isEnabled());
        QVERIFY(a->toolbarButton(8)->isEnabled());
        QCOMPARE(a->customer->Label1->text(), QStringLiteral("Fone:"));
    }

    // Empty credentials on a database with no users still yield a window, but only toolbar
    // positions 4 and 8 are enabled.
    void noUsersOpensOnlyTheUsersRegister() {
        Run run;
        MainWindow* a = run.login(QString(), QString());
        QVERIFY(a);
        for (int pos = 1; pos <= 8; ++pos)
            QCOMPARE(a->toolbarButton(pos)->isEnabled(), pos == 4 || pos == 8);
        for (QWidget* w :
             {static_cast<QWidget*>(a->Command4), static_cast<QWidget*>(a->Command5),
              static_cast<QWidget*>(a->customer->fon), static_cast<QWidget*>(a->customer->Frame1),
              static_cast<QWidget*>(a->order->Frame2), static_cast<QWidget*>(a->customer->Frame3)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    }

    // The password differs only in letter case and is still rejected, so the check is
    // case-sensitive.
    void wrongPasswordKeepsTheDeskUnbuilt() {
        Run run;
        test::insertUser(*run.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        QVERIFY(!run.login(QStringLiteral("ana"), QStringLiteral("ABC1")));
        QVERIFY(run.acesso->isVisible());
        QCOMPARE(run.fakes.messages.texts(), QStringList{QStringLiteral("Senha incorreta.")});
    }
};

// QTEST_MAIN supplies main(), which creates the application object the widgets need.
QTEST_MAIN(TestLoginDesk)
#include "tst_login_desk.moc"
