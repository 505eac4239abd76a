#include "pixcode.h"
#include "session.h"
#include "ticket.h"
#include "ticketencoder.h"

#include <QFile>
#include <QTest>

using namespace varunda;

namespace {

Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// The order of the fixtures data/ticket-accents-1252.txt and data/ticket-accents-850.txt: the
// same ticket laid out by hand at 48 columns and converted with iconv to Windows-1252 (plain
// text) and to code page 850 (ESC/POS).
TicketData accentedOrder() {
    TicketData t;
    t.numero = 1234;
    t.linha1 = QStringLiteral("PASTELARIA SÃO JOÃO");
    t.linha2 = QStringLiteral("Praça da Sé, 10");
    t.linha3 = QStringLiteral("Fone: 3333-4444");
    t.linha4 = QStringLiteral("Obrigado pela preferência!");
    t.nome = QStringLiteral("Ângela Conceição");
    t.fone = QStringLiteral("8133334444");
    t.endereco = QStringLiteral("Av. Brasília, 15");
    t.complemento = QStringLiteral("Próximo à praça");
    t.bairro = QStringLiteral("Boa Viagem");
    t.data = QDate(2026, 3, 14);
    t.hora = QTime(19, 45, 10);
    t.taxa = money("3,5");
    t.total = money("1061");
    t.obs = QStringLiteral("Sem cebola, só orégano");
    t.items = {{12, money("2"), QStringLiteral("Pastel de Camarão"), money("45")},
               {7, money("1,5"), QStringLiteral("Água Tônica"), money("12,5")}};
    return t;
}

QByteArray fixture(const char* name) {
    QFile file(QFINDTESTDATA(QStringLiteral("data/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The first n lines (with their CR LF) and the rest.
std::pair<QByteArray, QByteArray> splitAfterLines(const QByteArray& text, int n) {
    qsizetype at = 0;
    for (int i = 0; i < n; ++i)
        at = text.indexOf('\n', at) + 1;
    return {text.left(at), text.mid(at)};
}

// ESC/POS commands from the makers' manuals.
const QByteArray EscAt = QByteArrayLiteral("\x1b@");                  // initialise
const QByteArray EscT850 = QByteArrayLiteral("\x1bt\x02");            // character table 2: PC850
const QByteArray DoubleOn = QByteArrayLiteral("\x1b!\x10");           // print mode: bit 4, double height
const QByteArray DoubleOff = QByteArrayLiteral("\x1b!\x00");          // print mode: all off
const QByteArray EpsonCut = QByteArrayLiteral("\x1dV\x00");           // GS V 0: full cut
const QByteArray EpsonPulse = QByteArrayLiteral("\x1bp\x00\x19\xfa"); // pin 2, 25 x 2 ms on, 250 x 2 ms off
const QByteArray BemaCut = QByteArrayLiteral("\x1bw");                // full cut
const QByteArray BemaDrawer = QByteArrayLiteral("\x1bv\x78");         // drawer, 120 ms
const QByteArray Centre = QByteArrayLiteral("\x1b\x61\x01");          // ESC a 1: centred
const QByteArray Left = QByteArrayLiteral("\x1b\x61\x00");            // ESC a 0: left

// GS ( k: a QR code of the bytes, model 2, modules of 6 dots, error correction M, printed.
QByteArray qrCommands(const QByteArray& code) {
    const int stored = int(code.size()) + 3;
    return QByteArrayLiteral("\x1d(k\x04\x00"
                             "1A2\x00") +
           QByteArrayLiteral("\x1d(k\x03\x00"
                             "1C\x06") +
           QByteArrayLiteral("\x1d(k\x03\x00"
                             "1E1") +
           QByteArrayLiteral("\x1d(k") + char(stored & 0xff) + char(stored >> 8) + QByteArrayLiteral("1P0") +
           code +
           QByteArrayLiteral("\x1d(k\x03\x00"
                             "1Q0");
}

// Lines of the accented order up to its total.
constexpr int UpToTotal = 22;

} // namespace

class TestTicketEncoder : public QObject {
    Q_OBJECT
private slots:
    void wholeTicket_data();
    void wholeTicket();
    void plainTextIsTheTicketOfBefore();
    void protocolFromSettings_data();
    void protocolFromSettings();
    void portugueseLetters_data();
    void portugueseLetters();
    void missingLettersFallBack_data();
    void missingLettersFallBack();
    void asciiAndControls();
    void headerEdges();
    void testTicket();
    void paymentTicket_data();
    void paymentTicket();
};

void TestTicketEncoder::wholeTicket_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("drawer");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray plain = fixture("ticket-accents-1252.txt");
    const auto [header, body] = splitAfterLines(fixture("ticket-accents-850.txt"), 3);
    const QByteArray escPos = EscAt + EscT850 + DoubleOn + header + DoubleOff + body;

    // Plain text knows no commands: cut and drawer leave it as it is.
    QTest::newRow("plain") << 0 << false << false << plain;
    QTest::newRow("plain, cut and drawer asked") << 0 << true << true << plain;
    QTest::newRow("Epson") << 1 << false << false << escPos;
    QTest::newRow("Epson, cut") << 1 << true << false << escPos + EpsonCut;
    QTest::newRow("Epson, drawer") << 1 << false << true << escPos + EpsonPulse;
    QTest::newRow("Epson, cut and drawer") << 1 << true << true << escPos + EpsonCut + EpsonPulse;
    QTest::newRow("Bematech") << 2 << false << false << escPos;
    QTest::newRow("Bematech, cut") << 2 << true << false << escPos + BemaCut;
    QTest::newRow("Bematech, drawer") << 2 << false << true << escPos + BemaDrawer;
    QTest::newRow("Bematech, cut and drawer") << 2 << true << true << escPos + BemaCut + BemaDrawer;
}

void TestTicketEncoder::wholeTicket() {
    QFETCH(int, protocol);
    QFETCH(bool, cut);
    QFETCH(bool, drawer);
    QFETCH(QByteArray, expected);
    const QByteArray actual =
        TicketEncoder(TicketProtocol(protocol), cut, drawer).encode(ticketLines(accentedOrder()));
    // Line by line first, so a difference names its line.
    const auto expectedLines = expected.split('\n');
    const auto actualLines = actual.split('\n');
    for (int i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
        QCOMPARE(actualLines.at(i).toHex(' '), expectedLines.at(i).toHex(' '));
    QCOMPARE(actual, expected);
}

void TestTicketEncoder::plainTextIsTheTicketOfBefore() {
    // The ticket of the plain-text fixture, byte for byte.
    const QStringList lines = ticketLines(accentedOrder());
    QCOMPARE(TicketEncoder(TicketProtocol::PlainText, true, true).encode(lines), ticketBytes(lines));
    QCOMPARE(TicketEncoder(TicketSettings{}).encode(lines), ticketBytes(lines));
}

void TestTicketEncoder::protocolFromSettings_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("protocol");
    QTest::newRow("0") << 0 << int(TicketProtocol::PlainText);
    QTest::newRow("1") << 1 << int(TicketProtocol::Epson);
    QTest::newRow("2") << 2 << int(TicketProtocol::Bematech);
    QTest::newRow("unknown prints plain") << 7 << int(TicketProtocol::PlainText);
    QTest::newRow("negative prints plain") << -1 << int(TicketProtocol::PlainText);
}

void TestTicketEncoder::protocolFromSettings() {
    QFETCH(int, stored);
    QFETCH(int, protocol);
    TicketSettings settings;
    settings.cupom_protocolo = stored;
    settings.cupom_corte = true;
    const TicketEncoder encoder(settings);
    QCOMPARE(int(encoder.protocol()), protocol);
    const QByteArray bytes = encoder.encode({QStringLiteral("x")}, 0);
    if (protocol == 1)
        QVERIFY(bytes.endsWith(EpsonCut));
    else if (protocol == 2)
        QVERIFY(bytes.endsWith(BemaCut));
    else
        QCOMPARE(bytes, QByteArray("x\r\n"));
}

void TestTicketEncoder::portugueseLetters_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("byte");
    // Code page 850 as IBM publishes it.
    const std::pair<const char*, int> table[] = {
        {"á", 0xA0}, {"à", 0x85}, {"â", 0x83}, {"ã", 0xC6}, {"é", 0x82}, {"ê", 0x88},
        {"í", 0xA1}, {"ó", 0xA2}, {"ô", 0x93}, {"õ", 0xE4}, {"ú", 0xA3}, {"ü", 0x81},
        {"ç", 0x87}, {"Á", 0xB5}, {"À", 0xB7}, {"Â", 0xB6}, {"Ã", 0xC7}, {"É", 0x90},
        {"Ê", 0xD2}, {"Í", 0xD6}, {"Ó", 0xE0}, {"Ô", 0xE2}, {"Õ", 0xE5}, {"Ú", 0xE9},
        {"Ü", 0x9A}, {"Ç", 0x80}, {"ª", 0xA6}, {"º", 0xA7}, {"°", 0xF8}, {"§", 0xF5}};
    for (const auto& [letter, byte] : table)
        QTest::newRow(letter) << QString::fromUtf8(letter) << byte;
}

void TestTicketEncoder::portugueseLetters() {
    QFETCH(QString, letter);
    QFETCH(int, byte);
    QCOMPARE(int(uchar(TicketEncoder::codePage850(letter.at(0)))), byte);
    QCOMPARE(TicketEncoder::toCodePage850(letter), QByteArray(1, char(byte)));
    // Decomposed, a letter and a combining accent as some files hold it, it is the same letter.
    const QString decomposed = letter.normalized(QString::NormalizationForm_D);
    QCOMPARE(TicketEncoder::toCodePage850(QStringLiteral("x") + decomposed + QStringLiteral("y")),
             QByteArray("x") + char(byte) + QByteArray("y"));
}

void TestTicketEncoder::missingLettersFallBack_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // Letters of other languages that code page 850 lacks: the letter without its accent.
    QTest::newRow("tilde e, i, u") << QStringLiteral("ẽĩũ") << QByteArray("eiu");
    QTest::newRow("capitals") << QStringLiteral("ẼĨŨŐ") << QByteArray("EIUO");
    QTest::newRow("caron and cedilla") << QStringLiteral("čšžşĆ") << QByteArray("cszsC");
    QTest::newRow("double acute") << QStringLiteral("őű") << QByteArray("ou");
    QTest::newRow("macron") << QStringLiteral("āē") << QByteArray("ae");
    // A base letter that is itself in the page keeps its own accent-free form in it.
    QTest::newRow("stroke letters") << QStringLiteral("ŁłĐđŒœ") << QByteArray("LlDdOo");
    QTest::newRow("quotes and dashes")
        << QStringLiteral("“Pão” – ‘já’ — x") << QByteArray("\"P\xc6o\" - 'j\xa0' - x");
    // No letter to fall back on: a question mark, not some symbol of the page.
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("?");
    QTest::newRow("arrow") << QStringLiteral("→") << QByteArray("?");
    QTest::newRow("emoji, two halves") << QStringLiteral("🍕") << QByteArray("??");
    QTest::newRow("in a name") << QStringLiteral("Łukasz Nováček")
                               << QByteArray("Lukasz Nov\xa0"
                                             "cek");
}

void TestTicketEncoder::missingLettersFallBack() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const QByteArray encoded = TicketEncoder::toCodePage850(text);
    QCOMPARE(encoded, expected);
    // One byte per character, so the columns hold.
    QCOMPARE(encoded.size(), text.size());
}

