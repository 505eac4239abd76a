// Several desks on one server: orders stored at the same moment, and a server that goes away
// in the middle of a save.

#include "database.h"
#include "fakes.h"
#include "mainwindow.h"
#include "order.h"
#include "orderpanel.h"
#include "orderstore.h"
#include "productregister.h"
#include "testdb.h"

#include <QComboBox>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <thread>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

struct World {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();

    World() {
        for (int codigo : {1, 2})
            db->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, "
                                    "estoque_atual) values (?,?,?,?,?)"),
                     {codigo, QStringLiteral("Produto %1").arg(codigo), Money::fromUnits(10), true,
                      Money::fromUnits(1000)});
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (1, '4133334444', 'Ana')"));
    }
    std::int64_t number(const QString& sql, std::initializer_list<db::Param> params = {}) {
        auto row = db->query(sql, params);
        return row.next() ? row.integer(u"n").value_or(-1) : -1;
    }
    Money stock(int codigo) {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=?"), {codigo});
        return row.next() ? row.money(u"estoque_atual").value_or(Money()) : Money();
    }
};

Order orderOf(db::Database& db, std::initializer_list<int> codes) {
    OrderStore store(db);
    Order order;
    for (int codigo : codes)
        order.insere(u"1", store.product(codigo), 0, Money());
    return order;
}

const OrderHeader header{1, Money(), QDate(2026, 12, 13), QTime(12, 0, 0), QString()};

} // namespace

