/*
 * Exercises OrderStore against a fresh program database. Each test builds a Store fixture, fills
 * an Order through insere and saves it with grava, then reads pedidos, itens_pedido, saidas and
 * produtos directly to check rows, exits and stock. The failure cases compare a snapshot of those
 * tables taken before and after, so a refused, failed or cut-off save must leave every row as it
 * was. The server-only tests send a second connection through a FaultProxy that stalls or cuts
 * traffic when the desk sends a given text. They then check that the save ends, that nothing
 * half-done stays, and that saving again stores the order once.
 */
#include "database.h"
#include "fakes.h"
#include "faultproxy.h"
#include "order.h"
#include "orderstore.h"
#include "testdb.h"

#include <QTest>
#include <future>
#include <memory>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

// The parse result is dereferenced, so only texts the parser accepts may be passed; amounts use a
// comma for decimals, as in "9,90".
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// A database with a stock-controlled pizza (code 5, 10 in stock), a soda without stock
// control (code 12345678, a code longer than four digits) and a customer.
struct Store {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    // Constructed from *db, so db must already be set. Members initialise in declaration order,
    // not constructor order, so db has to stay declared above this line.
    OrderStore store{*db};

    Store() {
        addProduct(5, "Pizza grande", "30", true, "10");
        // The soda is not stock-controlled: saves still write its exit rows, as newOrder's count
        // of two exits shows, but its estoque_atual of 4 never moves.
        addProduct(12345678, "Refrigerante 2L", "9,90", false, "4");
        // The esfiha starts with 100 in stock, so an order of 4 leaves the 96 that later checks
        // expect.
        addProduct(9, "Esfiha", "2,50", true, "100");
        // Customer 7, fone 3333, is the customer header() saves orders for and the one the lookups
        // find.
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '3333', 'Ana')"));
    }
    void addProduct(qlonglong codigo, const char* produto, const char* valor, bool controle,
                    const char* estoque) {
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (?,?,?,?,?)"),
            {codigo, QString::fromUtf8(produto), money(valor), controle, money(estoque)});
    }
    // A null estoque_atual comes back as a default Money rather than an empty optional.
    Money stock(qlonglong codigo) {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=?"), {codigo});
        row.next();
        return row.money(u"estoque_atual").value_or(Money());
    }
    // The query must name its result column n and return one row with a non-null value, because
    // the integer is dereferenced.
    qlonglong count(const QString& sql, std::initializer_list<db::Param> params = {}) {
        auto row = db->query(sql, params);
        row.next();
        return *row.integer(u"n");
    }
    // Counts the stock exit rows of one order. A line keeps one exit however often the order is
    // saved, as savingAgain and fractionalQuantity check.
    qlonglong exits(std::int32_t numero) {
        return count(QStringLiteral("select count(*) as n from saidas where numero=?"), {numero});
    }
    qlonglong items(std::int32_t numero) {
        return count(QStringLiteral("select count(*) as n from itens_pedido where numero=?"), {numero});
    }
    // Everything an order's save can touch, to prove a failed one left it alone.
    QStringList snapshot() {
        // Each row becomes its cells joined by '|', with null written as "null", table after table
        // in a fixed order. Two snapshots are therefore equal only when every listed column of
        // every row is unchanged.
        QStringList out;
        for (const char* sql :
             {"select numero, cod_cli, taxa, total, data, hora, obs from pedidos order by numero",
              "select numero, cod_pro, qtde, valor_tot from itens_pedido order by numero, cod_pro",
              "select numero, cod_pro, quantidade from saidas order by numero, cod_pro",
              "select codigo, estoque_atual from produtos order by codigo"}) {
            auto rows = db->query(QString::fromLatin1(sql));
            while (rows.next()) {
                QStringList cells;
                for (int c = 0; c < rows.columnCount(); ++c)
                    cells << rows.text(rows.columnName(c)).value_or(QStringLiteral("null"));
                out << cells.join(u'|');
            }
        }
        return out;
    }
};

// Products as the order sees them, matching the rows Store inserts: code, name and catalogue
// price.
Product pizza() {
    return {5, QStringLiteral("Pizza grande"), money("30")};
}
Product soda() {
    return {12345678, QStringLiteral("Refrigerante 2L"), money("9,90")};
}
Product esfiha() {
    return {9, QStringLiteral("Esfiha"), money("2,50")};
}

// The header most saves use: customer 7, a fee that defaults to 3, a fixed date and time, an
// observation, and cash payment with the last field empty.
OrderHeader header(const char* taxa = "3") {
    return {7,
            money(taxa),
            QDate(2026, 3, 14),
            QTime(21, 30, 5),
            QStringLiteral("sem cebola"),
            PaymentMethod::Cash,
            std::nullopt};
}

} // namespace

