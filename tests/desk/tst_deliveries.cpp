#include "database.h"
#include "deliveries.h"
#include "deliverystate.h"
#include "fakes.h"
#include "testdb.h"

#include <QtTest>

using namespace varunda;

namespace {

const QDate Today(2026, 3, 10);
const QDateTime Now(Today, QTime(12, 0));
constexpr int Limit = 40;

struct Board {
    test::FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();

    Board() {
        db->exec(QStringLiteral(
            "insert into clientes (codigo, fone, nome, bairro) values (7, '3333', 'Ana', 'Centro')"));
        db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Zeca', ?), "
                                "(2, 'Bruno', ?), (3, 'Amaro', ?)"),
                 {true, true, false});
    }

    int addOrder(const QDate& data, const QTime& hora, const QString& situacao = QStringLiteral("A"),
                 bool cancelado = false, std::optional<qlonglong> codEnt = {}) {
        db->exec(
            QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, cancelado, pagamento, "
                           "situacao, cod_ent) values (7, ?, ?, ?, ?, ?, 'P', ?, ?)"),
            {Money::fromRaw(30000), Money::fromRaw(455000), data, hora, cancelado,
             situacao.isEmpty() ? db::Param(nullptr) : db::Param(situacao), codEnt});
        return int(db->lastInsertId());
    }

    test::DeliveryState row(int numero) { return test::deliveryState(*db, numero); }
};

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
};

void tst_Deliveries::pendingOrder_data() {
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<QTime>("hora");
    QTest::addColumn<QString>("situacao");
    QTest::addColumn<bool>("cancelado");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("entregador");
    QTest::addColumn<int>("minutos");
    QTest::addColumn<bool>("atrasado");

    QTest::newRow("waiting, just stored") << 0 << QTime(11, 59, 30) << "A" << false << true << "Aguardando"
                                          << "" << 0 << false;
    QTest::newRow("waiting, at the limit") << 0 << QTime(11, 20) << "A" << false << true << "Aguardando"
                                           << "" << 40 << false;
    QTest::newRow("waiting, a minute past") << 0 << QTime(11, 19) << "A" << false << true << "Aguardando"
                                            << "" << 41 << true;
    QTest::newRow("out, on time") << 0 << QTime(11, 45) << "R" << false << true << "Em rota"
                                  << "Zeca" << 15 << false;
    QTest::newRow("out, late") << 0 << QTime(9, 30) << "R" << false << true << "Em rota"
                               << "Zeca" << 150 << true;
    QTest::newRow("delivered") << 0 << QTime(11, 0) << "E" << false << false << ""
                               << "" << 0 << false;
    QTest::newRow("cancelled while waiting") << 0 << QTime(11, 0) << "A" << true << false << ""
                                             << "" << 0 << false;
    QTest::newRow("cancelled while out") << 0 << QTime(11, 0) << "R" << true << false << ""
                                         << "" << 0 << false;
    QTest::newRow("yesterday, waiting") << 1 << QTime(23, 50) << "A" << false << false << ""
                                        << "" << 0 << false;
    QTest::newRow("stored before the board") << 0 << QTime(11, 0) << "" << false << false << ""
                                             << "" << 0 << false;
}

void tst_Deliveries::pendingOrder() {
    QFETCH(int, daysBack);
    QFETCH(QTime, hora);
    QFETCH(QString, situacao);
    QFETCH(bool, cancelado);
    QFETCH(bool, listed);
    QFETCH(QString, estado);
    QFETCH(QString, entregador);
    QFETCH(int, minutos);
    QFETCH(bool, atrasado);
    Board b;
    const int numero =
        b.addOrder(Today.addDays(-daysBack), hora, situacao, cancelado,
                   situacao == QLatin1String("A") ? std::nullopt : std::optional<qlonglong>(1));
    const QList<PendingDelivery> list = Deliveries(*b.db).pending(Today, Now, Limit);
    QCOMPARE(list.size(), listed ? 1 : 0);
    if (!listed)
        return;
    const PendingDelivery& d = list.first();
    QCOMPARE(d.numero, numero);
    QCOMPARE(d.cliente, QStringLiteral("Ana"));
    QCOMPARE(d.bairro, QStringLiteral("Centro"));
    QCOMPARE(d.total, Money::fromRaw(455000));
    QCOMPARE(d.pagamento, QStringLiteral("PIX"));
    QCOMPARE(d.situacao, estado);
    QCOMPARE(d.emRota, situacao == QLatin1String("R"));
    QCOMPARE(d.entregador, entregador);
    QCOMPARE(d.minutos, qint64(minutos));
    QCOMPARE(d.atrasado, atrasado);
}

