/*
 * Checks that cancelling a stored order hands stock back only for products that still exist with
 * stock control on, marks the order as cancelled with its trimmed reason, and writes all or
 * nothing. Each test builds a fresh Stock fixture, stores orders through OrderStore, then drives
 * OrderCancel through status, confere and cancela. Results are checked against the database
 * itself: the returns rows, the product stock, and full-table snapshots from test::allRows. The
 * last test checks that OrderStore refuses to store again or edit an order once it is cancelled.
 */
#include "database.h"
#include "fakes.h"
#include "order.h"
#include "ordercancel.h"
#include "orderstore.h"
#include "progresschecks.h"
#include "testdb.h"

#include <QTest>
#include <map>
#include <memory>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

// Parses quantity and price text written with a comma decimal separator, such as "7,5" or "0,5",
// as the fixture's quantities are.
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// One order line: a product code and the quantity text handed to Order::insere, as typed at the
// desk.
struct Line {
    qlonglong cod_pro;
    const char* qtde;
};
using Lines = QList<Line>;

// The cancel's timestamp; Stock::returns checks each returns row against it.
const QDateTime Now(QDate(2026, 3, 15), QTime(0, 12, 30));

// The catalogue: a stock-controlled pizza (1) and gas bottle (3, sold by halves), a soda without
// stock control (2), a product deleted before the cancel (4) and one whose stock control is
// turned off before it (5). Each starts with a stock of its own, takes an entry, and the orders
// stored through the desk's store lower it.
struct Stock {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    OrderStore store{*db};
    // Each product's stock as inserted, before the pizza's entry, so recomputed() can add entries
    // separately.
    std::map<qlonglong, Money> start;

    Stock() {
        const struct {
            qlonglong codigo;
            const char* nome;
            bool controle;
            const char* estoque;
        } products[] = {{1, "Pizza", true, "10"},
                        {2, "Refrigerante", false, "4"},
                        {3, "Gás P13", true, "7,5"},
                        {4, "Esfiha", true, "20"},
                        {5, "Água 20L", true, "6"}};
        for (const auto& p : products) {
            db->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, "
                                    "estoque_atual) values (?,?,?,?,?)"),
                     {p.codigo, QString::fromUtf8(p.nome), money("10"), p.controle, money(p.estoque)});
            start[p.codigo] = money(p.estoque);
        }
        // Client 7 is the one every header in these tests refers to.
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '3333', 'Ana')"));
        // An entry as the stock entry stores it: its row and the stock raised.
        db->exec(QStringLiteral("insert into entradas (cod_pro, quantidade, data) values (1, ?, ?)"),
                 {money("5"), QDateTime(QDate(2026, 3, 14), QTime(8, 0))});
        // Raising the stock by the same 5 as the entry row keeps the pizza's stock equal to start
        // plus entries.
        db->exec(QStringLiteral("update produtos set estoque_atual = estoque_atual + ? where codigo = 1"),
                 {money("5")});
    }

    // Builds an Order from the lines, each product read through the store, and stores it for
    // client 7 paid in cash, returning the order number. A refused line aborts the whole run,
    // since every test expects its lines to be accepted.
    std::int32_t grava(const Lines& lines) {
        Order order;
        for (const Line& l : lines) {
            auto product = store.product(l.cod_pro);
            Q_ASSERT(product);
            if (!order.insere(QString::fromLatin1(l.qtde), product, 0, Money()).done())
                qFatal("line refused");
        }
        return store.grava(order, {7, money("5"), QDate(2026, 3, 14), QTime(23, 58), QString(),
                                   PaymentMethod::Cash, std::nullopt});
    }

    // Empty when the product row is gone, as happens to product 4 once it is deleted.
    std::optional<Money> stock(qlonglong codigo) {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=?"), {codigo});
        if (!row.next())
            return std::nullopt;
        return row.money(u"estoque_atual");
    }
    // Totals the quantidade column of one movement table for a product; a null quantity adds
    // nothing.
    Money sum(const char* table, qlonglong codigo) {
        auto rows = db->query(
            QStringLiteral("select quantidade from %1 where cod_pro=?").arg(QLatin1String(table)), {codigo});
        Money out;
        while (rows.next())
            out += rows.money(u"quantidade").value_or(Money());
        return out;
    }
    // The stock as the books give it: its start, plus entries, less exits, plus returns.
    Money recomputed(qlonglong codigo) {
        return start[codigo] + sum("entradas", codigo) - sum("saidas", codigo) + sum("devolucoes", codigo);
    }
    // (cod_pro, quantidade) of the returns of an order, in the order stored.
    QStringList returns(std::int32_t numero) {
        QStringList out;
        auto rows =
            db->query(QStringLiteral("select cod_pro, quantidade, data from devolucoes where numero=? "
                                     "order by cod_pro, quantidade"),
                      {numero});
        while (rows.next()) {
            // The "##0.00" format gives two decimals with a comma, so a return of 2 reads
            // "1:2,00".
            out << QStringLiteral("%1:%2")
                       .arg(*rows.integer(u"cod_pro"))
                       .arg(rows.money(u"quantidade")->format(u"##0.00"));
            // An extra entry after any row not stamped with the cancel's time makes every
            // comparison of this list fail.
            if (rows.dateTime(u"data") != Now)
                out << QStringLiteral("data errada");
        }
        return out;
    }
};

} // namespace