void TestTicketEncoder::asciiAndControls() {
    QString printable;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        printable.append(QChar(c));
    QCOMPARE(TicketEncoder::toCodePage850(printable), printable.toLatin1());
    // A carriage return feeds the paper; every other control character, which the printer would
    // obey as a command (ESC, GS, DLE...), prints as "?".
    QCOMPARE(TicketEncoder::toCodePage850(QStringLiteral("\r")), QByteArray("\r"));
    const QString commands = QStringLiteral("a\x1b@b\x1dV\x00\x10\x14\n\t\x7f") + QChar(0x9B);
    QCOMPARE(TicketEncoder::toCodePage850(commands), QByteArray("a?@b?V?????"
                                                                "??"));
    const QByteArray ticket =
        TicketEncoder(TicketProtocol::Epson, false, false).encode({QStringLiteral("Jo\x1bp\x00\x19\xfa")}, 0);
    QCOMPARE(ticket, EscAt + EscT850 + QByteArray("Jo?p??\xa3\r\n"));
}

void TestTicketEncoder::headerEdges() {
    const TicketEncoder epson(TicketProtocol::Epson, false, false);
    QCOMPARE(epson.encode({QStringLiteral("a"), QStringLiteral("b")}, 0),
             EscAt + EscT850 + QByteArray("a\r\nb\r\n"));
    QCOMPARE(epson.encode({QStringLiteral("a"), QStringLiteral("b")}, 1),
             EscAt + EscT850 + DoubleOn + QByteArray("a\r\n") + DoubleOff + QByteArray("b\r\n"));
    // A header longer than the ticket still ends double height.
    QCOMPARE(epson.encode({QStringLiteral("a")}, 3),
             EscAt + EscT850 + DoubleOn + QByteArray("a\r\n") + DoubleOff);
    QCOMPARE(epson.encode({}, 3), EscAt + EscT850);
}

