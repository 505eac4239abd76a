#include "fakes.h"
#include "programlog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace varunda;

namespace {

QString textOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One entry as written: date-time, level, the message.
const QRegularExpression entry(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "
                                              "(DEPURAÇÃO|INFORMAÇÃO|AVISO|ERRO|FATAL) (.*)$"));

// The log installed for one test, taken away again however the test ends.
struct InstalledLog {
    explicit InstalledLog(const QString& folder) { ok = programlog::install(folder); }
    ~InstalledLog() { programlog::uninstall(); }
    bool ok = false;
};

} // namespace

class TestProgramLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesCarryTimeAndLevel() {
        QTemporaryDir dir;
        ProgramLog log(dir.filePath(QStringLiteral("varunda.log")));
        log.write(QtWarningMsg, QStringLiteral("primeira"));
        log.write(QtCriticalMsg, QStringLiteral("segunda\nem duas linhas"));
        const QStringList lines = textOf(log.path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        auto m = entry.match(lines[0]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[0]));
        QCOMPARE(m.captured(1), QStringLiteral("AVISO"));
        QCOMPARE(m.captured(2), QStringLiteral("primeira"));
        m = entry.match(lines[1]);
        QCOMPARE(m.captured(1), QStringLiteral("ERRO"));
        QCOMPARE(lines[2], QStringLiteral("    em duas linhas"));
    }

    void atTheCapOneOlderFileIsKept() {
        QTemporaryDir dir;
        constexpr qint64 Cap = 300;
        ProgramLog log(dir.filePath(QStringLiteral("varunda.log")), Cap);
        // Each entry about 70 bytes: four fit, the fifth starts a new file.
        for (int i = 1; i <= 14; ++i)
            log.write(QtWarningMsg, QStringLiteral("mensagem %1 ").arg(i, 2, 10, QLatin1Char('0')) +
                                        QString(30, QLatin1Char('x')));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("varunda.log"), QStringLiteral("varunda.log.1")}));
        const QString current = textOf(log.path());
        const QString older = textOf(log.olderPath());
        QVERIFY(QFileInfo(log.path()).size() <= Cap);
        QVERIFY(QFileInfo(log.olderPath()).size() <= Cap);
        // The newest entries are in the file, the ones just before them in the older one, and
        // nothing older than that is left.
        QVERIFY(current.contains(QStringLiteral("mensagem 14")));
        QVERIFY(!current.contains(QStringLiteral("mensagem 09")));
        QVERIFY(older.contains(QStringLiteral("mensagem 09")));
        QVERIFY(older.endsWith(QLatin1Char('\n')));
        QVERIFY(!older.contains(QStringLiteral("mensagem 01")));
        QVERIFY(!current.contains(QStringLiteral("mensagem 01")));
        const int firstCurrent =
            entry.match(current.section(QLatin1Char('\n'), 0, 0)).captured(2).mid(9, 2).toInt();
        const int lastOlder =
            entry.match(older.section(QLatin1Char('\n'), -2, -2)).captured(2).mid(9, 2).toInt();
        QCOMPARE(firstCurrent, lastOlder + 1);
