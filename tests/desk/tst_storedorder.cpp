/*
 * Tests how the desk handles an order that is already stored: reprinting it as a second copy,
 * storing a changed order before printing, and cancelling it at the desk or in "Consulta Pedidos",
 * including the refusals when it was cancelled elsewhere or the user lacks the right. Each test
 * builds a fresh Desk, which seeds its own program database with products, a customer and print
 * settings, then opens MainWindow with a FakePrinter and types orders as key presses. Tests
 * compare the recorded print calls, the fake message texts, and test::allRows snapshots taken
 * before and after to show whether the database changed. Cancel questions are answered through
 * fakes.opener.onOpen, so answerCancel must be called before the click that opens the question.
 */
#include "cancelquestion.h"
#include "customerpanel.h"
#include "database.h"
#include "deliveryboard.h"
#include "fakes.h"
#include "keys.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "ordercancel.h"
#include "ordermaintenance.h"
#include "orderpanel.h"
#include "progresschecks.h"
#include "session.h"
#include "storedorderpanel.h"
#include "testdb.h"
#include "windowlinks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

using namespace varunda;
using test::press;
using test::typeText;
using varunda::test::FakeServices;

namespace {

// The text must be accepted by Money::parse, because the result is dereferenced directly; the
// fixtures use a decimal comma, as in "12,5".
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

class FakePrinter final : public OrderPrinter {
public:
    // The defaulted == lets QCOMPARE compare whole lists of calls, and the toString overload below
    // makes a failed comparison print each call readably.
    struct Call {
        std::int32_t numero;
        int option;
        PrintCopy copy;
        bool operator==(const Call&) const = default;
    };
    // Nothing is printed; each call is only appended to calls, in order, so a test can check both
    // the count and the copy kind.
    void imprime(std::int32_t numero, int option, QWidget*, PrintCopy copy) override {
        calls.append({numero, option, copy});
    }
    QList<Call> calls;
};

// QTest finds this overload through the Call type when a comparison fails; PrintCopy::Second shows
// as "2ª via" and every other copy kind as "1ª via".
char* toString(const FakePrinter::Call& c) {
    return QTest::toString(QStringLiteral("(%1, opção %2, %3)")
                               .arg(c.numero)
                               .arg(c.option)
                               .arg(c.copy == PrintCopy::Second ? "2ª via" : "1ª via"));
}

// The desk with a stock-controlled pizza (5, 10 in stock) and esfiha (9, 100), a soda without
// stock control (12) and a caller, printing tickets; orders are typed at it by keys.
struct Desk {
    FakeServices fakes;
    // Each Desk gets its own database, so rows stored by one test never show up in another.
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakePrinter printer;
    std::unique_ptr<MainWindow> w;