class TestSeveralDesks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    }

    // The two desks take the products in opposite orders, so that each may wait for a row
    // the other holds: the server breaks such a deadlock and the save is made again.
    void twoDesksStoreOrdersAtOnce() {
        World w;
        constexpr int Orders = 50;
        QProcess first, second;
        first.start(QStringLiteral(ORDER_WRITER), {test::lastServerUrl(), QString::number(Orders), "1", "2"});
        second.start(QStringLiteral(ORDER_WRITER),
                     {test::lastServerUrl(), QString::number(Orders), "2", "1"});
        for (QProcess* p : {&first, &second}) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     p->readAllStandardError().constData());
        }
        QSet<int> numbers;
        for (QProcess* p : {&first, &second}) {
            const QList<QByteArray> lines = p->readAllStandardOutput().trimmed().split('\n');
            QCOMPARE(lines.size(), Orders);
            for (const QByteArray& line : lines)
                numbers.insert(line.toInt());
        }
        QCOMPARE(numbers.size(), 2 * Orders); // no number given twice
        QCOMPARE(w.number(QStringLiteral("select count(*) as n from pedidos")), 2 * Orders);
        QCOMPARE(w.number(QStringLiteral("select count(*) as n from itens_pedido")), 4 * Orders);
        QCOMPARE(w.number(QStringLiteral("select count(*) as n from saidas")), 4 * Orders);
        QCOMPARE(w.stock(1), Money::fromUnits(1000 - 2 * Orders));
        QCOMPARE(w.stock(2), Money::fromUnits(1000 - 2 * Orders));
    }

    void serverGoneDuringASave() {
        World w;
        const std::int64_t desk = w.number(QStringLiteral("select pg_backend_pid() as n"));
        auto other = db::Database::connect(test::lastServerUrl());
        const Order order = orderOf(*w.db, {2, 1});
        {
            // Another desk holds product 1 while this one saves: the save waits there, after its
            // order row and first line are written, until the connection is cut.
            db::Transaction holding(*other);
            other->query(QStringLiteral("select estoque_atual from produtos where codigo=1 for update"))
                .next();
            std::thread cutter([desk] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                auto admin = db::Database::connect(test::lastServerUrl());
                admin->query(QStringLiteral("select pg_terminate_backend(?)"), {qlonglong(desk)}).next();
            });
            try {
                OrderStore(*w.db).grava(order, header);
                cutter.join();
                QFAIL("gravou");
            } catch (const db::Error& e) {
                cutter.join();
                QCOMPARE(e.kind(), db::Error::Kind::CannotOpen);
            }
        }
        QVERIFY(!w.db->inTransaction());
        const auto count = [&](const char* table) {
            auto row = other->query(QStringLiteral("select count(*) as n from ") + QLatin1String(table));
            row.next();
            return row.integer(u"n").value_or(-1);
        };
        for (const char* table : {"pedidos", "itens_pedido", "saidas"})
            QVERIFY2(count(table) == 0, table);

        // Back again: the same desk stores the order on a new connection.
        const std::int32_t numero = OrderStore(*w.db).grava(order, header);
        QVERIFY(numero > 0);
        QVERIFY(w.number(QStringLiteral("select pg_backend_pid() as n")) != desk);
        QCOMPARE(count("pedidos"), 1);
        QCOMPARE(count("saidas"), 2);
        QCOMPARE(w.stock(1), Money::fromUnits(999));
        QCOMPARE(w.stock(2), Money::fromUnits(999));
    }

    // A product stored at another desk reaches this desk's pickers within a second; the
    // product picked here stays picked.
    void catalogueChangesReachTheOtherDesks() {
        World w;
        MainWindow a;
        a.show();
        QCOMPARE(a.order->cod->count(), 3); // the "0" entry and the two products
        a.order->cod->setCurrentIndex(a.order->cod->findText(QStringLiteral("2")));
        QCOMPARE(a.order->pro->currentText(), QStringLiteral("Produto 2"));

        auto otherDesk = db::Database::connect(test::lastServerUrl());
        ProductRecord fresh{QStringLiteral("3       "), QStringLiteral("Água mineral"),
                            QStringLiteral("2,50"), false};
        QVERIFY(ProductRules(*otherDesk).save(fresh).done());
        QTRY_COMPARE_WITH_TIMEOUT(a.order->cod->count(), 4, 1000);
        QVERIFY(a.order->pro->findText(QStringLiteral("Água mineral")) > 0);
        QCOMPARE(a.order->cod->currentText(), QStringLiteral("2"));
        QCOMPARE(a.order->pro->currentText(), QStringLiteral("Produto 2"));

        QVERIFY(ProductRules(*otherDesk).remove(QStringLiteral("3")).done());
        QTRY_COMPARE_WITH_TIMEOUT(a.order->cod->count(), 3, 1000);
    }

    // A call announced at one desk shows on every desk; the desk that takes it removes it
    // from the others.
    void callsAreSharedBetweenDesks() {
        World w;
        w.db->exec(QStringLiteral("update geral set ddd_local='41'"));
        MainWindow a;
        a.show();
        auto otherDesk = db::Database::connect(test::lastServerUrl());
        otherDesk->listen(QStringLiteral("chamadas"));
        // What the other desk has heard so far, by kind of news: the calls' ids.
        QMap<QString, QStringList> heard;
        const auto listen = [&] {
            for (const auto& n : otherDesk->notifications()) {
                const QStringList parts = n.payload.split(u'\t');
                if (n.channel == QLatin1String("chamadas") && parts.size() >= 2)
                    heard[parts[0]] << parts[1];
            }
            return true;
        };

        // This desk's line rings: the other desk hears of it.
        a.chegaChamada(QStringLiteral("41 3333-4444"));
        QCOMPARE(a.calls->chamadas->count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(listen() && heard.value(QStringLiteral("nova")).size() == 1, 1000);
        const QString ours = heard.value(QStringLiteral("nova")).first();

        // The other desk's line rings: the call shows here, with the customer found here.
        const QString arrived = QDateTime(w.fakes.clock.date, w.fakes.clock.time).toString(Qt::ISODate);
        otherDesk->notify(QStringLiteral("chamadas"),
                          QStringLiteral("nova\tx-1\t%1\t4133334444").arg(arrived));
        QTRY_COMPARE_WITH_TIMEOUT(a.calls->chamadas->count(), 2, 1000);
        QVERIFY(a.calls->chamadas->item(1)->text().contains(QStringLiteral("Ana")));
        // The other desk takes it.
        otherDesk->notify(QStringLiteral("chamadas"), QStringLiteral("atendida\tx-1"));
        QTRY_COMPARE_WITH_TIMEOUT(a.calls->chamadas->count(), 1, 1000);

        // This desk takes its own call: the others are told which one.
        a.atende_chamada();
        QCOMPARE(a.calls->chamadas->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(listen() && heard.value(QStringLiteral("atendida")).contains(ours), 1000);
        QTest::qWait(600); // its own news, heard back, changes nothing
        QCOMPARE(a.calls->chamadas->count(), 0);
    }
};

QTEST_MAIN(TestSeveralDesks)
#include "tst_severaldesks.moc"
