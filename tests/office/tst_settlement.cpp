/*
 * Exercises the settling up of a deliverer's orders against a test database built by
 * test::SettlementWorld. Settlement::pending lists what a deliverer owes for, SettlementSums::of
 * totals that list by payment method, and Settlement::settle stamps the listed orders with one
 * moment that history and settled later find again. Each test adds rows through the world, then
 * checks the Settlement results against the world's own reading of the tables through scan and
 * acertos. The settle tests check four things: a settling stamps only the listed orders, it
 * refuses the whole list if any order is already settled, a failed write leaves nothing behind,
 * and two settlings in one second stay apart.
 */
#include "settlementfixture.h"

#include <QtTest>

using namespace varunda;
using test::amount;
using test::order;
using test::OrderRow;

// Lets a QList<OrderRow> travel inside a QVariant, which QTest::addColumn and QFETCH need for the
// orders column of sums_data.
Q_DECLARE_METATYPE(QList<varunda::test::OrderRow>)

namespace {

// Fixed dates, so the expected stamps and messages do not depend on the real clock.
const QDate Today(2026, 12, 14);
const QDate Yesterday = Today.addDays(-1);
const QDate WeeksAgo(2026, 11, 30);
// Just after midnight, so yesterday's and today's orders can share one list; the settle tests pass
// this, or it plus a few seconds, as the clock.
const QDateTime Now(Today, QTime(0, 41, 3));

QList<std::int32_t> numbers(const QList<SettlementOrder>& list) {
    QList<std::int32_t> out;
    for (const auto& o : list)
        out << o.numero;
    return out;
}

} // namespace

// What a deliverer has to settle, and the settling itself.
class tst_Settlement : public QObject {
    Q_OBJECT

private slots:
    // sums_data feeds sums row by row; every other slot builds its own world.
    void sums_data();
    void sums();
    void deliverersIncludeInactive();
    void settleStampsExactlyTheList();
    void settleAgainChangesNothing();
    void orderDeliveredAfterTheListWaits();
    void orderSettledElsewhereRefusesAll();
    void failureMidSettleLeavesAllUntouched();
    void twoSettlingsInOneSecondStayApart();
};

// One row per case: the orders to store, then the expected totals as formatted text, grouping with
// a dot and decimals with a comma (1.314,56), then the number of orders counted.
void tst_Settlement::sums_data() {
    QTest::addColumn<QList<OrderRow>>("orders");
    QTest::addColumn<QString>("dinheiro");
    QTest::addColumn<QString>("troco");
    QTest::addColumn<QString>("cartao");
    QTest::addColumn<QString>("pix");
    QTest::addColumn<QString>("naoInformado");
    QTest::addColumn<QString>("taxas");
    QTest::addColumn<int>("count");

    const QTime noon(12, 0);
    // A 50 note on a 45,50 cash order gives change of 50 − 45,50 = 4,50; the fee of 5 goes to
    // taxas and is not added to dinheiro.
    QTest::newRow("cash with change")
        << QList<OrderRow>{order(Today, noon, "D", "45,50", "5", amount("50"))} << "45,50"
        << "4,50"
        << "0,00"
        << "0,00"
        << "0,00"
        << "5,00" << 1;
    // Change comes only from a note above the total: no note, an exact 30 and a short 20 all give
    // 0,00, while dinheiro still sums 3 × 30 = 90 and taxas 3 × 4 = 12.
    QTest::newRow("cash without change: no note, exact note, note below the total")
        << QList<OrderRow>{order(Today, noon, "D", "30", "4"),
                           order(Today, noon, "D", "30", "4", amount("30")),
                           order(Today, noon, "D", "30", "4", amount("20"))}
        << "90,00"
        << "0,00"
        << "0,00"
        << "0,00"
        << "0,00"
        << "12,00" << 3;
    // A note on a card order gives no change; cartao is 80 + 1.234,56 = 1.314,56 and taxas is 6 +
    // 0 + 3,50 = 9,50.
    QTest::newRow("card and PIX: nothing to hand in")
        << QList<OrderRow>{order(Today, noon, "C", "80", "6"), order(Today, noon, "P", "12,35", "0"),
                           order(Today, noon, "C", "1.234,56", "3,50", amount("2000"))}
        << "0,00"
        << "0,00"
        << "1.314,56"
        << "12,35"
        << "0,00"
        << "9,50" << 3;
    // An empty method goes to naoInformado, and its 50 note yields no change; its fee still
    // counts, so taxas is 2 + 2 = 4.
    QTest::newRow("unknown method apart") << QList<OrderRow>{order(Today, noon, "", "20", "2", amount("50")),
                                                             order(Today, noon, "D", "10", "2")}
                                          << "10,00"
                                          << "0,00"
                                          << "0,00"
                                          << "0,00"
                                          << "20,00"
                                          << "4,00" << 2;

    // Each of these is a counted cash order changed in a field or two, so the single card order of
    // 7 is the only one left in the sums.
    OrderRow cancelled = order(Today, noon, "D", "100", "5");
    cancelled.cancelado = true;
    OrderRow out = order(Today, noon, "D", "100", "5");
    out.situacao = QStringLiteral("R");
    OrderRow waiting = order(Today, noon, "D", "100", "5");
    waiting.situacao = QStringLiteral("A");
    waiting.codEnt = 0;
    OrderRow others = order(Today, noon, "D", "100", "5");
    others.codEnt = 2;
    OrderRow settled = order(Yesterday, noon, "D", "100", "5");
    settled.acerto = QDateTime(Yesterday, QTime(18, 0));
    OrderRow oldLevel = order(Today, noon, "D", "100", "5");
    oldLevel.situacao.clear();
    QTest::newRow("left out: cancelled, out, waiting, another's, settled, stored before states")
        << QList<OrderRow>{cancelled,
                           out,
                           waiting,
                           others,
                           settled,
                           oldLevel,
                           order(Today, noon, "C", "7", "1")}
        << "0,00"
        << "0,00"
        << "7,00"
        << "0,00"
        << "0,00"
        << "1,00" << 1;
    // Orders from weeks ago and from both sides of midnight are all pending: dinheiro 40 + 15 =
    // 55, change 50 − 40 = 10, taxas 5 + 5 + 3 + 0 = 13.
    QTest::newRow("any day, across midnight")
        << QList<OrderRow>{order(Today, QTime(0, 3), "P", "25", "5"),
                           order(Yesterday, QTime(23, 58), "D", "40", "5", amount("50")),
                           order(WeeksAgo, noon, "D", "15", "3"),
                           order(Today, QTime(0, 1), "C", "33,33", "0")}
        << "55,00"
        << "10,00"
        << "33,33"
        << "25,00"
        << "0,00"
        << "13,00" << 4;
    // With no orders, every sum is zero and formats as 0,00.
    QTest::newRow("nothing delivered") << QList<OrderRow>{} << "0,00"
                                       << "0,00"
                                       << "0,00"
                                       << "0,00"
                                       << "0,00"
                                       << "0,00" << 0;
}