// QFETCH needs these types registered as metatypes to carry them as data columns.
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestOrderCancel : public QObject {
    Q_OBJECT
private slots:
    void stockReturned_data();
    void stockReturned();
    void cancelledTwice();
    void unknownOrder();
    void nullReadsAsNotCancelled();
    void reasonKept_data();
    void reasonKept();
    void failureLeavesItUntouched_data();
    void failureLeavesItUntouched();
    void cancelledOrderIsNotStoredAgain();
};

void TestOrderCancel::stockReturned_data() {
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QStringList>("returned"); // cod_pro:quantidade of the devolucoes rows

    QTest::newRow("controlado") << Lines{{1, "2"}} << QStringList{"1:2,00"};
    QTest::newRow("sem controle") << Lines{{2, "3"}} << QStringList{};
    QTest::newRow("fracionado") << Lines{{3, "0,5"}} << QStringList{"3:0,50"};
    // Product 4 is deleted after the order is stored, so its line gets no returns row.
    QTest::newRow("produto excluído") << Lines{{4, "1"}} << QStringList{};
    // Product 5's stock control is turned off after storing, so its line gets no return either.
    QTest::newRow("controle desligado") << Lines{{5, "2"}} << QStringList{};
    // Only the pizza and the gas, still stock-controlled, get returns; rows are listed by cod_pro,
    // then quantidade.
    QTest::newRow("de tudo um pouco")
        << Lines{{1, "3"}, {2, "2"}, {3, "0,5"}, {4, "1"}, {5, "1"}} << QStringList{"1:3,00", "3:0,50"};
}

void TestOrderCancel::stockReturned() {
    QFETCH(Lines, lines);
    QFETCH(QStringList, returned);
    Stock s;
    // Another order of the same products stays as it is.
    const std::int32_t other = s.grava({{1, "1"}, {3, "1"}, {4, "2"}, {5, "1"}});
    const std::int32_t numero = s.grava(lines);
    s.db->exec(QStringLiteral("delete from produtos where codigo = 4"));
    s.db->exec(QStringLiteral("update produtos set controle_estoque = ? where codigo = 5"), {false});
    std::map<qlonglong, std::optional<Money>> before;
    // Product 4 is left out because its row is deleted, and before[4].value() would throw on the
    // empty optional.
    for (qlonglong codigo : {1, 2, 3, 5})
        before[codigo] = s.stock(codigo);

    const Answer answer = OrderCancel(*s.db).cancela(numero, QStringLiteral("cliente desistiu"), Now);

    QVERIFY2(answer.done(), qPrintable(answer.message));
    QCOMPARE(s.returns(numero), returned);
    QVERIFY(s.returns(other).isEmpty());
    auto row = s.db->query(QStringLiteral("select cancelado, motivo from pedidos where numero=?"), {numero});
    QVERIFY(row.next());
    QCOMPARE(row.boolean(u"cancelado"), true);
    QCOMPARE(row.text(u"motivo"), QStringLiteral("cliente desistiu"));
    // Each product got back exactly what its returns say, and the books give its stock.
    for (qlonglong codigo : {1, 2, 3, 5}) {
        // For the soda and product 5 the returns sum is zero, so their stock must not move at all.
        QCOMPARE(s.stock(codigo), before[codigo].value() + s.sum("devolucoes", codigo));
        // The books check is made only for the two products that keep stock control throughout.
        if (codigo == 1 || codigo == 3)
            QCOMPARE(s.stock(codigo), s.recomputed(codigo));
    }
    // The stock as if the cancelled order had never been taken: only the other order's exits.
    QCOMPARE(s.stock(1), s.start[1] + money("5") - money("1"));
    QCOMPARE(s.stock(3), s.start[3] - money("1"));
    QCOMPARE(s.stock(2), s.start[2]);
    // The cancel must end its transaction whether or not it writes.
    QVERIFY(!s.db->inTransaction());
}

