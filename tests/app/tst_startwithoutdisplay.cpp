/*
 * Runs the built program as a separate process, started the way a shell or service manager would
 * start it, and checks how it ends when it cannot run normally. An unknown option must end with
 * exit code 2, a usage hint on standard error and nothing on standard output. A start with no
 * graphical display, or with a platform plugin that cannot load, must end with exit code 1. In
 * that case standard error must carry the row's message and must also tell the operator to open
 * the program in a graphical session. Each case waits up to sixty seconds for the process to
 * finish.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The built program itself, started as a shell or a service manager would start it.
class TestStartWithoutDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unknownOptionEndsWithTwo() {
        QProcess program;
        program.start(QStringLiteral(VARUNDA_PROGRAM), {QStringLiteral("--outra")});
        // waitForFinished returns false on a timeout or when the process never started, so a
        // missing program fails here rather than at the exit code.
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
                 QStringLiteral(
                     "varunda: opção desconhecida: --outra\nUse \"varunda --help\" para ver as opções.\n"));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }

    void noDisplayEndsWithOne_data() {
        QTest::addColumn<QString>("platform"); // empty: not set
        QTest::addColumn<QString>("message");
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        QTest::newRow("no display") << QString() << "Varunda: não há tela gráfica disponível";
        QTest::newRow("xcb without a display") << "xcb"
                                               << "Varunda: não há tela gráfica disponível";
#endif
        // A plugin that does not exist: the toolkit gives up, the program says so.
        QTest::newRow("platform that cannot load") << "nenhuma"
                                                   << "Varunda: não foi possível abrir a tela gráfica";
    }
    void noDisplayEndsWithOne() {
        QFETCH(QString, platform);
        QFETCH(QString, message);
        // Starts from the caller's environment and strips every variable that could point the
        // toolkit at a display, so the result does not depend on the session the test runs in.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // An empty platform in the row means the variable stays unset; any other value is put back
        // as the only platform choice.
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // Nothing may be opened or created by a start that cannot show a window.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // The program is handed the temporary directory through VARUNDA_DATA_DIR, and that
        // directory is removed when data goes out of scope.
        env.insert(QStringLiteral("VARUNDA_DATA_DIR"), data.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VARUNDA_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The standard error text is passed as the failure message, so a wrong exit code shows
        // what the program printed.
        QVERIFY2(program.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Abra o programa numa sessão gráfica.")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestStartWithoutDisplay)
#include "tst_startwithoutdisplay.moc"
