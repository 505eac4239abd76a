/*
 * Tests OrderPrinting for the outputs it chooses by option: option 1 prints a ticket, 2 and 3 show
 * the full- or half-sheet order form, and 4 prints nothing. Each test builds a World whose fake
 * ticket port is registered for its lifetime, over a database holding one customer, an earlier
 * order and the order printed. Tests that need the real port set the registered port to null and
 * point the session's ticket settings at a file or a localhost TCP server. Checks read what the
 * fakes recorded: messages logged, bytes written, reports shown. Every failure must leave the
 * order stored and tell the operator its number.
 */
#include "loopback.h"
#include "orderprinting.h"
#include "orderprintingworld.h"
#include "pixcode.h"
#include "printingtest.h"
#include "qrreader.h"
#include "reportpages.h"
#include "session.h"
#include "ticket.h"
#include "ticketencoder.h"
#include "ticketport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using test::FakeMessages;
using test::money;
using test::receiveOne;

using test::afterFailure;
using test::storedNote;
using FakePort = test::FakeTicketPort;
using World = test::OrderPrintingWorld;

class TestOrderPrinting : public QObject {
    Q_OBJECT
private slots:
    void ticket();
    void ticketToFile();
    void noPrinterInstalled_data();
    void noPrinterInstalled();
    void ticketPortFails();
    void networkPrinter_data();
    void networkPrinter();
    void networkAddressCountsAsInstalled();
    void networkPrinterFails_data();
    void networkPrinterFails();
    void testTicket();
    void testTicketFails();
    void forms_data();
    void forms();
    void otherCurrencyPrintsNothing();
    void noPrinting();
    void missingForms_data();
    void missingForms();
    void dollarLinesAreExactlyTheOrder();
    void unreadableFormSaysOrderIsStored();
    void paymentOnForms_data();
    void paymentOnForms();
    void pixCodeReadFromForm_data();
    void pixCodeReadFromForm();
};

// The bytes written must equal the encoding of the order loaded back from the database, so the
// ticket reflects only what is stored.
void TestOrderPrinting::ticket() {
    World w;
    OrderPrinting().imprime(w.numero, 1);
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.port.written, ticketBytes(ticketLines(*loadTicket(*w.db, w.numero))));
    const QList<QByteArray> lines = w.port.written.split('\n');
    // The line is the quantity right-aligned in four characters, the name, 33 blanks and the
    // value: 10 + 33 + 5 = 48 characters before the "\r".
    QVERIFY(lines.contains("   2 Pizza" + QByteArray(33, ' ') + "45,00\r"));
    QVERIFY(lines.contains("OBS.: Troco para 100\r"));
    // "Outro" belongs to the earlier order, so finding it would mean lines from another order were
    // printed.
    QVERIFY(!w.port.written.contains("Outro"));
    QVERIFY(w.viewer.shown.isEmpty());
}

void TestOrderPrinting::ticketToFile() {
    // The real port, on a file named by the setting.
    World w;
    // With no registered port the real one is used, writing to the path given in the environment
    // variable; both are restored straight after the call.
    setTicketPort(nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lp0"));
    qputenv("VARUNDA_TICKET_PORT", path.toLocal8Bit());
    OrderPrinting().imprime(w.numero, 1);
    qunsetenv("VARUNDA_TICKET_PORT");
    setTicketPort(&w.port);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ticketBytes(ticketLines(*loadTicket(*w.db, w.numero))));
    QCOMPARE(w.fakes.messages.log.size(), 0);
}

// A ticket is attempted when either printers are installed or the port exists; only when neither
// is true is the operator told there is no printer.
void TestOrderPrinting::noPrinterInstalled_data() {
    QTest::addColumn<bool>("printers");
    QTest::addColumn<bool>("port");
    QTest::addColumn<bool>("printed");
    QTest::newRow("neither") << false << false << false;
    QTest::newRow("port only") << false << true << true;
    QTest::newRow("printer only") << true << false << true;
}

