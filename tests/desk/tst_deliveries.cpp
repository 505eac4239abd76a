/*
 * Tests the deliveries board against a program database with no orders in it: which open orders
 * pending() lists and how it shows their time, age and lateness, the active deliverer list, and
 * the dispatch, deliver and back-to-waiting writes, with the questions plan() asks before them.
 * Each test builds a Board, which seeds one client and three deliverers, two of them active. It
 * then inserts orders through addOrder, calls Deliveries and reads rows back through
 * test::deliveryState. Refused and failed writes are checked to leave the open orders they picked
 * as they were.
 */
#include "database.h"
#include "deliveries.h"
#include "deliverystate.h"
#include "fakes.h"
#include "testdb.h"

#include <QtTest>

using namespace varunda;

namespace {

// Fixed date, so ages and the dd/MM labels the board shows do not depend on the machine clock;
// tests place their orders relative to it.
const QDate Today(2026, 3, 10);
// Noon of Today, the time stamped as departure or delivery by most tests.
const QDateTime Now(Today, QTime(12, 0));
// Passed to pending() as the lateness limit in minutes: with it, the rows below expect 40 minutes
// to be on time and 41 to be late.
constexpr int Limit = 40;

// One seeded database per test: client 7 and deliverers 1 and 2 (active) and 3 (inactive), plus
// helpers to add orders and read them back.
struct Board {
    test::FakeServices fakes;
    // Every test expects exact list sizes, so each Board starts with no orders.
    std::shared_ptr<db::Database> db = test::createProgramDatabase();

    Board() {
        db->exec(QStringLiteral(
            "insert into clientes (codigo, fone, nome, bairro) values (7, '3333', 'Ana', 'Centro')"));
        // Amaro (3) is inactive and is what the "inactive deliverer" refusal rows rely on.
        db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Zeca', ?), "
                                "(2, 'Bruno', ?), (3, 'Amaro', ?)"),
                 {true, true, false});
    }

    // Defaults give a waiting order that is not cancelled and has no deliverer. An empty situacao
    // is stored as NULL and an empty cancelado as NULL, to model rows stored before the board
    // existed. Client, fee, total and payment 'P' are the same for every order.
    int addOrder(const QDate& data, const QTime& hora, const QString& situacao = QStringLiteral("A"),
                 std::optional<bool> cancelado = false, std::optional<qlonglong> codEnt = {}) {
        db->exec(
            QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, cancelado, pagamento, "
                           "situacao, cod_ent) values (7, ?, ?, ?, ?, ?, 'P', ?, ?)"),
            {Money::fromRaw(30000), Money::fromRaw(455000), data, hora,
             cancelado ? db::Param(*cancelado) : db::Param(nullptr),
             situacao.isEmpty() ? db::Param(nullptr) : db::Param(situacao), codEnt});
        // The order number is the generated row id; tests keep it to pick orders and to compare
        // with the board.
        return int(db->lastInsertId());
    }

    // Reads situacao, cod_ent, saida and entrega of one order straight from the database,
    // bypassing Deliveries.
    test::DeliveryState row(int numero) { return test::deliveryState(*db, numero); }
};

// Order numbers in list order, so a whole ordering can be compared in one QCOMPARE.
QList<int> numbers(const QList<PendingDelivery>& list) {
    QList<int> out;
    for (const auto& d : list)
        out << d.numero;
    return out;
}

} // namespace

// Which of today's orders the deliveries board lists, and where each one is.
class tst_Deliveries : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot feeds the test slot of the same name, row by row through QFETCH.
    void pendingOrder_data();
    void pendingOrder();
    void pendingOldestFirst();
    void activeDeliverersByName();
    void dispatchStoresDelivererAndTime();
    void dispatchRefused_data();
    void dispatchRefused();
    void deliverStoresTime_data();
    void deliverStoresTime();
    void deliverRefused_data();
    void deliverRefused();
    void handOverOnlyWhenAgreed();
    void backToWaitingClearsTheDispatch();
    void planAsks_data();
    void planAsks();
    void failureLeavesOrdersUntouched_data();
    void failureLeavesOrdersUntouched();
};

