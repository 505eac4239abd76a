// The load run of several desks on the test server: a short run with its connections cut at
// random keeps every invariant, and a run whose database loses rows says so in its exit code.
// Nothing here is measured against a clock.

#include "database.h"
#include "fakes.h"
#include "seed.h"
#include "testdb.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

struct Run {
    int exitCode = -1;
    QStringList lines;
    // The last line's key=value pairs.
    QHash<QString, QString> summary;
};

Run carga(const QStringList& arguments, const QString& url) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARUNDA_DB_URL"), url);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VARUNDA_CARGA), arguments);
    Run run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& pair : run.lines.value(run.lines.size() - 1).split(QLatin1Char(' '))) {
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        if (at > 0)
            run.summary.insert(pair.left(at), pair.mid(at + 1));
    }
    if (run.exitCode != 0)
        qInfo().noquote() << run.lines.join(QLatin1Char('\n'))
                          << QString::fromUtf8(process.readAllStandardError()).right(2000);
    return run;
}

// A shop's data on a schema of its own on the test server.
std::shared_ptr<db::Database> shop() {
    auto db = test::createProgramDatabase();
    seed::Options o;
    o.products = 40;
    o.customers = 300;
    o.orders = 300;
    o.seed = 38;
    seed::generate(*db, o);
    return db;
}

QStringList checkLines(const Run& run) {
    return run.lines.filter(QRegularExpression(QStringLiteral("^verificação \\[")));
}

} // namespace

class TestCarga : public QObject {
    Q_OBJECT

private slots:
    // Options the run cannot take end it before any server is reached.
    void badOptionsEndWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no length") << QStringList{"--desks", "3"};
        QTest::newRow("both lengths") << QStringList{"--desks", "3", "--seconds", "5", "--orders", "10"};
        QTest::newRow("no desks") << QStringList{"--desks", "0", "--seconds", "5"};
        QTest::newRow("share past 100") << QStringList{"--seconds", "5", "--cut-share", "101"};
        QTest::newRow("shares past 100")
            << QStringList{"--seconds", "5", "--cut-share", "60", "--stall-share", "50"};
        QTest::newRow("think not a number") << QStringList{"--seconds", "5", "--think-ms", "x"};
        QTest::newRow("unknown action") << QStringList{"--seconds", "5", "--mix", "order=5,dance=1"};
        QTest::newRow("no orders in the mix")
            << QStringList{"--seconds", "5", "--mix", "order=0,repeat=0,entry=5"};
        QTest::newRow("unknown option") << QStringList{"--seconds", "5", "--fast", "1"};
        QTest::newRow("value missing") << QStringList{"--seconds"};
    }
    void badOptionsEndWithTwo() {
        QFETCH(QStringList, arguments);
        const Run run = carga(arguments, QStringLiteral("host=/nonexistent dbname=none"));
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.summary.isEmpty());
    }

    // Three desks for ten seconds, a share of their statements cut or held back: every save
    // is where its desk was told, the stock adds up, and the summary says nothing broke.
    void cutRunKeepsEveryInvariant() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
        FakeServices fakes;
        auto db = shop();
        const Run run = carga({"--desks", "3", "--seconds", "10", "--cut-share", "2", "--single-seconds", "2",
                               "--think-ms", "20", "--memory-every", "0"},
                              test::lastServerUrl());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.summary.value(QStringLiteral("desks")), QStringLiteral("3"));
        QCOMPARE(run.summary.value(QStringLiteral("broken")), QStringLiteral("0"));
        for (const char* key :
             {"orders", "per_second", "p50_ms", "p95_ms", "p99_ms", "max_ms", "single_p50_ms"})
            QVERIFY2(run.summary.contains(QString::fromLatin1(key)), key);
        // The faults did happen, and the saves were still checked one by one.
        QVERIFY(run.summary.value(QStringLiteral("cuts")).toInt() > 0);
        const QStringList checks = checkLines(run);
        QVERIFY(checks.size() >= 12);
        QCOMPARE(checks.filter(QStringLiteral("[ok]")).size(), checks.size());

        // What the run stored is in the database as the checks say: every new order has its
        // lines and one exit per line.
        auto row =
            db->query(QStringLiteral("select count(*) as n from pedidos p where numero > 300 and not "
                                     "exists (select 1 from itens_pedido i where i.numero = p.numero)"));
        QVERIFY(row.next());
        QCOMPARE(row.integer(u"n").value_or(-1), 0);
    }

    // A database that silently drops every new exit breaks "exits match items": the run
    // names the check and ends with 1.
    void lostRowsEndWithOne() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
        FakeServices fakes;
        auto db = shop();
        db->exec(QStringLiteral("create function carga_perde() returns trigger language plpgsql as "
                                "$$ begin return null; end $$"));
        db->exec(QStringLiteral("create trigger carga_perde before insert on saidas for each row execute "
                                "function carga_perde()"));
        const Run run = carga({"--desks", "2", "--seconds", "3", "--single-seconds", "0", "--memory-every",
                               "0", "--mix", "order=1"},
                              test::lastServerUrl());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.summary.value(QStringLiteral("broken")).toInt() > 0);
        const QStringList broken = checkLines(run).filter(QStringLiteral("[QUEBROU]"));
        QVERIFY(!broken.filter(QStringLiteral("saídas dos pedidos novos")).isEmpty());
        // The saves themselves were stored as told.
        QCOMPARE(checkLines(run).filter(QStringLiteral("[ok] pedidos: cada gravação")).size(), 1);
    }
};

QTEST_MAIN(TestCarga)
#include "tst_carga.moc"