void TestOrderPrinting::noPrinterInstalled() {
    QFETCH(bool, printers);
    QFETCH(bool, port);
    QFETCH(bool, printed);
    World w;
    // The fake services list printers by default, so only the rows without printers clear them.
    if (!printers)
        w.fakes.printers.names.clear();
    // In the "printer only" row the port reports itself absent yet is still written to, so
    // `exists` only feeds the check for any installed printer.
    w.port.present = port;
    OrderPrinting().imprime(w.numero, 1);
    QCOMPARE(w.port.writes, printed ? 1 : 0);
    if (printed) {
        QCOMPARE(w.fakes.messages.log.size(), 0);
    } else {
        QCOMPARE(w.fakes.messages.texts(),
                 QStringList{QStringLiteral("Não há impressora instalada.") + storedNote(w.numero)});
        QCOMPARE(w.fakes.messages.log.first().kind, FakeMessages::Kind::Exclamation);
    }
}

void TestOrderPrinting::ticketPortFails() {
    World w;
    // The port's own failure text opens the message, and afterFailure adds the order number and
    // the button to press again.
    w.port.failure = QStringLiteral("A impressão do cupom em LPT1: não terminou.");
    OrderPrinting().imprime(w.numero, 1);
    QCOMPARE(
        w.fakes.messages.texts(),
        QStringList{QStringLiteral("A impressão do cupom em LPT1: não terminou.") + afterFailure(w.numero)});
    QCOMPARE(w.fakes.messages.log.first().kind, FakeMessages::Kind::Exclamation);
    QCOMPARE(w.orders(), 2);
    // A copy printed again is tried again with the button that printed it.
    OrderPrinting().imprime(w.numero, 1, nullptr, PrintCopy::Second);
    QCOMPARE(
        w.fakes.messages.lastText(),
        QStringLiteral("A impressão do cupom em LPT1: não terminou. O pedido nº %1 está gravado; verifique a "
                       "impressora e clique em \"Reimprimir\" de novo.")
            .arg(w.numero));
}

void TestOrderPrinting::networkPrinter_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("drawer");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    // Protocol 0 sends no start bytes; protocols 1 and 2 both start with these. The end checks
    // differ only by the bytes each protocol adds for cut and drawer after ten feed groups.
    const QByteArray escPos("\x1b@\x1bt\x02\x1b!\x10", 8);
    const QByteArray feed = QByteArray("\r\r\n").repeated(10);
    QTest::newRow("plain text") << 0 << true << true << QByteArray() << feed;
    QTest::newRow("Epson, cut and drawer")
        << 1 << true << true << escPos << feed + QByteArray("\x1dV\x00\x1bp\x00\x19\xfa", 8);
    QTest::newRow("Bematech, drawer") << 2 << false << true << escPos << feed + QByteArray("\x1bv\x78");
}

void TestOrderPrinting::networkPrinter() {
    QFETCH(int, protocol);
    QFETCH(bool, cut);
    QFETCH(bool, drawer);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    World w;
    setTicketPort(nullptr);
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    // The accented shop name shows the text encoding: the "ã" arrives as a single byte that
    // differs between protocol 0 and the ESC/POS protocols.
    w.db->exec(QStringLiteral("update geral set linha1=?"), {"Pastelaria São João"});
    // The ticket settings are protocol, address, cut and drawer; an address of the form host:port
    // sends the ticket over TCP.
    session().settings.cupom = {protocol, QStringLiteral("127.0.0.1:%1").arg(printer.serverPort()), cut,
                                drawer};
    OrderPrinting().imprime(w.numero, 1);
    QCOMPARE(w.fakes.messages.log.size(), 0);

    const QByteArray received = receiveOne(printer);
    const TicketEncoder encoder(TicketProtocol(protocol), cut, drawer);
    // The encoder built with the same settings, applied to the laid-out ticket, must reproduce the
    // received bytes exactly.
    QCOMPARE(received, encoder.encode(layTicket(*loadTicket(*w.db, w.numero))));
    QVERIFY2(
        received.startsWith(start + (protocol ? "Pastelaria S\xc6o Jo\xc6o" : "Pastelaria S\xe3o Jo\xe3o")),
        received.left(40).toHex(' ').constData());
    QVERIFY(received.endsWith(end));
}

