#include "commandline.h"

#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace varunda;
using startup::answerCommandLine;

namespace {

const QString kVersion = QStringLiteral("Varunda 1.23\nNível da base de dados: 123\n");

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("starts"); // empty: the program starts

        QTest::newRow("no options") << QStringList{"varunda"} << "";
        QTest::newRow("--version") << QStringList{"varunda", "--version"} << "Varunda 1.23";
        QTest::newRow("-v") << QStringList{"varunda", "-v"} << "Varunda 1.23";
        QTest::newRow("--help") << QStringList{"varunda", "--help"} << "Uso: varunda";
        QTest::newRow("-h") << QStringList{"varunda", "-h"} << "Uso: varunda";
        QTest::newRow("help wins") << QStringList{"varunda", "--version", "--help"} << "Uso: varunda";
        // The toolkit's own options start the program, even those holding an h or a v.
        QTest::newRow("-reverse") << QStringList{"varunda", "-reverse"} << "";
        QTest::newRow("-platform xcb") << QStringList{"varunda", "-platform", "xcb"} << "";
        QTest::newRow("-style fusion") << QStringList{"varunda", "-style", "fusion"} << "";
        QTest::newRow("-platform=offscreen") << QStringList{"varunda", "-platform=offscreen"} << "";
        QTest::newRow("--style fusion") << QStringList{"varunda", "--style", "fusion"} << "";
        QTest::newRow("--copy-to URL") << QStringList{"varunda", "--copy-to", "postgresql://s/v"} << "";
        QTest::newRow("--copy-to=URL") << QStringList{"varunda", "--copy-to=postgresql://s/v"} << "";
        QTest::newRow("--trocar-senha-base") << QStringList{"varunda", "--trocar-senha-base"} << "";
    }
    void answers() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, starts);
        const auto answer = answerCommandLine(arguments);
        if (starts.isEmpty()) {
            QVERIFY(!answer);
            return;
        }
        QVERIFY(answer);
        QVERIFY2(answer->text.startsWith(starts), qPrintable(answer->text));
        QCOMPARE(answer->exitCode, 0);
    }

    void unknownOptionIsRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("option");
        QTest::newRow("--outra") << QStringList{"varunda", "--outra"} << "--outra";
        QTest::newRow("-x") << QStringList{"varunda", "-x"} << "-x";
        QTest::newRow("after a toolkit option")
            << QStringList{"varunda", "-style", "fusion", "--versao"} << "--versao";
        QTest::newRow("a toolkit flag with a value") << QStringList{"varunda", "-reverse=1"} << "-reverse=1";
    }
    void unknownOptionIsRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, option);
        const auto answer = answerCommandLine(arguments);
        QVERIFY(answer);
        QCOMPARE(answer->exitCode, 2);
        QCOMPARE(answer->text, QStringLiteral("varunda: opção desconhecida: %1\n"
                                              "Use \"varunda --help\" para ver as opções.\n")
                                   .arg(option));
    }

    void displayNeeded_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("missing");
        const QStringList none;
        QTest::newRow("nothing set") << QStringList{"varunda"} << none << true;
        QTest::newRow("xcb without a display")
            << QStringList{"varunda"} << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
        QTest::newRow("wayland without a display")
            << QStringList{"varunda"} << QStringList{"QT_QPA_PLATFORM=wayland"} << true;
        QTest::newRow("-platform xcb")
            << QStringList{"varunda", "-platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
        QTest::newRow("X display") << QStringList{"varunda"} << QStringList{"DISPLAY=:0"} << false;
        QTest::newRow("Wayland display")
            << QStringList{"varunda"} << QStringList{"WAYLAND_DISPLAY=wayland-0"} << false;
        QTest::newRow("offscreen") << QStringList{"varunda"} << QStringList{"QT_QPA_PLATFORM=offscreen"}
                                   << false;
        QTest::newRow("-platform offscreen")
            << QStringList{"varunda", "-platform", "offscreen"} << none << false;
    }
    void displayNeeded() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(bool, missing);
        QProcessEnvironment env;
        for (const QString& pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        const QString message = startup::missingDisplay(arguments, env);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        QCOMPARE(!message.isEmpty(), missing);
        if (missing)
            QVERIFY(message.startsWith(QStringLiteral("Varunda: não há tela gráfica disponível")));
#else
        QVERIFY(message.isEmpty());
        Q_UNUSED(missing);
#endif
    }

    void keyChangeIsAskedForByItsOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asked");
        QTest::newRow("alone") << QStringList{"varunda", "--trocar-senha-base"} << true;
        QTest::newRow("with a toolkit option")
            << QStringList{"varunda", "-style", "fusion", "--trocar-senha-base"} << true;
        QTest::newRow("not given") << QStringList{"varunda"} << false;
        QTest::newRow("the program's own name") << QStringList{"--trocar-senha-base"} << false;
    }
    void keyChangeIsAskedForByItsOption() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asked);
        QCOMPARE(startup::changeKeyRequested(arguments), asked);
        // The change itself needs the windowing toolkit: the early answer leaves it alone.
        QVERIFY(!answerCommandLine(arguments));
        const auto help = answerCommandLine({"varunda", "--help"});
        QVERIFY(help && help->text.contains(QStringLiteral("  --trocar-senha-base  ")));
    }

    void versionNamesProgramAndDatabaseLevel() {
        const auto answer = answerCommandLine({"varunda", "--version"});
        QVERIFY(answer);
        QCOMPARE(answer->text, kVersion);
    }

    // Every setting the program reads from the environment is explained in the help, in
    // Portuguese; a setting added later and left out of the help fails here.
    void helpListsEverySetting() {
        const auto answer = answerCommandLine({"varunda", "--help"});
        QVERIFY(answer);
        const QString help = answer->text;
        for (const char* words : {"Opções:", "mostra esta ajuda", "Configurações (variáveis de ambiente):"})
            QVERIFY2(help.contains(QString::fromUtf8(words)), words);

        const QString sources = QFINDTESTDATA("../../src");
        QVERIFY(!sources.isEmpty());
        QSet<QString> settings;
        const QRegularExpression name(QStringLiteral("\"(VARUNDA_[A-Z_]+)\""));
        QDirIterator it(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (const auto& m : name.globalMatch(text))
                settings.insert(m.captured(1));
        }
        for (const char* setting : {"VARUNDA_DB_PASSWORD", "VARUNDA_DATA_DIR", "VARUNDA_TICKET_PORT"})
            QVERIFY2(settings.contains(QString::fromLatin1(setting)), setting);
        for (const QString& setting : settings)
            QVERIFY2(help.contains(QStringLiteral("  ") + setting + QStringLiteral("  ")),
                     qPrintable(setting));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
