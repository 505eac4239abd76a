// What a start leaves in the program's log: nothing until there is something to tell, one
// line naming what was opened and who logged in, and every refusal, without a password.

#include "database.h"
#include "deskwindow.h"
#include "fakes.h"
#include "loginwindow.h"
#include "passwords.h"
#include "programlog.h"
#include "schema.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

// Secrets of the shop that no line may carry.
const QByteArray FileKey = "chave-da-loja-77";
const QString ServerPassword = QStringLiteral("S3gr3d0-servidor");
// Short enough for the name field too, where an operator may type it by mistake.
const QString LoginPassword = QStringLiteral("Abc1-oper9");
const QStringList WrongKeys{QStringLiteral("tentei-um"), QStringLiteral("tentei-dois"),
                            QStringLiteral("tentei-tres")};
const QString WrongLogin = QStringLiteral("errada-do-operador");

class NoDesk final : public DeskWindow {
public:
    void applyRights(const AccessRights&) override {}
    void setKeyCaption(const QString&) override {}
    void showDesk() override { ++shown; }
    int shown = 0;
};

// The log's lines without their date and time: "NÍVEL texto".
QStringList entriesOf(const QByteArray& bytes) {
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "));
    QStringList out;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The headless platform's own remark when a window shows; no real display makes it.
        if (line.contains(QLatin1String("propagateSizeHints")))
            continue;
        QString entry = line;
        if (entry.contains(stamp))
            entry.remove(stamp);
        out << entry;
    }
    return out;
}

QString quoted(const QString& text) {
    return QRegularExpression::escape(text);
}

// Every entry and the folder's names, for comparing a folder before and after.
QStringList contentsOf(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    if (!dir.exists())
        return {QStringLiteral("(não existe)")};
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        out << entry.fileName() + QLatin1Char('/') + QString::number(entry.size());
    return out;
}

} // namespace

class TestStartLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qunsetenv("VARUNDA_DB_PASSWORD");
        qunsetenv("VARUNDA_DB_URL");
    }
    void cleanup() {
        programlog::uninstall();
        qunsetenv("VARUNDA_DB_PASSWORD");
        qunsetenv("VARUNDA_DB_URL");
    }

    // Each start-up as the operator goes through it, and the log it leaves: the expected
    // entries, as patterns, one for each line and in order ("$file" and "$server" stand for
    // the database as it is named); an empty list for no log file at all.
    void startsAndTheirLines_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("expected");
        const QString start =
            QStringLiteral("INFORMAÇÃO Início do Varunda %1 \\(nível da base de dados %2\\), $where, ")
                .arg(quoted(schema::versionLabel()))
                .arg(schema::Level);
        const QString engine = QStringLiteral("AVISO Varunda: erro da base de dados \\(\\d+\\): .+");
        QTest::newRow("criação recusada") << "recusada" << QStringList();
        QTest::newRow("nível mais novo")
            << "nova"
            << QStringList{QStringLiteral("ERRO ") + quoted(schema::newerLevelMessage(schema::Level + 1))};
        QStringList wrongKeys;
        for (int i = 1; i <= 3; ++i)
            wrongKeys << QStringLiteral(
                             "AVISO Senha da base de dados \"$file\" não confere \\(tentativa %1 de 3\\)\\.")
                             .arg(i);
        QTest::newRow("senha da base errada três vezes")
            << "chave"
            << (wrongKeys << engine
                          << QStringLiteral("ERRO Não foi possível abrir a base de "
                                            "dados \"$file\": o arquivo está danificado ou a senha da "
                                            "base de dados não confere\\."));
        QTest::newRow("arquivo danificado")
            << "danificado"
            << QStringList{engine,
                           QStringLiteral("ERRO Não foi possível abrir a base de "
                                          "dados \"$file\": o arquivo está danificado ou a senha da base "
                                          "de dados não confere\\.")};
        QStringList wrongLogins;
        for (int i = 1; i <= 3; ++i)
            wrongLogins
                << QStringLiteral(
                       "AVISO Acesso recusado: senha incorreta do usuário \"ana\" \\(tentativa %1 de 3\\)\\.")
                       .arg(i);
        QTest::newRow("senha de acesso errada três vezes")
            << "acesso"
            << (wrongLogins << QStringLiteral(
                                   "AVISO Acesso encerrado: número máximo de tentativas esgotado\\.")
                            << start + QStringLiteral("acesso encerrado sem operador\\."));
        QTest::newRow("usuário que não existe, depois normal")
            << "desconhecido"
            << QStringList{QStringLiteral("AVISO Acesso recusado: usuário não existente\\."),
                           start + QStringLiteral("operador \"ana\"\\.")};
        QTest::newRow("normal") << "normal" << QStringList{start + QStringLiteral("operador \"ana\"\\.")};
    }
    void startsAndTheirLines() {
        QFETCH(QString, situation);
        QFETCH(QStringList, expected);
        const bool fileOnly = situation == QLatin1String("chave") || situation == QLatin1String("danificado");
        if (fileOnly && test::onServer())
            QSKIP("a senha e os bytes são do arquivo");
        FakeServices fakes;
        // The data folder is not there yet, as on a computer where the program never ran.
        QTemporaryDir home;
        fakes.dataDirectory.dir = home.filePath(QStringLiteral("dados/Varunda"));
        if (!test::onServer())
            qputenv("VARUNDA_DB_PASSWORD", FileKey);

        // The database as the situation wants it, on the engine under test.
        if (situation == QLatin1String("recusada")) {
            if (test::onServer())
                test::createEmptyDatabase();
            fakes.messages.answers.enqueue(false);
        } else if (situation == QLatin1String("danificado")) {
            QVERIFY(QDir().mkpath(fakes.dataDirectory.dir));
            QFile f(startup::databasePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Not a whole number of pages: no password could open it.
            f.write(QByteArray(8000, 'x'));
        } else {
            QVERIFY(QDir().mkpath(fakes.dataDirectory.dir));
            if (situation == QLatin1String("chave"))
                qputenv("VARUNDA_DB_PASSWORD", "outra-chave-da-loja");
            auto db = test::createProgramDatabase();
            test::insertUser(*db, {QStringLiteral("ana"), passwords::hash(LoginPassword)});
            if (situation == QLatin1String("nova"))
                db->exec(QStringLiteral("update geral set versao = ?"), {schema::Level + 1});
            session().base_dados.reset();
            if (situation == QLatin1String("chave")) {
                qputenv("VARUNDA_DB_PASSWORD", FileKey);
                for (const QString& key : WrongKeys)
                    fakes.passwords.answers.enqueue(key);
            }
        }
        // The server's password goes in the address the desk is given.
        if (test::onServer())
            qputenv("VARUNDA_DB_URL",
                    (test::lastServerUrl() + QStringLiteral(" password=") + ServerPassword).toUtf8());
        const QStringList before = contentsOf(home.path());

        fakes.opener.onOpen = [situation](QDialog* window) {
            auto* acesso = qobject_cast<LoginWindow*>(window);
            QVERIFY(acesso);
            auto typeIn = [acesso](const QString& name, const QString& password) {
                acesso->usu->setText(name);
                acesso->sen->setText(password);
                QTest::mouseClick(acesso->Command1, Qt::LeftButton);
            };
            if (situation == QLatin1String("acesso")) {
                for (int i = 0; i < 3; ++i)
                    typeIn(QStringLiteral("ana"), WrongLogin);
                return;
            }
            if (situation == QLatin1String("desconhecido"))
                typeIn(LoginPassword, LoginPassword); // the password in the name's field
            typeIn(QStringLiteral("ana"), LoginPassword);
        };
        QVERIFY(startup::startLog());
        NoDesk desk;
        LoginWindow acesso([&desk]() -> DeskWindow* { return &desk; });
        const auto ended = acesso.run();
        programlog::uninstall();

        const bool normal =
            situation == QLatin1String("normal") || situation == QLatin1String("desconhecido");
        QCOMPARE(ended.has_value(), !normal);
        QCOMPARE(desk.shown, normal ? 1 : 0);
        QCOMPARE(fakes.passwords.unexpected, QStringList());

        const QString logPath = QDir(fakes.dataDirectory.dir).filePath(QStringLiteral("varunda.log"));
        if (expected.isEmpty()) {
            // Not even the folder the log or the database would have gone to.
            QVERIFY(!QFileInfo::exists(logPath));
            QCOMPARE(contentsOf(home.path()), before);
            return;
        }
        QFile file(logPath);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(logPath));
        const QByteArray bytes = file.readAll();
        const QString where =
            test::onServer()
                ? QStringLiteral("servidor \"%1\"")
                      .arg(db::Database::describeServer(qEnvironmentVariable("VARUNDA_DB_URL")))
                : QStringLiteral("arquivo \"%1\"").arg(QDir::toNativeSeparators(startup::databasePath()));
        const QStringList entries = entriesOf(bytes);
        QVERIFY2(entries.size() == expected.size(), qPrintable(entries.join(QLatin1Char('\n'))));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QString pattern = expected[i];
            pattern.replace(QLatin1String("$where"), quoted(where));
            pattern.replace(QLatin1String("$file"),
                            quoted(QDir::toNativeSeparators(startup::databasePath())));
            const QRegularExpression line(QLatin1Char('^') + pattern + QLatin1Char('$'));
            QVERIFY2(line.match(entries[i]).hasMatch(),
                     qPrintable(entries[i] + QStringLiteral("\n  ≠ ") + pattern));
        }
        // No password of any kind, in any line.
        QStringList secrets{QString::fromUtf8(FileKey), ServerPassword, LoginPassword, WrongLogin};
        secrets << WrongKeys << QStringLiteral("outra-chave-da-loja");
        for (const QString& secret : std::as_const(secrets))
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(secret));
    }

    // A log installed on a folder that is not there makes neither until its first line.
    void nothingIsMadeBeforeALine() {
        FakeServices fakes;
        QTemporaryDir home;
        fakes.dataDirectory.dir = home.filePath(QStringLiteral("dados/Varunda"));
        QVERIFY(startup::startLog());
        QCOMPARE(programlog::currentPath(),
                 QDir(fakes.dataDirectory.dir).filePath(QStringLiteral("varunda.log")));
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("dados"))));
        QTest::ignoreMessage(QtWarningMsg, "primeira linha");
        qWarning("primeira linha");
        QVERIFY(QFileInfo(programlog::currentPath()).isFile());
        QVERIFY(entriesOf([&] {
                    QFile f(programlog::currentPath());
                    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                }())
                    .contains(QStringLiteral("AVISO primeira linha")));
    }
};

QTEST_MAIN(TestStartLog)
#include "tst_startlog.moc"
