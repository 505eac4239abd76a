#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "schema.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace varunda;
using varunda::test::FakeMessages;
using varunda::test::FakeServices;

namespace {

const QString kNotFound = QStringLiteral("Base de dados não encontrada. Deseja criá-la?");

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A login window that never gets as far as a login.
LoginWindow loginWindow() {
    return LoginWindow([]() -> DeskWindow* { return nullptr; });
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { qunsetenv("VARUNDA_DB_PASSWORD"); }

    void firstStartCreatesOnConsent() {
        FakeServices fakes;
        fakes.messages.answers.enqueue(true);
        auto acesso = loginWindow();
        QVERIFY(acesso.load());

        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Question);
        QCOMPARE(fakes.messages.log[0].text, kNotFound);
        QVERIFY(QFileInfo(fakes.directory.file("varunda.mdb")).isFile());
        QVERIFY(session().base_dados);
        QVERIFY(!fakes.programEnd.ended());

        QCOMPARE(acesso.objectName(), QStringLiteral("acesso"));
        QCOMPARE(acesso.windowTitle(), QStringLiteral("Acesso ao Sistema"));
        QCOMPARE(acesso.Label4->text(), QStringLiteral("1.13"));
        QCOMPARE(acesso.Label6->text(), QStringLiteral("Não há usuários cadastrados, clique em OK."));
        QVERIFY(!acesso.usu->isEnabled());
        QVERIFY(!acesso.sen->isEnabled());
        QCOMPARE(acesso.sen->echoMode(), QLineEdit::Password);

        // A fresh file keeps its currency mode empty until the next start repairs it.
        auto geral = session().base_dados->query(QStringLiteral("select moeda, versao from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"moeda"), std::nullopt);
        QCOMPARE(geral.integer(u"versao"), std::optional<std::int64_t>(113));
    }

    void firstStartRefusedWritesNothing() {
        FakeServices fakes;
        fakes.messages.answers.enqueue(false);
        auto acesso = loginWindow();
        QVERIFY(!acesso.load());
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.messages.texts(), QStringList{kNotFound});
        QVERIFY(QDir(fakes.directory.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(!session().base_dados);
    }

    void existingFileOpensWithUsersAndRepairsMoeda_data() {
        QTest::addColumn<QVariant>("moeda");
        QTest::addColumn<int>("expected");
        QTest::newRow("null becomes 0") << QVariant() << 0;
        QTest::newRow("1 kept") << QVariant(1) << 1;
    }
    void existingFileOpensWithUsersAndRepairsMoeda() {
        QFETCH(QVariant, moeda);
        QFETCH(int, expected);
        FakeServices fakes;
        {
            auto db = test::createProgramDatabase();
            if (moeda.isValid())
                db->exec(QStringLiteral("update geral set moeda = ?"), {moeda.toInt()});
            test::insertUser(*db, {QStringLiteral("ana"), QStringLiteral("x")});
            session().base_dados.reset();
        }
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        QVERIFY(fakes.messages.log.isEmpty());
        QVERIFY(acesso.usu->isEnabled());
        QVERIFY(acesso.Label6->text().isEmpty());
        auto geral = session().base_dados->query(QStringLiteral("select moeda from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"moeda"), std::optional<std::int64_t>(expected));
    }

    void olderFileIsUpgradedBeforeTheWindowShows() {
        FakeServices fakes;
        {
            auto db = test::createProgramDatabase();
            db->exec(QStringLiteral("update geral set versao = 112"));
            session().base_dados.reset();
        }
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        auto geral = session().base_dados->query(QStringLiteral("select versao, moeda from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"versao"), std::optional<std::int64_t>(113));
        QCOMPARE(geral.integer(u"moeda"), std::optional<std::int64_t>(0));
    }

    // A file that cannot be opened is named in a message, the program ends and the file
    // stays exactly as it was.
    void unopenableFileIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("otherKey");
        QTest::addColumn<QByteArray>("garbage");
        QTest::newRow("other password") << QByteArray("outra-senha") << QByteArray();
        QTest::newRow("damaged") << QByteArray() << QByteArray(8192, 'x');
    }
    void unopenableFileIsLeftAlone() {
        QFETCH(QByteArray, otherKey);
        QFETCH(QByteArray, garbage);
        FakeServices fakes;
        const QString path = startup::databasePath();
        if (!otherKey.isEmpty()) {
            auto db = db::Database::create(path, otherKey);
            schema::cria_base(*db);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        const QByteArray before = bytesOf(path);

        auto acesso = loginWindow();
        QVERIFY(!acesso.load());
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Error);
        QVERIFY(fakes.messages.log[0].text.contains(QDir::toNativeSeparators(path)));
        QVERIFY(fakes.messages.log[0].text.contains(QStringLiteral("danificado ou a senha")));
        QVERIFY(!fakes.messages.log[0].text.contains(QStringLiteral("kobrimu47")));
        QCOMPARE(bytesOf(path), before);
    }

    void lockedFileIsNamedAndLeftAlone() {
        FakeServices fakes;
        test::createProgramDatabase();
        session().base_dados.reset();
        // Another program holds the file for writing.
        auto holder = db::Database::open(startup::databasePath(), startup::databaseKey());
        holder->exec(QStringLiteral("begin exclusive"));
        const QByteArray before = bytesOf(startup::databasePath());

        auto acesso = loginWindow();
        QVERIFY(!acesso.load());
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.messages.log.size(), 1);
        QVERIFY(fakes.messages.log[0].text.contains(QStringLiteral("em uso por outro programa")));
        holder->exec(QStringLiteral("rollback"));
        QCOMPARE(bytesOf(startup::databasePath()), before);
    }

    void creationFailureLeavesNothing() {
        FakeServices fakes;
        // A program directory that does not exist cannot take the file (even as root).
        struct Missing final : ProgramDirectory {
            QString dir;
            QString path() const override { return dir; }
        } missing;
        missing.dir = fakes.directory.file("nao-existe");
        Services::setDirectory(&missing);
        fakes.messages.answers.enqueue(true);

        auto acesso = loginWindow();
        QVERIFY(!acesso.load());
        Services::setDirectory(&fakes.directory);
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.messages.log.size(), 2);
        QCOMPARE(fakes.messages.log[1].kind, FakeMessages::Kind::Error);
        QVERIFY(
            fakes.messages.log[1].text.startsWith(QStringLiteral("Não foi possível criar a base de dados")));
        QVERIFY(!QFileInfo::exists(missing.dir + QStringLiteral("/varunda.mdb")));
        QVERIFY(!session().base_dados);
    }

    void passwordComesFromTheEnvironment() {
        FakeServices fakes;
        qputenv("VARUNDA_DB_PASSWORD", "senha-da-loja");
        QCOMPARE(startup::databaseKey(), QByteArray("senha-da-loja"));
        test::createProgramDatabase();
        session().base_dados.reset();
        // The default password does not open a file made with the configured one.
        QVERIFY_THROWS_EXCEPTION(db::Error, db::Database::open(startup::databasePath(), "kobrimu47"));
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        qunsetenv("VARUNDA_DB_PASSWORD");
        QCOMPARE(startup::databaseKey(), QByteArray("kobrimu47"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