void tst_Deliveries::pendingOldestFirst() {
    Board b;
    const int late = b.addOrder(Today, QTime(11, 30));
    const int early = b.addOrder(Today, QTime(10, 5), QStringLiteral("R"), false, 2);
    const int sameTime = b.addOrder(Today, QTime(11, 30));
    b.addOrder(Today.addDays(1), QTime(0, 5)); // tomorrow's, typed ahead
    QCOMPARE(numbers(Deliveries(*b.db).pending(Today, Now, Limit)), (QList<int>{early, late, sameTime}));
}

void tst_Deliveries::activeDeliverersByName() {
    Board b;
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

    QTest::newRow("nothing picked") << 1LL << "" << false << true << false;
    QTest::newRow("unknown deliverer") << 9LL << "" << false << false << false;
    QTest::newRow("inactive deliverer") << 3LL << "" << false << false << false;
    QTest::newRow("one already delivered") << 1LL << "E" << false << false << false;
    QTest::newRow("one cancelled") << 1LL << "A" << true << false << false;
    QTest::newRow("one deleted") << 1LL << "" << false << false << true;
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
        pick << b.addOrder(Today, QTime(11, 10), spoiler, spoilerCancelled);
    if (pickMissing)
        pick << 9999;
    const QList<int> waiting = pick.mid(0, 2);
    if (pickNothing)
        pick.clear();
    const Answer answer = Deliveries(*b.db).dispatch(pick, deliverer, Now);
    QVERIFY(answer.refused());
    QVERIFY(!answer.message.isEmpty());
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
    QTest::newRow("taken at the counter") << "A" << false;
}

void tst_Deliveries::deliverStoresTime() {
    QFETCH(QString, situacao);
    QFETCH(bool, leftBefore);
    Board b;
    const int numero = b.addOrder(Today, QTime(11, 0));
    const QDateTime left(Today, QTime(11, 30));
    if (leftBefore)
        QVERIFY(Deliveries(*b.db).dispatch({numero}, 1, left).done());
    QCOMPARE(b.row(numero).situacao, situacao);
    const Answer answer = Deliveries(*b.db).deliver({numero}, Now);
    QVERIFY2(answer.done(), qPrintable(answer.message));
    const auto r = b.row(numero);
    QCOMPARE(r.situacao, QStringLiteral("E"));
    QCOMPARE(r.entrega, Now);
    QCOMPARE(r.saida, leftBefore ? left : Now);
    QCOMPARE(r.codEnt, leftBefore ? std::optional<qlonglong>(1) : std::nullopt);
    QVERIFY(Deliveries(*b.db).pending(Today, Now, Limit).isEmpty());
}

void tst_Deliveries::deliverRefused_data() {
    QTest::addColumn<QString>("spoiler");
    QTest::addColumn<bool>("spoilerCancelled");
    QTest::addColumn<bool>("pickNothing");

    QTest::newRow("nothing picked") << "" << false << true;
    QTest::newRow("one already delivered") << "E" << false << false;
    QTest::newRow("one cancelled") << "R" << true << false;
}

void tst_Deliveries::deliverRefused() {
    QFETCH(QString, spoiler);
    QFETCH(bool, spoilerCancelled);
    QFETCH(bool, pickNothing);
    Board b;
    const int out = b.addOrder(Today, QTime(11, 0));
    QVERIFY(Deliveries(*b.db).dispatch({out}, 1, QDateTime(Today, QTime(11, 30))).done());
    QList<int> pick{out, b.addOrder(Today, QTime(11, 5))};
    if (!spoiler.isEmpty())
        pick << b.addOrder(Today, QTime(11, 10), spoiler, spoilerCancelled);
    const QList<int> open = pick.mid(0, 2);
    if (pickNothing)
        pick.clear();
    const Answer answer = Deliveries(*b.db).deliver(pick, Now);
    QVERIFY(answer.refused());
    QCOMPARE(b.row(open[0]).situacao, QStringLiteral("R"));
    QCOMPARE(b.row(open[0]).saida, QDateTime(Today, QTime(11, 30)));
    QCOMPARE(b.row(open[1]).situacao, QStringLiteral("A"));
    QCOMPARE(b.row(open[0]).entrega, std::nullopt);
    QCOMPARE(b.row(open[1]).entrega, std::nullopt);
}

QTEST_MAIN(tst_Deliveries)
#include "tst_deliveries.moc"