// Each slot builds its own Store, so no test sees another's rows. Each _data slot feeds the rows
// of the slot with the same name.
class TestOrderStore : public QObject {
    Q_OBJECT
private slots:
    void newOrder();
    void savingAgain();
    void fractionalQuantity();
    void paymentKept();
    void removeLine_data();
    void removeLine();
    void removeUnsavedLine();
    void lastLineStays();
    void refusedOrdersStoreNothing_data();
    void refusedOrdersStoreNothing();
    void unitPriceKept();
    void deletedOrderIsNotRecreated();
    void failedSaveStoresNothing_data();
    void failedSaveStoresNothing();
    void failedRemovalChangesNothing();
    void silentServerEndsTheSave_data();
    void silentServerEndsTheSave();
    void connectionLostAtCommit_data();
    void connectionLostAtCommit();
    void sameKeyStoresOnce();
    void heldCommitNeverLandsLater();
    void lookups();
    void searchOrder_data();
    void searchOrder();
};

void TestOrderStore::newOrder() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    QVERIFY(order.insere(u"3", soda(), 0, Money()).done());

    // A new order is stored with one item row and one exit per line, and grava returns the number
    // it got.
    const std::int32_t numero = s.store.grava(order, header());
    QVERIFY(numero > 0);

    auto row = s.db->query(QStringLiteral("select * from pedidos where numero=?"), {numero});
    QVERIFY(row.next());
    QCOMPARE(row.integer(u"cod_cli"), 7);
    QCOMPARE(row.money(u"taxa"), money("3"));
    QCOMPARE(row.money(u"total"), money("92,70")); // 60 + 29,70 + 3
    QCOMPARE(row.date(u"data"), QDate(2026, 3, 14));
    QCOMPARE(row.time(u"hora"), QTime(21, 30, 5));
    QCOMPARE(row.text(u"obs"), QStringLiteral("sem cebola"));
    QCOMPARE(row.boolean(u"cancelado"), false);

    auto items = s.db->query(
        QStringLiteral(
            "select cod_pro, qtde, desc_pro, valor_tot from itens_pedido where numero=? order by cod_pro"),
        {numero});
    QVERIFY(items.next());
    QCOMPARE(items.integer(u"cod_pro"), 5);
    QCOMPARE(items.money(u"qtde"), money("2"));
    QCOMPARE(items.text(u"desc_pro"), QStringLiteral("Pizza grande"));
    QCOMPARE(items.money(u"valor_tot"), money("60"));
    QVERIFY(items.next());
    QCOMPARE(items.integer(u"cod_pro"), 12345678); // the whole code
    QCOMPARE(items.money(u"valor_tot"), money("29,70"));
    QVERIFY(!items.next());

    QCOMPARE(s.exits(numero), 2);
    // Two pizzas taken from the 10 in stock leave 8.
    QCOMPARE(s.stock(5), money("8"));
    QCOMPARE(s.stock(12345678), money("4")); // not stock-controlled

    // The next order takes the next number.
    Order next;
    QVERIFY(next.insere(u"1", pizza(), 0, Money()).done());
    // Numbers run on: the second order gets numero + 1.
    QCOMPARE(s.store.grava(next, header()), numero + 1);
}

void TestOrderStore::savingAgain() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    QVERIFY(order.insere(u"1", soda(), 0, Money()).done());
    // The returned number goes back into the order, so the next grava rewrites that same row and
    // adds no new order.
    order.setNumero(s.store.grava(order, header()));

    // Unchanged: no second exit, no second stock movement.
    QCOMPARE(s.store.grava(order, header("5")), order.numero());
    QCOMPARE(s.exits(order.numero()), 2);
    QCOMPARE(s.stock(5), money("8"));
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from pedidos")), 1);
    auto row =
        s.db->query(QStringLiteral("select taxa, total from pedidos where numero=?"), {order.numero()});
    QVERIFY(row.next());
    // The new fee replaces the old one and the total is summed again: 2 × 30 + 9,90 + 5 = 74,90.
    QCOMPARE(row.money(u"taxa"), money("5"));
    QCOMPARE(row.money(u"total"), money("74,90"));

    // A line added afterwards gets its exit with the next save; items are the lines on screen.
    order.remove(1);
    QVERIFY(order.insere(u"4", esfiha(), 0, Money()).done());
    s.store.grava(order, header());
    QCOMPARE(s.items(order.numero()), 2);
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from itens_pedido where cod_pro=12345678")), 0);
    // Three exits, for pizza, soda and esfiha. The save that drops the soda's item row does not
    // take its exit away.
    QCOMPARE(s.exits(order.numero()), 3);
    QCOMPARE(s.stock(9), money("96"));
    // The pizza was moved on the first save, so its stock stays at 8.
    QCOMPARE(s.stock(5), money("8"));
}

