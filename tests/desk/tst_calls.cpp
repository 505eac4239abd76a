/*
 * Runs a full MainWindow over a seeded database with a fake caller-ID source and a fake customer
 * register. Rings pushed through the fake source fill the desk's call list. F3 or a double click
 * answers the oldest waiting call into the customer panel, and F4 repeats a customer's last order
 * in the order panel. The tests drive the desk with real key and mouse events. They check the call
 * list, the panels, the stored rows and the fake message log, whose entries show what the operator
 * was told. Each test builds its own World, so the database and the window start fresh.
 */
#include "callerid.h"
#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "keys.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "session.h"
#include "testdb.h"
#include "windowlinks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

using namespace varunda;
using test::focused;
using test::press;
using test::typeText;
using varunda::test::FakeServices;

namespace {

Money money(const char* text) {
    // The result of parse is dereferenced directly; every text passed in here is a valid amount.
    return *Money::parse(QString::fromUtf8(text));
}

// Stands in for a line: the test rings it and sets its state.
class FakeSource final : public CallerIdSource {
public:
    // Counts start() calls so tests can see that the desk starts each source it makes exactly
    // once.
    void start() override { ++started; }
    void ring(const QString& raw) { emit callArrived(raw); }
    void say(const QString& state) { emit stateChanged(state); }
    int started = 0;
};

class FakeRegister final : public CustomerRegisterLauncher {
public:
    // Records the phone each time the desk would open the customer register, so no real window
    // opens.
    void openCustomerRegister(const QString& fone) override { opened << fone; }
    QStringList opened;
};

// A desk with the local area code 11, Ana (key 33334444, from an older file) whose last order
// had two pizzas and a product deleted since, and Bruno (11987654321) without orders.
struct World {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakeRegister customerRegister;
    FakeSource* source = nullptr;
    int sourcesMade = 0;
    std::unique_ptr<MainWindow> w;

    World() {
        // Sets a delivery fee of 3 and the local area code 11, which is prefixed to numbers rung
        // without one.
        db->exec(QStringLiteral("update geral set impressora=4, taxa=?, moeda=0, ddd_local='11'"),
                 {money("3")});
        addProduct(5, "Pizza grande", "30");
        addProduct(12, "Refrigerante 2L", "12,50");
        addProduct(9, "Esfiha", "2,50");
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '33334444', 'Ana')"));
        db->exec(
            QStringLiteral("insert into clientes (codigo, fone, nome) values (8, '11987654321', 'Bruno')"));
        // Each order is stored for customer 7 and not cancelled, and its items hang off the new
        // order number. Product 44 in the later order has no row in produtos, which is the deleted
        // product that F4 must leave out.
        const auto order = [this](QDate data,
                                  QList<std::tuple<int, const char*, const char*, const char*>> items) {
            db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, cancelado) "
                                    "values (7, ?, ?, ?, ?, ?)"),
                     {money("3"), money("50"), data, QTime(12, 0), false});
            const qlonglong numero = db->lastInsertId();
            for (const auto& [code, qtde, desc, total] : items)
                db->exec(
                    QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                   "values (?, ?, ?, ?, ?)"),
                    {numero, code, money(qtde), QString::fromUtf8(desc), money(total)});
        };
        order(QDate(2026, 1, 5), {{9, "10", "Esfiha", "20"}});
        order(QDate(2026, 3, 10), {{5, "2", "Pizza grande", "50"},
                                   {44, "1", "Suco de uva", "8"},
                                   {12, "1,5", "Refrigerante 2L", "15"}});

        w = std::make_unique<MainWindow>();
        w->setCustomerRegisterLauncher(&customerRegister);
        // The factory is called each time the desk needs a source. It keeps a raw pointer to the
        // newest one, owned by the desk, and counts how many were made.
        w->setCallerIdFactory([this](const RunSettings&) -> std::unique_ptr<CallerIdSource> {
            ++sourcesMade;
            auto made = std::make_unique<FakeSource>();
            source = made.get();
            return made;
        });
        // The desk is shown here, so each test starts with the desk open and the first source made
        // and started.
        w->showDesk();
    }
    void addProduct(qlonglong codigo, const char* produto, const char* valor) {
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (?,?,?,?,?)"),
            {codigo, QString::fromUtf8(produto), money(valor), false, Money()});
    }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < w->calls->chamadas->count(); ++i)
            out << w->calls->chamadas->item(i)->text();
        return out;
    }
    QStringList log() const { return fakes.messages.texts(); }
};

// A missing cell gives an empty string, so rows can be compared whole.
QStringList row(const QTableWidget* grid, int r) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return out;
}

