/*
 * Tests the caller-ID readers at two levels. First the pure parsers: single NCID lines, single
 * modem lines, the call identity built from NCID fields, and a modem reader that builds a call
 * over several lines. Then the live sources: NcidSource against a fake TCP server on the loopback
 * address, SerialSource against a missing device and a pseudo-terminal, and the factory that picks
 * a source from the settings. A source reports through two signals, callArrived with the number
 * and the identity, and stateChanged with a status text. The tests watch both with QSignalSpy and
 * match the status text by its key words.
 */
#include "callerid.h"
#include "session.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace varunda;

namespace {

// This is a complete startup as the server sends it. The CIDLOG line names an earlier call and
// must not come out as a new one; the "300" line ends the startup.
const QByteArray Greeting = "200 NCID Server: ncidd (NCID) 1.17\r\n"
                            "CIDLOG: *DATE*12122026*TIME*0810*LINE*-*NMBR*5133334444*MESG*NONE*NAME*OLD*\r\n"
                            "300 End of connection startup\r\n";

// Gives the first argument of each callArrived emission, which is the number, in the order they
// came.
QStringList arrived(const QSignalSpy& spy) {
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

// A stand-in for the NCID daemon on the loopback address, taking one client at a time.
struct FakeNcid {
    // Listening on port 0 lets the system pick a free port, so tests can run side by side.
    QTcpServer server;
    QTcpSocket* client = nullptr;

    FakeNcid() { server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server.serverPort(); }
    // Each accept() replaces client with the newest connection, so after a reconnect send() writes
    // to the new socket only. send() needs a successful accept() first, or client is null.
    bool accept() {
        // The event loop runs meanwhile: the source connects (and reconnects) through it.
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 3000))
            return false;
        client = server.nextPendingConnection();
        return client != nullptr;
    }
    void send(const QByteArray& data) {
        // Flushing pushes the bytes out now, so the wait after a partial send really splits the
        // line between two reads.
        client->write(data);
        client->flush();
    }
};

} // namespace

class TestCallerId : public QObject {
    Q_OBJECT
private slots:
    void ncidLines_data();
    void ncidLines();
    void modemLines_data();
    void modemLines();
    void ncidIdentity_data();
    void ncidIdentity();
    void modemCallsOverSeveralLines();
    void ncidGreetingCallDropAndReconnect();
    void ncidServerAbsentIsQuiet();
    void ncidSilentServerIsNotConnected();
    void controlCharactersLeaveTheSameCall_data();
    void controlCharactersLeaveTheSameCall();
    void ncidOverlongLineDroppedWhole_data();
    void ncidOverlongLineDroppedWhole();
    void sourceFromSettings_data();
    void sourceFromSettings();
    void serialPortMissingIsQuiet();
    void modemOnPseudoTerminal();
};

void TestCallerId::ncidLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("number"); // "-" for none
    // A line is read as label/value pairs between asterisks, and only lines starting with "CID:"
    // give a number. A withheld "P" is passed through as it stands.
    QTest::newRow("call") << "CID: *DATE*12122026*TIME*2344*LINE*-*NMBR*11987654321*MESG*NONE*NAME*ANA*"
                          << "11987654321";
    QTest::newRow("fields in another order") << "CID: *NAME*ANA*NMBR*5133334444*DATE*12122026*"
                                             << "5133334444";
    QTest::newRow("unknown fields") << "CID: *DDATE*x*NEWF*y*NMBR*33334444*"
                                    << "33334444";
    QTest::newRow("private") << "CID: *DATE*12122026*TIME*2344*LINE*-*NMBR*P*MESG*NONE*NAME*-*"
                             << "P";
    // A value is never taken for a label.
    QTest::newRow("NMBR as a name") << "CID: *NAME*NMBR*LINE*-*"
                                    << "-";
    QTest::newRow("empty number") << "CID: *NMBR**NAME*X*"
                                  << "-";
    QTest::newRow("call log") << "CIDLOG: *NMBR*5133334444*"
                              << "-";
    QTest::newRow("other line") << "MSG: *NMBR*5133334444*"
                                << "-";
    QTest::newRow("greeting") << "200 NCID Server"
                              << "-";
}