void TestOrderPrinting::networkAddressCountsAsInstalled() {
    World w;
    // Printers are cleared and the fake port is absent, yet a network address alone counts as an
    // installed printer, so nothing is logged.
    w.fakes.printers.names.clear();
    setTicketPort(nullptr);
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    session().settings.cupom.cupom_porta = QStringLiteral("127.0.0.1:%1").arg(printer.serverPort());
    OrderPrinting().imprime(w.numero, 1);
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QVERIFY(receiveOne(printer).contains("OBS.: Troco para 100"));
}

void TestOrderPrinting::networkPrinterFails_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << "refused"
                             << "Não foi possível conectar à impressora em %1.";
    QTest::newRow("no answer") << "no answer"
                               << "A impressora em %1 não respondeu a tempo.";
    QTest::newRow("stops reading") << "stops reading"
                                   << "A impressão do cupom em %1 não terminou.";
}

void TestOrderPrinting::networkPrinterFails() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
#ifndef Q_OS_LINUX
    if (kind == QLatin1String("no answer"))
        QSKIP("a full queue of connections refuses instead of waiting on this system");
#endif
    World w;
    setTicketPort(nullptr);
    QTcpServer printer;
    QTcpSocket other;
    if (kind == QLatin1String("no answer")) {
        // Busy with another connection: the queue is full and a new connection waits unanswered.
        printer.setListenBacklogSize(0);
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        other.connectToHost(QHostAddress::LocalHost, printer.serverPort());
        QVERIFY(other.waitForConnected(1000));
    } else {
        QVERIFY(printer.listen(QHostAddress::LocalHost));
    }
    const quint16 port = printer.serverPort();
    // Listening and then closing yields a port number on which nothing listens, so the connection
    // is refused.
    if (kind == QLatin1String("refused"))
        printer.close();
    if (kind == QLatin1String("stops reading")) {
        // A long order: its ticket (some 600 kB) is well over what the connection holds unread.
        db::Transaction tx(*w.db);
        // 12000 extra items inside one transaction; with the order's two original items, 12002 are
        // checked at the end.
        for (int i = 0; i < 12000; ++i)
            w.addItem(w.numero, 100 + i, money("1"), QStringLiteral("Item %1").arg(i), money("1"));
        tx.commit();
    }
    const QString name = QStringLiteral("127.0.0.1:%1").arg(port);
    session().settings.cupom = {1, name, true, false};

    QElapsedTimer timer;
    timer.start();
    // QTest also fails the test if no warning starting with this text is emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer 127.0.0.1:")));
    // Built with {300, 300} instead of the defaults, so each failure must be reported within the
    // 2000 ms checked below.
    OrderPrinting({300, 300}).imprime(w.numero, 1);
    // Well within the 3 s the program gives a printer by default: the short limits held.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(w.fakes.messages.texts(), QStringList{message.arg(name) + afterFailure(w.numero)});
    QCOMPARE(w.fakes.messages.log.first().kind, FakeMessages::Kind::Exclamation);
    // After any network failure both orders, and every item of the printed one, are still stored.
    QCOMPARE(w.orders(), 2);
    auto items =
        w.db->query(QStringLiteral("select count(*) as n from itens_pedido where numero=?"), {w.numero});
    QVERIFY(items.next());
    QCOMPARE(*items.integer(u"n"), kind == QLatin1String("stops reading") ? 12002 : 2);
}