// The operator types Ana's number and leaves the field.
void findAna(MainWindow& w) {
    w.customer->fon->setFocus();
    // Events are processed so the focus change takes effect before typing. Tab then leaves the
    // field, which runs the customer lookup.
    QCoreApplication::processEvents();
    typeText(QStringLiteral("33334444"));
    press(Qt::Key_Tab);
}

} // namespace

class TestCalls : public QObject {
    Q_OBJECT
private slots:
    // Checks that no modal dialog was left open by the previous test, since one would swallow the
    // key presses.
    void init() { QVERIFY(QApplication::activeModalWidget() == nullptr); }
    void callsAppearAtOnce();
    void sourceStateIsQuiet();
    void f3TakesTheOldestCall();
    void f3WaitsForAnOrderInProgress();
    void f3UnknownAndWithheldNumbers();
    void callsLeaveAfterTenMinutes();
    void callListIsBounded();
    void callListKeepsItsRows();
    void settingsReopenTheSource();
    void f4RepeatsTheLastOrder();
    void f4LeavesAnOrderAlone();
};

void TestCalls::callsAppearAtOnce() {
    World world;
    QCOMPARE(world.sourcesMade, 1);
    QCOMPARE(world.source->started, 1);
    // The carrier and area-code digits are dropped down to 1133334444, which still finds customer
    // 7, stored as 33334444. The 9-digit mobile gets the local 11 in front. "P" is listed as
    // withheld, an unknown number is listed bare, and RING is ignored.
    world.source->ring(QStringLiteral("0 21 11 3333-4444")); // carrier, area code: Ana's old key
    world.source->ring(QStringLiteral("987654321"));         // local mobile: Bruno
    world.source->ring(QStringLiteral("P"));
    world.source->ring(QStringLiteral("5133335555"));
    world.source->ring(QStringLiteral("RING")); // nothing of a number: not a call
    QCOMPARE(world.listed(), (QStringList{"09:26  1133334444  Ana", "09:26  11987654321  Bruno",
                                          "09:26  Número restrito", "09:26  5133335555"}));
    QVERIFY(world.log().isEmpty());
    // Nothing on the desk was touched.
    QCOMPARE(world.w->customer->fon->text(), QString(11, QLatin1Char(' ')));
    QVERIFY(world.w->customer->nom->text().isEmpty());
}

void TestCalls::sourceStateIsQuiet() {
    World world;
    // The same state twice shows in the call line's label only; nothing goes to the message log.
    world.source->say(QStringLiteral("Bina: sem conexão com central:3333; tentando de novo."));
    world.source->say(QStringLiteral("Bina: sem conexão com central:3333; tentando de novo."));
    QCOMPARE(world.w->calls->lab_bina->text(),
             QStringLiteral("Bina: sem conexão com central:3333; tentando de novo."));
    QVERIFY(world.log().isEmpty());
    // The desk keeps working by hand.
    QVERIFY(QTest::qWaitForWindowActive(world.w.get()));
    findAna(*world.w);
    QCOMPARE(world.w->customer->nom->text(), QStringLiteral("Ana"));
}