void tst_Deliveries::pendingOrder_data() {
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<QTime>("hora");
    QTest::addColumn<QString>("situacao");
    QTest::addColumn<std::optional<bool>>("cancelado");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("shown"); // the time column
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("entregador");
    QTest::addColumn<int>("minutos");
    QTest::addColumn<bool>("atrasado");

    // no, yes and null stand for cancelado false, true and NULL. The first row, stored 30 seconds
    // before the clock, counts as 0 minutes and its shown time drops the seconds.
    const std::optional<bool> no = false, yes = true, null;
    // The clock reads 00:20 of the 10th: the evening before is still on the board.
    QTest::newRow("waiting, just stored") << 0 << QTime(0, 19, 30) << "A" << no << true << "00:19"
                                          << "Aguardando"
                                          << "" << 0 << false;
    // 23:58 on the 9th to 00:20 on the 10th is 22 minutes; an order from another day shows its
    // date in front of the time.
    QTest::newRow("yesterday, waiting") << 1 << QTime(23, 58) << "A" << no << true << "09/03 23:58"
                                        << "Aguardando"
                                        << "" << 22 << false;
    // Exactly 40 minutes equals Limit and is not late; the next row, one minute earlier, is.
    QTest::newRow("yesterday, at the limit") << 1 << QTime(23, 40) << "A" << no << true << "09/03 23:40"
                                             << "Aguardando"
                                             << "" << 40 << false;
    QTest::newRow("yesterday, a minute past") << 1 << QTime(23, 39) << "A" << no << true << "09/03 23:39"
                                              << "Aguardando"
                                              << "" << 41 << true;
    // Out rows get cod_ent 1 in pendingOrder, so the board names Zeca.
    QTest::newRow("yesterday, out") << 1 << QTime(23, 50) << "R" << no << true << "09/03 23:50"
                                    << "Em rota"
                                    << "Zeca" << 30 << false;
    QTest::newRow("yesterday, out and late") << 1 << QTime(22, 0) << "R" << no << true << "09/03 22:00"
                                             << "Em rota"
                                             << "Zeca" << 140 << true;
    // 12:00 on the 8th to 00:20 on the 10th: 36 hours and 20 minutes, 2180 minutes.
    QTest::newRow("two days back") << 2 << QTime(12, 0) << "A" << no << true << "08/03 12:00"
                                   << "Aguardando"
                                   << "" << 36 * 60 + 20 << true;
    // 69 days back from 10/03/2026 is 31/12/2025, so the label gains the year. The age is 60
    // minutes to midnight, 68 days to the 10th, then 20 minutes: 68*1440+80.
    QTest::newRow("last year") << 69 << QTime(23, 0) << "R" << no << true << "31/12/25 23:00"
                               << "Em rota"
                               << "Zeca" << 68 * 1440 + 80 << true;
    // A NULL cancelado counts as not cancelled and the order is still listed.
    QTest::newRow("cancelled left null") << 1 << QTime(23, 58) << "A" << null << true << "09/03 23:58"
                                         << "Aguardando"
                                         << "" << 22 << false;
    // Delivered and cancelled orders leave the board whatever their day.
    QTest::newRow("yesterday, delivered") << 1 << QTime(23, 0) << "E" << no << false << ""
                                          << ""
                                          << "" << 0 << false;
    QTest::newRow("yesterday, cancelled while waiting") << 1 << QTime(23, 0) << "A" << yes << false << ""
                                                        << ""
                                                        << "" << 0 << false;
    QTest::newRow("yesterday, cancelled while out") << 1 << QTime(23, 0) << "R" << yes << false << ""
                                                    << ""
                                                    << "" << 0 << false;
    // A NULL situacao, an order from before the board, is never listed.
    QTest::newRow("stored before the board") << 1 << QTime(23, 0) << "" << null << false << ""
                                             << ""
                                             << "" << 0 << false;
}