void TestTicketEncoder::testTicket() {
    const QStringList lines =
        testTicketLines(QStringLiteral("ESC/POS Epson"), QStringLiteral("10.0.0.5:9100"));
    QCOMPARE(lines.at(0), QStringLiteral("Varunda - Cupom de teste"));
    QCOMPARE(lines.at(1), QStringLiteral("Protocolo: ESC/POS Epson"));
    QCOMPARE(lines.at(2), QStringLiteral("Porta: 10.0.0.5:9100"));
    QCOMPARE(lines.at(3), QString(48, QLatin1Char('-')));
    QCOMPARE(lines.at(4), QStringLiteral("Largura: 48 colunas"));
    QCOMPARE(lines.at(lines.size() - 11), QStringLiteral("Varunda - www.varunda.com.br"));
    QCOMPARE(lines.last(), QStringLiteral("\r"));

    // Every accented letter of Portuguese, small and capital, and each as its own byte of page 850.
    const QString all = lines.join(QLatin1Char('\n'));
    const QString letters = QStringLiteral("áàâãéêíóôõúüçÁÀÂÃÉÊÍÓÔÕÚÜÇ");
    for (const QChar letter : letters)
        QVERIFY2(all.contains(letter), qPrintable(QString(letter)));
    const QByteArray minusculas = TicketEncoder::toCodePage850(lines.at(5));
    QCOMPARE(minusculas,
             QByteArray("Min\xa3sculas: \xa0 \x85 \x83 \xc6 \x82 \x88 \xa1 \xa2 \x93 \xe4 \xa3 \x81 \x87"));
    const QByteArray maiusculas = TicketEncoder::toCodePage850(lines.at(6));
    QCOMPARE(maiusculas,
             QByteArray("Mai\xa3sculas: \xb5 \xb7 \xb6 \xc7 \x90 \xd2 \xd6 \xe0 \xe2 \xe5 \xe9 \x9a \x80"));
    // At every width, and with a port name longer than a line: nothing past the last column,
    // the rules as wide as the paper, and the name whole.
    for (const int columns : TicketWidths) {
        const QStringList narrow =
            testTicketLines(QStringLiteral("Texto simples"), QString(60, QLatin1Char('p')), columns);
        for (const QString& line : narrow)
            QVERIFY2(line.size() <= columns, qPrintable(line));
        QVERIFY(narrow.contains(QString(columns, QLatin1Char('-'))));
        QVERIFY(narrow.contains(QStringLiteral("Largura: %1 colunas").arg(columns)));
        QVERIFY(narrow.join(QString()).contains(QString(60, QLatin1Char('p'))));
    }
}