    Desk() {
        db->exec(QStringLiteral("update geral set impressora=1, taxa=?"), {money("3")});
        // Pizza (5) is stock-controlled with 10 in stock, so the order of 2 stored by storeOrder
        // leaves 8, which is the value later tests check before and after cancelling.
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (5, 'Pizza grande', ?, 1, ?)"),
            {money("30"), money("10")});
        // The soda is not stock-controlled, which is why a cancel writes no devolucoes row for it.
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (12, 'Refrigerante 2L', ?, 0, ?)"),
            {money("12,5"), money("0")});
        // Esfiha starts at 100, so adding one to an order and storing it leaves 99.
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (9, 'Esfiha', ?, 1, ?)"),
            {money("2,5"), money("100")});
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '3333', 'Ana Souza')"));
        w = std::make_unique<MainWindow>();
        // The printer is attached before showDesk, so every print made by the tests goes to
        // FakePrinter.
        w->setOrderPrinter(&printer);
        w->applyRights(session().rights);
        w->showDesk();
    }

    // A call from Ana for 2 pizzas and a soda, stored with F12; the desk then starts a new order.
    std::int32_t storeOrder(bool startNew = true) {
        w->customer->fon->setFocus();
        // Processing events lets the focus change take effect before the keys are typed.
        QCoreApplication::processEvents();
        typeText(QStringLiteral("3333"));
        press(Qt::Key_Tab);
        // Each pair is typed as quantity, Tab, product code, Tab, then Space to add the item:
        // first 2 × product 5, then 1 × product 12.
        for (const auto& [qtde, code] : {std::pair{"2", "5"}, std::pair{"1", "12"}}) {
            typeText(QString::fromLatin1(qtde));
            press(Qt::Key_Tab);
            typeText(QString::fromLatin1(code));
            press(Qt::Key_Tab);
            press(Qt::Key_Space);
        }
        press(Qt::Key_F12);
        // The number is read before F2 starts a new order and clears the desk.
        const std::int32_t numero = w->order->pedido.numero();
        if (startNew)
            press(Qt::Key_F2);
        // Storing may already have printed or shown messages, so they are dropped; each test then
        // sees only what its own steps produced.
        printer.calls.clear();
        fakes.messages.clear();
        return numero;
    }
    Money stock(qlonglong codigo) {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=?"), {codigo});
        row.next();
        // A missing row or a null value reads as a default Money instead of failing.
        return row.money(u"estoque_atual").value_or(Money());
    }
    bool cancelled(std::int32_t numero) {
        auto row = db->query(QStringLiteral("select cancelado from pedidos where numero=?"), {numero});
        // An unknown order number or a null flag counts as not cancelled.
        return row.next() && row.boolean(u"cancelado").value_or(false);
    }
    // The cancel question answered as the operator would: the reason typed, then "Sim" or Enter.
    void answerCancel(const QString& motivo, bool yes) {
        // The lambda copies motivo and yes, because it runs later, when the dialog opens during
        // the test's click, after this call has returned.
        fakes.opener.onOpen = [motivo, yes](QDialog* dialog) {
            auto* question = qobject_cast<CancelQuestion*>(dialog);
            QVERIFY(question);
            question->motivo->insert(motivo);
            // Clicking "Sim" confirms; Return in the reason field takes the dialog's default
            // answer, which cancelAnsweredNo expects to be "Não".
            if (yes)
                QTest::mouseClick(question->sim, Qt::LeftButton);
            else
                QTest::keyClick(question->motivo, Qt::Key_Return);
        };
    }
};

} // namespace

class TestStoredOrder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void reprintBroughtBack_data();
    void reprintBroughtBack();
    void reprintFromOrderMaintenance();
    void changedOrderIsStoredFirst();
    void cancelAtTheDesk();
    void cancelAnsweredNo();
    void cancelFromOrderMaintenance();
    void cancelledElsewhereIsNotStoredAgain();
    void withoutDeletionRightNoCancel();
};

void TestStoredOrder::init() {
    // init runs before every test function; a modal dialog left open by the previous test would
    // make this one fail at once.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestStoredOrder::reprintBroughtBack_data() {
    // route picks how the stored order comes back to the desk, and option is the print option that
    // the printer call must then carry.
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("option");
    QTest::newRow("Retornar, bobina") << "retornar" << 1;
    QTest::newRow("Consulta Pedidos, papel A4") << "consulta" << 2;
    QTest::newRow("histórico, meia folha") << "historico" << 3;
}

// Brought back by any road, the order prints again as a second copy (the key F12 and the
// button alike) with the print option chosen, and nothing in the database changes.
void TestStoredOrder::reprintBroughtBack() {
    QFETCH(QString, route);
    QFETCH(int, option);
    Desk d;
    MainWindow& w = *d.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Storing starts a new order, so the first order has to be brought back by the chosen route
    // before it can be reprinted.
    const std::int32_t numero = d.storeOrder();
    d.storeOrder(); // a later order, so that the history shows another one first
    const QStringList before = test::allRows(*d.db);

    if (route == QLatin1String("retornar")) {
        QVERIFY(w.retorna_pedido(numero));
    } else if (route == QLatin1String("consulta")) {
        // Clicking Command1 with the number filled in brings the order back to the desk.
        OrderMaintenance cons_ped(&w, &w);
        cons_ped.num->setText(QString::number(numero));
        QTest::mouseClick(cons_ped.Command1, Qt::LeftButton);
    } else {
        w.customer->fon->setFocus();
        typeText(QStringLiteral("3333"));
        press(Qt::Key_Tab);
        // The history shows the later order first, so one press of ante has to reach the earlier
        // order; the comparison below checks this.
        QTest::mouseClick(w.customer->ante, Qt::LeftButton);
        QCOMPARE(w.customer->lab_ped_atu->text(), QString::number(numero));
        w.customer->grid2->setFocus();
        press(Qt::Key_Return);
    }
    QCOMPARE(w.order->num->text(), QString::number(numero));
    // An unchanged stored order cannot be stored again, but it can be reprinted, and it shows no
    // cancelled banner.
    QVERIFY(!w.order->Command3->isEnabled());
    QVERIFY(w.storedOrder->reimprimir->isEnabled());
    QVERIFY(!w.storedOrder->cancelado->isVisible());
    w.order->selectPrintOption(option);

    // F12 and the reimprimir button both print, so two identical second-copy calls are expected,
    // each with the chosen option.
    QTest::keyClick(&w, Qt::Key_F12);
    QTest::mouseClick(w.storedOrder->reimprimir, Qt::LeftButton);

    const FakePrinter::Call second{numero, option, PrintCopy::Second};
    QCOMPARE(d.printer.calls, (QList<FakePrinter::Call>{second, second}));
    QCOMPARE(test::allRows(*d.db), before);
    QCOMPARE(d.fakes.messages.texts(), QStringList());
}

