// Several desks on one server: orders stored at the same moment, and a server that goes away
// in the middle of a save.

#include "backup.h"
#include "callerid.h"
#include "callspanel.h"
#include "database.h"
#include "fakes.h"
#include "faultproxy.h"
#include "mainwindow.h"
#include "order.h"
#include "orderpanel.h"
#include "orderstore.h"
#include "productregister.h"
#include "session.h"
#include "startup.h"
#include "stockentry.h"
#include "testdb.h"
#include "transfer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

const OrderHeader header{
    1, Money(), QDate(2026, 12, 13), QTime(12, 0, 0), QString(), PaymentMethod::Cash, std::nullopt};

// Whether the server session `pid` waits for a lock another session holds.
bool waitsForALock(db::Database& watcher, std::int64_t pid) {
    auto row = watcher.query(QStringLiteral("select count(*) as n from pg_stat_activity "
                                            "where pid = ? and wait_event_type = 'Lock'"),
                             {qlonglong(pid)});
    return row.next() && row.integer(u"n").value_or(0) > 0;
}

// What another desk stores at the moment of a restore: an order of one unit of product 1, or
// an entry of 5 units of it. Success, or the failure's account.
struct DeskSave {
    bool order = true;
    Order items;
    bool stored = false;
    QString failure;

    void run(db::Database& db) {
        try {
            if (order) {
                OrderStore(db).grava(items, header);
                stored = true;
            } else {
                const Answer answer =
                    StockEntryRules(db).grava(QStringLiteral("13/12/2026"), QStringLiteral("5"), 1);
                stored = answer.done();
                failure = answer.message;
            }
        } catch (const db::Error& e) {
            failure = e.message();
        }
    }
    Money change() const { return Money::fromUnits(order ? -1 : 5); }
};

// A stand-in for the NCID daemon that the desks' caller-ID connects to.
struct FakeNcid {
    QTcpServer server;
    QTcpSocket* client = nullptr;