void TestCallerId::ncidLines() {
    QFETCH(QString, line);
    QFETCH(QString, number);
    QCOMPARE(ncidNumber(line).value_or(QStringLiteral("-")), number);
}

void TestCallerId::modemLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("number");
    // The equals sign may have spaces around it or none. A line of digits alone, with spaces
    // trimmed, counts as a number; other labels, RING, the echoed command and OK do not.
    QTest::newRow("NMBR") << "NMBR = 33334444"
                          << "33334444";
    QTest::newRow("NMBR tight") << "NMBR=011987654321"
                                << "011987654321";
    QTest::newRow("withheld") << "NMBR = P"
                              << "P";
    QTest::newRow("digits alone") << "  5133334444 "
                                  << "5133334444";
    QTest::newRow("date") << "DATE = 1212"
                          << "-";
    QTest::newRow("name") << "NAME = NMBR"
                          << "-";
    QTest::newRow("ring") << "RING"
                          << "-";
    QTest::newRow("echo") << "AT+VCID=1"
                          << "-";
    QTest::newRow("ok") << "OK"
                        << "-";
    QTest::newRow("empty") << ""
                           << "-";
}

void TestCallerId::modemLines() {
    QFETCH(QString, line);
    QFETCH(QString, number);
    QCOMPARE(modemNumber(line).value_or(QStringLiteral("-")), number);
}

// Every desk hearing the same line names the call alike; two calls differ in a field.
void TestCallerId::ncidIdentity_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("identity");
    // The identity is DATE, TIME, LINE and NMBR joined by asterisks, always in that order whatever
    // order the fields came in. A missing LINE leaves an empty slot ("12122026*0101**5133334444").
    // With no date or time the identity is empty, so two such calls cannot be told apart.
    QTest::newRow("call") << "CID: *DATE*12122026*TIME*2344*LINE*-*NMBR*11987654321*MESG*NONE*NAME*ANA*"
                          << "12122026*2344*-*11987654321";
    QTest::newRow("another line") << "CID: *DATE*12122026*TIME*2344*LINE*2*NMBR*11987654321*MESG*NONE*"
                                  << "12122026*2344*2*11987654321";
    QTest::newRow("a minute later") << "CID: *DATE*12122026*TIME*2345*LINE*-*NMBR*11987654321*"
                                    << "12122026*2345*-*11987654321";
    QTest::newRow("fields in another order") << "CID: *NAME*ANA*NMBR*5133334444*TIME*0101*DATE*12122026*"
                                             << "12122026*0101**5133334444";
    QTest::newRow("number alone") << "CID: *NMBR*33334444*NAME*ANA*"
                                  << "";
}

void TestCallerId::ncidIdentity() {
    QFETCH(QString, line);
    QFETCH(QString, identity);
    const auto call = ncidCall(line);
    QVERIFY(call);
    // The call's number always matches what ncidNumber gives for the same line.
    QCOMPARE(call->number, ncidNumber(line).value_or(QString()));
    QCOMPARE(call->identity, identity);
}

// A modem sends the date and time on lines of their own before the number; a box that sends
// the number alone gives no identity.
void TestCallerId::modemCallsOverSeveralLines() {
    ModemCallReader reader;
    QStringList calls;
    // Trace of the lines: DATE 1213, TIME 0926 and NMBR 4133334444 give the identity
    // "1213*0926*4133334444", which has no LINE slot. The next NMBR, 33334444, comes after RINGs
    // with no date of its own, so it gets an empty identity; the earlier date and time are not
    // reused. NAME between TIME and NMBR does not break the "P" call. The bare digits at the end
    // make a call with no identity.
    for (const char* line :
         {"RING", "DATE = 1213", "TIME = 0926", "NMBR = 4133334444", "RING", "RING", "NMBR = 33334444",
          "DATE=1213", "TIME=0930", "NAME = ANA", "NMBR = P", "OK", "5133335555"}) {
        if (const auto call = reader.read(QString::fromLatin1(line)))
            calls << call->number + u'|' + call->identity;
    }
    QCOMPARE(calls,
             (QStringList{"4133334444|1213*0926*4133334444", "33334444|", "P|1213*0930*P", "5133335555|"}));
}