void TestCalls::f3TakesTheOldestCall() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.order->obs->setFocus();
    world.source->ring(QStringLiteral("1133334444"));
    world.source->ring(QStringLiteral("11987654321"));

    // F3 fills the panel from the oldest call even though focus is in the notes field. It moves
    // focus to the order quantity and removes only that call from the list.
    press(Qt::Key_F3);
    QCOMPARE(w.customer->fon->digits(), QStringLiteral("1133334444"));
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana"));
    QCOMPARE(w.customer->cod_cli->text(), QStringLiteral("7"));
    // The label shows 2, the number of orders seeded for customer 7.
    QCOMPARE(w.customer->lab_num->text(), QStringLiteral("2"));
    QCOMPARE(focused(), w.order->qua);
    QCOMPARE(world.listed(), QStringList{"09:26  11987654321  Bruno"});
    QVERIFY(world.log().isEmpty());

    // A double click takes the oldest too, whichever line it is on.
    world.source->ring(QStringLiteral("5133335555"));
    // A click and then a double click on the second row still answer the oldest call, which is now
    // 11987654321; the row clicked does not choose the call.
    const QPoint second = w.calls->chamadas->visualItemRect(w.calls->chamadas->item(1)).center();
    QTest::mouseClick(w.calls->chamadas->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(w.calls->chamadas->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Bruno"));
    QCOMPARE(world.listed(), QStringList{"09:26  5133335555"});
    QVERIFY(world.log().isEmpty());
}

void TestCalls::f3WaitsForAnOrderInProgress() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    findAna(w);
    typeText(QStringLiteral("2"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("9"));
    press(Qt::Key_Tab);
    // Quantity 2 of product 9 is typed and Space adds the line.
    press(Qt::Key_Space);
    QCOMPARE(w.order->pedido.lines().size(), 1);

    world.source->ring(QStringLiteral("11987654321"));
    // While an unsaved order has lines, F3 changes nothing. It leaves the call waiting and puts a
    // message in the status bar instead of the message log.
    press(Qt::Key_F3);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana"));
    QCOMPARE(w.customer->fon->digits(), QStringLiteral("33334444"));
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QCOMPARE(world.listed().size(), 1);
    QVERIFY(!w.statusBar()->currentMessage().isEmpty());
    QVERIFY(world.log().isEmpty());

    // Once stored, the order is no longer in the way.
    w.order->qua->setFocus();
    typeText(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("12"));
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    // Command3 stores the order.
    w.order->Command3->click();
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QVERIFY(w.order->pedido.stored());
    const std::int32_t numero = w.order->pedido.numero();

    // A line taken out of the stored order makes it an order in progress again, and the
    // stored total follows at once: the remaining line and the fee.
    w.statusBar()->clearMessage();
    w.order->grid1->setCurrentCell(0, 0);
    // Removing the Esfiha line (2 × 2,50) from the stored order leaves 1 × 12,50, and with the fee
    // of 3 the stored total becomes 15,50 at once.
    w.order->Command2->click();
    auto total = world.db->query(QStringLiteral("select total from pedidos where numero=?"), {numero});
    QVERIFY(total.next());
    QCOMPARE(total.money(u"total"), money("15,5"));
    press(Qt::Key_F3);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana"));
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QVERIFY(!w.statusBar()->currentMessage().isEmpty());

    // Once the order is stored again F3 works: the panel switches to customer 8 and the order
    // panel is emptied.
    w.order->Command3->click();
    QVERIFY(w.order->pedido.stored());
    press(Qt::Key_F3);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Bruno"));
    QVERIFY(w.order->pedido.isEmpty());
    QVERIFY(!w.order->pedido.stored());
    QVERIFY(world.listed().isEmpty());
}

void TestCalls::f3UnknownAndWithheldNumbers() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // "O" is taken as withheld like "P": F3 leaves the phone empty and puts focus there for
    // typing.
    world.source->ring(QStringLiteral("O"));
    world.source->ring(QStringLiteral("(51) 3333-5555"));

    // Withheld: nothing to search by, the operator types the number.
    press(Qt::Key_F3);
    QCOMPARE(w.customer->fon->digits(), QString());
    QCOMPARE(focused(), w.customer->fon);
    QVERIFY(world.log().isEmpty());

    // Unknown: searched as if typed, so the register opens with the number.
    w.order->obs->setFocus();
    // The formatted number is searched as its digits. With no match the operator is told, the
    // register opens with 5133335555 and the session marks a new customer.
    press(Qt::Key_F3);
    QCOMPARE(world.log(), QStringList{"Cliente não cadastrado. Cadastre-o agora."});
    QCOMPARE(world.customerRegister.opened, QStringList{"5133335555"});
    QVERIFY(session().cliente_novo);
    QVERIFY(world.listed().isEmpty());

    // Nothing waiting: F3 does nothing.
    press(Qt::Key_F3);
    QCOMPARE(world.log().size(), 1);
}

void TestCalls::callsLeaveAfterTenMinutes() {
    World world;
    world.source->ring(QStringLiteral("1133334444"));
    // The second ring is at 09:30. One second decides: at 09:36:52 both calls still wait, but at
    // 09:36:53 the first, rung at the clock's starting time, is gone.
    world.fakes.clock.time = QTime(9, 30, 0);
    world.source->ring(QStringLiteral("11987654321"));
    world.fakes.clock.time = QTime(9, 36, 52);
    world.w->expira_chamadas();
    QCOMPARE(world.listed().size(), 2);
    world.fakes.clock.time = QTime(9, 36, 53);
    world.w->expira_chamadas();
    QCOMPARE(world.listed(), QStringList{"09:30  11987654321  Bruno"});
    // F3 never takes a call that has waited too long.
    world.fakes.clock.time = QTime(9, 40, 0);
    // At 09:40 the remaining call has also passed its limit, so answering drops it without filling
    // the panel.
    world.w->atende_chamada();
    QVERIFY(world.listed().isEmpty());
    QVERIFY(world.w->customer->nom->text().isEmpty());
}

void TestCalls::callListIsBounded() {
    World world;
    const int rings = CallQueue::MaxWaiting + 5;
    for (int i = 1; i <= rings; ++i)
        world.source->ring(QStringLiteral("51333300%1").arg(i, 2, 10, QLatin1Char('0')));
    const QStringList listed = world.listed();
    QCOMPARE(listed.size(), CallQueue::MaxWaiting);
    QCOMPARE(world.w->calls->filaChamadas().calls().size(), CallQueue::MaxWaiting);
    // The oldest made room.
    QCOMPARE(listed.first(), QStringLiteral("09:26  5133330006"));
    QCOMPARE(listed.last(), QStringLiteral("09:26  51333300%1").arg(rings));
}