void TestStoredOrder::reprintFromOrderMaintenance() {
    Desk d;
    MainWindow& w = *d.w;
    const std::int32_t numero = d.storeOrder();
    d.storeOrder();
    w.order->selectPrintOption(2);
    const QStringList before = test::allRows(*d.db);

    OrderMaintenance cons_ped(&w, &w);
    // Nothing chosen: said so, nothing printed.
    QTest::mouseClick(cons_ped.reimprimir, Qt::LeftButton);
    QCOMPARE(d.fakes.messages.texts(), QStringList{"Preencha o número do pedido."});
    cons_ped.num->setText(QString::number(numero));
    QTest::mouseClick(cons_ped.reimprimir, Qt::LeftButton);

    // The print uses option 2, the one selected on the desk, and it is a second copy because the
    // order is already stored.
    QCOMPARE(d.printer.calls, (QList<FakePrinter::Call>{{numero, 2, PrintCopy::Second}}));
    QCOMPARE(test::allRows(*d.db), before);
    // The desk keeps its new order: only the printout happened.
    QVERIFY(w.order->num->text().isEmpty());
}

// An order changed on screen is stored first, and printed as "Gravar e Imprimir" prints it.
void TestStoredOrder::changedOrderIsStoredFirst() {
    Desk d;
    MainWindow& w = *d.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // With false, the stored order stays on screen so that it can be edited.
    const std::int32_t numero = d.storeOrder(false);
    QVERIFY(w.storedOrder->reimprimir->isEnabled());
    // Adds one esfiha (code 9) to the open order, which makes it differ from what is stored.
    w.order->qua->setFocus();
    typeText(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("9"));
    press(Qt::Key_Tab);
    press(Qt::Key_Space);

    QTest::mouseClick(w.storedOrder->reimprimir, Qt::LeftButton);

    // It is printed as a first copy because the change is stored first: esfiha 100 − 1 = 99, pizza
    // still 10 − 2 = 8, and the items are now pizza, soda and esfiha, three rows.
    QCOMPARE(d.printer.calls, (QList<FakePrinter::Call>{{numero, 1, PrintCopy::First}}));
    QCOMPARE(d.stock(9), money("99"));
    QCOMPARE(d.stock(5), money("8"));
    auto items =
        d.db->query(QStringLiteral("select count(*) as n from itens_pedido where numero=?"), {numero});
    QVERIFY(items.next());
    QCOMPARE(items.integer(u"n"), 3);
    // Unchanged now, it prints again as a second copy.
    QTest::mouseClick(w.storedOrder->reimprimir, Qt::LeftButton);
    QCOMPARE(d.printer.calls.last(), (FakePrinter::Call{numero, 1, PrintCopy::Second}));
}