void TestCallerId::ncidGreetingCallDropAndReconnect() {
    FakeNcid ncid;
    QVERIFY(ncid.server.isListening());
    NcidSource source(QStringLiteral("127.0.0.1"), ncid.port());
    // A short retry keeps the reconnect inside the default QTRY wait.
    source.setRetryInterval(50);
    QSignalSpy calls(&source, &CallerIdSource::callArrived);
    QSignalSpy states(&source, &CallerIdSource::stateChanged);
    source.start();
    QVERIFY(ncid.accept());

    // The call log of the greeting is not a new call; unknown lines are passed over; a line
    // may come in pieces.
    ncid.send(Greeting);
    ncid.send("MSG: *DATE*12122026*MESG*hello*\r\n");
    ncid.send("CID: *DATE*12122026*TIME*2344*LINE*-*NMBR*1198765");
    // The wait makes the number arrive split across two reads, so the source must hold the partial
    // line until its end comes.
    QTest::qWait(20);
    ncid.send("4321*MESG*NONE*NAME*ANA*\r\n");
    QTRY_COMPARE(arrived(calls), QStringList{"11987654321"});

    // The server goes away: said quietly, then the source is back by itself.
    ncid.client->disconnectFromHost();
    // The status text says "tentando" once the server side closes, and accept() then takes the new
    // connection.
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).toString().contains(QStringLiteral("tentando")));
    QVERIFY(ncid.accept());
    // A call before the greeting has ended is part of the log.
    ncid.send("200 NCID Server\r\nCID: *NMBR*5133334444*\r\n");
    ncid.send("300 End of connection startup\r\nCID: *DATE*12122026*NMBR*P*NAME*-*\r\n");
    QTRY_COMPARE(arrived(calls), (QStringList{"11987654321", "P"}));
}

void TestCallerId::ncidOverlongLineDroppedWhole_data() {
    QTest::addColumn<int>("cut"); // where the look-alike call starts, and the line is split
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("whole") << 1023 << false;
    QTest::newRow("in pieces") << 1100 << true;
}

void TestCallerId::ncidOverlongLineDroppedWhole() {
    QFETCH(int, cut);
    QFETCH(bool, inPieces);
    FakeNcid ncid;
    QVERIFY(ncid.server.isListening());
    NcidSource source(QStringLiteral("127.0.0.1"), ncid.port());
    QSignalSpy calls(&source, &CallerIdSource::callArrived);
    source.start();
    QVERIFY(ncid.accept());
    ncid.send(Greeting);

    // 1,500 bytes without an end of line, whose tail reads like a call.
    const QByteArray head = "MSG: " + QByteArray(cut - 5, 'x');
    QByteArray tail = "CID: *NMBR*5133334444*";
    tail += QByteArray(1500 - cut - tail.size(), 'y') + "\r\n";
    ncid.send(head);
    if (inPieces)
        QTest::qWait(20);
    ncid.send(tail);
    ncid.send("CID: *DATE*12122026*TIME*0925*LINE*-*NMBR*11987654321*MESG*NONE*NAME*ANA*\r\n");
    // Calls come in order: a call made of the tail would come first.
    QTRY_VERIFY(!calls.isEmpty());
    // A wrongly accepted tail would have been emitted before this clean call, so the first arrival
    // alone settles it.
    QCOMPARE(arrived(calls), QStringList{"11987654321"});
}

void TestCallerId::ncidServerAbsentIsQuiet() {
    quint16 port = 0;
    {
        // This takes a free port and then closes it as the scope ends, so nothing is listening
        // there when the source starts.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    NcidSource source(QStringLiteral("127.0.0.1"), port);
    source.setRetryInterval(30);
    QSignalSpy states(&source, &CallerIdSource::stateChanged);
    source.start();
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).toString().contains(QStringLiteral("sem conexão")));
    // Said once, however often it tries again.
    const qsizetype said = states.size();
    QTest::qWait(200);
    QCOMPARE(states.size(), said);

    // The server comes up later: the source gets there by itself.
    QTcpServer late;
    // The same port is reused here, so the source's own retries find the server without a restart.
    QVERIFY(late.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY(late.hasPendingConnections());
    QTcpSocket* peer = late.nextPendingConnection();
    peer->write(Greeting);
    // "conectada" is expected only after the greeting is written, not merely after the TCP
    // connection.
    QTRY_VERIFY(states.last().at(0).toString().contains(QStringLiteral("conectada")));
}