void TestCalls::callListKeepsItsRows() {
    // A call coming or going touches its own row only: what the operator selected stays.
    World world;
    QListWidget* list = world.w->calls->chamadas;
    world.source->ring(QStringLiteral("1133334444"));
    world.source->ring(QStringLiteral("11987654321"));
    // The selected row must keep its selection both when a row is added below it and when the row
    // above it is answered away, shifting it to row 0.
    list->item(1)->setSelected(true);
    world.source->ring(QStringLiteral("5133335555"));
    QVERIFY(list->item(1)->isSelected());
    world.w->atende_chamada();
    QCOMPARE(world.listed(), (QStringList{"09:26  11987654321  Bruno", "09:26  5133335555"}));
    QVERIFY(list->item(0)->isSelected());
}

void TestCalls::settingsReopenTheSource() {
    World world;
    QPointer<FakeSource> first = world.source;
    // A settings change makes a new source. The old one is destroyed, which the QPointer sees, and
    // the new one is started once.
    world.w->callerIdChanged();
    QCOMPARE(world.sourcesMade, 2);
    QVERIFY(first.isNull()); // the old one is closed
    QCOMPARE(world.source->started, 1);
    world.source->ring(QStringLiteral("11987654321"));
    QCOMPARE(world.listed().size(), 1);

    // Without a source the line says so.
    world.w->setCallerIdFactory({});
    QCOMPARE(world.w->calls->lab_bina->text(), QStringLiteral("Bina: desligada."));
}

void TestCalls::f4RepeatsTheLastOrder() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // No customer yet: nothing happens.
    w.order->obs->setFocus();
    press(Qt::Key_F4);
    QVERIFY(w.order->pedido.isEmpty());
    QVERIFY(world.log().isEmpty());

    // Prices changed since, and one product was deleted.
    world.db->exec(QStringLiteral("update produtos set valor=? where codigo=5"), {money("32")});
    // Reloading the product cache makes F4 use the new price of 32.
    w.carrega_produtos();
    findAna(w);
    // The most recent order is repeated. Product 44 is left out with a message, and current prices
    // apply: 2 × 32 = 64 and 1,5 × 12,50 = 18,75. The total text shows 85,75, which is those two
    // plus the fee of 3.
    press(Qt::Key_F4);
    QCOMPARE(world.log(), QStringList{"Produto(s) que não existe(m) mais, deixado(s) de fora: Suco de uva."});
    QCOMPARE(w.order->pedido.lines().size(), 2);
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"2", "5", "Pizza grande", "32,00", "64,00"}));
    QCOMPARE(row(w.order->grid1, 1), (QStringList{"1,5", "12", "Refrigerante 2L", "12,50", "18,75"}));
    QCOMPARE(w.order->total->text(), QStringLiteral("85,75"));

    // The operator adjusts and stores as usual.
    w.order->grid1->setCurrentCell(1, 0);
    // Removing the second line and storing leaves one stored item, product 5 at 64.
    w.order->Command2->click();
    w.order->Command3->click();
    QCOMPARE(world.log().last(), QStringLiteral("Dados gravados com sucesso."));
    auto items =
        world.db->query(QStringLiteral("select cod_pro, qtde, valor_tot from itens_pedido where numero=?"),
                        {w.order->pedido.numero()});
    QVERIFY(items.next());
    QCOMPARE(items.integer(u"cod_pro"), std::optional<std::int64_t>(5));
    QCOMPARE(items.money(u"valor_tot"), std::optional<Money>(money("64")));
    QVERIFY(!items.next());
}

void TestCalls::f4LeavesAnOrderAlone() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A customer without orders: nothing to repeat.
    w.customer->fon->setFocus();
    typeText(QStringLiteral("987654321"));
    press(Qt::Key_Tab);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Bruno"));
    // A customer with no orders gives F4 nothing to repeat, and it shows no message.
    press(Qt::Key_F4);
    QVERIFY(w.order->pedido.isEmpty());

    // Lines already typed are never replaced.
    findAna(w);
    typeText(QStringLiteral("3"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("9"));
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    // With a line already typed, F4 only warns, and the typed product 9 line stays as it was.
    press(Qt::Key_F4);
    QCOMPARE(world.log(), QStringList{"O pedido já tem itens."});
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QCOMPARE(w.order->pedido.lines().first().cod_pro, 9);
}

QTEST_MAIN(TestCalls)
#include "tst_calls.moc"