// Stores one order and checks that pending() lists it or not, with each shown field.
void tst_Deliveries::pendingOrder() {
    QFETCH(int, daysBack);
    QFETCH(QTime, hora);
    QFETCH(QString, situacao);
    QFETCH(std::optional<bool>, cancelado);
    QFETCH(bool, listed);
    QFETCH(QString, shown);
    QFETCH(QString, estado);
    QFETCH(QString, entregador);
    QFETCH(int, minutos);
    QFETCH(bool, atrasado);
    Board b;
    // The clock here is 00:20, not Now, so that yesterday evening's orders are minutes old.
    const QDateTime now(Today, QTime(0, 20));
    const QDate data = Today.addDays(-daysBack);
    // Every order that is not waiting is given deliverer 1, Zeca, as an order out would have.
    const int numero =
        b.addOrder(data, hora, situacao, cancelado,
                   situacao == QLatin1String("A") ? std::nullopt : std::optional<qlonglong>(1));
    const QList<PendingDelivery> list = Deliveries(*b.db).pending(now, Limit);
    QCOMPARE(list.size(), listed ? 1 : 0);
    if (!listed)
        return;
    const PendingDelivery& d = list.first();
    QCOMPARE(d.numero, numero);
    // gravado keeps the full stored date and time, while hora is the display label.
    QCOMPARE(d.gravado, QDateTime(data, hora));
    QCOMPARE(d.hora, shown);
    QCOMPARE(d.cliente, QStringLiteral("Ana"));
    QCOMPARE(d.bairro, QStringLiteral("Centro"));
    QCOMPARE(d.total, Money::fromRaw(455000));
    // 'P' in pagamento is shown as PIX.
    QCOMPARE(d.pagamento, QStringLiteral("PIX"));
    QCOMPARE(d.situacao, estado);
    QCOMPARE(d.emRota, situacao == QLatin1String("R"));
    QCOMPARE(d.entregador, entregador);
    QCOMPARE(d.minutos, qint64(minutos));
    QCOMPARE(d.atrasado, atrasado);
}

// Oldest first by day, time and number, whatever the day; one typed ahead for tomorrow last.
void tst_Deliveries::pendingOldestFirst() {
    Board b;
    // Insertion order differs from the expected order on purpose, so only the sort can produce it.
    const int late = b.addOrder(Today, QTime(11, 30));
    // Out with Bruno yet sorted among the waiting ones: the order ignores the state.
    const int early = b.addOrder(Today, QTime(10, 5), QStringLiteral("R"), false, 2);
    // Same day and time as late, inserted after it, so the higher number puts it second.
    const int sameTime = b.addOrder(Today, QTime(11, 30));
    const int tomorrow = b.addOrder(Today.addDays(1), QTime(0, 5));
    const int yesterday = b.addOrder(Today.addDays(-1), QTime(23, 59));
    const int lastWeek = b.addOrder(Today.addDays(-7), QTime(8, 0), QStringLiteral("R"), false, 1);
    // Delivered, so absent from the list despite being older than most.
    b.addOrder(Today.addDays(-1), QTime(9, 0), QStringLiteral("E"), false, 1);
    const QList<PendingDelivery> list = Deliveries(*b.db).pending(Now, Limit);
    QCOMPARE(numbers(list), (QList<int>{lastWeek, yesterday, early, late, sameTime, tomorrow}));
    QCOMPARE(list.last().hora, QStringLiteral("11/03 00:05"));
    // An order set for tomorrow shows 0 minutes at noon today, not a negative age.
    QCOMPARE(list.last().minutos, 0);
}

void tst_Deliveries::activeDeliverersByName() {
    Board b;
    // Amaro is left out as inactive; the rest come by name, Bruno (2) before Zeca (1).
    const QList<Deliverer> list = Deliveries(*b.db).activeDeliverers();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].codigo, 2);
    QCOMPARE(list[0].nome, QStringLiteral("Bruno"));
    QCOMPARE(list[1].codigo, 1);
    QCOMPARE(list[1].nome, QStringLiteral("Zeca"));
}