void TestOrderStore::paymentKept() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    OrderHeader cash = header();
    cash.troco_para = money("100");
    order.setNumero(s.store.grava(order, cash));

    auto stored = s.store.order(order.numero());
    QVERIFY(stored);
    QCOMPARE(stored->pagamento, std::optional(PaymentMethod::Cash));
    QCOMPARE(stored->troco_para, std::optional(money("100")));
    auto row = s.db->query(QStringLiteral("select pagamento from pedidos where numero=?"), {order.numero()});
    QVERIFY(row.next());
    // Cash is stored as the letter D in pedidos.pagamento.
    QCOMPARE(row.text(u"pagamento"), QStringLiteral("D"));

    // Saved again by card: the note goes, the letter changes.
    OrderHeader card = header();
    card.pagamento = PaymentMethod::Card;
    // Saved with Card and no change note in the header: after this save the stored note is gone.
    s.store.grava(order, card);
    stored = s.store.order(order.numero());
    QCOMPARE(stored->pagamento, std::optional(PaymentMethod::Card));
    QVERIFY(!stored->troco_para);

    // An order from before payments were kept reads as not told, in the history too.
    s.db->exec(QStringLiteral("update pedidos set pagamento=null where numero=?"), {order.numero()});
    // With the column nulled, both history and order must give an empty optional for the payment.
    const QList<HistoryOrder> history = s.store.history(7);
    QCOMPARE(history.size(), 1);
    QVERIFY(!history.first().pagamento);
    // paymentName turns the empty optional into the text shown for it.
    QCOMPARE(paymentName(history.first().pagamento), QStringLiteral("Não informado"));
    QVERIFY(!s.store.order(order.numero())->pagamento);
}

void TestOrderStore::fractionalQuantity() {
    Store s;
    Order order;
    // A quantity of 1,5 is taken as typed, with the comma as the decimal mark.
    QVERIFY(order.insere(u"1,5", pizza(), 0, Money()).done());
    QVERIFY(order.insere(u"1", soda(), 0, Money()).done()); // the order keeps a line
    order.setNumero(s.store.grava(order, header()));
    // A second save straight after the first must match the pizza's existing exit, not add
    // another.
    s.store.grava(order, header());

    auto exit = s.db->query(QStringLiteral("select quantidade from saidas where numero=? and cod_pro=5"),
                            {order.numero()});
    QVERIFY(exit.next());
    QCOMPARE(exit.money(u"quantidade"), money("1,5"));
    QVERIFY(!exit.next()); // matched on the second save, not stored twice
    // 10 − 1,5 = 8,5.
    QCOMPARE(s.stock(5), money("8,5"));

    // Removing the stored line gives the 1,5 back, 8,5 + 1,5 = 10, and deletes its exit. Only the
    // soda's exit is left.
    QVERIFY(s.store.removeLine(order.numero(), order.lines().first()));
    QCOMPARE(s.stock(5), money("10"));
    QCOMPARE(s.exits(order.numero()), 1); // the soda's
}

void TestOrderStore::removeLine_data() {
    // The same removal runs once on a stock-controlled product and once on one without stock
    // control.
    QTest::addColumn<bool>("controlled");
    QTest::newRow("stock-controlled") << true;
    QTest::newRow("without stock control") << false;
}

void TestOrderStore::removeLine() {
    QFETCH(bool, controlled);
    Store s;
    const Product product = controlled ? pizza() : soda();
    const qlonglong code = product.codigo;
    const Money before = s.stock(code);
    Order order;
    QVERIFY(order.insere(u"2", product, 0, Money()).done());
    QVERIFY(order.insere(u"4", esfiha(), 0, Money()).done());
    order.setNumero(s.store.grava(order, header()));
    // Only a stock-controlled product moves stock on save: the pizza drops by 2 and the soda stays
    // as it was.
    QCOMPARE(s.stock(code), controlled ? before - money("2") : before);

    // removeLine takes the order number and the line as it is on screen, and answers true once the
    // stored line is gone.
    QVERIFY(s.store.removeLine(order.numero(), order.lines().first()));

    // Removal gives back exactly what the save took, so both rows end at the stock they started
    // with.
    QCOMPARE(s.stock(code), before);
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from saidas where cod_pro=?"), {code}), 0);
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from itens_pedido where cod_pro=?"), {code}), 0);
    // The other line keeps its rows and its stock.
    QCOMPARE(s.exits(order.numero()), 1);
    QCOMPARE(s.items(order.numero()), 1);
    QCOMPARE(s.stock(9), money("96"));
}

