/*
 * Tests the ticket printer ports: how a typed name becomes a network address or a device/file
 * path, and how writes to each kind of port end. Network cases use a local QTcpServer as the
 * printer, and receiveOne compares what it got. Failure cases build printers that refuse, never
 * accept, or accept and never read. They check both the operator's message and how long the write
 * took. Each failing write must also log a warning: QTest::ignoreMessage fails the test if the
 * expected warning is not seen.
 */
#include "loopback.h"
#include "ticketport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace varunda;
using test::receiveOne;

namespace {

// A port number on which nothing listens.
quint16 closedPort() {
    // Listening on a port left to the system and then closing it gives a port with no listener, so
    // a connection to it is refused at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Tight limits so the network tests end quickly; the tests that time out pass their own limits.
const NetworkLimits Short{500, 500};

} // namespace

class TestTicketPort : public QObject {
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
    void portByName();
    void networkPrinterReceivesTicket();
    void printerByName();
    void unknownName();
    void refusedConnection();
    void printerThatDoesNotAnswer();
    void printerThatStopsReading();
    void fileMessages();
    void deviceThatStopsTakingData();
};

// A row with an empty host means networkAddress must return no value, and the name goes to a
// device or file port instead.
void TestTicketPort::addresses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host"); // empty: a device or file
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4 with port") << "192.168.0.50:9100"
                                    << "192.168.0.50" << 9100;
    // A bare host takes port 9100, and a bare IPv6 address such as "::1" is not split at its
    // colons.
    QTest::newRow("IPv4 alone takes 9100") << "192.168.0.50"
                                           << "192.168.0.50" << 9100;
    QTest::newRow("name with port") << "cozinha.local:9101"
                                    << "cozinha.local" << 9101;
    QTest::newRow("blanks around") << "  impressora:9100 "
                                   << "impressora" << 9100;
    QTest::newRow("IPv6 with port") << "[fe80::1]:9100"
                                    << "fe80::1" << 9100;
    QTest::newRow("IPv6 alone") << "::1"
                                << "::1" << 9100;
    QTest::newRow("Windows parallel port") << "LPT1:" << QString() << 0;
    QTest::newRow("Windows serial port") << "COM3" << QString() << 0;
    QTest::newRow("Unix device") << "/dev/usb/lp0" << QString() << 0;
    QTest::newRow("Windows path") << "C:\\cupom.txt" << QString() << 0;
    QTest::newRow("shared printer") << "\\\\caixa\\termica" << QString() << 0;
    QTest::newRow("file name") << "cupom.txt" << QString() << 0;
    // A bare number is not read as a host, and a port outside 1..65535 makes the whole name a file
    // name.
    QTest::newRow("number alone is a file") << "1234" << QString() << 0;
    QTest::newRow("port 0") << "impressora:0" << QString() << 0;
    QTest::newRow("port too high") << "impressora:65536" << QString() << 0;
    QTest::newRow("empty") << "" << QString() << 0;
}

// Tests only the parse: has_value must match whether a host is expected, and host and port are
// compared only when there is an address.
void TestTicketPort::addresses() {
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(int, port);
    const auto address = networkAddress(name);
    QCOMPARE(address.has_value(), !host.isEmpty());
    if (address) {
        QCOMPARE(address->host, host);
        QCOMPARE(int(address->port), port);
    }
}

// name() rebuilds host:port and puts brackets back around IPv6. exists() is true for a network
// port without any connection, and false for a path that is not there.
void TestTicketPort::portByName() {
    auto network = makeTicketPort(QStringLiteral("10.1.2.3"));
    QCOMPARE(network->name(), QStringLiteral("10.1.2.3:9100"));
    // "A printer is installed" holds for an address without asking it.
    QVERIFY(network->exists());
    QCOMPARE(makeTicketPort(QStringLiteral("[::1]:9100"))->name(), QStringLiteral("[::1]:9100"));

    QTemporaryDir dir;
    auto file = makeTicketPort(dir.filePath(QStringLiteral("lp0")));
    QCOMPARE(file->name(), dir.filePath(QStringLiteral("lp0")));
    QVERIFY(!file->exists());

    // Empty: the port of before, from the environment or the system's default.
    qputenv("VARUNDA_TICKET_PORT", "/tmp/cupom.txt");
    // An empty or blank name takes the port from VARUNDA_TICKET_PORT. makeTicketPort returns a
    // pointer, and ticketPort returns the port itself.
    QCOMPARE(makeTicketPort(QString())->name(), QStringLiteral("/tmp/cupom.txt"));
    QCOMPARE(ticketPort(QStringLiteral("  ")).name(), QStringLiteral("/tmp/cupom.txt"));
    qputenv("VARUNDA_TICKET_PORT", "127.0.0.1:9100");
    QCOMPARE(makeTicketPort(QString())->name(), QStringLiteral("127.0.0.1:9100"));
    QVERIFY(makeTicketPort(QString())->exists());
    // Cleared so later tests see no port from the environment.
    qunsetenv("VARUNDA_TICKET_PORT");
    QCOMPARE(ticketPort(QStringLiteral("192.168.0.9:9101")).name(), QStringLiteral("192.168.0.9:9101"));
}

// The ticket is 200 lines of 11 to 13 bytes, 2490 bytes in all. It checks that a ticket longer
// than one small packet arrives whole and in order. write returns std::nullopt on success.
void TestTicketPort::networkPrinterReceivesTicket() {
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    QByteArray ticket;
    for (int i = 0; i < 200; ++i)
        ticket += QByteArray("\x1b@linha ") + QByteArray::number(i) + "\r\n";
    NetworkTicketPort port(QStringLiteral("127.0.0.1"), printer.serverPort(), Short);
    QCOMPARE(port.write(ticket), std::nullopt);
    QCOMPARE(receiveOne(printer), ticket);
}