void tst_Deliveries::dispatchStoresDelivererAndTime() {
    Board b;
    const int a = b.addOrder(Today, QTime(11, 0));
    const int other = b.addOrder(Today, QTime(11, 5));
    const int c = b.addOrder(Today, QTime(11, 10));
    // Picks the first and third order and leaves the middle one waiting, to prove only the picked
    // rows change.
    const Answer answer = Deliveries(*b.db).dispatch({a, c}, 2, Now);
    QVERIFY2(answer.done(), qPrintable(answer.message));
    for (int numero : {a, c}) {
        const auto r = b.row(numero);
        QCOMPARE(r.situacao, QStringLiteral("R"));
        QCOMPARE(r.codEnt, 2);
        QCOMPARE(r.saida, Now);
        QCOMPARE(r.entrega, std::nullopt);
    }
    QCOMPARE(b.row(other).situacao, QStringLiteral("A"));
    QCOMPARE(b.row(other).codEnt, std::nullopt);
    QCOMPARE(b.row(other).saida, std::nullopt);
}

void tst_Deliveries::dispatchRefused_data() {
    QTest::addColumn<qlonglong>("deliverer");
    QTest::addColumn<QString>("spoiler"); // the situation of a third order picked with two waiting ones
    QTest::addColumn<bool>("spoilerCancelled");
    QTest::addColumn<bool>("pickNothing");
    QTest::addColumn<bool>("pickMissing");

    // Each row spoils an otherwise valid pick of two waiting orders in one way; the last four add
    // a third order in a bad state.
    QTest::newRow("nothing picked") << 1LL << "" << false << true << false;
    QTest::newRow("unknown deliverer") << 9LL << "" << false << false << false;
    QTest::newRow("inactive deliverer") << 3LL << "" << false << false << false;
    QTest::newRow("one already delivered") << 1LL << "E" << false << false << false;
    QTest::newRow("one cancelled") << 1LL << "A" << true << false << false;
    QTest::newRow("one deleted") << 1LL << "" << false << false << true;
    QTest::newRow("one out, not agreed") << 1LL << "R" << false << false << false;
    // "-" becomes an empty situacao, which addOrder stores as NULL.
    QTest::newRow("one stored before the board") << 1LL << "-" << false << false << false;
}

void tst_Deliveries::dispatchRefused() {
    QFETCH(qlonglong, deliverer);
    QFETCH(QString, spoiler);
    QFETCH(bool, spoilerCancelled);
    QFETCH(bool, pickNothing);
    QFETCH(bool, pickMissing);
    Board b;
    QList<int> pick{b.addOrder(Today, QTime(11, 0)), b.addOrder(Today, QTime(11, 5))};
    if (!spoiler.isEmpty())
        pick << b.addOrder(Today, QTime(11, 10), spoiler == QLatin1String("-") ? QString() : spoiler,
                           spoilerCancelled,
                           spoiler == QLatin1String("R") ? std::optional<qlonglong>(2) : std::nullopt);
    if (pickMissing)
        pick << 9999;
    // Taken before the pick is cleared, so the two waiting orders are still checked in the
    // "nothing picked" row.
    const QList<int> waiting = pick.mid(0, 2);
    if (pickNothing)
        pick.clear();
    const Answer answer = Deliveries(*b.db).dispatch(pick, deliverer, Now);
    QVERIFY(answer.refused());
    QVERIFY(!answer.message.isEmpty());
    // The refusal covers the whole pick: the valid waiting orders are not dispatched either.
    for (int numero : waiting) {
        const auto r = b.row(numero);
        QCOMPARE(r.situacao, QStringLiteral("A"));
        QCOMPARE(r.codEnt, std::nullopt);
        QCOMPARE(r.saida, std::nullopt);
    }
}

void tst_Deliveries::deliverStoresTime_data() {
    QTest::addColumn<QString>("situacao");
    QTest::addColumn<bool>("leftBefore"); // out with a deliverer since 11:30

    QTest::newRow("out with a deliverer") << "R" << true;
    QTest::newRow("never left, the deliverer named") << "A" << false;
}