void TestOrderCancel::cancelledTwice() {
    Stock s;
    const std::int32_t numero = s.grava({{1, "2"}, {3, "0,5"}});
    QVERIFY(OrderCancel(*s.db).cancela(numero, QStringLiteral("engano"), Now).done());
    // Snapshot taken after the first cancel, so the comparison at the end proves that the refused
    // attempts wrote nothing.
    const QStringList before = test::allRows(*s.db);

    OrderCancel rules(*s.db);
    const auto plan = rules.confere(numero);
    QVERIFY(plan.refused());
    QCOMPARE(plan.message, OrderCancel::alreadyCancelled(numero));
    // A different reason and a later time still get the same refusal.
    const Answer again = rules.cancela(numero, QStringLiteral("outro motivo"), Now.addSecs(60));
    QVERIFY(again.refused());
    QCOMPARE(again.message, QStringLiteral("O pedido nº %1 já está cancelado.").arg(numero));
    QCOMPARE(test::allRows(*s.db), before);
}

void TestOrderCancel::unknownOrder() {
    Stock s;
    const QStringList before = test::allRows(*s.db);
    OrderCancel rules(*s.db);
    // status gives an empty optional for a number with no order row.
    QVERIFY(!rules.status(99));
    QVERIFY(rules.confere(99).refused());
    const Answer answer = rules.cancela(99, {}, Now);
    QVERIFY(answer.refused());
    QCOMPARE(answer.message, OrderCancel::notFound(99));
    QCOMPARE(test::allRows(*s.db), before);
}

void TestOrderCancel::nullReadsAsNotCancelled() {
    Stock s;
    const std::int32_t numero = s.grava({{1, "2"}});
    // A null cancelado column must read as not cancelled, both in status and in the cancel rules.
    s.db->exec(QStringLiteral("update pedidos set cancelado = null where numero = ?"), {numero});
    OrderCancel rules(*s.db);
    QCOMPARE(rules.status(numero)->cancelado, false);
    const auto plan = rules.confere(numero);
    QVERIFY(plan.done());
    // The confirmation question offered by confere must name the order number.
    QVERIFY(plan.question.contains(QString::number(numero)));
    QVERIFY(rules.cancela(numero, {}, Now).done());
    QCOMPARE(rules.status(numero)->cancelado, true);
    QCOMPARE(s.returns(numero), QStringList{"1:2,00"});
}

void TestOrderCancel::reasonKept_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::newRow("nenhum") << QString() << std::optional<QString>();
    // A reason of only blanks is stored as null, the same as no reason at all.
    QTest::newRow("só brancos") << QStringLiteral("   ") << std::optional<QString>();
    QTest::newRow("com brancos em volta")
        << QStringLiteral("  endereço errado ") << std::optional<QString>(QStringLiteral("endereço errado"));
    // The test expects 70 characters to be cut to the first 60.
    QTest::newRow("longo demais") << QString(70, QLatin1Char('x'))
                                  << std::optional<QString>(QString(60, QLatin1Char('x')));
}