void TestStoredOrder::cancelAtTheDesk() {
    Desk d;
    MainWindow& w = *d.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const std::int32_t numero = d.storeOrder();
    // Storing 2 pizzas took them from stock: 10 − 2 = 8.
    QCOMPARE(d.stock(5), money("8"));
    QVERIFY(!w.storedOrder->cancelar->isEnabled()); // a new order: nothing to cancel
    QVERIFY(w.retorna_pedido(numero));
    QVERIFY(w.storedOrder->cancelar->isEnabled());

    d.answerCancel(QStringLiteral("cliente desistiu"), true);
    QTest::mouseClick(w.storedOrder->cancelar, Qt::LeftButton);

    QCOMPARE(d.fakes.opener.opened, QStringList{"cancela_pedido"});
    QCOMPARE(d.fakes.messages.texts(), QStringList{QStringLiteral("Pedido nº %1 cancelado.").arg(numero)});
    QVERIFY(d.cancelled(numero));
    // The cancel puts the 2 pizzas back (8 + 2 = 10) and records the return in devolucoes, dated
    // by the fake clock.
    QCOMPARE(d.stock(5), money("10"));
    auto returned = d.db->query(
        QStringLiteral("select cod_pro, quantidade, data from devolucoes where numero=?"), {numero});
    QVERIFY(returned.next());
    QCOMPARE(returned.integer(u"cod_pro"), 5);
    QCOMPARE(returned.money(u"quantidade"), money("2"));
    QCOMPARE(returned.dateTime(u"data"), QDateTime(d.fakes.clock.date, d.fakes.clock.time));
    QVERIFY(!returned.next()); // the soda keeps no stock

    // The desk shows it cancelled, with the reason, and offers no second cancel.
    QVERIFY(w.storedOrder->cancelado->isVisible());
    QCOMPARE(w.storedOrder->cancelado->text(), QStringLiteral("CANCELADO - Motivo: cliente desistiu"));
    QVERIFY(!w.storedOrder->cancelar->isEnabled());
    QVERIFY(!w.order->Command3->isEnabled());
    const QStringList after = test::allRows(*d.db);
    d.fakes.messages.clear();
    // Calling cancelaPedido directly on a cancelled order returns false and shows only the
    // already-cancelled message.
    QVERIFY(!cancelaPedido(&w, numero));
    QCOMPARE(d.fakes.messages.texts(), QStringList{OrderCancel::alreadyCancelled(numero)});
    // It prints again (showing CANCELADO), and nothing changes.
    QTest::keyClick(&w, Qt::Key_F12);
    QCOMPARE(d.printer.calls, (QList<FakePrinter::Call>{{numero, 1, PrintCopy::Second}}));
    QCOMPARE(test::allRows(*d.db), after);

    // A new order: no banner.
    press(Qt::Key_F2);
    QVERIFY(!w.storedOrder->cancelado->isVisible());
    // Brought back again later, it still shows cancelled, and so does the caller's history.
    QVERIFY(w.retorna_pedido(numero));
    QVERIFY(w.storedOrder->cancelado->isVisible());
    // Steps back through the caller's history until the cancelled order is shown or ante is
    // disabled; the comparison after the loop fails if the order was never reached.
    while (w.customer->lab_ped_atu->text() != QString::number(numero) && w.customer->ante->isEnabled())
        QTest::mouseClick(w.customer->ante, Qt::LeftButton);
    QCOMPARE(w.customer->lab_ped_atu->text(), QString::number(numero));
    QVERIFY2(
        w.customer->lab_pag_atu->text().endsWith(QStringLiteral("  CANCELADO - Motivo: cliente desistiu")),
        qPrintable(w.customer->lab_pag_atu->text()));
}

// "Não" is the default: Enter in the reason leaves the order as it was.
void TestStoredOrder::cancelAnsweredNo() {
    Desk d;
    MainWindow& w = *d.w;
    const std::int32_t numero = d.storeOrder();
    QVERIFY(w.retorna_pedido(numero));
    const QStringList before = test::allRows(*d.db);
    d.answerCancel(QStringLiteral("engano"), false);
    QTest::mouseClick(w.storedOrder->cancelar, Qt::LeftButton);
    QCOMPARE(d.fakes.opener.opened, QStringList{"cancela_pedido"});
    QCOMPARE(test::allRows(*d.db), before);
    QVERIFY(!w.storedOrder->cancelado->isVisible());
    QVERIFY(d.fakes.messages.texts().isEmpty());
}

