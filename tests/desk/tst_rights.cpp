#include "backupwindow.h"
#include "customerregister.h"
#include "database.h"
#include "delivererregister.h"
#include "deliveryboard.h"
#include "deskwiring.h"
#include "districtregister.h"
#include "fakes.h"
#include "loginrun.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "ordermaintenance.h"
#include "passwords.h"
#include "productregister.h"
#include "reportwindow.h"
#include "services.h"
#include "session.h"
#include "settingswindow.h"
#include "settlementwindow.h"
#include "stockentry.h"
#include "testdb.h"
#include "userregister.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace varunda;

namespace {

// Each right a user row holds, by column.
const QStringList Rights{"ped", "pro", "cli", "rel", "usu", "con", "ent", "bac", "exc", "etg"};

// Every item of the desk's menus: what each needs, and the window it opens ("" for none
// that the test opens: the desk's own keys, leaving, the about box).
struct Item {
    const char* name;
    const char* right; // "" for always, "-" for never here
    const char* window;
};
const Item Items[] = {
    {"menu_1", "pro", "cad_pro"},
    {"menu_2", "cli", "cad_cli"},
    {"menuBairros", "con", "cad_bai"},
    {"menuEntregadores", "etg", "cad_ent"},
    {"menu_4", "usu", "cad_usu"},
    {"menu_8", "", ""},
    {"menuNovoPedido", "ped", ""},
    {"menuAtender", "ped", ""},
    {"menuRepetir", "ped", ""},
    {"menuGravar", "ped", ""},
    {"menuConsulta", "ped", "cons_ped"},
    {"menu_6", "ent", "ent"},
    {"menuEntregas", "etg", ""},
    {"menuAcerto", "etg", "acerto_ent"},
    {"menu_3", "rel", "rel"},
    {"menu_5", "con", "con"},
    {"menu_7", "bac", "bac"},
    {"menuTrocarUsuario", "", ""},
    {"menuSobre", "", ""},
    // Only with a stored order on screen, which none of these runs shows.
    {"menuReimprimir", "-", ""},
    {"menuCancelar", "-", ""},
};

const Item* itemNamed(const QString& name) {
    for (const Item& item : Items)
        if (name == QLatin1String(item.name))
            return &item;
    return nullptr;
}

// The toolbar's positions 1..7 and their rights, then the board's button.
const char* const ToolbarRights[] = {"pro", "cli", "rel", "usu", "con", "ent", "bac"};

// Every item of the menu bar, each menu brought up to date as when it opens.
QList<QAction*> menuItems(MainWindow* a) {
    QList<QAction*> out;
    for (QAction* top : a->menuBar()->actions()) {
        if (!top->menu())
            continue;
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
            if (!action->isSeparator() && !action->menu())
                out << action;
    }
    return out;
}

} // namespace

// A user with one right, logged in through the login window, against every item of the
// desk's menus and toolbar and the windows they open.
class TestRights : public QObject {
    Q_OBJECT

    // The program's own window wiring on each desk.
    struct Run : test::LoginRun {
        std::unique_ptr<DeskWiring> wiring;
        Run() {
            onDesk = [this](MainWindow* a) { wiring = std::make_unique<DeskWiring>(a); };
        }
    };

private Q_SLOTS:
    void eachRightOpensItsOwn_data() {
        QTest::addColumn<QStringList>("granted");
        for (const QString& right : Rights)
            QTest::newRow(qPrintable(right)) << QStringList{right};
        QTest::newRow("every right") << Rights;
    }

    void eachRightOpensItsOwn() {
        QFETCH(QStringList, granted);
        Run run;
        test::UserRow user{QStringLiteral("caixa"), passwords::hash(QStringLiteral("123"))};
        const auto has = [&granted](const char* right) { return granted.contains(QLatin1String(right)); };
        user.ped = has("ped");
        user.pro = has("pro");
        user.cli = has("cli");
        user.rel = has("rel");
        user.usu = has("usu");
        user.con = has("con");
        user.ent = has("ent");
        user.bac = has("bac");
        user.exc = has("exc");
        user.etg = has("etg");
        test::insertUser(*run.db, user);
        // A deliverer, so that the settling up has someone to show.
        run.db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Zé', 1)"));

        MainWindow* a = run.login(QStringLiteral("caixa"), QStringLiteral("123"));
        QVERIFY(a);
        QVERIFY(a->isVisible());

        // Every item as its right says; an item this table does not know fails, to be added.
        QStringList enabled, expectedEnabled;
        for (QAction* action : menuItems(a)) {
            const Item* item = itemNamed(action->objectName());
            QVERIFY2(item, qPrintable(QStringLiteral("menu item not in the table: ") + action->objectName() +
                                      QLatin1Char(' ') + action->text()));
            if (action->isEnabled())
                enabled << action->objectName();
            if (!*item->right || (QLatin1String(item->right) != QLatin1String("-") && has(item->right)))
                expectedEnabled << action->objectName();
        }
        QCOMPARE(enabled, expectedEnabled);
        for (int position = 1; position <= 7; ++position)
            QVERIFY2(a->toolbarButton(position)->isEnabled() == has(ToolbarRights[position - 1]),
                     qPrintable(QString::number(position)));
        QVERIFY(a->toolbarButton(8)->isEnabled());
        QCOMPARE(a->toolbarEntregas->isEnabled(), has("etg"));

        // Each item triggered: only the enabled ones open their window, and the windows that
        // guard money open with their buttons usable.
        QStringList guardedButtons;
        run.fakes.opener.onOpen = [&guardedButtons](QDialog* window) {
            if (auto* r = qobject_cast<RegisterWindow*>(window);
                r && (window->objectName() == QLatin1String("cad_bai") ||
                      window->objectName() == QLatin1String("cad_ent"))) {
                for (QPushButton* b : {r->Command1, r->Command2, r->Command4})
                    if (b->isEnabled())
                        guardedButtons << window->objectName() + QLatin1Char('.') + b->objectName();
            }
            if (auto* cons = qobject_cast<OrderMaintenance*>(window); cons && cons->Command2->isEnabled())
                guardedButtons << QStringLiteral("cons_ped.Command2");
        };
        QStringList expectedWindows, expectedButtons;
        for (QAction* action : menuItems(a)) {
            const Item* item = itemNamed(action->objectName());
            if (!*item->window)
                continue;
            if (action->isEnabled()) {
                expectedWindows << QLatin1String(item->window);
                if (QLatin1String(item->window) == QLatin1String("cad_bai") ||
                    QLatin1String(item->window) == QLatin1String("cad_ent"))
                    for (const char* b : {"Command1", "Command2", "Command4"})
                        expectedButtons << QLatin1String(item->window) + QLatin1Char('.') + QLatin1String(b);
                if (QLatin1String(item->window) == QLatin1String("cons_ped") && has("exc"))
                    expectedButtons << QStringLiteral("cons_ped.Command2");
            }
            action->trigger();
        }
        QCOMPARE(run.fakes.opener.opened, expectedWindows);
        QCOMPARE(guardedButtons, expectedButtons);
        // The board is the desk's own window, kept open beside it.
        a->menuEntregas->trigger();
        QCOMPARE(a->entregas != nullptr && a->entregas->isVisible(), has("etg"));
        QVERIFY(!run.fakes.programEnd.ended());
        QVERIFY(run.fakes.messages.unexpectedQuestions.isEmpty());
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
