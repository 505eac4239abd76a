/*
 * Checks startup::changeDatabaseKey, which puts the shop's file under a newly typed password by
 * writing a copy beside it and taking that copy into the file's place. It also checks how start-up
 * and the copy to a server treat files they must leave alone. While a desk in this process or
 * another program holds the file, the change is refused before it asks or writes anything; a
 * checkpoint lets a test act while the copy is being written. After a change the file opens only
 * with the new key, keeps every row, and leaves no copy or journal beside it. Files at a newer
 * program's level are refused with no write at all, their journal mode included.
 */
#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "schema.h"
#include "session.h"
#include "shopfile.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using test::bytesOf;
using test::contents;
using test::createShopFile;
using test::entriesIn;
using test::FakeServices;
using test::typeNewKey;

namespace {

// The key the test's shop file is made with, and so the one it opens with before any change.
const QByteArray BuiltIn = test::BuiltInKey;
const QString NewKey = QStringLiteral("Chave-Nova-5120");
const QString OtherKey = QStringLiteral("Chave-Outra-8841");

// A refused change reports exactly this text; the tests compare it whole.
const QString Refused = QStringLiteral("Feche o programa em todas as estações antes de trocar a senha.\n"
                                       "A senha da base de dados não foi trocada.\n");

LoginWindow loginWindow() {
    return LoginWindow([]() -> DeskWindow* { return nullptr; });
}

// A wrong key shows as NotADatabase and gives false; any other error, such as Busy, is thrown on,
// so a locked file is never taken for a wrong key.
bool opensWith(const QString& path, const QByteArray& key) {
    try {
        db::Database::open(path, key);
        return true;
    } catch (const db::Error& e) {
        if (e.kind() != db::Error::Kind::NotADatabase)
            throw;
        return false;
    }
}

QString journalMode(db::Database& db) {
    auto mode = db.query(QStringLiteral("PRAGMA journal_mode"));
    return mode.next() ? mode.text(u"journal_mode").value_or(QString()) : QString();
}

// The shop's file as a newer program leaves it, in write-ahead logging when `wal`.
void makeNewer(const QString& path, bool wal) {
    // Level + 1 makes the file one step newer than this program knows.
    auto db = db::Database::open(path, BuiltIn);
    db->exec(QStringLiteral("update geral set versao = ?"), {schema::Level + 1});
    if (wal) {
        auto mode = db->query(QStringLiteral("PRAGMA journal_mode = WAL"));
        QVERIFY(mode.next());
        QCOMPARE(*mode.text(u"journal_mode"), QStringLiteral("wal"));
    }
}

} // namespace

class TestKeyChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qunsetenv("VARUNDA_DB_PASSWORD");
        qunsetenv("VARUNDA_DB_URL");
    }
    // Clearing the checkpoint, the open database and the typed key keeps one test's state out of
    // the next.
    void cleanup() {
        startup::setKeyChangeCheckpoint({});
        session().base_dados.reset();
        session().chave_digitada.clear();
    }

    // A second change started while one is writing its copy is refused before it asks or
    // writes anything, and no desk can open the file halfway; the file ends under exactly one
    // password, with every row.
    void secondChangeMeanwhileIsRefused() {
        FakeServices fakes;
        const QStringList before = createShopFile();
        const QString path = startup::databasePath();
        typeNewKey(fakes.passwords, NewKey);
        std::optional<startup::CopyReport> second;
        std::optional<db::Error::Kind> desk;
        // The checkpoint gets the copy's path while the first change writes it; the guard runs the
        // nested change only once, however often the checkpoint fires.
        startup::setKeyChangeCheckpoint([&](const QString&) {
            if (second)
                return;
            // Were the second change asked, it would take these.
            typeNewKey(fakes.passwords, OtherKey);
            second = startup::changeDatabaseKey(nullptr);
            try {
                // A desk opening the file now must be turned away; its error kind is kept for the
                // check below.
                db::Database::open(path, BuiltIn);
            } catch (const db::Error& e) {
                desk = e.kind();
            }
        });
        // The first change runs the checkpoint, so the second change and the desk's attempt both
        // happen inside this call.
        const auto first = startup::changeDatabaseKey(nullptr);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(second);
        QCOMPARE(second->exitCode, 1);
        QCOMPARE(second->text, Refused);
        // The answers typed for the second change are still queued, so it asked for nothing before
        // refusing.
        QCOMPARE(fakes.passwords.answers.size(), 2);
        // While the copy is being written, the file answers Busy rather than looking like a wrong
        // key.
        QCOMPARE(desk, std::optional(db::Error::Kind::Busy));

        // Neither the old key nor the second change's key opens the file, so only the first change
        // took effect.
        QVERIFY(!opensWith(path, BuiltIn));
        QVERIFY(!opensWith(path, OtherKey.toUtf8()));
        auto db = db::Database::open(path, NewKey.toUtf8());
        QCOMPARE(contents(*db), before);
        QVERIFY(db->isIntact());
        // No copy or journal of the change is left beside the file.
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));
    }

    // An open desk keeps the change out, idle or in the middle of a save, and goes on saving;
    // once it is closed the change is made, with what the desk saved.
    void openDeskKeepsTheChangeOut_data() {
        QTest::addColumn<bool>("saving");
        QTest::newRow("desk idle") << false;
        QTest::newRow("desk in the middle of a save") << true;
    }
    void openDeskKeepsTheChangeOut() {
        QFETCH(bool, saving);
        FakeServices fakes;
        createShopFile();
        const QString path = startup::databasePath();
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        // The desk is the session's own connection, opened by load().
        db::Database& desk = *session().base_dados;
        std::optional<db::Transaction> save;
        if (saving) {
            // When saving, the insert stays uncommitted, so the desk holds a write in progress
            // during the attempt.
            save.emplace(desk);
            desk.exec(QStringLiteral("insert into produtos (codigo, produto) values (6, 'Água')"));
        }
        // The file's bytes are kept to prove that the refused change wrote nothing.
        const QByteArray original = bytesOf(path);

        typeNewKey(fakes.passwords, NewKey);
        const auto refused = startup::changeDatabaseKey(nullptr);
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.text, Refused);
        // No password prompt was shown, so the typed answers stay queued for the change made
        // later.
        QVERIFY(fakes.passwords.labels.isEmpty());
        QCOMPARE(bytesOf(path), original);
        QStringList entries{QStringLiteral("varunda.mdb")};
        if (saving)
            entries << QStringLiteral("varunda.mdb-journal"); // the desk's, until it commits
        QCOMPARE(entriesIn(fakes.directory.path()), entries);

        // Either way the desk goes on saving after the refusal: it commits the pending insert, or
        // makes the insert now.
        if (save)
            save->commit();
        else
            desk.exec(QStringLiteral("insert into produtos (codigo, produto) values (6, 'Água')"));
        save.reset();
        desk.exec(QStringLiteral("update produtos set valor = 25000 where codigo = 6"));
        const QStringList saved = contents(desk);
        // Closing the session's connection is what lets the next change through.
        session().base_dados.reset();

        // This change uses the answers typed before the refused one.
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        auto changed = db::Database::open(path, NewKey.toUtf8());
        QCOMPARE(contents(*changed), saved);
        auto water = changed->query(QStringLiteral("select valor from produtos where codigo = 6"));
        QVERIFY(water.next());
        QCOMPARE(water.money(u"valor"), Money::fromRaw(25000));
    }

    // The same with the desk or the change in another program, as on another station: while
    // it has the file, the change here is refused and no desk opens it; then it goes on.
    void anotherProgramKeepsTheChangeOut_data() {
        QTest::addColumn<QString>("other");
        QTest::newRow("a desk") << "desk";
        QTest::newRow("a key change, its copy written") << "trocar";
    }
    void anotherProgramKeepsTheChangeOut() {
        QFETCH(QString, other);
        const bool desk = other == QLatin1String("desk");
        FakeServices fakes;
        const QStringList before = createShopFile();
        const QString path = startup::databasePath();
        QProcess program;
        // The helper gets the work to do, then the file for a desk or the folder for a key change,
        // and the key it opens with. It prints "pronto" once it holds the file and waits for a
        // line on its input before finishing.
        program.start(QStringLiteral(FILE_DESK),
                      {other, desk ? path : fakes.directory.path(), desk ? QString(BuiltIn) : OtherKey});
        QVERIFY(program.waitForStarted());
        // On a timeout, the helper's error output becomes the failure message.
        QVERIFY2(program.waitForReadyRead(60000), program.readAllStandardError().constData());
        // The change here is tried only after the helper says it holds the file.
        QCOMPARE(program.readLine().trimmed(), QByteArray("pronto"));

        typeNewKey(fakes.passwords, NewKey);
        const auto refused = startup::changeDatabaseKey(nullptr);
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.text, Refused);
        // While another key change is under way, a desk's open must also be refused as Busy.
        if (!desk) {
            try {
                db::Database::open(path, BuiltIn);
                QFAIL("a desk opened the file in the middle of a change");
            } catch (const db::Error& e) {
                QCOMPARE(e.kind(), db::Error::Kind::Busy);
            }
        }
        // The newline lets the helper finish its work and release the file.
        program.write("\n");
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());

        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));
        // The refused change left no mark: the new key opens nothing.
        QVERIFY(!opensWith(path, NewKey.toUtf8()));
        if (desk) {
            auto db = db::Database::open(path, BuiltIn);
            // The helper desk saved one row, product 90, and it is there under the old key.
            QCOMPARE(contents(*db).size(), before.size() + 1);
            QVERIFY(db->query(QStringLiteral("select 1 from produtos where codigo = 90")).next());
        } else {
            // The helper's change finished: only its key opens the file, over the same rows as
            // before.
            QVERIFY(!opensWith(path, BuiltIn));
            QCOMPARE(contents(*db::Database::open(path, OtherKey.toUtf8())), before);
        }
    }

    // A newer program's file is refused before anything is written to it, the mode of its
    // journal included, by every way the program opens it.
    void newerFileIsLeftAsItWas_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("wal");
        // Each way of opening runs under both journal modes, six rows in all.
        for (const char* way : {"start-up", "key change", "copy to a server"}) {
            QTest::addRow("%s, rollback journal", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, write-ahead log", way) << QString::fromLatin1(way) << true;
        }
    }
    void newerFileIsLeftAsItWas() {
        QFETCH(QString, way);
        QFETCH(bool, wal);
        FakeServices fakes;
        createShopFile();
        const QString path = startup::databasePath();
        makeNewer(path, wal);
        const QByteArray before = bytesOf(path);
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));

        QString told;
        if (way == QLatin1String("start-up")) {
            auto acesso = loginWindow();
            // Start-up refuses the file, and the messages it showed are gathered to look for the
            // level text.
            QVERIFY(!acesso.load());
            told = fakes.messages.texts().join(QLatin1Char('\n'));
            session().base_dados.reset();
        } else if (way == QLatin1String("key change")) {
            typeNewKey(fakes.passwords, NewKey);
            const auto report = startup::changeDatabaseKey(nullptr);
            QCOMPARE(report.exitCode, 1);
            told = report.text;
            QCOMPARE(fakes.passwords.answers.size(), 2); // no new password asked for
        } else {
            // Refused before the server is reached.
            const auto report =
                startup::copyToServer(QStringLiteral("postgresql://varunda@127.0.0.1:1/nada"));
            QCOMPARE(report.exitCode, 1);
            told = report.text;
        }
        // Every way reports the same level message, naming the file's level.
        QVERIFY2(told.contains(schema::newerLevelMessage(schema::Level + 1)), qPrintable(told));
        // Not a byte changed, and no journal or log file was made beside the file.
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));
        auto db = db::Database::open(path, BuiltIn);
        // The file keeps the journal mode it was left in, so a write-ahead file stays in WAL.
        QCOMPARE(journalMode(*db), wal ? QStringLiteral("wal") : QStringLiteral("delete"));
    }

    // A file of this level that another program left in write-ahead logging goes back to the
    // rollback journal once start-up has read its level.
    void walFileOfThisLevelTakesTheRollbackJournal() {
        FakeServices fakes;
        const QStringList before = createShopFile();
        {
            // Opened in its own scope so this connection is closed before start-up opens the file.
            auto db = db::Database::open(startup::databasePath(), BuiltIn);
            QVERIFY(db->query(QStringLiteral("PRAGMA journal_mode = WAL")).next());
            QCOMPARE(journalMode(*db), QStringLiteral("wal"));
        }
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        // Start-up's connection reports the rollback journal in delete mode, and no row was lost.
        QCOMPARE(journalMode(*session().base_dados), QStringLiteral("delete"));
        QCOMPARE(contents(*session().base_dados), before);
    }

    // A link named varunda.mdb stays a link: the file it names takes the new password, its
    // copy written beside it.
    void linkedFileIsChangedWhereItIs() {
#ifdef Q_OS_WIN
        QSKIP("links need rights of their own on Windows");
#endif
        FakeServices fakes;
        QTemporaryDir elsewhere;
        const QString real = QDir(elsewhere.path()).filePath(QStringLiteral("loja.mdb"));
        const QStringList before = createShopFile(real);
        const QString link = startup::databasePath();
        QVERIFY(QFile::link(real, link));

        typeNewKey(fakes.passwords, NewKey);
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        QVERIFY(QFileInfo(link).isSymLink());
        // The link still names the real file; it was not replaced by a plain file.
        QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(real).canonicalFilePath());
        QCOMPARE(contents(*db::Database::open(real, NewKey.toUtf8())), before);
        QVERIFY(!opensWith(real, BuiltIn));
        // Only the real file remains in its folder, so the copy written beside it was taken into
        // its place.
        QCOMPARE(entriesIn(elsewhere.path()), QStringList({QStringLiteral("loja.mdb")}));
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));
    }

    // Copies that changes cut short left beside the file go with the next change; other
    // files stay.
    void copiesOfCutChangesGo() {
        FakeServices fakes;
        const QStringList before = createShopFile();
        // Leftovers with and without a random suffix, and their journals; their content is not a
        // database, so they can only go by their names.
        const QStringList left{QStringLiteral("varunda.mdb.nova-senha"),
                               QStringLiteral("varunda.mdb.nova-senha-journal"),
                               QStringLiteral("varunda.mdb.nova-senha.k3Jx9Q"),
                               QStringLiteral("varunda.mdb.nova-senha.k3Jx9Q-journal")};
        // This name shares the prefix but not the copies' naming, so the change must leave it.
        const QString other = QStringLiteral("varunda.mdb.nova-senhas.txt");
        for (const QString& name : left + QStringList{other}) {
            QFile f(fakes.directory.file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("meia cópia");
        }
        typeNewKey(fakes.passwords, NewKey);
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb"), other}));
        QCOMPARE(contents(*db::Database::open(startup::databasePath(), NewKey.toUtf8())), before);
    }
};

QTEST_MAIN(TestKeyChange)
#include "tst_keychange.moc"