void TestOrderStore::removeUnsavedLine() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    order.setNumero(s.store.grava(order, header()));
    QVERIFY(order.insere(u"3", esfiha(), 0, Money()).done()); // not saved again
    const QStringList before = s.snapshot();

    // The esfiha's line was inserted after the last save, so the store has no row for it.
    // removeLine answers false and writes nothing, as the unchanged snapshot shows.
    QVERIFY(!s.store.removeLine(order.numero(), order.lines()[1]));
    QCOMPARE(s.snapshot(), before);
}

// The last stored line is never taken out, even with a line on screen not stored yet: the
// order would be its fee alone, on the board and in every sum.
void TestOrderStore::lastLineStays() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    order.setNumero(s.store.grava(order, header()));
    QVERIFY(order.insere(u"3", esfiha(), 0, Money()).done()); // not stored
    const QStringList before = s.snapshot();

    // The second attempt shows that the first refusal changed nothing that would let a retry
    // through.
    for (int i = 0; i < 2; ++i) {
        try {
            s.store.removeLine(order.numero(), order.lines().first());
            QFAIL("the last stored line was removed");
        } catch (const OrderRefused& refused) {
            // The refusal arrives as an OrderRefused carrying the ultimoItemGravado() text, not as
            // a false return.
            QCOMPARE(refused.message(), ultimoItemGravado());
        }
        QCOMPARE(s.snapshot(), before);
    }
    QCOMPARE(s.items(order.numero()), 1);
    QCOMPARE(s.stock(5), money("8"));
}

void TestOrderStore::refusedOrdersStoreNothing_data() {
    QTest::addColumn<bool>("stored"); // saved once before, then changed
    QTest::addColumn<QString>("fee");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QString>("message");
    // clearLines leaves no line at all, and the save is refused whether or not the order was
    // stored before.
    QTest::newRow("new, no lines") << false << "3" << false << "Pedido sem itens.";
    QTest::newRow("stored, no lines") << true << "3" << false << "Pedido sem itens.";
    QTest::newRow("new, absurd fee") << false << "922337203685477" << true << limiteDoTotal();
    // Both oversized fees get the limiteDoTotal() text. Here one pizza at 30 brings the total to
    // 99999970,00 + 30 = 100000000,00.
    QTest::newRow("stored, fee past the limit") << true << "99999970,00" << true << limiteDoTotal();
}

void TestOrderStore::refusedOrdersStoreNothing() {
    QFETCH(bool, stored);
    QFETCH(QString, fee);
    QFETCH(bool, lines);
    QFETCH(QString, message);
    Store s;
    Order order;
    // A line goes in even for the rows without lines, so the stored variant can be saved once
    // before its lines are cleared.
    QVERIFY(order.insere(u"1", pizza(), 0, Money()).done());
    if (stored)
        order.setNumero(s.store.grava(order, header()));
    if (!lines)
        order.clearLines();
    OrderHeader h = header();
    // Only the fee differs from the header of the first save.
    h.taxa = *Money::parse(fee);
    const QStringList before = s.snapshot();
    try {
        s.store.grava(order, h);
        QFAIL("stored");
    } catch (const OrderRefused& refused) {
        QCOMPARE(refused.message(), message);
    }
    QCOMPARE(s.snapshot(), before);
    // No stored row may have a negative total, so an oversized fee cannot have been written with a
    // sum that went below zero.
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from pedidos where total < 0")), 0);
}

// The unit price a line was sold at is stored with it and read back as it was, where the
// amount divided by the quantity would give another; rows of before read as they did.
void TestOrderStore::unitPriceKept() {
    Store s;
    Order order;
    const Product jar{77, QStringLiteral("Pote"), money("33,33")};
    // Half a jar at 33,33 is 16,665, which is stored as 16,67. Dividing back, 16,67 / 0,5 = 33,34,
    // is not the price sold at, so the price is stored on its own.
    QVERIFY(order.insere(u"0,5", jar, 0, Money()).done());
    QVERIFY(order.insere(u"1", soda(), 0, Money()).done());
    order.setNumero(s.store.grava(order, header()));

    auto row =
        s.db->query(QStringLiteral("select preco, valor_tot from itens_pedido where numero=? and cod_pro=77"),
                    {order.numero()});
    QVERIFY(row.next());
    QCOMPARE(row.money(u"preco"), money("33,33"));
    QCOMPARE(row.money(u"valor_tot"), money("16,67"));
    const QList<StoredItem> items = s.store.items(order.numero());
    QCOMPARE(items.size(), 2);
    for (const StoredItem& item : items)
        QCOMPARE(item.unitario(), item.cod_pro == 77 ? money("33,33") : money("9,90"));

    // Stored again, the price is kept as sold, not as the catalogue says today.
    s.db->exec(QStringLiteral("update produtos set valor=? where codigo=12345678"), {money("11")});
    s.store.grava(order, header());
    for (const StoredItem& item : s.store.items(order.numero()))
        QCOMPARE(item.unitario(), item.cod_pro == 77 ? money("33,33") : money("9,90"));

    // With preco cleared, unitario() falls back to amount over quantity: 16,67 / 0,5 = 33,34 for
    // the jar, while 9,90 / 1 stays 9,90.
    s.db->exec(QStringLiteral("update itens_pedido set preco=null where numero=?"), {order.numero()});
    for (const StoredItem& item : s.store.items(order.numero())) {
        QVERIFY(!item.preco);
        QCOMPARE(item.unitario(), item.cod_pro == 77 ? money("33,34") : money("9,90"));
    }
}