// Cancelled in "Consulta Pedidos" while the desk still shows it: the desk shows it cancelled
// and its board drops it.
void TestStoredOrder::cancelFromOrderMaintenance() {
    Desk d;
    MainWindow& w = *d.w;
    // The change affects the window only once it is applied through applyRights.
    session().rights.etg = true;
    w.applyRights(session().rights);
    const std::int32_t numero = d.storeOrder(false);
    QVERIFY(w.order->Command3->isEnabled());
    w.abreEntregas();
    QVERIFY(w.entregas);
    // Reads the Pedido column of every row, so the board's contents can be compared as a list of
    // numbers.
    const auto boardNumbers = [&w] {
        QStringList out;
        for (int r = 0; r < w.entregas->grid->rowCount(); ++r)
            out << w.entregas->grid->item(r, DeliveryBoard::Pedido)->text();
        return out;
    };
    QCOMPARE(boardNumbers(), QStringList{QString::number(numero)});

    OrderMaintenance cons_ped(&w, &w);
    QVERIFY(cons_ped.cancelar->isEnabled());
    cons_ped.num->setText(QString::number(numero));
    d.answerCancel(QStringLiteral("endereço errado"), true);
    // The number was typed in but not brought back, so the desk keeps its own open copy while
    // maintenance cancels it.
    QTest::mouseClick(cons_ped.cancelar, Qt::LeftButton);

    QVERIFY(d.cancelled(numero));
    QCOMPARE(d.stock(5), money("10"));
    QVERIFY(w.storedOrder->cancelado->isVisible());
    QVERIFY(w.storedOrder->cancelado->text().contains(QStringLiteral("endereço errado")));
    QVERIFY(!w.order->Command3->isEnabled());
    // The open desk shows the cancel at once: it shows the banner, disables Command3, and the
    // delivery board drops the order.
    QCOMPARE(boardNumbers(), QStringList());
    // The list marks it.
    QCOMPARE(cons_ped.orders->text(0, OrderListModel::Numero), QString::number(numero));
    QCOMPARE(
        cons_ped.orders->data(cons_ped.orders->index(0, OrderListModel::Numero), Qt::ToolTipRole).toString(),
        QStringLiteral("Cancelado: endereço errado"));
}

// Another desk cancelled the order this one still has open: storing it again is refused and
// changes nothing.
void TestStoredOrder::cancelledElsewhereIsNotStoredAgain() {
    Desk d;
    MainWindow& w = *d.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const std::int32_t numero = d.storeOrder(false);
    // Cancels directly through OrderCancel with an empty reason, as another desk would, while this
    // desk still has the order open.
    QVERIFY(OrderCancel(*d.db).cancela(numero, {}, QDateTime(d.fakes.clock.date, d.fakes.clock.time)).done());
    const QStringList before = test::allRows(*d.db);

    w.order->qua->setFocus();
    typeText(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("9"));
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    // The changed order is refused with cannotChange; it is not stored and nothing is printed.
    press(Qt::Key_F12);

    QCOMPARE(d.fakes.messages.texts(), QStringList{OrderCancel::cannotChange(numero)});
    QVERIFY(d.printer.calls.isEmpty());
    QCOMPARE(test::allRows(*d.db), before);

    // Cancelling it here is refused as done already, and the desk then shows it cancelled.
    d.fakes.messages.clear();
    QVERIFY(!w.storedOrder->cancelado->isVisible());
    // The click finds the order already cancelled, so no question is opened, and the desk switches
    // to showing the banner.
    QTest::mouseClick(w.storedOrder->cancelar, Qt::LeftButton);
    QCOMPARE(d.fakes.messages.texts(), QStringList{OrderCancel::alreadyCancelled(numero)});
    QVERIFY(d.fakes.opener.opened.isEmpty());
    QVERIFY(w.storedOrder->cancelado->isVisible());
    QVERIFY(!w.order->Command3->isEnabled());
    QCOMPARE(test::allRows(*d.db), before);
}

void TestStoredOrder::withoutDeletionRightNoCancel() {
    Desk d;
    MainWindow& w = *d.w;
    const std::int32_t numero = d.storeOrder();
    // The right is removed only after the order is stored, and takes effect through applyRights.
    session().rights.exc = false;
    w.applyRights(session().rights);
    QVERIFY(w.retorna_pedido(numero));
    const QStringList before = test::allRows(*d.db);

    QVERIFY(!w.storedOrder->cancelar->isVisible());
    QVERIFY(!w.storedOrder->cancelar->isEnabled());
    QVERIFY(w.storedOrder->reimprimir->isEnabled());
    // Calling the slot directly gets around the hidden, disabled button, yet it still opens no
    // question and changes nothing.
    w.storedOrder->cancelar_Click();
    OrderMaintenance cons_ped(&w, &w);
    // The dialog is shown so that isVisible reports on the button itself and not on the unshown
    // window.
    cons_ped.show();
    QVERIFY(!cons_ped.cancelar->isVisible());
    QVERIFY(!cons_ped.cancelar->isEnabled());
    QVERIFY(!cancelaPedido(&w, numero));

    QVERIFY(d.fakes.opener.opened.isEmpty());
    QCOMPARE(test::allRows(*d.db), before);
}

// The moc include below is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestStoredOrder)
#include "tst_storedorder.moc"