void TestOrderPrinting::testTicket() {
    World w;
    // Protocol 2, port "LPT1:", cut on and drawer off; the fake port's name is also "LPT1:", so
    // the text goes there.
    const TicketSettings settings{2, QStringLiteral("LPT1:"), true, false};
    // What the window shows is printed, whatever the run has stored.
    session().settings.cupom = {};
    const auto result = OrderPrinting().imprimeTeste(settings);
    QVERIFY(result.done());
    QCOMPARE(result.message, QStringLiteral("Cupom de teste enviado para LPT1:."));
    // The test ticket names the protocol and the port it was sent to.
    QCOMPARE(w.port.written, TicketEncoder(settings).encode(testTicketLines(
                                 QStringLiteral("ESC/POS Bematech"), QStringLiteral("LPT1:"))));
    QVERIFY(w.port.written.startsWith(QByteArray("\x1b@\x1bt\x02\x1b!\x10Varunda - Cupom de teste")));
    QVERIFY(w.port.written.contains("Min\xa3sculas: \xa0 \x85 \x83 \xc6"));
    QVERIFY(w.port.written.endsWith("\r\r\n\x1bw"));
    QCOMPARE(w.fakes.messages.log.size(), 0);
}

void TestOrderPrinting::testTicketFails() {
    World w;
    setTicketPort(nullptr);
    // The probe only obtains a free port and is closed, so the test ticket's connection is
    // refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString name = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer 127.0.0.1:")));
    const auto result = OrderPrinting().imprimeTeste({0, name, false, false});
    // A failed test ticket returns its message with advice appended instead of logging it.
    QVERIFY(result.failed());
    QCOMPARE(result.message,
             QStringLiteral("Não foi possível conectar à impressora em %1. Verifique a impressora, "
                            "a porta e o protocolo.")
                 .arg(name));
}

void TestOrderPrinting::forms_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("dollar");
    QTest::addColumn<bool>("half");
    // The two forms are told apart by window title and by page height: a half sheet is under 200
    // mm tall.
    const QString full = QStringLiteral("Varunda - Pedido(Papel Ofício/A4)");
    const QString half = QStringLiteral("Varunda - Pedido(Metade Papel A4)");
    QTest::newRow("full, reais") << 2 << 0 << full << false << false;
    QTest::newRow("half, reais") << 3 << 0 << half << false << true;
    QTest::newRow("full, dollars") << 2 << 1 << full << true << false;
    QTest::newRow("half, dollars") << 3 << 1 << half << true << true;
}

void TestOrderPrinting::forms() {
    QFETCH(int, option);
    QFETCH(int, moeda);
    QFETCH(QString, title);
    QFETCH(bool, dollar);
    QFETCH(bool, half);
    World w;
    session().settings.moeda = moeda;
    OrderPrinting().imprime(w.numero, option);
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.viewer.titles, QStringList{title});
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.pageSize.size(QPageSize::Millimeter).height() < 200, half);
    // Both currencies print the order's number, lines, fee and total as stored.
    const QString currency = dollar ? QStringLiteral(" US$") : QString();
    QCOMPARE(r.title,
             QStringLiteral("Pedido nº %1").arg(w.numero) + (dollar ? QStringLiteral(" (US$)") : QString()));
    // The unit price is derived from the stored line total: 45,00 / 2 = 22,50 and 15,00 / 3 =
    // 5,00. The subtotal is 60,00, and the fee of 3,50 brings the total to 63,50.
    QCOMPARE(r.records, (QList<QStringList>{{"2", "12", "Pizza", "22,50", "45,00"},
                                            {"3", "7", "Suco", "5,00", "15,00"}}));
    QCOMPARE(r.tableRows.last(), (QStringList{"Subtotal" + currency, "", "", "", "60,00"}));
    QCOMPARE(r.footer,
             (QStringList{"Taxa de entrega" + currency + ": 3,50", "Total do pedido" + currency + ": 63,50",
                          "Obs.: Troco para 100", "Pagamento: Não informado"}));
    // Printing a form leaves the scratch table impressao_pedido empty.
    QVERIFY(w.printLines().isEmpty());
}