void TestOrderStore::deletedOrderIsNotRecreated() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    order.setNumero(s.store.grava(order, header()));
    // Order maintenance deletes it, leaving its exits and the stock.
    s.db->exec(QStringLiteral("delete from pedidos where numero=?"), {order.numero()});
    s.db->exec(QStringLiteral("delete from itens_pedido where numero=?"), {order.numero()});
    const QStringList before = s.snapshot();

    // Saving a number that is no longer in pedidos throws OrderGone with that number. It does not
    // insert the order again, and the exits and stock left behind stay untouched.
    try {
        s.store.grava(order, header());
        QFAIL("saved an order that no longer exists");
    } catch (const OrderGone& gone) {
        QCOMPARE(gone.numero(), order.numero());
    }
    QCOMPARE(s.snapshot(), before);
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from pedidos")), 0);
}

void TestOrderStore::failedSaveStoresNothing_data() {
    // The failure is tried on a new order, and on one already stored where the pizza's rows exist
    // before the failing save.
    QTest::addColumn<bool>("stored");
    QTest::newRow("new order") << false;
    QTest::newRow("saving again") << true;
}

void TestOrderStore::failedSaveStoresNothing() {
    QFETCH(bool, stored);
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    if (stored)
        order.setNumero(s.store.grava(order, header()));
    // The esfiha's exit fails after the pizza's rows and the order row were written.
    QVERIFY(order.insere(u"3", soda(), 0, Money()).done());
    QVERIFY(order.insere(u"4", esfiha(), 0, Money()).done());
    // The arguments name the write to refuse: an insert into saidas matching new.cod_pro = 9.
    test::refuseWrites(*s.db, QStringLiteral("falha"), QStringLiteral("insert"), QStringLiteral("saidas"),
                       QStringLiteral("new.cod_pro = 9"));
    const QStringList before = s.snapshot();

    // The fee of 8 would change the order row if any part of this save survived; the snapshot
    // shows none did.
    QVERIFY_THROWS_EXCEPTION(db::Error, s.store.grava(order, header("8")));

    QCOMPARE(s.snapshot(), before);
    // After the error the connection is left outside any transaction.
    QVERIFY(!s.db->inTransaction());
}

void TestOrderStore::silentServerEndsTheSave_data() {
    // Each row names the text whose sending makes the proxy stop forwarding, either mid-order or
    // at the COMMIT.
    QTest::addColumn<QByteArray>("stallAt");
    // The esfiha's line comes after the pizza's stock was moved: the pizza's row is held.
    QTest::newRow("no meio do pedido") << QByteArray("Esfiha");
    QTest::newRow("na confirmação") << QByteArray("COMMIT");
}