    FakeNcid() { server.listen(QHostAddress::LocalHost); }
    bool accept() {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 3000))
            return false;
        client = server.nextPendingConnection();
        client->write("200 NCID Server: ncidd (NCID) 1.17\r\n300 End of connection startup\r\n");
        client->flush();
        return true;
    }
    void ring(const QByteArray& line) {
        client->write(line + "\r\n");
        client->flush();
    }
};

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

    // A restore into the server while another desk stores: that save is made whole before
    // the restore (which then replaces it, as a restore does) or after it, on the restored
    // rows; or it fails and nothing of it stays. Never stored with its stock change lost.
    void restoreWhileAnotherDeskSaves_data() {
        QTest::addColumn<bool>("order");
        QTest::addColumn<bool>("deskFirst");
        QTest::addColumn<int>("lockMs");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("pedido durante a restauração") << true << false << 5000 << "depois";
        QTest::newRow("entrada durante a restauração") << false << false << 5000 << "depois";
        QTest::newRow("pedido antes da restauração") << true << true << 5000 << "substituído";
        QTest::newRow("pedido que espera demais") << true << false << 200 << "recusado";
    }
    void restoreWhileAnotherDeskSaves() {
        QFETCH(bool, order);
        QFETCH(bool, deskFirst);
        QFETCH(int, lockMs);
        QFETCH(QString, outcome);
        World w;
        // The copy to restore: the server's rows, with 500 units of product 1.
        QTemporaryDir folder;
        auto copy =
            db::Database::create(folder.filePath(QStringLiteral("copia.mdb")), startup::databaseKey());
        transfer::copyAll(*w.db, *copy);
        copy->exec(QStringLiteral("update produtos set estoque_atual=? where codigo=1"),
                   {Money::fromUnits(500)});

        auto restoring = db::Database::connect(test::lastServerUrl());
        auto watcher = db::Database::connect(test::lastServerUrl());
        const std::int64_t desk = w.number(QStringLiteral("select pg_backend_pid() as n"));
        auto pid = restoring->query(QStringLiteral("select pg_backend_pid() as n"));
        QVERIFY(pid.next());
        const std::int64_t restorer = pid.integer(u"n").value_or(-1);
        w.db->setBusyTimeout(lockMs);
        DeskSave save{order, orderOf(*w.db, {1}), false, {}};

        if (deskFirst) {
            // The desk's save is made but not yet committed when the restore begins.
            db::Transaction held(*w.db);
            save.run(*w.db);
            QVERIFY2(save.stored, qPrintable(save.failure));
            QString restoreFailure;
            std::thread restore([&] {
                try {
                    transfer::replaceAll(*copy, *restoring);
                } catch (const std::exception& e) {
                    restoreFailure = QString::fromUtf8(e.what());
                }
            });
            const bool waited = QTest::qWaitFor([&] { return waitsForALock(*watcher, restorer); }, 5000);
            held.commit();
            restore.join();
            QVERIFY(waited);
            QVERIFY2(restoreFailure.isEmpty(), qPrintable(restoreFailure));
        } else {
            // The restore's transaction is open, its rows deleted and copied, while the desk saves.
            db::Transaction held(*restoring);
            transfer::replaceAll(*copy, *restoring);
            std::thread saving([&] { save.run(*w.db); });
            // A desk whose lock limit runs out first gives up by itself.
            const bool waited = outcome == QLatin1String("recusado") ||
                                QTest::qWaitFor([&] { return waitsForALock(*watcher, desk); }, 5000);
            if (outcome == QLatin1String("recusado"))
                saving.join();
            held.commit();
            if (saving.joinable())
                saving.join();
            QVERIFY(waited);
        }

        const std::int64_t orders = w.number(QStringLiteral("select count(*) as n from pedidos"));
        const std::int64_t entries = w.number(QStringLiteral("select count(*) as n from entradas"));
        if (outcome == QLatin1String("depois")) {
            QVERIFY2(save.stored, qPrintable(save.failure));
            QCOMPARE(orders + entries, 1);
            QCOMPARE(w.stock(1), Money::fromUnits(500) + save.change());
        } else {
            // Replaced by the restore, or refused with nothing kept: the copy's rows alone.
            QCOMPARE(save.stored, outcome == QStringLiteral("substituído"));
            QCOMPARE(orders + entries, 0);
            QCOMPARE(w.number(QStringLiteral("select count(*) as n from saidas")), 0);
            QCOMPARE(w.stock(1), Money::fromUnits(500));
        }
    }

    // A product row deleted and stored again by another connection while a save waits for
    // it: the save's stock change would match no row, so the save fails whole.
    void productReplacedUnderASave_data() {
        QTest::addColumn<bool>("order");
        QTest::newRow("pedido") << true;
        QTest::newRow("entrada") << false;
    }
    void productReplacedUnderASave() {
        QFETCH(bool, order);
        World w;
        auto other = db::Database::connect(test::lastServerUrl());
        auto watcher = db::Database::connect(test::lastServerUrl());
        const std::int64_t desk = w.number(QStringLiteral("select pg_backend_pid() as n"));
        DeskSave save{order, orderOf(*w.db, {1}), false, {}};
        {
            db::Transaction replacing(*other);
            other->exec(QStringLiteral("delete from produtos where codigo=1"));
            other->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, "
                                       "estoque_atual) values (1, 'Produto 1', ?, 1, ?)"),
                        {Money::fromUnits(10), Money::fromUnits(1000)});
            std::thread saving([&] { save.run(*w.db); });
            const bool waited = QTest::qWaitFor([&] { return waitsForALock(*watcher, desk); }, 5000);
            replacing.commit();
            saving.join();
            QVERIFY(waited);
        }
        QVERIFY(!save.stored);
        if (!order)
            QCOMPARE(save.failure,
                     QStringLiteral("Não foi possível gravar a entrada. Nenhum dado foi alterado."));
        for (const char* table : {"pedidos", "itens_pedido", "saidas", "entradas"})
            QVERIFY2(w.number(QStringLiteral("select count(*) as n from ") + QLatin1String(table)) == 0,
                     table);
        QCOMPARE(w.stock(1), Money::fromUnits(1000));
    }

    // A restore made at another desk: this desk reads the catalogue and the settings again
    // and says so quietly.
    void restoreAtAnotherDeskReachesThisOne() {
        World w;
        QTemporaryDir folder;
        w.db->exec(QStringLiteral("update produtos set valor=? where codigo=1"), {Money::fromUnits(12)});
        w.db->exec(QStringLiteral("update geral set taxa=?"), {Money::fromUnits(4)});
        QCOMPARE(DatabaseBackup::backup(folder.path()).outcome, DatabaseBackup::Outcome::Done);
        w.db->exec(QStringLiteral("update produtos set valor=? where codigo=1"), {Money::fromUnits(10)});
        w.db->exec(QStringLiteral("update geral set taxa=?"), {Money::fromUnits(3)});

        MainWindow a;
        a.show();
        const auto price = [&a] {
            return a.order->valor->itemData(a.order->cod->findText(QStringLiteral("1"))).toLongLong();
        };
        QCOMPARE(price(), Money::fromUnits(10).raw());
        QCOMPARE(a.order->tax->text(), QStringLiteral("3,00"));

        // The other desk restores through its own connection.
        std::shared_ptr<db::Database> otherDesk = db::Database::connect(test::lastServerUrl());
        session().base_dados = otherDesk;
        const auto result = DatabaseBackup::restore(folder.path());
        session().base_dados = w.db;
        QCOMPARE(result.outcome, DatabaseBackup::Outcome::Done);

        QTRY_COMPARE_WITH_TIMEOUT(price(), Money::fromUnits(12).raw(), 2000);
        QCOMPARE(a.order->tax->text(), QStringLiteral("4,00"));
        QCOMPARE(a.statusBar()->currentMessage(),
                 QStringLiteral("A base de dados foi restaurada por outra estação."));
    }

    // Every desk hears a call from the caller-ID server and from each other desk, in any
    // order: it lists it once, and a call taken at one desk leaves every other.
    void oneCallShowsOnceOnEveryDesk_data() {
        QTest::addColumn<QString>("order");
        QTest::newRow("linha primeiro") << "linha";
        QTest::newRow("outras estações primeiro") << "outras";
        QTest::newRow("atendida em outra antes da linha") << "atendida";
    }
    void oneCallShowsOnceOnEveryDesk() {
        QFETCH(QString, order);
        World w;
        w.db->exec(QStringLiteral("update geral set ddd_local='41'"));
        FakeNcid ncid;
        MainWindow a;
        a.setCallerIdFactory([&ncid](const RunSettings&) -> std::unique_ptr<CallerIdSource> {
            return std::make_unique<NcidSource>(QStringLiteral("127.0.0.1"), ncid.server.serverPort());
        });
        a.show();
        QVERIFY(ncid.accept());
        auto b = db::Database::connect(test::lastServerUrl());
        auto c = db::Database::connect(test::lastServerUrl());
        c->listen(QStringLiteral("chamadas"));
        const QByteArray line = "CID: *DATE*12132026*TIME*0926*LINE*-*NMBR*4133334444*MESG*NONE*NAME*ANA*";
        // The call as the other desks name it: the fields of the same line.
        const QString id = QStringLiteral("12132026*0926*-*4133334444");
        const QString news = QStringLiteral("nova\t%1\t2026-12-13T09:26:00\t4133334444").arg(id);
        const auto listed = [&a] { return a.calls->chamadas->count(); };
        // A call from another line, told last: once it shows, everything before it was heard.
        int marks = 0;
        const auto heardAll = [&] {
            const QString mark = QStringLiteral("marca-%1").arg(++marks);
            c->notify(QStringLiteral("chamadas"),
                      QStringLiteral("nova\t%1\t2026-12-13T09:26:00\t4133335555").arg(mark));
            const bool shown = QTest::qWaitFor(
                [&] {
                    return !a.calls->chamadas->findItems(QStringLiteral("4133335555"), Qt::MatchContains)
                                .isEmpty();
                },
                2000);
            c->notify(QStringLiteral("chamadas"), QStringLiteral("atendida\t") + mark);
            return shown && QTest::qWaitFor(
                                [&] {
                                    return a.calls->chamadas
                                        ->findItems(QStringLiteral("4133335555"), Qt::MatchContains)
                                        .isEmpty();
                                },
                                2000);
        };

        if (order == QLatin1String("linha")) {
            ncid.ring(line);
            QTRY_COMPARE_WITH_TIMEOUT(listed(), 1, 2000);
            b->notify(QStringLiteral("chamadas"), news);
            c->notify(QStringLiteral("chamadas"), news);
        } else {
            b->notify(QStringLiteral("chamadas"), news);
            c->notify(QStringLiteral("chamadas"), news);
            QTRY_COMPARE_WITH_TIMEOUT(listed(), 1, 2000);
            if (order == QLatin1String("atendida")) {
                b->notify(QStringLiteral("chamadas"), QStringLiteral("atendida\t") + id);
                QTRY_COMPARE_WITH_TIMEOUT(listed(), 0, 2000);
            }
            ncid.ring(line);
        }
        QVERIFY(heardAll());
        if (order == QLatin1String("atendida")) {
            QCOMPARE(listed(), 0);
            return;
        }
        QCOMPARE(listed(), 1);
        QVERIFY(a.calls->chamadas->item(0)->text().contains(QStringLiteral("Ana")));

        // Taken here: the other desks are told which call, by the same name.
        a.atende_chamada();
        QCOMPARE(listed(), 0);
        QStringList taken;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& n : c->notifications())
                    if (n.payload.startsWith(QLatin1String("atendida\t")))
                        taken << n.payload.section(u'\t', 1);
                return taken.contains(id);
            }(),
            2000);
        // Heard again from another desk, late, it stays taken.
        b->notify(QStringLiteral("chamadas"), news);
        QVERIFY(heardAll());
        QCOMPARE(listed(), 0);
    }

    // Notices sent while a desk's connection was down are lost: once connected again, the
    // desk reads the catalogue and the settings anew.
    void cutDeskReadsAgainAfterReconnecting() {
        World w;
        test::FaultProxy proxy;
        session().base_dados = db::Database::connect(proxy.url(test::lastServerUrl()));
        MainWindow a;
        a.show();
        QCOMPARE(a.order->cod->count(), 3);
        QCOMPARE(a.order->tax->text(), QStringLiteral("0,00"));

        proxy.cut();
        ProductRecord fresh{QStringLiteral("3       "), QStringLiteral("Água mineral"),
                            QStringLiteral("2,50"), false};
        QVERIFY(ProductRules(*w.db).save(fresh).done());
        w.db->exec(QStringLiteral("update geral set taxa=?"), {Money::fromUnits(4)});

        QTRY_COMPARE_WITH_TIMEOUT(a.order->cod->count(), 4, 3000);
        QVERIFY(a.order->pro->findText(QStringLiteral("Água mineral")) > 0);
        QCOMPARE(a.order->tax->text(), QStringLiteral("4,00"));
    }
};

QTEST_MAIN(TestSeveralDesks)
#include "tst_severaldesks.moc"