void TestOrderPrinting::otherCurrencyPrintsNothing() {
    World w;
    // Currency 2 is neither of the two the forms cover (0 and 1), so options 2 and 3 show nothing
    // and say nothing.
    session().settings.moeda = 2;
    OrderPrinting().imprime(w.numero, 2);
    OrderPrinting().imprime(w.numero, 3);
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(w.fakes.messages.log.size(), 0);
}

void TestOrderPrinting::noPrinting() {
    World w;
    OrderPrinting().imprime(w.numero, 4);
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(w.port.writes, 0);
    QCOMPARE(w.fakes.messages.log.size(), 0);
}

void TestOrderPrinting::missingForms_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("file");
    QTest::newRow("pedido") << 2 << 0 << "pedido.rpt";
    QTest::newRow("pedido_metade") << 3 << 0 << "pedido_metade.rpt";
    QTest::newRow("pedido_dolar") << 2 << 1 << "pedido_dolar.rpt";
    QTest::newRow("pedido_metade_dolar") << 3 << 1 << "pedido_metade_dolar.rpt";
}

void TestOrderPrinting::missingForms() {
    QFETCH(int, option);
    QFETCH(int, moeda);
    QFETCH(QString, file);
    World w;
    session().settings.moeda = moeda;
    // A row placed in the scratch table beforehand is still its only row after the failed print,
    // showing the table was neither cleared nor filled.
    w.db->exec(QStringLiteral("insert into impressao_pedido (qtde,codigo,descricao) values (1,1,'x')"));
    QVERIFY(QFile::remove(w.fakes.directory.file(file)));
    OrderPrinting().imprime(w.numero, option);
    // The missing file is named by its full native path. The message is Information, unlike the
    // Exclamation used for printer problems.
    QCOMPARE(w.fakes.messages.texts(),
             QStringList{QStringLiteral("Arquivo ") + QDir::toNativeSeparators(w.fakes.directory.path()) +
                         QDir::separator() + file + QStringLiteral(" não encontrado.") +
                         storedNote(w.numero)});
    QCOMPARE(w.fakes.messages.log.first().kind, FakeMessages::Kind::Information);
    QVERIFY(w.viewer.shown.isEmpty());
    // Nothing was prepared for a print that did not start.
    QCOMPARE(w.printLines().size(), 1);
}

void TestOrderPrinting::dollarLinesAreExactlyTheOrder() {
    // Rows another desk left in the old scratch table are neither printed nor touched.
    World w;
    session().settings.moeda = 1;
    // A row already in the scratch table stays out of both printouts and is unchanged after them.
    w.db->exec(QStringLiteral("insert into impressao_pedido (qtde,codigo,descricao,val_unit,val_total) "
                              "values (5,99,'Antiga',?,?)"),
               {money("1"), money("5")});
    OrderPrinting().imprime(w.numero, 2);
    QCOMPARE(w.viewer.shown.last().records, (QList<QStringList>{{"2", "12", "Pizza", "22,50", "45,00"},
                                                                {"3", "7", "Suco", "5,00", "15,00"}}));
    const auto next = w.addOrder(1, QDate(2026, 3, 15), money("8"));
    // A fractional quantity: 3,00 / 1,5 gives a unit price of 2,00.
    w.addItem(next, 4, money("1,5"), QStringLiteral("Água"), money("3"));
    OrderPrinting().imprime(next, 3);
    QCOMPARE(w.viewer.shown.last().records, (QList<QStringList>{{"1,5", "4", "Água", "2,00", "3,00"}}));
    QCOMPARE(w.printLines(), (QList<QStringList>{{"5", "99", "Antiga", "1,00", "5,00"}}));
}