void TestOrderStore::silentServerEndsTheSave() {
    // A real server must sit behind the proxy, so other engines skip this test.
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    QFETCH(QByteArray, stallAt);
    Store s;
    test::FaultProxy proxy;
    db::ServerLimits limits;
    // The limits are a few seconds each, so the stalled save has to end well inside the 30-second
    // wait below.
    limits.lockMs = 1000;
    limits.statementMs = 2000;
    limits.idleInTransactionMs = 1000;
    limits.answerMs = 3000;
    // The desk connects through the proxy, while s.db stays direct and is used to watch the
    // tables.
    auto desk = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    OrderStore deskStore(*desk);
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    QVERIFY(order.insere(u"4", esfiha(), 0, Money()).done());
    const QStringList before = s.snapshot();

    proxy.stallWhenClientSends(stallAt);
    // The save runs on another thread so this one can time it. The lambda captures order and
    // deskStore by reference, and both are declared before the future, so they outlive it.
    auto save = std::async(std::launch::async, [&] { deskStore.grava(order, header()); });
    // Far past the limit: a save still running by then would run for ever.
    if (save.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // On timeout the proxy is cut so the thread can return. The future from std::async would
        // otherwise block in its destructor.
        proxy.cut();
        save.wait();
        QFAIL("a gravação ficou esperando o servidor");
    }
    QVERIFY_THROWS_EXCEPTION(db::Error, save.get());
    // Exactly one send was held, so the save did stall at the text this row asked for.
    QCOMPARE(proxy.stalledCount(), 1);
    QCOMPARE(s.snapshot(), before);

    // Another desk saving the same product is not held up by the one that went silent.
    Order other;
    QVERIFY(other.insere(u"1", pizza(), 0, Money()).done());
    // Saving over the direct connection moves the pizza from 10 to 9 at once. This shows the
    // stalled save held no lock on that product row.
    s.store.grava(other, header());
    QCOMPARE(s.stock(5), money("9"));

    // Once the server answers again, the desk goes on.
    proxy.resume();
    // Once traffic flows again, the same store saves the same order: 9 − 2 = 7 pizzas and a second
    // order row.
    const std::int32_t numero = deskStore.grava(order, header());
    QCOMPARE(s.items(numero), 2);
    QCOMPARE(s.stock(5), money("7"));
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from pedidos")), 2);
}

void TestOrderStore::connectionLostAtCommit_data() {
    QTest::addColumn<QByteArray>("cutAt");
    // delivered says whether the COMMIT reaches the server before the cut; stored says whether the
    // order must be in the tables afterwards.
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("unreachable"); // nor can the desk connect again to ask
    QTest::addColumn<bool>("stored");
    QTest::newRow("COMMIT recebido") << QByteArray("COMMIT") << true << false << true;
    QTest::newRow("COMMIT recebido, servidor inalcançável") << QByteArray("COMMIT") << true << true << true;
    QTest::newRow("COMMIT não chegou") << QByteArray("COMMIT") << false << false << false;
    // Cut at the esfiha's line, before any COMMIT is sent, so nothing can be stored.
    QTest::newRow("antes do COMMIT") << QByteArray("Esfiha") << false << false << false;
}

void TestOrderStore::connectionLostAtCommit() {
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    QFETCH(QByteArray, cutAt);
    QFETCH(bool, delivered);
    QFETCH(bool, unreachable);
    QFETCH(bool, stored);
    Store s;
    test::FaultProxy proxy;
    db::ServerLimits limits;
    limits.answerMs = 3000;
    auto desk = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    OrderStore deskStore(*desk);
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    QVERIFY(order.insere(u"4", esfiha(), 0, Money()).done());
    const auto orders = [&] { return s.count(QStringLiteral("select count(*) as n from pedidos")); };
    const auto exits = [&] { return s.count(QStringLiteral("select count(*) as n from saidas")); };

    // The desk's server session is read before the cut, so the direct connection can later see
    // that session end.
    const qlonglong session = test::serverSession(*desk);
    proxy.cutWhenClientSends(cutAt, delivered);
    if (unreachable)
        proxy.refuseNewConnections();
    std::int32_t numero = 0;
    if (unreachable) {
        // When the outcome cannot be learnt because no new connection is possible, grava throws
        // SaveUnconfirmed and the desk's server session must end.
        QVERIFY_THROWS_EXCEPTION(SaveUnconfirmed, deskStore.grava(order, header()));
        QTRY_VERIFY(test::sessionEnded(*s.db, session));
    } else if (stored) {
        // Delivered and reachable: grava returns the stored number, and numeroPorChave finds the
        // same number under the order's key.
        numero = deskStore.grava(order, header());
        QCOMPARE(deskStore.numeroPorChave(order.chave()), numero);
    } else {
        try {
            deskStore.grava(order, header());
            QFAIL("gravou");
        } catch (const db::Error& e) {
            // Not stored: the error must not claim an unknown outcome.
            QVERIFY(e.kind() != db::Error::Kind::OutcomeUnknown);
        }
    }
    QCOMPARE(orders(), stored ? 1 : 0);
    QCOMPARE(exits(), stored ? 2 : 0);
    // Stored means two pizzas went out, 10 − 2 = 8; otherwise the stock is untouched.
    QCOMPARE(s.stock(5), money(stored ? "8" : "10"));

    // Pressed again: stored once, whatever the first save did.
    proxy.resume();
    // After resume, a second save leaves exactly one order in every case, including where the
    // first one did store it: one order, two exits, 8 pizzas and 96 esfihas.
    const std::int32_t again = deskStore.grava(order, header());
    // Only the row where the first save returned a number has one to compare.
    if (numero != 0)
        QCOMPARE(again, numero);
    QCOMPARE(orders(), 1);
    QCOMPARE(exits(), 2);
    QCOMPARE(s.items(again), 2);
    QCOMPARE(s.stock(5), money("8"));
    QCOMPARE(s.stock(9), money("96"));
}

