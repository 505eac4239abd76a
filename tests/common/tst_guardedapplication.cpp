/*
 * Checks the application object that catches exceptions escaping a signal handler. The first test
 * throws from a button's click handler and expects three things: one error message to the operator
 * without the technical text, a critical log line that carries that text, and normal handling of
 * the next click. The second test installs the program log in the fake data directory. It then
 * expects the operator's message to name that log file with native separators, and the file itself
 * to hold the error line.
 */
#include "fakes.h"
#include "guardedapplication.h"
#include "programlog.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

using namespace varunda;

class TestGuardedApplication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handlerErrorBecomesAMessage() {
        test::FakeServices fakes;
        QPushButton button;
        int clicks = 0;
        // Only the first click throws, so the second click shows the application keeps dispatching
        // events after catching an exception.
        QObject::connect(&button, &QPushButton::clicked, [&clicks] {
            if (++clicks == 1)
                throw std::runtime_error("no such table: pedidos [select * from pedidos]");
        });
        button.show();
        // The technical text goes to the log, not to the operator.
        QTest::ignoreMessage(QtCriticalMsg,
                             "Varunda: erro não tratado: no such table: pedidos [select * from pedidos]");
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, test::FakeMessages::Kind::Error);
        QVERIFY(fakes.messages.log[0].text.startsWith(
            QStringLiteral("Ocorreu um erro e a operação não foi concluída.")));
        // The table name appears only in the exception text, so its absence shows the technical
        // detail does not reach the operator.
        QVERIFY(!fakes.messages.log[0].text.contains(QStringLiteral("pedidos")));
        // The program carries on: the next click is handled normally.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        // Still one message: the second click added none.
        QCOMPARE(fakes.messages.log.size(), 1);
    }

    void messageNamesTheLogFile() {
        test::FakeServices fakes;
        QVERIFY(programlog::install(fakes.dataDirectory.path()));
        // The local struct's destructor uninstalls the log even when a failed check returns early
        // from the test.
        struct Uninstall {
            ~Uninstall() { programlog::uninstall(); }
        } uninstall;
        QPushButton button;
        QObject::connect(&button, &QPushButton::clicked,
                         [] { throw std::runtime_error("no such table: pedidos [select * from pedidos]"); });
        button.show();
        QTest::ignoreMessage(QtCriticalMsg,
                             "Varunda: erro não tratado: no such table: pedidos [select * from pedidos]");
        QTest::mouseClick(&button, Qt::LeftButton);
        const QString log = fakes.dataDirectory.file(QStringLiteral("varunda.log"));
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].text,
                 QStringLiteral("Ocorreu um erro e a operação não foi concluída. Os detalhes foram "
                                "registrados em \"%1\".")
                     .arg(QDir::toNativeSeparators(log)));
        // Where the operator is sent, the details are.
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll())
                    .contains(QStringLiteral(" ERRO Varunda: erro não tratado: no such table: pedidos")));
    }
};

// The application object under test must be the one the test runs in.
int main(int argc, char** argv) {
    // QTEST_MAIN would build a plain application object, so main is written out to run the tests
    // inside a GuardedApplication.
    GuardedApplication app(argc, argv);
    TestGuardedApplication t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_guardedapplication.moc"