void TestOrderCancel::reasonKept() {
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, stored);
    Stock s;
    // A soda-only order, so no stock moves and only the reason is under test.
    const std::int32_t numero = s.grava({{2, "1"}});
    QVERIFY(OrderCancel(*s.db).cancela(numero, typed, Now).done());
    auto row = s.db->query(QStringLiteral("select motivo from pedidos where numero=?"), {numero});
    QVERIFY(row.next());
    QCOMPARE(row.text(u"motivo"), stored);
    // Through status, a null motivo reads as an empty string.
    QCOMPARE(OrderCancel(*s.db).status(numero)->motivo, stored.value_or(QString()));
}

void TestOrderCancel::failureLeavesItUntouched_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("when");
    // The gas's return fails after the order was marked and the pizza's stock went back.
    QTest::newRow("segunda devolução") << "insert"
                                       << "devolucoes"
                                       << "new.cod_pro = 3";
    QTest::newRow("estoque do gás") << "update"
                                    << "produtos"
                                    << "new.codigo = 3";
    QTest::newRow("o próprio pedido") << "update"
                                      << "pedidos" << QString();
}

void TestOrderCancel::failureLeavesItUntouched() {
    QFETCH(QString, event);
    QFETCH(QString, table);
    QFETCH(QString, when);
    Stock s;
    const std::int32_t numero = s.grava({{1, "2"}, {3, "0,5"}});
    // The refusal is installed before the snapshot, so the snapshot holds the rows as they stand
    // when the cancel runs.
    test::refuseWrites(*s.db, QStringLiteral("falha"), event, table, when);
    const QStringList before = test::allRows(*s.db);

    const Answer answer = OrderCancel(*s.db).cancela(numero, QStringLiteral("motivo"), Now);

    QVERIFY(answer.failed());
    QCOMPARE(answer.message,
             QStringLiteral("Não foi possível cancelar o pedido nº %1. Nada foi alterado.").arg(numero));
    // Writes made before the failing one, such as the pizza's return, must be rolled back as well.
    QCOMPARE(test::allRows(*s.db), before);
    QVERIFY(!s.db->inTransaction());
    // Once the fault is gone, the cancel goes through whole.
    test::liftRefusal(*s.db, QStringLiteral("falha"), table);
    QVERIFY(OrderCancel(*s.db).cancela(numero, QStringLiteral("motivo"), Now).done());
    QCOMPARE(s.returns(numero), (QStringList{"1:2,00", "3:0,50"}));
    QCOMPARE(s.stock(1), s.recomputed(1));
    QCOMPARE(s.stock(3), s.recomputed(3));
}

void TestOrderCancel::cancelledOrderIsNotStoredAgain() {
    Stock s;
    Order order;
    QVERIFY(order.insere(u"2", s.store.product(1), 0, Money()).done());
    const OrderHeader header{7,         money("5"),          QDate(2026, 3, 14), QTime(23, 58),
                             QString(), PaymentMethod::Cash, std::nullopt};
    // Keeping the stored number on the Order makes the next grava target the same order, as a desk
    // still showing it would.
    order.setNumero(s.store.grava(order, header));
    QVERIFY(OrderCancel(*s.db).cancela(order.numero(), {}, Now).done());
    const QStringList before = test::allRows(*s.db);

    // Stored again from a desk that still has it on screen, with a line more.
    QVERIFY(order.insere(u"1", s.store.product(3), 0, Money()).done());
    try {
        // Storing the cancelled order must throw OrderCancelled carrying its number, not write the
        // extra gas line.
        s.store.grava(order, header);
        QFAIL("a cancelled order was stored again");
    } catch (const OrderCancelled& cancelled) {
        QCOMPARE(cancelled.numero(), order.numero());
    }
    // Removing a line from a cancelled order is refused the same way, and neither attempt changes
    // any row.
    QVERIFY_THROWS_EXCEPTION(OrderCancelled, s.store.removeLine(order.numero(), order.lines().first()));
    QCOMPARE(test::allRows(*s.db), before);
}

QTEST_MAIN(TestOrderCancel)
#include "tst_ordercancel.moc"