// Checks each expected string first. Then it compares every raw sum and per-method count with the
// fixture's own scan of deliverer 1, so the two readings must agree.
void tst_Settlement::sums() {
    QFETCH(QList<OrderRow>, orders);
    QFETCH(QString, dinheiro);
    QFETCH(QString, troco);
    QFETCH(QString, cartao);
    QFETCH(QString, pix);
    QFETCH(QString, naoInformado);
    QFETCH(QString, taxas);
    QFETCH(int, count);
    test::SettlementWorld w;
    for (const auto& o : orders)
        w.add(o);
    // Deliverer 1 owns the orders that order() builds by default; rows set to codEnt 0 or 2 are
    // not theirs.
    const QList<SettlementOrder> list = Settlement(*w.db).pending(1);
    const SettlementSums s = SettlementSums::of(list);
    const auto scan = w.scan(1);

    // The list is the stored orders the deliverer owes for, oldest first whatever the day.
    QCOMPARE(numbers(list), scan.numeros);
    QCOMPARE(s.pedidos, count);
    QCOMPARE(s.dinheiro.format(u"###,##0.00"), dinheiro);
    QCOMPARE(s.troco.format(u"###,##0.00"), troco);
    QCOMPARE(s.cartao.format(u"###,##0.00"), cartao);
    QCOMPARE(s.pix.format(u"###,##0.00"), pix);
    QCOMPARE(s.naoInformado.format(u"###,##0.00"), naoInformado);
    QCOMPARE(s.taxas.format(u"###,##0.00"), taxas);
    QCOMPARE(s.dinheiro, scan.dinheiro);
    QCOMPARE(s.troco, scan.troco);
    QCOMPARE(s.cartao, scan.cartao);
    QCOMPARE(s.pix, scan.pix);
    QCOMPARE(s.naoInformado, scan.naoInformado);
    QCOMPARE(s.taxas, scan.taxas);
    QCOMPARE(s.cartaoPedidos, scan.cartaoPedidos);
    QCOMPARE(s.pixPedidos, scan.pixPedidos);
    QCOMPARE(s.naoInformadoPedidos, scan.naoInformadoPedidos);
    // Every listed order falls in exactly one of the four method counts.
    QCOMPARE(s.dinheiroPedidos + s.cartaoPedidos + s.pixPedidos + s.naoInformadoPedidos, count);
    // The total takes the four method sums only, so change and fees stay out of it.
    QCOMPARE(s.total, s.dinheiro + s.cartao + s.pix + s.naoInformado);
}

