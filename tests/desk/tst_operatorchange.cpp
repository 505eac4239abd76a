// Leaving the desk: "Sair", the window's close and "Trocar de usuário", with an order on
// screen or without, and the rights of the operator who comes next.

#include "deliveryboard.h"
#include "deskworld.h"
#include "loginwindow.h"
#include "passwords.h"
#include "storedorderpanel.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

const QString Discard = QStringLiteral("Descartar as alterações?");

// Every toolbar right, the desk and the board: "ana" has all of them, "bia" only the reports.
struct Operator {
    QString name;
    QString password;
    bool all;
};
const Operator Ana{QStringLiteral("ana"), QStringLiteral("Abc1"), true};
const Operator Bia{QStringLiteral("bia"), QStringLiteral("Xyz9"), false};

struct Shop : World {
    Shop() {
        for (const Operator& o : {Ana, Bia}) {
            test::UserRow user{o.name, passwords::hash(o.password)};
            user.ped = user.pro = user.cli = user.usu = user.con = user.ent = user.bac = user.exc = o.all;
            user.rel = true;
            test::insertUser(*db, user);
            db->exec(QStringLiteral("update usuarios set etg = ? where usuario = ?"), {o.all, o.name});
        }
        // Whatever the login window shows, the test types and presses as the operator would.
        fakes.opener.onOpen = [this](QDialog* window) {
            auto* acesso = qobject_cast<LoginWindow*>(window);
            QVERIFY(acesso);
            deskShownDuringLogin = w->isVisible();
            if (login)
                login(*acesso);
        };
    }

    // "Trocar de usuário" by its key; `who` logs in when the login window shows.
    void changeTo(const Operator& who) {
        login = [who](LoginWindow& acesso) {
            acesso.usu->setText(who.name);
            acesso.sen->setText(who.password);
            QTest::mouseClick(acesso.Command1, Qt::LeftButton);
        };
        changeByKey();
    }
    void changeByKey() {
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
    }

    // One line of two "Pizza grande", for the caller "3333".
    void composeOrder() {
        callFrom(*w, QStringLiteral("3333"));
        QTest::keyClicks(w->order->qua, QStringLiteral("2"));
        w->order->pro->setCurrentIndex(w->order->pro->findText(QStringLiteral("Pizza grande")));
        QTest::mouseClick(w->order->Command1, Qt::LeftButton);
        QCOMPARE(row(w->order->grid1, 0).mid(0, 3), (QStringList{"2", "5", "Pizza grande"}));
    }

    // The order on screen: nothing, lines typed, or those lines stored.
    void prepareOrder(const QString& state) {
        if (state == QLatin1String("vazio"))
            return;
        composeOrder();
        if (state == QLatin1String("gravado")) {
            w->menuGravar->trigger();
            QVERIFY2(!w->order->num->text().isEmpty(), qPrintable(log().join(QLatin1Char('|'))));
            fakes.messages.clear();
        }
    }

    int loginsShown() const { return int(fakes.opener.opened.count(QStringLiteral("acesso"))); }

    std::function<void(LoginWindow&)> login;
    bool deskShownDuringLogin = true;
};

// The desk's own controls that the orders right guards.
QList<QWidget*> deskControls(MainWindow& a) {
    return {a.order->Command1, a.order->Command2,  a.order->Command3, a.Command4,        a.Command5,
            a.customer->fon,   a.customer->Frame1, a.order->Frame2,   a.customer->Frame3};
}

QList<QAction*> deskItems(MainWindow& a) {
    return {a.menuNovoPedido, a.menuAtender, a.menuRepetir, a.menuGravar, a.menuConsulta, a.menuEntregas};
}

