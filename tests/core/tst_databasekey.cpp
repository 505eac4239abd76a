#include "backup.h"
#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "schema.h"
#include "session.h"
#include "shopfile.h"
#include "startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using namespace varunda;
using test::bytesOf;
using test::contents;
using test::createShopFile;
using test::entriesIn;
using test::FakeMessages;
using test::FakeServices;
using test::typeNewKey;

namespace {

const QByteArray BuiltIn = test::BuiltInKey;
const QString NewKey = QStringLiteral("Segredo-da-Loja-7731");
const QString WrongKey = QStringLiteral("Palpite-Errado-4410");

const QString WrongKeyMessage = QStringLiteral(
    "Não foi possível abrir a base de dados \"%1\": o arquivo está danificado ou a senha da base de dados "
    "não confere.");

int products(db::Database& db) {
    auto n = db.query(QStringLiteral("select count(*) as n from produtos"));
    return n.next() ? int(*n.integer(u"n")) : -1;
}

LoginWindow loginWindow() {
    return LoginWindow([]() -> DeskWindow* { return nullptr; });
}

// Captures the program's log for the test's duration.
QStringList* capturedLog = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (capturedLog)
        capturedLog->append(text);
}
struct LogCapture {
    QStringList lines;
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(capture)) { capturedLog = &lines; }
    ~LogCapture() {
        capturedLog = nullptr;
        qInstallMessageHandler(previous);
    }
};

// A server named for the duration of a test.
struct ServerSetting {
    explicit ServerSetting(const QByteArray& url) { qputenv("VARUNDA_DB_URL", url); }
    ~ServerSetting() { qunsetenv("VARUNDA_DB_URL"); }
};

} // namespace

class TestDatabaseKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qunsetenv("VARUNDA_DB_PASSWORD");
        qunsetenv("VARUNDA_DB_URL");
    }
    void cleanup() { startup::setKeyChangeCheckpoint({}); }

    void changedKeyOpensTheFileAndTheOldOneNoLonger() {
        FakeServices fakes;
        const QStringList before = createShopFile();
        typeNewKey(fakes.passwords, NewKey);
        const auto report = startup::changeDatabaseKey(nullptr);
        QCOMPARE(report.exitCode, 0);
        QVERIFY(report.text.contains(QStringLiteral("pede esta senha ao iniciar")));
        QVERIFY(report.text.contains(QStringLiteral("VARUNDA_DB_PASSWORD")));
        QVERIFY(report.text.contains(QStringLiteral("continuam com a senha antiga")));
        QCOMPARE(fakes.passwords.labels,
                 QStringList({QStringLiteral("Nova senha da base de dados:"),
                              QStringLiteral("Repita a nova senha da base de dados:")}));

        const QString path = startup::databasePath();
        try {
            db::Database::open(path, BuiltIn);
            QFAIL("the old password still opens the file");
        } catch (const db::Error& e) {
            QCOMPARE(e.kind(), db::Error::Kind::NotADatabase);
        }
        auto db = db::Database::open(path, NewKey.toUtf8());
        QCOMPARE(contents(*db), before);
        QVERIFY(db->isIntact());
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));
        namespace fs = std::filesystem;
        QCOMPARE(int(fs::status(fs::path(path.toStdString())).permissions() & fs::perms::mask), 0600);
    }

    // The current password is asked for when the file does not open with the configured one,
    // and a new one is taken only when typed twice alike.
    void passwordsTypedForTheChange_data() {
        QTest::addColumn<QStringList>("typed"); // "-" cancels
        QTest::addColumn<QString>("opensWith");
        QTest::addColumn<QStringList>("notices");
        const QString blank = QStringLiteral("A senha da base de dados não pode ficar em branco.");
        const QString differ =
            QStringLiteral("As duas senhas digitadas não são iguais. Digite a nova senha outra vez.");
        QTest::newRow("blank, then cancelled")
            << QStringList{"", "-"} << QString(BuiltIn) << QStringList{blank};
        QTest::newRow("different, then cancelled")
            << QStringList{"abc", "abd", "-"} << QString(BuiltIn) << QStringList{differ};
        QTest::newRow("cancelled on the second entry")
            << QStringList{"abc", "-"} << QString(BuiltIn) << QStringList{};
        QTest::newRow("blank and different, then alike")
            << QStringList{"", "abc", "abd", "abc", "abc"} << QStringLiteral("abc")
            << QStringList{blank, differ};
    }
    void passwordsTypedForTheChange() {
        QFETCH(QStringList, typed);
        QFETCH(QString, opensWith);
        QFETCH(QStringList, notices);
        FakeServices fakes;
        const QStringList before = createShopFile();
        const QByteArray original = bytesOf(startup::databasePath());
        for (const QString& t : typed)
            fakes.passwords.answers.enqueue(t == QLatin1String("-") ? std::nullopt
                                                                    : std::optional<QString>(t));
        const auto report = startup::changeDatabaseKey(nullptr);
        QCOMPARE(report.exitCode, opensWith == QString(BuiltIn) ? 1 : 0);
        QCOMPARE(fakes.messages.texts(), notices);
        QVERIFY(fakes.passwords.answers.isEmpty());
        auto db = db::Database::open(startup::databasePath(), opensWith.toUtf8());
        QCOMPARE(contents(*db), before);
        if (report.exitCode != 0) {
            QVERIFY(report.text.contains(QStringLiteral("não foi trocada")));
            QCOMPARE(bytesOf(startup::databasePath()), original);
        }
        QCOMPARE(entriesIn(fakes.directory.path()), QStringList({QStringLiteral("varunda.mdb")}));
    }

    void secondChangeAsksForTheCurrentPassword() {
        FakeServices fakes;
        const QStringList before = createShopFile();
        typeNewKey(fakes.passwords, NewKey);
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        fakes.passwords.labels.clear();
        fakes.passwords.answers.enqueue(WrongKey);
        fakes.passwords.answers.enqueue(NewKey);
        typeNewKey(fakes.passwords, QStringLiteral("terceira"));
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        QCOMPARE(fakes.passwords.labels.size(), 4);
        QCOMPARE(fakes.passwords.labels[0], QStringLiteral("Senha atual da base de dados:"));
        QVERIFY(fakes.passwords.labels[1].contains(QStringLiteral("não confere")));
        QCOMPARE(contents(*db::Database::open(startup::databasePath(), "terceira")), before);
    }

    // Whatever goes wrong, the file stays exactly as it was, under its old password, and
    // nothing of the attempt is left beside it.
    void failedChangeLeavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("copy damaged before the check") << "damaged";
        QTest::newRow("copy lost rows before the check") << "rows";
        QTest::newRow("copy at another level before the check") << "level";
    }
    void failedChangeLeavesTheFileAsItWas() {
        QFETCH(QString, fault);
        FakeServices fakes;
        const QStringList before = createShopFile();
        const QString path = startup::databasePath();
        const QByteArray original = bytesOf(path);
        const QStringList expectedEntries{QStringLiteral("varunda.mdb")};
        if (fault == QLatin1String("damaged")) {
            startup::setKeyChangeCheckpoint([](const QString& copy) {
                QFile f(copy);
                QVERIFY(f.open(QIODevice::ReadWrite));
                QVERIFY(f.seek(f.size() / 2));
                f.write(QByteArray(1024, 'x'));
            });
        } else if (fault == QLatin1String("rows")) {
            startup::setKeyChangeCheckpoint([](const QString& copy) {
                auto db = db::Database::open(copy, NewKey.toUtf8());
                db->exec(QStringLiteral("delete from clientes"));
            });
        } else {
            // Whole and with every row, but not the file's level.
            startup::setKeyChangeCheckpoint([](const QString& copy) {
                auto db = db::Database::open(copy, NewKey.toUtf8());
                db->exec(QStringLiteral("update geral set versao = versao - 1"));
            });
        }
        typeNewKey(fakes.passwords, NewKey);
        const auto report = startup::changeDatabaseKey(nullptr);
        QCOMPARE(report.exitCode, 1);
        QVERIFY(report.text.contains(QStringLiteral("não foi trocada")));
        QCOMPARE(bytesOf(path), original);
        QCOMPARE(contents(*db::Database::open(path, BuiltIn)), before);
        QCOMPARE(entriesIn(fakes.directory.path()), expectedEntries);
    }

    void refusedForTheServer() {
        FakeServices fakes;
        createShopFile();
        const QByteArray original = bytesOf(startup::databasePath());
        ServerSetting server("postgresql://varunda@servidor/varunda");
        typeNewKey(fakes.passwords, NewKey);
        const auto report = startup::changeDatabaseKey(nullptr);
        QCOMPARE(report.exitCode, 1);
        QVERIFY(report.text.contains(QStringLiteral("servidor")));
        QVERIFY(report.text.contains(QStringLiteral("não foi trocada")));
        QVERIFY(fakes.passwords.labels.isEmpty());
        QCOMPARE(bytesOf(startup::databasePath()), original);
    }

    // Start-up with a file under a password of its own asks for it, three times at most.
    void startupAsksForThePassword_data() {
        QTest::addColumn<QStringList>("typed"); // "-" cancels
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("messages");
        const QString key = NewKey;
        QTest::newRow("right at once") << QStringList{key} << true << 0 << QStringList{};
        QTest::newRow("wrong twice, then right")
            << QStringList{WrongKey, "", key} << true << 0 << QStringList{};
        QTest::newRow("wrong three times") << QStringList{WrongKey, WrongKey, "x", key} << false << 1
                                           << QStringList{QStringLiteral("<wrong>")};
        QTest::newRow("cancelled") << QStringList{"-"} << false << 0 << QStringList{};
    }
    void startupAsksForThePassword() {
        QFETCH(QStringList, typed);
        QFETCH(bool, opens);
        QFETCH(int, exitCode);
        QFETCH(QStringList, messages);
        FakeServices fakes;
        const QStringList before = createShopFile();
        typeNewKey(fakes.passwords, NewKey);
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        const QByteArray changed = bytesOf(startup::databasePath());
        fakes.passwords.labels.clear();
        for (const QString& t : typed)
            fakes.passwords.answers.enqueue(t == QLatin1String("-") ? std::nullopt
                                                                    : std::optional<QString>(t));

        auto acesso = loginWindow();
        QCOMPARE(acesso.load(), opens);
        QCOMPARE(fakes.passwords.labels.first(), QStringLiteral("Senha da base de dados:"));
        QCOMPARE(fakes.passwords.labels.size(), std::min<int>(typed.size(), 3));
        if (fakes.passwords.labels.size() > 1)
            QCOMPARE(fakes.passwords.labels[1],
                     QStringLiteral("A senha não confere. Tente outra vez.\n\nSenha da base de dados:"));
        if (!messages.isEmpty())
            messages = {WrongKeyMessage.arg(QDir::toNativeSeparators(startup::databasePath()))};
        QCOMPARE(fakes.messages.texts(), messages);
        QCOMPARE(fakes.programEnd.ended(), !opens);
        QCOMPARE(fakes.programEnd.code, exitCode);
        if (opens) {
            QCOMPARE(contents(*session().base_dados), before);
            QCOMPARE(startup::databaseKey(), NewKey.toUtf8());
        } else {
            QVERIFY(!session().base_dados);
            QCOMPARE(bytesOf(startup::databasePath()), changed);
            QCOMPARE(startup::databaseKey(), BuiltIn);
        }
    }

    // The typed password serves the whole run: a backup is made under it, and restoring
    // that backup leaves the file under it.
    void backupAndRestoreWithTheTypedPassword() {
        FakeServices fakes;
        createShopFile();
        typeNewKey(fakes.passwords, NewKey);
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        fakes.passwords.labels.clear();
        fakes.passwords.answers.enqueue(NewKey);
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        QTemporaryDir copies;

        QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 db::Database::open(DatabaseBackup::newestCopy(copies.path()), BuiltIn));
        QCOMPARE(products(*db::Database::open(DatabaseBackup::newestCopy(copies.path()), NewKey.toUtf8())),
                 1);

        session().base_dados->exec(
            QStringLiteral("insert into produtos (codigo, produto) values (6, 'Água')"));
        const auto restored = DatabaseBackup::restore(copies.path());
        QCOMPARE(restored.outcome, DatabaseBackup::Outcome::Done);
        QCOMPARE(fakes.passwords.labels.size(), 1); // only start-up asked
        QCOMPARE(products(*session().base_dados), 1);
        QCOMPARE(products(*db::Database::open(startup::databasePath(), NewKey.toUtf8())), 1);
        // The replaced file was kept as it was, under the same password.
        QCOMPARE(products(*db::Database::open(restored.safetyCopy, NewKey.toUtf8())), 2);
    }

    // A backup made before the change asks for its own password and comes back under the
    // current one; a wrong or no password restores nothing.
    void backupOfTheOldPasswordIsRestored_data() {
        QTest::addColumn<QStringList>("typed"); // "-" cancels
        QTest::addColumn<int>("expectedOutcome");
        QTest::newRow("wrong, then the old one")
            << QStringList{WrongKey, QString(BuiltIn)} << int(DatabaseBackup::Outcome::Done);
        QTest::newRow("wrong three times")
            << QStringList{WrongKey, WrongKey, WrongKey} << int(DatabaseBackup::Outcome::WrongKey);
        QTest::newRow("cancelled") << QStringList{"-"} << int(DatabaseBackup::Outcome::KeyDeclined);
    }
    void backupOfTheOldPasswordIsRestored() {
        QFETCH(QStringList, typed);
        QFETCH(int, expectedOutcome);
        const auto outcome = DatabaseBackup::Outcome(expectedOutcome);
        FakeServices fakes;
        createShopFile();
        QTemporaryDir copies;
        {
            auto old = db::Database::open(startup::databasePath(), BuiltIn);
            old->backupTo(DatabaseBackup::copyPath(copies.path()));
        }
        const QByteArray copyBytes = bytesOf(DatabaseBackup::copyPath(copies.path()));
        typeNewKey(fakes.passwords, NewKey);
        QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
        fakes.passwords.answers.enqueue(NewKey);
        auto acesso = loginWindow();
        QVERIFY(acesso.load());
        session().base_dados->exec(
            QStringLiteral("insert into produtos (codigo, produto) values (6, 'Água')"));
        fakes.passwords.labels.clear();
        for (const QString& t : typed)
            fakes.passwords.answers.enqueue(t == QLatin1String("-") ? std::nullopt
                                                                    : std::optional<QString>(t));

        const auto restored = DatabaseBackup::restore(copies.path());
        QCOMPARE(restored.outcome, outcome);
        QCOMPARE(fakes.passwords.labels.size(), typed.size());
        QCOMPARE(fakes.passwords.labels.first(),
                 QStringLiteral("O backup foi feito com outra senha.\n\nSenha do backup:"));
        // The file is under the password the operator knows it by, whatever happened.
        QCOMPARE(startup::databaseKey(), NewKey.toUtf8());
        QCOMPARE(products(*session().base_dados), outcome == DatabaseBackup::Outcome::Done ? 1 : 2);
        QVERIFY_THROWS_EXCEPTION(db::Error, db::Database::open(startup::databasePath(), BuiltIn));
        QCOMPARE(products(*db::Database::open(startup::databasePath(), NewKey.toUtf8())),
                 outcome == DatabaseBackup::Outcome::Done ? 1 : 2);
        QCOMPARE(bytesOf(DatabaseBackup::copyPath(copies.path())), copyBytes);
        QStringList expected{QStringLiteral("varunda.mdb")};
        if (outcome == DatabaseBackup::Outcome::Done)
            expected.prepend(QFileInfo(restored.safetyCopy).fileName());
        QCOMPARE(entriesIn(fakes.directory.path()), expected);
    }

    // The password typed, right or wrong, is in no file, message or log line the run writes.
    void passwordIsWrittenNowhere() {
        LogCapture log;
        QStringList shown;
        QStringList written;
        {
            FakeServices fakes;
            createShopFile();
            QTemporaryDir copies;
            typeNewKey(fakes.passwords, NewKey);
            shown << startup::changeDatabaseKey(nullptr).text;
            // A change that fails on the engine's side logs the engine's words.
            startup::setKeyChangeCheckpoint([](const QString& copy) {
                QFile f(copy);
                if (f.open(QIODevice::ReadWrite) && f.seek(2048))
                    f.write(QByteArray(1024, 'x'));
            });
            fakes.passwords.answers.enqueue(WrongKey);
            fakes.passwords.answers.enqueue(NewKey);
            typeNewKey(fakes.passwords, WrongKey);
            shown << startup::changeDatabaseKey(nullptr).text;
            startup::setKeyChangeCheckpoint({});

            fakes.passwords.answers.enqueue(WrongKey);
            fakes.passwords.answers.enqueue(NewKey);
            auto acesso = loginWindow();
            QVERIFY(acesso.load());
            QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);
            QCOMPARE(DatabaseBackup::restore(copies.path()).outcome, DatabaseBackup::Outcome::Done);
            // A copy under another password, refused.
            const QString newest = DatabaseBackup::copies(copies.path()).first().path;
            QFile::remove(newest);
            db::Database::create(newest, "outra-senha")->close();
            for (int i = 0; i < 3; ++i)
                fakes.passwords.answers.enqueue(WrongKey);
            QCOMPARE(DatabaseBackup::restore(copies.path()).outcome, DatabaseBackup::Outcome::WrongKey);
            shown << fakes.messages.texts();
            session().base_dados.reset();

            for (const QString& folder : {fakes.directory.path(), copies.path()}) {
                QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString file = it.next();
                    written << file;
                    const QByteArray bytes = bytesOf(file);
                    QVERIFY(!bytes.isEmpty());
                    for (const QString& secret : {NewKey, WrongKey}) {
                        QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file));
                        QVERIFY2(!bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()),
                                                            secret.size() * 2)),
                                 qPrintable(file));
                    }
                }
            }
        }
        QVERIFY(written.size() >= 3); // the file, the safety copy and the backup
        QVERIFY(!log.lines.isEmpty());
        for (const QString& secret : {NewKey, WrongKey}) {
            for (const QString& line : std::as_const(log.lines))
                QVERIFY2(!line.contains(secret), qPrintable(line));
            for (const QString& text : std::as_const(shown))
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestDatabaseKey)
#include "tst_databasekey.moc"