// A port that takes the connection and never greets is not said to be the caller-ID server:
// past the limit it is said not to answer, and the source tries again until one greets.
void TestCallerId::ncidSilentServerIsNotConnected() {
    FakeNcid ncid;
    QVERIFY(ncid.server.isListening());
    NcidSource source(QStringLiteral("127.0.0.1"), ncid.port());
    source.setRetryInterval(30);
    // With only 100 ms to greet, the "hello" line is not a greeting, so the limit runs out
    // quickly.
    source.setGreetingLimit(100);
    QSignalSpy states(&source, &CallerIdSource::stateChanged);
    source.start();
    QVERIFY(ncid.accept());
    ncid.send("hello\r\n");
    // The source logs a warning containing "no greeting"; ignoreMessage makes the test expect it
    // rather than fail on it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no greeting")));
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).toString().contains(QStringLiteral("não responde")));
    for (const auto& state : states)
        QVERIFY2(!state.at(0).toString().contains(QStringLiteral("conectada")),
                 qPrintable(state.at(0).toString()));
    // The source closes a connection that never greeted.
    QTRY_COMPARE(ncid.client->state(), QAbstractSocket::UnconnectedState);

    // Tried again: this time the server greets (every try, one may have been given up on).
    source.setGreetingLimit(60000);
    // Each poll greets every pending connection. A retry may already be waiting or already given
    // up on, so greeting just one could miss the try that succeeds.
    QTRY_VERIFY([&] {
        while (QTcpSocket* peer = ncid.server.nextPendingConnection())
            peer->write(Greeting);
        return states.last().at(0).toString().contains(QStringLiteral("conectada"));
    }());
}

// A control character in a line (a NUL in the number, an escape, a delete) is dropped: the
// call is the one the clean line names, number and identity alike.
void TestCallerId::controlCharactersLeaveTheSameCall_data() {
    QTest::addColumn<QByteArray>("control");
    QTest::newRow("NUL") << QByteArray(1, '\0');
    QTest::newRow("ESC") << QByteArray("\x1b");
    QTest::newRow("DEL") << QByteArray("\x7f");
    QTest::newRow("C1") << QByteArray("\x85");
    // Several control characters together, including a NUL, give a 3-byte insert.
    QTest::newRow("vários") << QByteArray("\x01\0\x02", 3);
}

void TestCallerId::controlCharactersLeaveTheSameCall() {
    QFETCH(QByteArray, control);
    FakeNcid ncid;
    QVERIFY(ncid.server.isListening());
    NcidSource source(QStringLiteral("127.0.0.1"), ncid.port());
    QSignalSpy calls(&source, &CallerIdSource::callArrived);
    source.start();
    QVERIFY(ncid.accept());
    ncid.send(Greeting);
    const QByteArray clean = "CID: *DATE*12122026*TIME*2344*LINE*-*NMBR*11987654321*MESG*NONE*NAME*ANA*\r\n";
    QByteArray dirty = clean;
    // The insertion goes before "4321" inside the number, and the second goes before "*MESG" right
    // after the number, so both the number and the field boundary carry noise.
    dirty.insert(dirty.indexOf("4321"), control);
    dirty.insert(dirty.indexOf("*MESG"), control);
    ncid.send(dirty);
    ncid.send(clean);
    QTRY_COMPARE(calls.size(), 2);
    // Both emissions carry identical arguments, the number and the identity, so the dirty line
    // names the same call as the clean one.
    QCOMPARE(calls.at(0), calls.at(1));
    QCOMPARE(calls.at(0).at(0).toString(), QStringLiteral("11987654321"));
    QCOMPARE(calls.at(0).at(1).toString(), QStringLiteral("12122026*2344*-*11987654321"));
}