void TestOrderPrinting::unreadableFormSaysOrderIsStored() {
    World w;
    QFile form(w.fakes.directory.file(QStringLiteral("pedido.rpt")));
    QVERIFY(form.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A file that is not a form yields exactly one message, which still ends with the note that
    // the order is stored.
    form.write("nada disso é um formulário\n");
    form.close();
    OrderPrinting().imprime(w.numero, 2);
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(w.fakes.messages.log.size(), 1);
    QVERIFY2(w.fakes.messages.lastText().endsWith(storedNote(w.numero)),
             qPrintable(w.fakes.messages.lastText()));
}

void TestOrderPrinting::paymentOnForms_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QString>("trocoPara");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("code");
    const QString key = QStringLiteral("loja@exemplo.com.br");
    // Change is the cash offered minus the total: 100,00 − 63,50 = 36,50 to take.
    QTest::newRow("cash with a note")
        << 2 << 0 << "D"
        << "100" << key << "Pagamento: Dinheiro  Troco para: 100,00  Levar: 36,50" << false;
    QTest::newRow("cash, half sheet") << 3 << 0 << "D"
                                      << "" << key << "Pagamento: Dinheiro" << false;
    QTest::newRow("card") << 2 << 0 << "C"
                          << "" << key << "Pagamento: Cartão" << false;
    QTest::newRow("pix") << 2 << 0 << "P"
                         << "" << key << "Pagamento: PIX" << true;
    QTest::newRow("pix, half sheet") << 3 << 0 << "P"
                                     << "" << key << "Pagamento: PIX" << true;
    // Without its code, the form says why.
    const QString noKey = QStringLiteral("Pagamento: PIX  Sem código PIX: Chave PIX não configurada.");
    const QString dollars = QStringLiteral("Pagamento: PIX  Sem código PIX: Valores em dólar.");
    // Each PIX row without a code states its reason: no key configured, a key that is not valid,
    // or values in dollars.
    QTest::newRow("pix without a key") << 2 << 0 << "P"
                                       << ""
                                       << "" << noKey << false;
    QTest::newRow("pix with a key that is none")
        << 3 << 0 << "P"
        << "" << QStringLiteral("11987654321") << "Pagamento: PIX  Sem código PIX: Chave PIX inválida."
        << false;
    QTest::newRow("pix in dollars") << 2 << 1 << "P"
                                    << "" << key << dollars << false;
    QTest::newRow("pix in dollars, half sheet") << 3 << 1 << "P"
                                                << "" << key << dollars << false;
    // A null payment, as stored before payments were kept, prints "Não informado".
    QTest::newRow("stored before payments were kept") << 3 << 0 << ""
                                                      << "" << key << "Pagamento: Não informado" << false;
}

void TestOrderPrinting::paymentOnForms() {
    QFETCH(int, option);
    QFETCH(int, moeda);
    QFETCH(QString, pagamento);
    QFETCH(QString, trocoPara);
    QFETCH(QString, chave);
    QFETCH(QString, line);
    QFETCH(bool, code);
    World w;
    session().settings.moeda = moeda;
    w.db->exec(QStringLiteral("update geral set moeda=?, pix_chave=?, pix_nome=?, pix_cidade=?"),
               {moeda, chave, QStringLiteral("Pizzaria São João"), QStringLiteral("Recife")});
    // Empty strings in the row are stored as null rather than as empty text.
    w.db->exec(QStringLiteral("update pedidos set pagamento=?, troco_para=? where numero=?"),
               {pagamento.isEmpty() ? db::Param(nullptr) : db::Param(pagamento),
                trocoPara.isEmpty() ? db::Param(nullptr) : db::Param(*Money::parse(trocoPara)), w.numero});
    OrderPrinting().imprime(w.numero, option);
    // The operator is told why a PIX order went out without its code.
    const qsizetype why = line.indexOf(QStringLiteral("Sem código PIX: "));
    QCOMPARE(
        w.fakes.messages.texts(),
        why < 0 ? QStringList()
                : QStringList{QStringLiteral("O pedido nº %1 foi impresso sem o código PIX. ").arg(w.numero) +
                              line.mid(why + 16)});
    QCOMPARE(w.viewer.shown.size(), 1);
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.footer.last(), line);
    // The payment line must be the last text on the printed pages, not only in the footer list.
    QVERIFY(r.pages->plainText().endsWith(line));
    // The expected code is built from the key, the shop's name and city, the order number as text
    // and the stored total of 63,50; rows without a code expect an empty pixqr.
    const QByteArray expected =
        code ? PixCode::payload({chave, QStringLiteral("Pizzaria São João"), QStringLiteral("Recife"),
                                 QString::number(w.numero), money("63,5")})
                   .text
             : QByteArray();
    QCOMPARE(r.pixqr, expected);
}