void TestOrderStore::heldCommitNeverLandsLater() {
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    Store s;
    test::FaultProxy proxy;
    db::ServerLimits limits;
    limits.answerMs = 1000; // the server itself would wait far longer for the COMMIT
    auto desk = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    OrderStore deskStore(*desk);
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());

    // The session is read before the stall so the direct connection can watch it afterwards.
    const qlonglong session = test::serverSession(*desk);

    // The COMMIT waits on the way while the desk gives up and asks: not stored, it is told.
    proxy.stallWhenClientSends("COMMIT");
    QVERIFY_THROWS_EXCEPTION(db::Error, deskStore.grava(order, header()));
    // Then it arrives: the session it belonged to must not store it after that answer.
    proxy.resume();
    // Polls PostgreSQL's pg_stat_activity until the desk's session is no longer idle inside a
    // transaction, that is, until the late COMMIT has reached it and been dealt with.
    QTRY_COMPARE(s.count(QStringLiteral("select count(*) as n from pg_stat_activity "
                                        "where pid = ? and state like 'idle in transaction%'"),
                         {session}),
                 0);
    // Even then the order is absent and stock is still 10, so the late COMMIT stored nothing.
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from pedidos")), 0);
    QCOMPARE(s.stock(5), money("10"));

    // A fresh save stores it with one exit and 10 − 2 = 8 in stock.
    const std::int32_t numero = deskStore.grava(order, header());
    QCOMPARE(s.exits(numero), 1);
    QCOMPARE(s.stock(5), money("8"));
}

void TestOrderStore::sameKeyStoresOnce() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    const std::int32_t numero = s.store.grava(order, header());
    // numeroPorChave finds the stored number from the order's key alone.
    QCOMPARE(s.store.numeroPorChave(order.chave()), numero);

    // The answer was lost: the order on screen still has no number, only its key.
    QCOMPARE(s.store.grava(order, header()), numero);
    // One order, one exit and stock at 8: the repeated save matched the key and stored nothing
    // new.
    QCOMPARE(s.count(QStringLiteral("select count(*) as n from pedidos")), 1);
    QCOMPARE(s.exits(numero), 1);
    QCOMPARE(s.stock(5), money("8"));

    // A new order on screen is a new order.
    order.novaChave();
    QCOMPARE(s.store.grava(order, header()), numero + 1);
    // A new key stores a second order, taking stock to 8 − 2 = 6.
    QCOMPARE(s.stock(5), money("6"));
    // A key with no stored order gives std::nullopt.
    QCOMPARE(s.store.numeroPorChave(QStringLiteral("outra")), std::nullopt);
}

void TestOrderStore::failedRemovalChangesNothing() {
    Store s;
    Order order;
    QVERIFY(order.insere(u"2", pizza(), 0, Money()).done());
    QVERIFY(order.insere(u"1", soda(), 0, Money()).done());
    order.setNumero(s.store.grava(order, header()));
    // Every delete from itens_pedido now fails. removeLine has to run one, so the removal throws
    // db::Error.
    test::refuseWrites(*s.db, QStringLiteral("falha"), QStringLiteral("delete"),
                       QStringLiteral("itens_pedido"));
    const QStringList before = s.snapshot();

    QVERIFY_THROWS_EXCEPTION(db::Error, s.store.removeLine(order.numero(), order.lines().first()));

    QCOMPARE(s.snapshot(), before);
    // Stock stays at 8: the pizza's 2 are not given back when the removal fails.
    QCOMPARE(s.stock(5), money("8"));
}