void TestCallerId::sourceFromSettings_data() {
    QTest::addColumn<QString>("fonte");
    QTest::addColumn<QString>("endereco");
    QTest::addColumn<QString>("kind"); // "", "serial", "ncid"
    QTest::newRow("none") << ""
                          << "/dev/ttyACM0"
                          << "";
    // "S" makes a serial source from the address as given. "N" makes a network source from
    // host:port or a bare host. A port that is not a number, a blank address or an unknown kind
    // gives no source at all.
    QTest::newRow("serial") << "S"
                            << "COM3"
                            << "serial";
    QTest::newRow("network with port") << "N"
                                       << "central:3334"
                                       << "ncid";
    QTest::newRow("network, default port") << "N"
                                           << "192.0.2.1"
                                           << "ncid";
    QTest::newRow("network, bad port") << "N"
                                       << "central:porta"
                                       << "";
    QTest::newRow("no address") << "N"
                                << "  "
                                << "";
    QTest::newRow("unknown kind") << "X"
                                  << "COM3"
                                  << "";
}

void TestCallerId::sourceFromSettings() {
    QFETCH(QString, fonte);
    QFETCH(QString, endereco);
    QFETCH(QString, kind);
    RunSettings settings;
    settings.bina_fonte = fonte;
    settings.bina_endereco = endereco;
    settings.bina_inicio = QStringLiteral("AT+VCID=1");
    const auto source = makeCallerIdSource(settings);
    // "?" marks a source of some other type, which would fail against every expected kind.
    const QString made = !source                                     ? QString()
                         : qobject_cast<SerialSource*>(source.get()) ? QStringLiteral("serial")
                         : qobject_cast<NcidSource*>(source.get())   ? QStringLiteral("ncid")
                                                                     : QStringLiteral("?");
    QCOMPARE(made, kind);
}

void TestCallerId::serialPortMissingIsQuiet() {
    // No such device exists, so opening fails, and the test expects it to fail quietly.
    SerialSource source(QStringLiteral("ttyVarundaNenhuma"), QStringLiteral("AT+VCID=1"));
    source.setRetryInterval(30);
    QSignalSpy states(&source, &CallerIdSource::stateChanged);
    source.start();
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).toString().contains(QStringLiteral("indisponível")));
    // Said once, however often it tries again.
    const qsizetype said = states.size();
    QTest::qWait(200);
    QCOMPARE(states.size(), said);
}

void TestCallerId::modemOnPseudoTerminal() {
#ifdef Q_OS_UNIX
    // The master side plays the modem; the source opens the slave side as its serial port.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        QSKIP("no pseudo-terminal here");
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    // Non-blocking lets the polling read below return at once when the modem side has nothing to
    // read.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Closes the master side on every exit from the test, including a failed QVERIFY.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{master};

    // The modem is plugged in after the program started: its device appears later.
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("modem"));
    // The device path points into an empty temporary directory, so it does not exist until the
    // link is made below.
    SerialSource source(device, QStringLiteral("AT+VCID=1"));
    source.setRetryInterval(30);
    QSignalSpy calls(&source, &CallerIdSource::callArrived);
    QSignalSpy states(&source, &CallerIdSource::stateChanged);
    source.start();
    QTRY_VERIFY(!states.isEmpty() && states.last().at(0).toString().contains(QStringLiteral("indisponível")));
    // The link makes the device appear under the path the source keeps retrying.
    QVERIFY(QFile::link(slave, device));
    QTRY_VERIFY(states.last().at(0).toString().contains(QStringLiteral("aberta")));

    // The start command reaches the modem.
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            char buffer[64];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, int(n));
            // The start command is sent ending in a carriage return, and it may arrive over
            // several reads, so bytes are gathered until it is complete.
            return received.contains("AT+VCID=1\r");
        }(),
        3000);

    const QByteArray lines =
        "OK\r\nRING\r\nDATE = 1212\r\nTIME = 2344\r\nNMBR = 1133334444\r\nNAME = ANA\r\n";
    QCOMPARE(::write(master, lines.constData(), size_t(lines.size())), ssize_t(lines.size()));
    QTRY_COMPARE(arrived(calls), QStringList{"1133334444"});
#else
    QSKIP("pseudo-terminals are a POSIX feature");
#endif
}

QTEST_MAIN(TestCallerId)
#include "tst_callerid.moc"
