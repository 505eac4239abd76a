// The server's address as the program is given it (VARUNDA_DB_URL, --copy-to): whatever its
// form, its password reaches neither the log nor what the operator is told.

#include "database.h"
#include "fakes.h"
#include "programlog.h"
#include "schema.h"
#include "serveraddress.h"
#include "startup.h"

#include <QFile>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

const QString Refused =
    QStringLiteral("Endereço do servidor inválido: use %40 para um @ no nome do usuário ou na senha.");

QString logText() {
    QFile file(programlog::currentPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<sem log>");
}

} // namespace

class TestServerAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every address points at a port where no server listens: the attempt fails at once, and
    // what it says is looked at. Each row's password is its own, so that no row passes on
    // another's mask.
    void passwordStaysOut_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("passwords"); // every form that must not show
        QTest::addColumn<bool>("refused");
        QTest::newRow("usuário com @")
            << "postgresql://me@corp.com:S3cr3tH@127.0.0.1:1/db" << QStringList{"S3cr3tH"} << true;
        QTest::newRow("usuário com %40")
            << "postgresql://me%40corp.com:Kx7wq2Lp@127.0.0.1:1/db" << QStringList{"Kx7wq2Lp"} << false;
        QTest::newRow("senha codificada") << "postgresql://ana:p%40ss%3Aw0rd@127.0.0.1:1/db"
                                          << QStringList{"p%40ss%3Aw0rd", "p@ss:w0rd"} << false;
        QTest::newRow("senha com : e @") << "postgresql://ana:pa:ss@w0rdZ@127.0.0.1:1/db"
                                         << QStringList{"pa:ss@w0rdZ", "pa:ss", "w0rdZ"} << true;
        QTest::newRow("senha com :") << "postgresql://ana:Dois:Pontos9@127.0.0.1:1/db"
                                     << QStringList{"Dois:Pontos9"} << false;
        QTest::newRow("senha nos parâmetros") << "postgresql://ana@127.0.0.1:1/db?password=Qu3ry%21x"
                                              << QStringList{"Qu3ry%21x", "Qu3ry!x"} << false;
        QTest::newRow("chave=valor") << "host=127.0.0.1 port=1 dbname=db user=ana password=Segr3d0kv"
                                     << QStringList{"Segr3d0kv"} << false;
        QTest::newRow("chave=valor entre aspas")
            << "host=127.0.0.1 port=1 user=ana password = 'com esp\\'aco' dbname=db"
            << QStringList{"com esp'aco", "com esp\\'aco"} << false;
    }
    void passwordStaysOut() {
        QFETCH(QString, address);
        QFETCH(QStringList, passwords);
        QFETCH(bool, refused);
        FakeServices fakes;
        const auto holdsPassword = [&](const QString& text) {
            for (const QString& password : passwords) {
                if (text.contains(password))
                    return true;
            }
            return false;
        };

        // At start-up, from VARUNDA_DB_URL.
        qputenv("VARUNDA_DB_URL", address.toUtf8());
        QVERIFY(startup::startLog());
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Failed);
        qunsetenv("VARUNDA_DB_URL");
        QCOMPARE(fakes.messages.log.size(), 1);
        const QString told = fakes.messages.log[0].text;
        QVERIFY2(!holdsPassword(told), qPrintable(told));
        if (refused)
            QCOMPARE(told, Refused);
        else
            QVERIFY(told.contains(QLatin1String("127.0.0.1")));

        // Given to --copy-to, with a desk's file to copy.
        {
            auto file = db::Database::create(startup::databasePath(), startup::databaseKey());
            schema::cria_base(*file);
        }
        const auto report = startup::copyToServer(address);
        QVERIFY(report.exitCode != 0);
        QVERIFY2(!holdsPassword(report.text), qPrintable(report.text));
        QCOMPARE(report.text.startsWith(Refused), refused);

        const QString log = logText();
        programlog::uninstall();
        QVERIFY2(!holdsPassword(log), qPrintable(log));
        // The failures were logged: the test would otherwise show nothing.
        QVERIFY(log.contains(QLatin1String("AVISO")));
        QCOMPARE(!serveraddress::refusal(address).isEmpty(), refused);
    }
};

QTEST_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