// deliverers lists every deliverer, inactive ones included, in name order with each one's pending
// count.
void tst_Settlement::deliverersIncludeInactive() {
    test::SettlementWorld w;
    w.add(order(Today, QTime(10, 0), "D", "10", "1"));
    OrderRow amaro = order(Yesterday, QTime(10, 0), "C", "10", "1");
    amaro.codEnt = 3;
    w.add(amaro);
    // Adding the same row twice stores two separate orders, so this inactive deliverer has 2
    // pending.
    w.add(amaro);
    const auto list = Settlement(*w.db).deliverers();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].nome, QStringLiteral("Amaro"));
    QCOMPARE(list[0].ativo, false);
    QCOMPARE(list[0].pendentes, 2);
    QCOMPARE(list[1].nome, QStringLiteral("Bruno"));
    // A deliverer with nothing pending is still listed.
    QCOMPARE(list[1].pendentes, 0);
    QCOMPARE(list[2].nome, QStringLiteral("Zeca"));
    QCOMPARE(list[2].pendentes, 1);
}

// Only a and b are deliverer 1's delivered, unsettled orders. c belongs to deliverer 2 and d is
// out (R), so the stamp must reach only a and b.
void tst_Settlement::settleStampsExactlyTheList() {
    test::SettlementWorld w;
    const auto a = w.add(order(Yesterday, QTime(23, 58), "D", "40", "5", amount("50")));
    const auto b = w.add(order(Today, QTime(0, 3), "P", "25", "5"));
    OrderRow others = order(Today, QTime(0, 4), "D", "30", "5");
    others.codEnt = 2;
    const auto c = w.add(others);
    OrderRow out = order(Today, QTime(0, 5), "D", "30", "5");
    out.situacao = QStringLiteral("R");
    const auto d = w.add(out);
    Settlement s(*w.db);
    const auto list = s.pending(1);
    QCOMPARE(numbers(list), (QList<std::int32_t>{a, b}));

    // The clock's milliseconds are not stored: the moment answered is the one stored.
    const auto result = s.settle(1, numbers(list), Now.addMSecs(250));
    QVERIFY2(result.done(), qPrintable(result.message));
    QCOMPARE(result.momento, std::optional<QDateTime>(Now));
    // The message gives the stored moment as dd/MM/yyyy hh:mm:ss and the number of orders stamped.
    QCOMPARE(result.message, QStringLiteral("Acerto gravado em 14/12/2026 00:41:03: 2 pedidos."));
    // acertos maps each order number to its stored stamp text, with - for an order that has none.
    const auto stamped = w.acertos();
    QCOMPARE(stamped.value(a), QStringLiteral("2026-12-14 00:41:03"));
    QCOMPARE(stamped.value(b), QStringLiteral("2026-12-14 00:41:03"));
    QCOMPARE(stamped.value(c), QStringLiteral("-"));
    QCOMPARE(stamped.value(d), QStringLiteral("-"));

    // The settling up is found again by its moment, with the same figures.
    QVERIFY(s.pending(1).isEmpty());
    const auto past = s.history(1);
    QCOMPARE(past.size(), 1);
    QCOMPARE(past[0].momento, Now);
    QCOMPARE(past[0].pedidos, 2);
    // settled finds the orders by their exact moment. Their sums are dinheiro 40, change 50 − 40 =
    // 10, pix 25 and taxas 5 + 5 = 10.
    const auto again = s.settled(1, Now);
    QCOMPARE(numbers(again), (QList<std::int32_t>{a, b}));
    const auto sums = SettlementSums::of(again);
    QCOMPARE(sums.dinheiro, amount("40"));
    QCOMPARE(sums.troco, amount("10"));
    QCOMPARE(sums.pix, amount("25"));
    QCOMPARE(sums.taxas, amount("10"));
}

// A second settle of already settled orders is refused and writes nothing, and so is a settle with
// an empty list; history keeps the single settling.
void tst_Settlement::settleAgainChangesNothing() {
    test::SettlementWorld w;
    w.add(order(Today, QTime(0, 3), "D", "25", "5"));
    w.add(order(Today, QTime(0, 4), "C", "35", "5"));
    Settlement s(*w.db);
    const auto list = numbers(s.pending(1));
    QVERIFY(s.settle(1, list, Now).done());
    const auto before = w.acertos();

    // The same list a second time, later: every order is settled already.
    const auto second = s.settle(1, list, Now.addSecs(600));
    QVERIFY(second.refused());
    QVERIFY2(second.message.contains(QStringLiteral("já foram acertados")), qPrintable(second.message));
    QCOMPARE(w.acertos(), before);
    // And with nothing listed there is nothing to do.
    QVERIFY(s.settle(1, numbers(s.pending(1)), Now.addSecs(900)).refused());
    QCOMPARE(w.acertos(), before);
    QCOMPARE(s.history(1).size(), 1);
}