void TestTicketPort::printerByName() {
    // "localhost" may come first as ::1, where nothing listens: the next address takes it.
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    NetworkTicketPort port(QStringLiteral("localhost"), printer.serverPort(), Short);
    // The name keeps the host name as given, not the address it resolved to.
    QCOMPARE(port.name(), QStringLiteral("localhost:%1").arg(printer.serverPort()));
    QCOMPARE(port.write("cupom\r\n"), std::nullopt);
    QCOMPARE(receiveOne(printer), QByteArray("cupom\r\n"));
}

void TestTicketPort::unknownName() {
    // No such name, or no name server that answers in time: either way the operator hears of it
    // within the time limit.
    NetworkTicketPort port(QStringLiteral("impressora-que-nao-existe.invalid"), 9100, {400, 400});
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer impressora-que")));
    const auto error = port.write("x");
    // 1500 ms, well over the 400 ms limits, allows for slow name servers while still proving the
    // limits are kept.
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(error);
    const QString name = QStringLiteral("impressora-que-nao-existe.invalid:9100");
    // Either message is accepted because the lookup may fail outright or run out of time,
    // depending on the machine's resolver.
    QVERIFY2(*error == QStringLiteral("Não foi possível conectar à impressora em %1.").arg(name) ||
                 *error == QStringLiteral("A impressora em %1 não respondeu a tempo.").arg(name),
             qPrintable(*error));
}

void TestTicketPort::refusedConnection() {
    const quint16 closed = closedPort();
    // Default limits: a refused connection must be reported at once, within 2000 ms, without
    // waiting out any limit.
    NetworkTicketPort port(QStringLiteral("127.0.0.1"), closed, NetworkLimits{});
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer 127.0.0.1:")));
    const auto error = port.write("x");
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(error, QStringLiteral("Não foi possível conectar à impressora em 127.0.0.1:%1.").arg(closed));
}

void TestTicketPort::printerThatDoesNotAnswer() {
#ifndef Q_OS_LINUX
    QSKIP("a full queue of connections refuses instead of waiting on this system");
#endif
    // A printer busy with another connection: its queue of connections is full, so a new one
    // waits unanswered.
    QTcpServer printer;
    // A backlog of 0 that is already taken by the other socket leaves the port's next connection
    // attempt unanswered on Linux.
    printer.setListenBacklogSize(0);
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, printer.serverPort());
    // other only has to be connected at the system level; the server never calls accept on it.
    QVERIFY(other.waitForConnected(1000));

    NetworkTicketPort port(QStringLiteral("127.0.0.1"), printer.serverPort(), {300, 300});
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer 127.0.0.1:")));
    const auto error = port.write("x");
    // The lower bound of 250 ms shows the write waited for its 300 ms limit instead of failing
    // early, and the upper bound shows it did not wait much longer.
    QVERIFY2(timer.elapsed() >= 250 && timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(error,
             QStringLiteral("A impressora em 127.0.0.1:%1 não respondeu a tempo.").arg(printer.serverPort()));
}

void TestTicketPort::printerThatStopsReading() {
    // Takes the connection and never reads: once the system's buffers are full the rest waits,
    // and the write gives up when its time is up.
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    NetworkTicketPort port(QStringLiteral("127.0.0.1"), printer.serverPort(), {500, 300});
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer 127.0.0.1:")));
    // 4 MiB is larger than the local socket buffers, so the write cannot finish while nobody
    // reads.
    const auto error = port.write(QByteArray(4 * 1024 * 1024, 'x'));
    QVERIFY2(timer.elapsed() >= 250 && timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    // This message differs from the connect timeout: the connection was made, but the data never
    // all went out.
    QCOMPARE(error,
             QStringLiteral("A impressão do cupom em 127.0.0.1:%1 não terminou.").arg(printer.serverPort()));
}

void TestTicketPort::fileMessages() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/lp0"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket port ")));
    // A path inside a directory that does not exist makes the open fail, which gives the open
    // message.
    QCOMPARE(FileTicketPort(missing).write("x"),
             QStringLiteral("Não foi possível abrir a impressora em %1.").arg(missing));
    // /dev/full opens, but every write to it fails for lack of space. This gives the "did not
    // finish" message, and the check only runs where that device exists.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket port ")));
        QCOMPARE(FileTicketPort(QStringLiteral("/dev/full")).write("x"),
                 QStringLiteral("A impressão do cupom em /dev/full não terminou."));
    }
}

void TestTicketPort::deviceThatStopsTakingData() {
#ifndef Q_OS_UNIX
    QSKIP("needs a FIFO");
#else
    // A FIFO nobody reads holds the writer as a printer out of paper does.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lp0"));
    // A FIFO with no reader holds a writer that opens it, which stands in for a printer that stops
    // taking data.
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // 300 is the wait this port allows before it reports the printer as late.
    FileTicketPort port(path, 300);
    const QString late = QStringLiteral("A impressora em %1 não respondeu a tempo.").arg(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket port ")));
    QCOMPARE(port.write("primeiro\r\n"), late);
    // The first ticket is still held: the next one is not queued behind it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket port ")));
    // The second write must come back with the same message after the same wait, not sit queued
    // behind the held first ticket.
    QCOMPARE(port.write("segundo\r\n"), late);

    // The printer comes back: only the first ticket reaches it, whole.
    QFile printer(path);
    QVERIFY(printer.open(QIODevice::ReadOnly));
    // Opening the reader lets the held write through. Getting exactly the first ticket shows it
    // came whole and the second was dropped.
    QCOMPARE(printer.readAll(), QByteArray("primeiro\r\n"));
#endif
}

QTEST_MAIN(TestTicketPort)
#include "tst_ticketport.moc"