#ifdef Q_OS_UNIX
        for (const QString& file : {log.path(), log.olderPath()})
            QCOMPARE(QFile::permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif
    }

    // The file and its folder come with the first line: a run that writes none leaves the
    // disk as it was. A place where no file can be made is known beforehand.
    void madeWithTheFirstLine_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ready");
        QTest::newRow("folder there") << "" << true;
        QTest::newRow("folders not there yet") << "dados/Varunda" << true;
        QTest::newRow("under a file") << "arquivo/dados" << false;
    }
    void madeWithTheFirstLine() {
        QFETCH(QString, folder);
        QFETCH(bool, ready);
        QTemporaryDir dir;
        {
            QFile f(dir.filePath(QStringLiteral("arquivo")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString path = QDir(dir.filePath(folder)).filePath(QStringLiteral("varunda.log"));
        ProgramLog log(path);
        QCOMPARE(log.ready(), ready);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        log.write(QtInfoMsg, QStringLiteral("primeira"));
        QCOMPARE(QFileInfo(path).isFile(), ready);
        if (ready)
            QVERIFY(entry.match(textOf(path).trimmed()).hasMatch());
    }

    void existingFileIsMadePrivate() {
#ifndef Q_OS_UNIX
        QSKIP("no such permissions here");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("varunda.log"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("2026-01-01 00:00:00.000 AVISO de antes\n");
        }
        QFile::setPermissions(path,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        ProgramLog log(path);
        log.write(QtWarningMsg, QStringLiteral("depois"));
        QVERIFY(!(QFile::permissions(path) & QFileDevice::ReadOther));
        QVERIFY(textOf(path).startsWith(QStringLiteral("2026-01-01 00:00:00.000 AVISO de antes\n")));
    }

    void linesFromTwoThreadsAreWhole() {
        QTemporaryDir dir;
        ProgramLog log(dir.filePath(QStringLiteral("varunda.log")), 64 * 1024 * 1024);
        constexpr int Each = 2000;
        const QString longText(200, QLatin1Char('y'));
        auto writer = [&](QChar name) {
            for (int i = 0; i < Each; ++i)
                log.write(QtWarningMsg, QStringLiteral("%1 %2 ").arg(name).arg(i) + longText);
        };
        std::thread a(writer, QLatin1Char('a'));
        std::thread b(writer, QLatin1Char('b'));
        a.join();
        b.join();
        const QStringList lines = textOf(log.path()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2 * Each);
        int seen[2] = {0, 0};
        const QRegularExpression message(QStringLiteral("^([ab]) (\\d+) y{200}$"));
        for (const QString& line : lines) {
            const auto m = message.match(entry.match(line).captured(2));
            QVERIFY2(m.hasMatch(), qPrintable(line));
            // Each thread's entries arrive whole and in its own order.
            int& next = seen[m.captured(1) == QLatin1String("a") ? 0 : 1];
            QCOMPARE(m.captured(2).toInt(), next);
            ++next;
        }
    }

    void passwordsNeverReachTheFile_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept");
        QTest::newRow("url") << "conexão postgresql://varunda:S3gr3d0@servidor:5432/loja recusada"
                             << "conexão postgresql://varunda:***@servidor:5432/loja recusada";
        QTest::newRow("postgres url") << "postgres://u:S3gr3d0@127.0.0.1/x"
                                      << "postgres://u:***@127.0.0.1/x";
        QTest::newRow("url parameter") << "postgresql://servidor/loja?user=u&password=S3gr3d0&sslmode=require"
                                       << "postgresql://servidor/loja?user=u&password=***&sslmode=require";
        QTest::newRow("key=value") << "host=servidor password=S3gr3d0 dbname=loja"
                                   << "host=servidor password=*** dbname=loja";
        QTest::newRow("key = 'quoted'") << "host=servidor password = 'S3gr 3d0' dbname=loja"
                                        << "host=servidor password = *** dbname=loja";
        QTest::newRow("environment") << "VARUNDA_DB_PASSWORD=S3gr3d0"
                                     << "VARUNDA_DB_PASSWORD=***";
        QTest::newRow("the key told") << "chave chave-da-loja-77 recusada"
                                      << "chave *** recusada";
    }

    void passwordsNeverReachTheFile() {
        QFETCH(QString, message);
        QFETCH(QString, kept);
        test::FakeServices fakes;
        const QString folder = fakes.directory.file(QStringLiteral("dados"));
        programlog::maskSecret(QStringLiteral("chave-da-loja-77"));
        InstalledLog installed(folder);
        QVERIFY(installed.ok);
        QCOMPARE(programlog::currentPath(), QDir(folder).filePath(QStringLiteral("varunda.log")));
        // A careless caller: the message goes out as it was written.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(kept));
        qWarning("%s", qPrintable(message));
        const QString text = textOf(programlog::currentPath());
        QVERIFY2(!text.contains(QStringLiteral("S3gr")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("chave-da-loja-77")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(" AVISO ") + kept + QLatin1Char('\n')), qPrintable(text));
#ifdef Q_OS_UNIX
        // The folder made for it is private too.
        QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
#endif
    }

    void sentenceNamesTheFile() {
        test::FakeServices fakes;
        QCOMPARE(programlog::detailsSentence(),
                 QStringLiteral("Os detalhes foram registrados no log do programa."));
        InstalledLog installed(fakes.directory.path());
        QVERIFY(installed.ok);
        QCOMPARE(programlog::detailsSentence(),
                 QStringLiteral("Os detalhes foram registrados em \"%1\".")
                     .arg(QDir::toNativeSeparators(fakes.directory.file(QStringLiteral("varunda.log")))));
    }
};

QTEST_MAIN(TestProgramLog)
#include "tst_programlog.moc"