void TestTicketEncoder::paymentTicket_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray pix =
        PixCode::payload({QStringLiteral("+5581999998888"), QStringLiteral("Pastelaria São João"),
                          QStringLiteral("Recife"), QStringLiteral("1234"), money("1061")})
            .text;
    QVERIFY(pix.size() > 96);
    // The key, the receiver and the amount, which a customer can type; never the code's text.
    const QByteArray valor = QByteArray(26, ' ') + "Valor do PIX: 1.061,00\r\n";
    const QByteArray plainPix = "Pagamento: PIX\r\nChave PIX: +5581999998888\r\n"
                                "Recebedor: Pastelaria S\xe3o Jo\xe3o\r\n" +
                                valor;
    const QByteArray escPosPix = "Pagamento: PIX\r\nChave PIX: +5581999998888\r\n"
                                 "Recebedor: Pastelaria S\xc6o Jo\xc6o\r\n" +
                                 valor;
    const auto [plainHead, plainTail] = splitAfterLines(fixture("ticket-accents-1252.txt"), UpToTotal);
    QTest::newRow("plain, PIX: the key, no code") << 0 << "P" << plainHead + plainPix + plainTail;
    QTest::newRow("plain, cash") << 0 << "D" << plainHead + "Pagamento: Dinheiro\r\n" + plainTail;
    QTest::newRow("plain, card") << 0 << "C" << plainHead + "Pagamento: Cart\xe3o\r\n" + plainTail;

    const auto [header, body] = splitAfterLines(fixture("ticket-accents-850.txt"), 3);
    const auto [head, tail] = splitAfterLines(body, UpToTotal - 3);
    const QByteArray start = EscAt + EscT850 + DoubleOn + header + DoubleOff + head;
    for (const int protocol : {1, 2}) {
        const QByteArray cut = protocol == 1 ? EpsonCut : BemaCut;
        const char* name = protocol == 1 ? "Epson" : "Bematech";
        QTest::addRow("%s, PIX: the code centred after the key", name)
            << protocol << "P" << start + escPosPix + Centre + qrCommands(pix) + Left + tail + cut;
        QTest::addRow("%s, cash", name) << protocol << "D" << start + "Pagamento: Dinheiro\r\n" + tail + cut;
        QTest::addRow("%s, card", name) << protocol << "C" << start + "Pagamento: Cart\xc6o\r\n" + tail + cut;
    }
}