void tst_Deliveries::deliverStoresTime() {
    QFETCH(QString, situacao);
    QFETCH(bool, leftBefore);
    Board b;
    const int numero = b.addOrder(Today, QTime(11, 0));
    const QDateTime left(Today, QTime(11, 30));
    // In the "R" row the order leaves with Zeca at 11:30 before being delivered.
    if (leftBefore)
        QVERIFY(Deliveries(*b.db).dispatch({numero}, 1, left).done());
    QCOMPARE(b.row(numero).situacao, situacao);
    // The deliverer named counts only for an order that never left.
    const Answer answer = Deliveries(*b.db).deliver({numero}, Now, 2);
    // Delivery names Bruno. He is used only when the order never left: then saida is set to the
    // delivery time as well.
    QVERIFY2(answer.done(), qPrintable(answer.message));
    const auto r = b.row(numero);
    QCOMPARE(r.situacao, QStringLiteral("E"));
    QCOMPARE(r.entrega, Now);
    QCOMPARE(r.saida, leftBefore ? left : Now);
    QCOMPARE(r.codEnt, leftBefore ? 1 : 2);
    // Once delivered, the order is no longer pending.
    QVERIFY(Deliveries(*b.db).pending(Now, Limit).isEmpty());
}

void tst_Deliveries::deliverRefused_data() {
    QTest::addColumn<QString>("spoiler");
    QTest::addColumn<bool>("spoilerCancelled");
    QTest::addColumn<bool>("pickNothing");
    QTest::addColumn<qlonglong>("deliverer");

    // The last two rows pick a waiting order without a usable deliverer: none named (0), or Amaro,
    // who is inactive.
    QTest::newRow("nothing picked") << "" << false << true << 1LL;
    QTest::newRow("one already delivered") << "E" << false << false << 1LL;
    QTest::newRow("one cancelled") << "R" << true << false << 1LL;
    QTest::newRow("one waiting, no deliverer named") << "" << false << false << 0LL;
    QTest::newRow("one waiting, deliverer inactive") << "" << false << false << 3LL;
}

void tst_Deliveries::deliverRefused() {
    QFETCH(QString, spoiler);
    QFETCH(bool, spoilerCancelled);
    QFETCH(bool, pickNothing);
    QFETCH(qlonglong, deliverer);
    Board b;
    const int out = b.addOrder(Today, QTime(11, 0));
    // The first order is out with Zeca since 11:30, the second is waiting.
    QVERIFY(Deliveries(*b.db).dispatch({out}, 1, QDateTime(Today, QTime(11, 30))).done());
    QList<int> pick{out, b.addOrder(Today, QTime(11, 5))};
    if (!spoiler.isEmpty())
        pick << b.addOrder(Today, QTime(11, 10), spoiler, spoilerCancelled);
    const QList<int> open = pick.mid(0, 2);
    if (pickNothing)
        pick.clear();
    const Answer answer = Deliveries(*b.db).deliver(pick, Now, deliverer);
    QVERIFY(answer.refused());
    QVERIFY(!answer.message.isEmpty());
    // Both open orders keep their state: the out one its departure, the waiting one no deliverer.
    QCOMPARE(b.row(open[0]).situacao, QStringLiteral("R"));
    QCOMPARE(b.row(open[0]).saida, QDateTime(Today, QTime(11, 30)));
    QCOMPARE(b.row(open[1]).situacao, QStringLiteral("A"));
    QCOMPARE(b.row(open[0]).entrega, std::nullopt);
    QCOMPARE(b.row(open[1]).entrega, std::nullopt);
    QCOMPARE(b.row(open[1]).codEnt, std::nullopt);
}

// An order out goes to another deliverer only when the operator agreed: then with a new
// departure; the waiting one picked with it leaves as usual.
void tst_Deliveries::handOverOnlyWhenAgreed() {
    Board b;
    const int out = b.addOrder(Today.addDays(-1), QTime(23, 58));
    const int waiting = b.addOrder(Today, QTime(0, 1));
    const QDateTime left(Today.addDays(-1), QTime(23, 59));
    // Zeca leaves with the out order at 23:59 the day before.
    QVERIFY(Deliveries(*b.db).dispatch({out}, 1, left).done());
    const Answer refused = Deliveries(*b.db).dispatch({waiting, out}, 2, Now);
    // Without agreement the refusal names the out order, and nothing is written, not even for the
    // waiting order.
    QCOMPARE(refused.message, QStringLiteral("O pedido nº %1 já saiu para entrega.").arg(out));
    QCOMPARE(b.row(out).codEnt, 1);
    QCOMPARE(b.row(out).saida, left);
    QCOMPARE(b.row(waiting).situacao, QStringLiteral("A"));

    // The fourth argument is the agreement: both orders now go with Bruno, the out one with a new
    // departure at Now.
    QVERIFY(Deliveries(*b.db).dispatch({waiting, out}, 2, Now, true).done());
    for (int numero : {out, waiting}) {
        QCOMPARE(b.row(numero).situacao, QStringLiteral("R"));
        QCOMPARE(b.row(numero).codEnt, 2);
        QCOMPARE(b.row(numero).saida, Now);
    }
}