// What `who` may use, everything checked both ways.
void checkRightsOf(MainWindow& a, const Operator& who) {
    for (int position = 1; position <= 8; ++position) {
        const bool expected = who.all || position == 3 || position == 8;
        QVERIFY2(a.toolbarButton(position)->isEnabled() == expected, qPrintable(QString::number(position)));
        QVERIFY2(a.menuItem(position)->isEnabled() == expected, qPrintable(QString::number(position)));
    }
    QCOMPARE(a.toolbarEntregas->isEnabled(), who.all);
    for (QWidget* control : deskControls(a))
        QVERIFY2(control->isEnabled() == who.all, qPrintable(control->objectName()));
    for (QAction* item : deskItems(a))
        QVERIFY2(item->isEnabled() == who.all, qPrintable(item->objectName()));
    QCOMPARE(session().usuario, who.name);
    QCOMPARE(session().rights.deskAllowed(), who.all);
    QCOMPARE(a.windowTitle(),
             QStringLiteral("Varunda - Sistema de Controle de Tele Entrega - Operador: ") + who.name);
    QCOMPARE(a.operador->text(), QStringLiteral("Operador: ") + who.name);
    QVERIFY(a.operador->isVisible());
}

} // namespace

class TestOperatorChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "Sair" and the window's close ask only when lines typed would be lost; "Não" keeps all
    // of it on screen and the program running.
    void leavingAsksForAnOrderNotStored_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ends");
        for (const char* way : {"Sair", "fechar"}) {
            QTest::addRow("%s, sem pedido", way) << way << "vazio" << false << false << true;
            QTest::addRow("%s, linhas, Não", way) << way << "linhas" << false << true << false;
            QTest::addRow("%s, linhas, Sim", way) << way << "linhas" << true << true << true;
            QTest::addRow("%s, gravado", way) << way << "gravado" << false << false << true;
        }
    }
    void leavingAsksForAnOrderNotStored() {
        QFETCH(QString, way);
        QFETCH(QString, order);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, ends);
        Shop shop;
        MainWindow& w = *shop.w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        shop.prepareOrder(order);
        const QStringList lines = row(w.order->grid1, 0);
        const QString obs = QStringLiteral("portão azul");
        w.order->obs->setText(obs);
        if (asked)
            shop.fakes.messages.answers.enqueue(answer);

        if (way == QLatin1String("Sair"))
            w.toolbarButton(8)->trigger();
        else
            w.close();

        QCOMPARE(shop.fakes.messages.unexpectedQuestions, QStringList());
        if (asked) {
            QCOMPARE(shop.log(), QStringList{Discard});
            // Enter or a stray key keeps the order.
            QCOMPARE(shop.fakes.messages.log[0].defaultButton, test::FakeMessages::Button::No);
        } else {
            QCOMPARE(shop.log(), QStringList());
        }
        QCOMPARE(shop.fakes.programEnd.ended(), ends);
        if (ends) {
            QCOMPARE(shop.fakes.programEnd.code, 0);
            return;
        }
        QVERIFY(w.isVisible());
        QCOMPARE(row(w.order->grid1, 0), lines);
        QCOMPARE(w.order->obs->text(), obs);
        QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana Souza"));
        // Asked again the next time: nothing was given up.
        shop.fakes.messages.answers.enqueue(true);
        w.toolbarButton(8)->trigger();
        QVERIFY(shop.fakes.programEnd.ended());
        QCOMPARE(shop.log(), (QStringList{Discard, Discard}));
    }

    // From all rights to few and back: the desk goes back to the login without ending the
    // program, and every menu item, button and field follows the operator now logged in.
    void changeAppliesTheNewOperatorsRights_data() {
        QTest::addColumn<bool>("fromAll");
        QTest::newRow("de todos os direitos para poucos") << true;
        QTest::newRow("de poucos direitos para todos") << false;
    }
    void changeAppliesTheNewOperatorsRights() {
        QFETCH(bool, fromAll);
        const Operator& first = fromAll ? Ana : Bia;
        const Operator& next = fromAll ? Bia : Ana;
        Shop shop;
        MainWindow& w = *shop.w;
        shop.changeTo(first);
        checkRightsOf(w, first);
        QVERIFY(w.menuUtilitarios->actions().contains(w.menuTrocarUsuario));
        QCOMPARE(w.menuTrocarUsuario->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
        if (first.all) {
            w.abreEntregas();
            QVERIFY(w.entregas && w.entregas->isVisible());
        }

        shop.changeTo(next);
        QCOMPARE(shop.loginsShown(), 2);
        QVERIFY(!shop.deskShownDuringLogin);
        QVERIFY(w.isVisible());
        QVERIFY(!shop.fakes.programEnd.ended());
        QCOMPARE(shop.log(), QStringList());
        checkRightsOf(w, next);
        // The board of the operator before is not left open.
        if (w.entregas)
            QVERIFY(!w.entregas->isVisible());
        if (next.all)
            QCOMPARE(test::focused(), w.customer->fon);
    }

    // The caller and the order of the operator before are not shown to the next one; an order
    // being composed asks first, and "Não" keeps it and the operator.
    void composedOrderAsksFirst_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("changes");
        QTest::newRow("sem pedido") << "vazio" << false << false << true;
        QTest::newRow("linhas, Não") << "linhas" << false << true << false;
        QTest::newRow("linhas, Sim") << "linhas" << true << true << true;
        QTest::newRow("gravado") << "gravado" << false << false << true;
    }
    void composedOrderAsksFirst() {
        QFETCH(QString, order);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, changes);
        Shop shop;
        MainWindow& w = *shop.w;
        shop.changeTo(Ana);
        shop.prepareOrder(order);
        w.order->obs->setText(QStringLiteral("portão azul"));
        const QStringList lines = row(w.order->grid1, 0);
        if (asked)
            shop.fakes.messages.answers.enqueue(answer);

        shop.changeTo(Bia);
        QCOMPARE(shop.log(), asked ? QStringList{Discard} : QStringList());
        QCOMPARE(shop.fakes.messages.unexpectedQuestions, QStringList());
        QCOMPARE(shop.loginsShown(), changes ? 2 : 1);
        QVERIFY(w.isVisible());
        QVERIFY(!shop.fakes.programEnd.ended());
        if (!changes) {
            checkRightsOf(w, Ana);
            QCOMPARE(row(w.order->grid1, 0), lines);
            QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana Souza"));
            QCOMPARE(w.order->obs->text(), QStringLiteral("portão azul"));
            QVERIFY(w.order->emAndamento());
            return;
        }
        checkRightsOf(w, Bia);
        QCOMPARE(row(w.order->grid1, 0), empty(w.order->grid1->columnCount()));
        QCOMPARE(w.customer->nom->text(), QString());
        QCOMPARE(w.customer->fon->digits(), QString());
        QCOMPARE(w.order->obs->text(), QString());
        QVERIFY(!w.order->emAndamento());
        QVERIFY(!w.storedOrder->reimprimir->isEnabled());
    }

    // A login given up at a change of operator ends the program: the desk of the operator
    // before never comes back unattended.
    void loginGivenUpEndsTheProgram_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancelar") << "Cancelar";
        QTest::newRow("janela fechada") << "fechar";
        QTest::newRow("três senhas erradas") << "senhas";
    }
    void loginGivenUpEndsTheProgram() {
        QFETCH(QString, how);
        Shop shop;
        MainWindow& w = *shop.w;
        shop.changeTo(Ana);
        shop.login = [how](LoginWindow& acesso) {
            if (how == QLatin1String("Cancelar")) {
                QTest::mouseClick(acesso.Command2, Qt::LeftButton);
            } else if (how == QLatin1String("fechar")) {
                acesso.close();
            } else {
                for (int i = 0; i < 3; ++i) {
                    acesso.usu->setText(Ana.name);
                    acesso.sen->setText(QStringLiteral("errada"));
                    QTest::mouseClick(acesso.Command1, Qt::LeftButton);
                }
            }
        };
        shop.changeByKey();
        QCOMPARE(shop.loginsShown(), 2);
        QVERIFY(shop.fakes.programEnd.ended());
        QCOMPARE(shop.fakes.programEnd.code, 0);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestOperatorChange)
#include "tst_operatorchange.moc"