// The order form of a PIX order, drawn as the preview and the printer draw it, gives a real
// reader back the code for the stored total and the order's number.
void TestOrderPrinting::pixCodeReadFromForm_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("dpi");
    QTest::newRow("full sheet, 150 dpi") << 2 << 150;
    QTest::newRow("half sheet, 300 dpi") << 3 << 300;
}

void TestOrderPrinting::pixCodeReadFromForm() {
    QFETCH(int, option);
    QFETCH(int, dpi);
    // Without the external reader the test is skipped rather than failed.
    const QString reader = test::qrReader();
    if (reader.isEmpty())
        QSKIP("zbarimg was not found: install the Debian package zbar-tools to read the QR code back");
    World w;
    session().settings.moeda = 0;
    w.db->exec(
        QStringLiteral("update geral set pix_chave=?, pix_nome=?, pix_cidade=?"),
        {QStringLiteral("123.456.789-09"), QStringLiteral("Pizzaria São João"), QStringLiteral("Olinda")});
    w.db->exec(QStringLiteral("update pedidos set pagamento='P' where numero=?"), {w.numero});
    OrderPrinting().imprime(w.numero, option);
    QCOMPARE(w.viewer.shown.size(), 1);
    const BuiltReport& r = w.viewer.shown.first();
    // Only page 0 is drawn, so the form must fit on one page for its code to be found.
    QCOMPARE(r.pages->pageCount(), 1);

    // Page units are 96 per inch, so scaling by dpi / 96 gives pixels: a width of 96 units becomes
    // 150 pixels at 150 dpi.
    const QSizeF page = r.pages->pageSize() * dpi / 96.0;
    QImage image(page.toSize(), QImage::Format_RGB32);
    // The resolution is also stored in dots per metre: 150 / 0.0254 ≈ 5906.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The painter is scoped so painting finishes before the image is handed to the reader.
        r.pages->paintPage(painter, 0);
    }
    const auto codes = test::readQrCodes(reader, image);
    QVERIFY(codes);
    const QByteArray& read = *codes;
    // One code on the page, and it is this order's.
    QVERIFY2(!read.contains('\n'), read.constData());
    // The expected payload uses the key without punctuation and the name without accents, so the
    // form's code must carry the configured values in that form.
    const auto expected =
        PixCode::payload({QStringLiteral("12345678909"), QStringLiteral("Pizzaria Sao Joao"),
                          QStringLiteral("Olinda"), QString::number(w.numero), money("63,5")});
    QVERIFY(expected.done());
    QCOMPARE(read, expected.text);
    // These fragments pin the key's digits, the total written with a point and the unaccented name
    // beside the city.
    QVERIFY(read.contains("011112345678909"));
    QVERIFY(read.contains("540563.50"));
    QVERIFY(read.contains("5917Pizzaria Sao Joao6006Olinda"));
}

QTEST_MAIN(TestOrderPrinting)
#include "tst_orderprinting.moc"