void tst_Deliveries::backToWaitingClearsTheDispatch() {
    Board b;
    const int first = b.addOrder(Today, QTime(11, 0));
    const int second = b.addOrder(Today, QTime(11, 5));
    const int waiting = b.addOrder(Today, QTime(11, 10));
    QVERIFY(Deliveries(*b.db).dispatch({first, second}, 1, QDateTime(Today, QTime(11, 30))).done());

    // A pick that includes a waiting order is refused as a whole, so first stays out with Zeca.
    const Answer refused = Deliveries(*b.db).backToWaiting({first, waiting});
    QCOMPARE(refused.message,
             QStringLiteral("O pedido nº %1 está aguardando: ainda não saiu para entrega.").arg(waiting));
    QCOMPARE(b.row(first).situacao, QStringLiteral("R"));
    QCOMPARE(b.row(first).codEnt, 1);

    QVERIFY(Deliveries(*b.db).backToWaiting({first, second}).done());
    for (int numero : {first, second, waiting}) {
        const auto r = b.row(numero);
        QCOMPARE(r.situacao, QStringLiteral("A"));
        QCOMPARE(r.codEnt, std::nullopt);
        QCOMPARE(r.saida, std::nullopt);
        QCOMPARE(r.entrega, std::nullopt);
    }
    // Orders sent back are pending again, beside the one that never left.
    QCOMPARE(Deliveries(*b.db).pending(Now, Limit).size(), 3);
}

// What each action asks of a pick of several orders: the question names the orders it is
// about, the first five and how many more.
void tst_Deliveries::planAsks_data() {
    QTest::addColumn<DeliveryAction>("action");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("out");
    QTest::addColumn<QString>("question"); // %1.. the waiting orders' numbers, then the out ones'
    QTest::addColumn<bool>("asksDeliverer");

    // An empty question means plan() asks nothing.
    QTest::newRow("S, all waiting") << DeliveryAction::Dispatch << 3 << 0 << "" << true;
    // With a single out order the question names its deliverer; with more orders, as in the next
    // row, no deliverer is named.
    QTest::newRow("S, one out") << DeliveryAction::Dispatch << 0 << 1
                                << "O pedido nº %1 já saiu para entrega com Zeca. Passar para outro "
                                   "entregador, com nova hora de saída?"
                                << true;
    QTest::newRow("S, two out among waiting") << DeliveryAction::Dispatch << 1 << 2
                                              << "Os pedidos nº %2 e %3 já saíram para entrega. Passar para "
                                                 "outro entregador, com nova hora de saída?"
                                              << true;
    QTest::newRow("E, all out") << DeliveryAction::Deliver << 0 << 2 << "" << false;
    QTest::newRow("E, one waiting")
        << DeliveryAction::Deliver << 1 << 0
        << "O pedido nº %1 não saiu para entrega. Marcar como entregue assim mesmo?" << true;
    QTest::newRow("E, three waiting among out")
        << DeliveryAction::Deliver << 3 << 1
        << "Os pedidos nº %1, %2 e %3 não saíram para entrega. Marcar como entregues assim mesmo?" << true;
    // Seven waiting: the question names the first five and counts the other two.
    QTest::newRow("E, seven waiting")
        << DeliveryAction::Deliver << 7 << 0
        << "Os pedidos nº %1, %2, %3, %4, %5 e mais 2 não saíram para entrega. Marcar como entregues "
           "assim mesmo?"
        << true;
    // Back to waiting never asks for a deliverer.
    QTest::newRow("V, one out") << DeliveryAction::BackToWaiting << 0 << 1
                                << "O pedido nº %1 saiu para entrega com Zeca. Voltar para Aguardando, sem "
                                   "entregador nem hora de saída?"
                                << false;
    QTest::newRow("V, two out") << DeliveryAction::BackToWaiting << 0 << 2
                                << "Os pedidos nº %1 e %2 saíram para entrega. Voltar para Aguardando, sem "
                                   "entregador nem hora de saída?"
                                << false;
}

