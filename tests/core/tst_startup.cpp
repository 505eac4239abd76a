#include "backup.h"
#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "programlog.h"
#include "schema.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using namespace varunda;
using varunda::test::FakeMessages;
using varunda::test::FakeServices;

namespace {

// The first-start question, naming the data folder it would create the file in.
QString notFound(const QString& folder) {
    return QStringLiteral("Base de dados não encontrada. Deseja criá-la?\n\nPasta da base de dados: ") +
           QDir::toNativeSeparators(folder);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The permission bits of a file or folder, as 0700 is written.
int modeOf(const QString& path) {
    namespace fs = std::filesystem;
    return int(fs::status(fs::path(path.toStdString())).permissions() & fs::perms::mask);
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
        QCOMPARE(fakes.messages.log[0].text, notFound(fakes.directory.path()));
        QVERIFY(QFileInfo(fakes.directory.file("varunda.mdb")).isFile());
        QVERIFY(session().base_dados);
        QVERIFY(!fakes.programEnd.ended());

        QCOMPARE(acesso.objectName(), QStringLiteral("acesso"));
        QCOMPARE(acesso.windowTitle(), QStringLiteral("Acesso ao Sistema"));
        QCOMPARE(acesso.Label4->text(), QStringLiteral("1.23"));
        QCOMPARE(acesso.Label6->text(), QStringLiteral("Não há usuários cadastrados, clique em OK."));
        QVERIFY(!acesso.usu->isEnabled());
        QVERIFY(!acesso.sen->isEnabled());
        QCOMPARE(acesso.sen->echoMode(), QLineEdit::Password);

        // A fresh file keeps its currency mode empty until the next start repairs it.
        auto geral = session().base_dados->query(QStringLiteral("select moeda, versao from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"moeda"), std::nullopt);
        QCOMPARE(geral.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    }

    void firstStartRefusedWritesNothing() {
        FakeServices fakes;
        fakes.messages.answers.enqueue(false);
        auto acesso = loginWindow();
        QVERIFY(!acesso.load());
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.messages.texts(), QStringList{notFound(fakes.directory.path())});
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
        QCOMPARE(geral.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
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
        // Something that is not a file holds the name the new file is built under, so the
        // engine cannot create it (even as root).
        QVERIFY(QDir(fakes.directory.path()).mkdir(QStringLiteral("varunda.mdb.criando")));
        fakes.messages.answers.enqueue(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("erro da base de dados")));

        auto acesso = loginWindow();
        QVERIFY(!acesso.load());
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.programEnd.code, 1);
        QCOMPARE(fakes.messages.log.size(), 2);
        QCOMPARE(fakes.messages.log[1].kind, FakeMessages::Kind::Error);
        QVERIFY(
            fakes.messages.log[1].text.startsWith(QStringLiteral("Não foi possível criar a base de dados")));
        QVERIFY(!QFileInfo::exists(startup::databasePath()));
        QVERIFY(!session().base_dados);
    }

    // The data folder may be elsewhere than the program (an installed program, or
    // VARUNDA_DATA_DIR): it is created on first use, named in the question, and the
    // database lands there and nowhere else.
    void dataFolderIsCreatedAndNamed() {
        FakeServices fakes;
        QTemporaryDir elsewhere;
        fakes.dataDirectory.dir = elsewhere.filePath(QStringLiteral("dados/Varunda"));
        fakes.messages.answers.enqueue(true);

        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        QCOMPARE(fakes.messages.texts(), QStringList{notFound(fakes.dataDirectory.dir)});
        QCOMPARE(startup::databasePath(), fakes.dataDirectory.dir + QStringLiteral("/varunda.mdb"));
        QCOMPARE(session().base_dados->path(), startup::databasePath());
        QVERIFY(QFileInfo(startup::databasePath()).isFile());
        QVERIFY(QDir(fakes.directory.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        session().base_dados.reset();

        // The next start finds it there without a question.
        FakeServices again;
        again.dataDirectory.dir = fakes.dataDirectory.dir;
        auto second = loginWindow();
        QVERIFY(second.load());
        QVERIFY(again.messages.log.isEmpty());
    }

    // The shop's data is its user's alone: the data folder start-up makes, the database, a
    // backup copy, the safety copy of a restore and the restored file shut other accounts
    // out, whatever the system's defaults or an earlier release's file allowed. The folder
    // the operator picked for backups keeps its own permissions.
    void dataIsPrivateToItsUser() {
#ifndef Q_OS_UNIX
        QSKIP("as permissões de outras contas são as do Unix");
#endif
        FakeServices fakes;
        QTemporaryDir elsewhere;
        fakes.dataDirectory.dir = elsewhere.filePath(QStringLiteral("dados/Varunda"));
        fakes.messages.answers.enqueue(true);
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        QCOMPARE(modeOf(fakes.dataDirectory.dir), 0700);
        QCOMPARE(modeOf(startup::databasePath()), 0600);

        QTemporaryDir copies;
        QVERIFY(QFile::setPermissions(copies.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                         QFileDevice::ExeGroup));
        QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);
        QCOMPARE(modeOf(DatabaseBackup::newestCopy(copies.path())), 0600);
        QCOMPARE(modeOf(copies.path()), 0750);

        // A database an earlier release left readable by all.
        QVERIFY(QFile::setPermissions(startup::databasePath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const auto restored = DatabaseBackup::restore(copies.path());
        QCOMPARE(restored.outcome, DatabaseBackup::Outcome::Done);
        QCOMPARE(modeOf(restored.safetyCopy), 0600);
        QCOMPARE(modeOf(startup::databasePath()), 0600);
    }

    // A data folder that cannot be made is named in a clear message before any question
    // and the program ends with an error code.
    void dataFolderThatCannotBeMade_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("under a file") << "arquivo/dados"
                                      << "Não foi possível criar a pasta da base de dados \"%1\". Verifique "
                                         "se o local pode ser gravado ou indique outra pasta na "
                                         "configuração VARUNDA_DATA_DIR.";
        QTest::newRow("a file itself") << "arquivo"
                                       << "Não foi possível criar a pasta da base de dados \"%1\". Verifique "
                                          "se o local pode ser gravado ou indique outra pasta na "
                                          "configuração VARUNDA_DATA_DIR.";
        QTest::newRow("no folder at all") << ""
                                          << "Não foi possível determinar a pasta da base de dados. Indique "
                                             "uma pasta na configuração VARUNDA_DATA_DIR.";
    }
    void dataFolderThatCannotBeMade() {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        FakeServices fakes;
        QTemporaryDir elsewhere;
        {
            QFile f(elsewhere.filePath(QStringLiteral("arquivo")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        struct Unnamed final : DataDirectory {
            QString path() const override { return {}; }
        } unnamed;
        if (folder.isEmpty())
            Services::setDataDirectory(&unnamed);
        else
            fakes.dataDirectory.dir = elsewhere.filePath(folder);

        auto acesso = loginWindow();
        const auto ended = acesso.run();
        Services::setDataDirectory(&fakes.dataDirectory);
        QCOMPARE(ended, std::optional<int>(1));
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Error);
        QCOMPARE(fakes.messages.log[0].text, message.arg(QDir::toNativeSeparators(fakes.dataDirectory.dir)));
        QVERIFY(!session().base_dados);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("arquivo")});
    }

    // A file that is not a usable database is named with a reason in Portuguese, never
    // crashes the program, and stays exactly as it was; the engine's own text goes to the
    // log only.
    void unusableFileIsNamedAndLeftAlone_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no users table") << "drop table usuarios"
                                        << "a tabela de usuários não existe";
        QTest::newRow("no settings table") << "drop table geral"
                                           << "a tabela de configurações não existe";
        QTest::newRow("empty settings") << "delete from geral"
                                        << "a tabela de configurações está vazia";
        QTest::newRow("settings of another program")
            << "drop table geral; create table geral (x integer); insert into geral values (1)"
            << "erro ao ler a base de dados";
        QTest::newRow("random bytes") << ""
                                      << "o arquivo está danificado ou a senha da base de dados não confere";
    }
    void unusableFileIsNamedAndLeftAlone() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        FakeServices fakes;
        const QString path = startup::databasePath();
        if (damage.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 4096; ++i)
                f.write(QByteArray::number(QRandomGenerator::global()->generate()));
        } else {
            auto db = test::createProgramDatabase();
            for (const QString& sql : damage.split(QStringLiteral("; ")))
                db->exec(sql);
            session().base_dados.reset();
        }
        const QByteArray before = bytesOf(path);
        if (reason == QStringLiteral("erro ao ler a base de dados"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no such column: versao")));

        auto acesso = loginWindow();
        QCOMPARE(acesso.run(), std::optional<int>(1));
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Error);
        QCOMPARE(fakes.messages.log[0].text,
                 QStringLiteral("Não foi possível abrir a base de dados \"%1\": %2.")
                     .arg(QDir::toNativeSeparators(path), reason));
        QCOMPARE(bytesOf(path), before);
        QVERIFY(!session().base_dados);
    }

    // A file that holds no table at all is what an interrupted creation leaves: the
    // question comes back, "Não" leaves the file alone and "Sim" makes a whole database.
    void fileWithoutTablesIsOfferedForCreation_data() {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("create");
        QTest::newRow("keyed, Não") << true << false;
        QTest::newRow("keyed, Sim") << true << true;
        QTest::newRow("zero bytes, Sim") << false << true;
    }
    void fileWithoutTablesIsOfferedForCreation() {
        QFETCH(bool, keyed);
        QFETCH(bool, create);
        FakeServices fakes;
        const QString path = startup::databasePath();
        if (keyed) {
            db::Database::create(path, startup::databaseKey());
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QByteArray before = bytesOf(path);
        fakes.messages.answers.enqueue(create);

        auto acesso = loginWindow();
        QCOMPARE(acesso.load(), create);
        QCOMPARE(fakes.messages.texts(), QStringList{notFound(fakes.directory.path())});
        if (!create) {
            QCOMPARE(fakes.programEnd.code, 0);
            QCOMPARE(bytesOf(path), before);
            return;
        }
        QVERIFY(!fakes.programEnd.ended());
        QVERIFY(session().base_dados->tables().contains(QStringLiteral("usuarios")));
        QCOMPARE(acesso.Label6->text(), QStringLiteral("Não há usuários cadastrados, clique em OK."));
        session().base_dados.reset();
        // The next start opens it without a question.
        FakeServices again;
        QVERIFY(QFile::copy(path, again.directory.file(QStringLiteral("varunda.mdb"))));
        auto second = loginWindow();
        QVERIFY(second.load());
        QVERIFY(again.messages.log.isEmpty());
    }

    // Until its tables and settings are committed the new file has another name: a creation
    // cut off at any point before that leaves no "varunda.mdb" behind.
    void interruptedCreationLeavesNoDatabase() {
        FakeServices fakes;
        const QString path = startup::databasePath();
        bool reached = false;
        startup::setCreationCheckpoint([&](db::Database& db) {
            reached = true;
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(db.tables().contains(QStringLiteral("pedidos")));
            throw db::Error(13, QStringLiteral("database or disk is full"));
        });
        fakes.messages.answers.enqueue(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk is full")));
        auto acesso = loginWindow();
        const bool loaded = acesso.load();
        startup::setCreationCheckpoint({});
        QVERIFY(reached);
        QVERIFY(!loaded);
        QCOMPARE(fakes.programEnd.code, 1);
        QCOMPARE(fakes.messages.log.size(), 2);
        QVERIFY(fakes.messages.log[1].text.endsWith(QStringLiteral(": erro ao ler a base de dados.")));
        QVERIFY(QDir(fakes.directory.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // What a creation killed half-way leaves under the temporary name is no obstacle.
    void leftoversOfAKilledCreationAreReplaced() {
        FakeServices fakes;
        const QString temporary = startup::databasePath() + QStringLiteral(".criando");
        for (const QString& leftover : {temporary, temporary + QStringLiteral("-journal")}) {
            QFile f(leftover);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("meio arquivo");
        }
        fakes.messages.answers.enqueue(true);
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        QCOMPARE(fakes.messages.texts(), QStringList{notFound(fakes.directory.path())});
        QVERIFY(!QFileInfo::exists(temporary));
        QVERIFY(!QFileInfo::exists(temporary + QStringLiteral("-journal")));
        QCOMPARE(QDir(fakes.directory.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("varunda.mdb")});
    }

    // The entry procedure's exit code: refusing to create the file is a normal end.
    void exitCodes_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("code");
        QTest::newRow("creation refused") << "refused" << 0;
        QTest::newRow("unusable file") << "damaged" << 1;
        QTest::newRow("login window closed") << "closed" << 0;
    }
    void exitCodes() {
        QFETCH(QString, situation);
        QFETCH(int, code);
        FakeServices fakes;
        if (situation == QStringLiteral("refused")) {
            fakes.messages.answers.enqueue(false);
        } else if (situation == QStringLiteral("damaged")) {
            QFile f(startup::databasePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else {
            test::createProgramDatabase();
            session().base_dados.reset();
        }
        auto acesso = loginWindow();
        QCOMPARE(acesso.run(), std::optional<int>(code));
        QVERIFY(fakes.programEnd.ended());
    }

    // The file format is named by the program, not left to the engine's defaults.
    void cipherSettingsAreNamed() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        auto pageSize = db->query(QStringLiteral("PRAGMA cipher_page_size"));
        QVERIFY(pageSize.next());
        QCOMPARE(pageSize.text(u"cipher_page_size"), QStringLiteral("1024"));
        auto iterations = db->query(QStringLiteral("PRAGMA kdf_iter"));
        QVERIFY(iterations.next());
        QCOMPARE(iterations.text(u"kdf_iter"), QStringLiteral("64000"));
    }

    // A file written by an earlier build of the program, kept as it was: whatever engine
    // version a later build links, this file must still open and read the same.
    void fileOfAnEarlierBuildOpens() {
        FakeServices fakes;
        const QString fixture = QFINDTESTDATA("data/varunda-1.13.mdb");
        QVERIFY(!fixture.isEmpty());
        QVERIFY(QFile::copy(fixture, startup::databasePath()));
        // The file is of level 113: its customers as it holds them, before the upgrade.
        QStringList customers;
        const auto customerList = [&customers](db::Database& db, bool trim) {
            customers.clear();
            auto rows = db.query(QStringLiteral("select codigo, fone, nome from clientes order by codigo"));
            while (rows.next()) {
                QString fone = rows.text(u"fone").value_or(QString());
                while (trim && fone.endsWith(QLatin1Char(' ')))
                    fone.chop(1);
                customers << QStringLiteral("%1|%2|%3")
                                 .arg(*rows.integer(u"codigo"))
                                 .arg(fone, rows.text(u"nome").value_or(QString()));
            }
            return customers;
        };
        QStringList before;
        {
            auto old = db::Database::open(startup::databasePath(), startup::databaseKey());
            auto level = old->query(QStringLiteral("select versao from geral"));
            QVERIFY(level.next());
            QCOMPARE(level.integer(u"versao"), std::optional<std::int64_t>(113));
            before = customerList(*old, true);
            QVERIFY(!before.isEmpty());
        }
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        QVERIFY(fakes.messages.log.isEmpty());
        auto& db = *session().base_dados;
        auto level = db.query(QStringLiteral("select versao from geral"));
        QVERIFY(level.next());
        QCOMPARE(level.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
        QCOMPARE(customerList(db, false), before);
        auto product = db.query(QStringLiteral("select produto, valor, estoque_atual from produtos"));
        QVERIFY(product.next());
        QCOMPARE(product.text(u"produto"), QStringLiteral("Gás P13"));
        QCOMPARE(product.money(u"valor"), Money::fromRaw(1100000));
        QCOMPARE(product.money(u"estoque_atual"), Money::fromRaw(50000));
        auto customer = db.query(QStringLiteral("select nome from clientes where fone = ?"), {"32221234"});
        QVERIFY(customer.next());
        QCOMPARE(customer.text(u"nome"), QStringLiteral("Conceição Araújo"));
        QVERIFY(startup::hasUsers());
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

    // A start against a server that is not there, its password in the address: the log in
    // the data folder tells what failed and never the password or the database key, even
    // from a message that carries them.
    void logKeepsPasswordsOut() {
        FakeServices fakes;
        quint16 port = 0;
        {
            // A port nobody listens on once this closes: the connection is refused at once.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        const QByteArray url = "postgresql://u:S3gr3d0@127.0.0.1:" + QByteArray::number(port) + "/x";
        qputenv("VARUNDA_DB_URL", url);
        qputenv("VARUNDA_DB_PASSWORD", "chave-da-loja-77");
        struct Restore {
            ~Restore() {
                programlog::uninstall();
                qunsetenv("VARUNDA_DB_URL");
                qunsetenv("VARUNDA_DB_PASSWORD");
            }
        } restore;
        QVERIFY(startup::startLog());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("erro da base de dados")));
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Failed);
        QVERIFY(fakes.programEnd.ended());
        // A careless message with the address and the key as they are.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^conectando a ")));
        qWarning("conectando a %s com a chave %s", url.constData(), startup::databaseKey().constData());

        const QString path = fakes.dataDirectory.file(QStringLiteral("varunda.log"));
        const QString log = QString::fromUtf8(bytesOf(path));
        QVERIFY2(
            log.contains(QRegularExpression(QStringLiteral(
                "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} AVISO Varunda: erro da base de dados"))),
            qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("conectando a postgresql://u:***@127.0.0.1:")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("S3gr3d0")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("chave-da-loja-77")), qPrintable(log));
#ifdef Q_OS_UNIX
        QCOMPARE(modeOf(path), 0600);
#endif
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