void TestOrderStore::lookups() {
    Store s;
    QVERIFY(s.store.customerByFone(QStringLiteral("3333")));
    QCOMPARE(s.store.customerByFone(QStringLiteral("3333"))->nome, QStringLiteral("Ana"));
    // A fone must match in full: a longer number, or the same digits with trailing blanks, is not
    // found.
    QVERIFY(!s.store.customerByFone(QStringLiteral("33330000")));
    QVERIFY(!s.store.customerByFone(QStringLiteral("3333    ")));
    QVERIFY(!s.store.customerByCode(8));

    // Adds bare orders straight into pedidos, with no items, and returns each one's number from
    // lastInsertId.
    auto add = [&](const char* data, const char* total) {
        s.db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data) values (7, 0, ?, ?)"),
                   {money(total), QDate::fromString(QString::fromLatin1(data), Qt::ISODate)});
        return std::int32_t(s.db->lastInsertId());
    };
    const auto a = add("2026-03-10", "10");
    const auto b = add("2026-01-05", "20");
    const auto c = add("2026-03-10", "30");
    QList<std::int32_t> numbers;
    for (const HistoryOrder& o : s.store.history(7))
        numbers << o.numero;
    // History comes in date order: b from January first, then a before c, which share a date.
    QCOMPARE(numbers, (QList<std::int32_t>{b, a, c}));
    QVERIFY(s.store.history(8).isEmpty());
    // a has no rows in itens_pedido, so items gives an empty list.
    QVERIFY(s.store.items(a).isEmpty());
    QCOMPARE(s.store.order(c)->total, money("30"));
    // A number with no row gives no order.
    QVERIFY(!s.store.order(c + 1));
}

void TestOrderStore::searchOrder_data() {
    QTest::addColumn<QString>("ddd");
    // ddd is what the row names call the local code; typed is the fone field's text.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // the customer's name, empty for nobody

    // Keys on file: 33334444 (eight digits, from an older file), 1155556666, 987654321,
    // 21987654321, 11912345678, and 77778888 beside 1177778888.
    QTest::newRow("8, as stored") << "11"
                                  << "33334444"
                                  << "Antiga";
    // With ddd 11, a 10-digit number starting with 11 is also tried without those two digits, so
    // 1133334444 finds 33334444.
    QTest::newRow("10 with the local code, stored as 8") << "11"
                                                         << "1133334444"
                                                         << "Antiga";
    // The other way round, 8 digits are also tried with 11 in front, so 55556666 finds 1155556666.
    QTest::newRow("8, stored with the local code") << "11"
                                                   << "55556666"
                                                   << "Fixo";
    QTest::newRow("10, as stored") << "11"
                                   << "1155556666"
                                   << "Fixo";
    QTest::newRow("9, as stored") << "11"
                                  << "987654321"
                                  << "Nove";
    // The same cut and join apply to 9 digits: 11987654321 finds 987654321.
    QTest::newRow("11 with the local code, stored as 9") << "11"
                                                         << "11987654321"
                                                         << "Nove";
    QTest::newRow("11 of another area, as stored") << "11"
                                                   << "21987654321"
                                                   << "Outra área";
    // 2133334444 does not start with ddd 11, so it is tried only as typed and finds nobody.
    QTest::newRow("10 of another area is not cut") << "11"
                                                   << "2133334444"
                                                   << "";
    QTest::newRow("9, stored with the local code") << "11"
                                                   << "912345678"
                                                   << "Celular";
    // With both 77778888 and 1177778888 on file, the number exactly as typed wins over the widened
    // one, in either direction.
    QTest::newRow("typed as stored wins over 8") << "11"
                                                 << "77778888"
                                                 << "Curto";
    QTest::newRow("typed as stored wins over 10") << "11"
                                                  << "1177778888"
                                                  << "Longo";
    // With an empty ddd only the digits as typed are tried.
    QTest::newRow("no local code: as typed only") << ""
                                                  << "1133334444"
                                                  << "";
    QTest::newRow("no local code: 8 as stored") << ""
                                                << "33334444"
                                                << "Antiga";
    QTest::newRow("other local code") << "21"
                                      << "55556666"
                                      << "";
    // Blanks from the input mask are trimmed before the search, and a field of blanks alone finds
    // nobody.
    QTest::newRow("blanks of the mask ignored") << "11"
                                                << "33334444   "
                                                << "Antiga";
    QTest::newRow("nothing typed") << "11"
                                   << "           "
                                   << "";
}

void TestOrderStore::searchOrder() {
    QFETCH(QString, ddd);
    QFETCH(QString, typed);
    QFETCH(QString, found);
    Store s;
    const QList<std::pair<const char*, const char*>> customers = {
        {"33334444", "Antiga"},        {"1155556666", "Fixo"},     {"987654321", "Nove"},
        {"21987654321", "Outra área"}, {"11912345678", "Celular"}, {"77778888", "Curto"},
        {"1177778888", "Longo"}};
    // Codes start at 100, clear of customer 7 that Store already added.
    int codigo = 100;
    for (const auto& [fone, nome] : customers)
        s.db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (?, ?, ?)"),
                   {codigo++, fone, QString::fromUtf8(nome)});
    const auto customer = s.store.procuraCliente(typed, ddd);
    QCOMPARE(customer ? customer->nome : QString(), found);
}

QTEST_MAIN(TestOrderStore)
#include "tst_orderstore.moc"