void tst_Deliveries::planAsks() {
    QFETCH(DeliveryAction, action);
    QFETCH(int, waiting);
    QFETCH(int, out);
    QFETCH(QString, question);
    QFETCH(bool, asksDeliverer);
    Board b;
    QList<int> pick, outs;
    for (int i = 0; i < waiting; ++i)
        pick << b.addOrder(Today, QTime(11, i));
    for (int i = 0; i < out; ++i)
        outs << b.addOrder(Today, QTime(10, i), QStringLiteral("R"), false, 1);
    pick << outs;
    for (int i = 0; i < pick.size(); ++i)
        question.replace(QLatin1Char('%') + QString::number(i + 1), QString::number(pick[i]));
    const DeliveryPlan plan = Deliveries(*b.db).plan(action, pick);
    // plan() itself succeeds even when it has a question to ask.
    QVERIFY2(plan.answer.done(), qPrintable(plan.answer.message));
    QCOMPARE(plan.question, question);
    QCOMPARE(plan.asksDeliverer, asksDeliverer);
}

// A write refused halfway (the second order of two) leaves both as they were.
void tst_Deliveries::failureLeavesOrdersUntouched_data() {
    QTest::addColumn<DeliveryAction>("action");
    QTest::addColumn<QString>("situacao"); // of both orders
    QTest::newRow("dispatch") << DeliveryAction::Dispatch << "A";
    QTest::newRow("hand over") << DeliveryAction::Dispatch << "R";
    QTest::newRow("deliver, out") << DeliveryAction::Deliver << "R";
    QTest::newRow("deliver, never left") << DeliveryAction::Deliver << "A";
    QTest::newRow("back to waiting") << DeliveryAction::BackToWaiting << "R";
}

void tst_Deliveries::failureLeavesOrdersUntouched() {
    QFETCH(DeliveryAction, action);
    QFETCH(QString, situacao);
    Board b;
    const bool out = situacao == QLatin1String("R");
    const int first =
        b.addOrder(Today, QTime(11, 0), situacao, false, out ? std::optional<qlonglong>(1) : std::nullopt);
    const int second =
        b.addOrder(Today, QTime(11, 5), situacao, false, out ? std::optional<qlonglong>(1) : std::nullopt);
    const QDateTime left(Today, QTime(11, 30));
    // No where clause: the two orders are the only rows, and both get the same departure.
    if (out)
        b.db->exec(QStringLiteral("update pedidos set saida = ?"), {left});
    // Both orders were stored alike, so the state of the first serves as the expected state of
    // both.
    const auto before = b.row(first);
    // Refuses updates to pedidos with the condition new.numero = second, so the write breaks on
    // the second order after the first has been handled.
    test::refuseWrites(*b.db, QStringLiteral("falha"), QStringLiteral("update"), QStringLiteral("pedidos"),
                       QStringLiteral("new.numero = %1").arg(second));
    Deliveries deliveries(*b.db);
    // Dispatch passes agreement so the hand-over row gets past the "already out" refusal and
    // reaches the write.
    const Answer answer = action == DeliveryAction::Dispatch
                              ? deliveries.dispatch({first, second}, 2, Now, true)
                          : action == DeliveryAction::Deliver ? deliveries.deliver({first, second}, Now, 2)
                                                              : deliveries.backToWaiting({first, second});
    // failed(), not refused(): the checks passed and the write itself broke, yet the first order
    // is back as it was.
    QVERIFY(answer.failed());
    QVERIFY(!answer.message.isEmpty());
    for (int numero : {first, second}) {
        const auto r = b.row(numero);
        QCOMPARE(r.situacao, before.situacao);
        QCOMPARE(r.codEnt, before.codEnt);
        QCOMPARE(r.saida, before.saida);
        QCOMPARE(r.entrega, std::nullopt);
    }
}

// Builds the test executable that runs every private slot of tst_Deliveries.
QTEST_MAIN(tst_Deliveries)
#include "tst_deliveries.moc"
