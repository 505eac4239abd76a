// Notices between desks on a server: they go once the transaction they were made in is
// stored, right after its COMMIT, and never from work that was rolled back; a notice that
// cannot go after the COMMIT does not turn a stored transaction into a failed one.

#include "database.h"
#include "fakes.h"
#include "faultproxy.h"
#include "testdb.h"

#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

std::int64_t number(db::Database& db, const QString& sql) {
    auto row = db.query(sql);
    return row.next() ? row.integer(u"n").value_or(-1) : -1;
}

// What a listening desk has heard on the channel, in order.
struct Listener {
    std::unique_ptr<db::Database> db = db::Database::connect(test::lastServerUrl());
    QStringList heard;
    Listener() {
        db->listen(QStringLiteral("canal"));
        db->notifications();
    }
    bool hears(const QString& payload) {
        for (const auto& n : db->notifications())
            if (n.channel == QLatin1String("canal"))
                heard << n.payload;
        return heard.contains(payload);
    }
};

} // namespace

class TestServerNotices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    }

    // Each desk hears, in order, what was said in the transactions that were stored: a
    // savepoint rolled back takes its notices with it, one released keeps them, and a
    // transaction rolled back says nothing. A notice outside a transaction goes at once.
    void noticesFollowTheirTransaction() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        Listener other;
        {
            db::Transaction tx(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('A')"));
            db->notify(QStringLiteral("canal"), QStringLiteral("antes"));
            {
                db::Transaction inner(*db);
                db->notify(QStringLiteral("canal"), QStringLiteral("desfeito"));
            }
            {
                db::Transaction inner(*db);
                db::Transaction deeper(*db);
                db->notify(QStringLiteral("canal"), QStringLiteral("mantido"));
                deeper.commit();
                inner.commit();
            }
            tx.commit();
        }
        QTRY_VERIFY_WITH_TIMEOUT(other.hears(QStringLiteral("mantido")), 5000);
        QCOMPARE(other.heard, QStringList({QStringLiteral("antes"), QStringLiteral("mantido")}));

        {
            db::Transaction tx(*db);
            db->notify(QStringLiteral("canal"), QStringLiteral("nunca"));
        }
        db->notify(QStringLiteral("canal"), QStringLiteral("marca"));
        QTRY_VERIFY_WITH_TIMEOUT(other.hears(QStringLiteral("marca")), 5000);
        QVERIFY(!other.heard.contains(QStringLiteral("nunca")));
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades")), 1);
    }

    // The connection breaks on the notice that follows the COMMIT: the transaction is stored
    // and its caller is told so.
    void lostNoticeKeepsTheCommit() {
        FakeServices fakes;
        auto admin = test::createProgramDatabase();
        test::FaultProxy proxy;
        auto db = db::Database::connect(proxy.url(test::lastServerUrl()));
        proxy.cutWhenClientSends("pg_notify", false);
        {
            db::Transaction tx(*db);
            db->exec(QStringLiteral("insert into cidades (cidade) values ('B')"));
            db->notify(QStringLiteral("canal"), QStringLiteral("perdido"));
            tx.commit();
        }
        QCOMPARE(number(*admin, QStringLiteral("select count(*) as n from cidades where cidade = 'B'")), 1);
        // The desk goes on, on a new connection.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from cidades")), 1);
    }
};

QTEST_MAIN(TestServerNotices)
#include "tst_servernotices.moc"