// settle stamps only the numbers it is given, so an order that becomes delivered after the list
// was read stays pending for the next settling.
void tst_Settlement::orderDeliveredAfterTheListWaits() {
    test::SettlementWorld w;
    const auto a = w.add(order(Today, QTime(0, 3), "D", "25", "5"));
    OrderRow out = order(Today, QTime(0, 4), "D", "30", "5");
    out.situacao = QStringLiteral("R");
    const auto late = w.add(out);
    Settlement s(*w.db);
    const auto list = numbers(s.pending(1));
    QCOMPARE(list, QList<std::int32_t>{a});
    // Delivered while the operator read the list.
    w.db->exec(QStringLiteral("update pedidos set situacao = 'E' where numero = ?"), {late});
    QVERIFY(s.settle(1, list, Now).done());
    QCOMPARE(w.acertos().value(late), QStringLiteral("-"));
    QCOMPARE(numbers(s.pending(1)), QList<std::int32_t>{late});
}

// One already settled order refuses the whole list. The message names it as "nº <number> ", no
// moment is returned, a stays unsettled and b keeps the other desk's stamp.
void tst_Settlement::orderSettledElsewhereRefusesAll() {
    test::SettlementWorld w;
    const auto a = w.add(order(Today, QTime(0, 3), "D", "25", "5"));
    const auto b = w.add(order(Today, QTime(0, 4), "C", "30", "5"));
    Settlement s(*w.db);
    const auto list = numbers(s.pending(1));
    // Another desk settles b meanwhile.
    w.db->exec(QStringLiteral("update pedidos set acerto = '2026-12-14 00:40:00' where numero = ?"), {b});
    const auto result = s.settle(1, list, Now);
    QVERIFY(result.refused());
    QVERIFY2(result.message.contains(QStringLiteral("nº %1 ").arg(b)), qPrintable(result.message));
    QVERIFY(!result.momento);
    const auto stamped = w.acertos();
    QCOMPARE(stamped.value(a), QStringLiteral("-"));
    QCOMPARE(stamped.value(b), QStringLiteral("2026-12-14 00:40:00"));
}

void tst_Settlement::failureMidSettleLeavesAllUntouched() {
    test::SettlementWorld w;
    w.add(order(Today, QTime(0, 1), "D", "25", "5"));
    const auto b = w.add(order(Today, QTime(0, 2), "C", "30", "5"));
    w.add(order(Today, QTime(0, 3), "P", "35", "5"));
    Settlement s(*w.db);
    const auto list = numbers(s.pending(1));
    const auto before = w.acertos();
    // The second of three orders cannot be written: the first must not stay settled.
    test::refuseWrites(*w.db, QStringLiteral("falha"), QStringLiteral("update"), QStringLiteral("pedidos"),
                       QStringLiteral("new.numero = %1").arg(b));
    const auto result = s.settle(1, list, Now);
    QVERIFY(result.failed());
    QCOMPARE(result.message, QStringLiteral("Não foi possível gravar o acerto. Nada foi alterado."));
    // Comparing the whole map shows the first order's stamp did not survive the failure of the
    // second.
    QCOMPARE(w.acertos(), before);
    test::liftRefusal(*w.db, QStringLiteral("falha"), QStringLiteral("pedidos"));
    // Once the refusal is lifted the same list settles, and history holds one settling, so the
    // failed attempt recorded none.
    QVERIFY(s.settle(1, list, Now).done());
    QCOMPARE(s.history(1).size(), 1);
}

// Two settlings for deliverer 1 at the same clock second: the second is moved one second on, so
// each moment still finds only its own orders.
void tst_Settlement::twoSettlingsInOneSecondStayApart() {
    test::SettlementWorld w;
    const auto a = w.add(order(Today, QTime(0, 1), "D", "25", "5"));
    Settlement s(*w.db);
    QVERIFY(s.settle(1, {a}, Now).done());
    const auto b = w.add(order(Today, QTime(0, 2), "D", "30", "5"));
    const auto second = s.settle(1, {b}, Now);
    QVERIFY(second.done());
    QCOMPARE(second.momento, std::optional<QDateTime>(Now.addSecs(1)));
    const auto past = s.history(1);
    QCOMPARE(past.size(), 2);
    QCOMPARE(numbers(s.settled(1, Now)), QList<std::int32_t>{a});
    QCOMPARE(numbers(s.settled(1, Now.addSecs(1))), QList<std::int32_t>{b});
}

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_Settlement)
#include "tst_settlement.moc"