void TestTicketEncoder::paymentTicket() {
    QFETCH(int, protocol);
    QFETCH(QString, pagamento);
    QFETCH(QByteArray, expected);
    TicketData t = accentedOrder();
    t.pagamento = paymentFromCode(pagamento);
    t.pix = PixCode::payload({QStringLiteral("+5581999998888"), QStringLiteral("Pastelaria São João"),
                              QStringLiteral("Recife"), QStringLiteral("1234"), t.total})
                .text;
    t.recebedor = {QStringLiteral("+5581999998888"), QStringLiteral("Pastelaria São João"),
                   QStringLiteral("Recife")};
    if (t.pagamento != PaymentMethod::Pix)
        t.pix.clear();
    const QByteArray actual = TicketEncoder(TicketProtocol(protocol), true, false).encode(layTicket(t));
    const auto expectedLines = expected.split('\n');
    const auto actualLines = actual.split('\n');
    for (int i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
        QCOMPARE(actualLines.at(i).toHex(' '), expectedLines.at(i).toHex(' '));
    QCOMPARE(actual, expected);
    // One code at most, and only where the printer speaks ESC/POS.
    const QByteArray qr = qrCommands(t.pix);
    QCOMPARE(int(actual.count(QByteArrayLiteral("\x1d(k"))), protocol != 0 && !t.pix.isEmpty() ? 5 : 0);
    if (protocol != 0 && !t.pix.isEmpty())
        QCOMPARE(int(actual.count(qr)), 1);
    // The code's text only ever inside the QR command.
    if (!t.pix.isEmpty())
        QCOMPARE(int(actual.count(t.pix.left(30))), protocol != 0 ? 1 : 0);
}

QTEST_MAIN(TestTicketEncoder)
#include "tst_ticketencoder.moc"
