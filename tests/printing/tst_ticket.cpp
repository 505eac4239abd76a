#include "database.h"
#include "fakes.h"
#include "pixcode.h"
#include "testdb.h"
#include "ticket.h"
#include "ticketport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

Q_DECLARE_METATYPE(varunda::TicketData)

namespace {

Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// One order of two lines, the customer and the settings lines, stored the way the desk
// stores them.
std::int32_t storeOrder(db::Database& db) {
    db.exec(
        QStringLiteral("update geral set linha1=?, linha2=?, linha3=?, linha4=?"),
        {"PIZZARIA BELLA NAPOLI", "Rua das Flores, 100", "Fone: 3333-4444", "Obrigado pela preferência!"});
    db.exec(QStringLiteral("insert into clientes (codigo, fone, nome, endereco) values (?, ?, ?, ?)"),
            {5, "33334444", "José da Silva", "Av. Brasil, 1500"});
    db.exec(
        QStringLiteral(
            "insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) values (?,?,?,?,?,?,?)"),
        {5, money("3,5"), money("1061"), QDate(2026, 3, 14), QTime(19, 45, 10), "Sem cebola", false});
    const auto numero = std::int32_t(db.lastInsertId());
    const QString item = QStringLiteral(
        "insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) values (?,?,?,?,?)");
    db.exec(item, {numero, 12, money("2"), "Pizza Calabresa", money("45")});
    // Lines, fee and total agree, as the desk stores them: 45,00 + 1.012,50 + 3,50.
    db.exec(item, {numero, 7, money("1,5"), "Refrigerante 2L", money("1012,5")});
    return numero;
}

TicketData plainOrder() {
    TicketData t;
    t.nome = QStringLiteral("Ana");
    t.endereco = QStringLiteral("Rua A, 1");
    t.data = QDate(2026, 1, 2);
    t.hora = QTime(8, 0, 0);
    t.taxa = money("2");
    t.total = money("12");
    t.items.append({1, money("1"), QStringLiteral("Pastel"), money("10")});
    return t;
}

// Line index of the first item line, of the fee line and of the total line.
constexpr int FirstItem = 9;

// The lines between the total and the remark.
QStringList afterTotal(const QStringList& lines) {
    qsizetype total = -1;
    for (qsizetype i = 0; i < lines.size() && total < 0; ++i)
        if (lines.at(i).trimmed().startsWith(QLatin1String("Total :")))
            total = i;
    qsizetype obs = total;
    while (obs + 1 < lines.size() && !lines.at(obs + 1).startsWith(QLatin1String("OBS.: ")))
        ++obs;
    return lines.mid(total + 1, obs - total);
}

QByteArray pixFor(const QString& txid, Money amount) {
    const auto p =
        PixCode::payload({QStringLiteral("loja@exemplo.com.br"), QStringLiteral("Pizzaria São João"),
                          QStringLiteral("São Paulo"), txid, amount});
    return p.text;
}

// The code's text in lines of 48, the last one shorter.
QStringList wrapped(const QByteArray& code) {
    QStringList out;
    for (qsizetype i = 0; i < code.size(); i += 48)
        out << QString::fromLatin1(code.mid(i, 48));
    return out;
}

} // namespace

class TestTicket : public QObject {
    Q_OBJECT
private slots:
    void wholeTicketAgainstFixture();
    void missingOrder();
    void widths_data();
    void widths();
    void itemFiguresKeptWhole_data();
    void itemFiguresKeptWhole();
    void amountsKeptWhole_data();
    void amountsKeptWhole();
    void endsWithFooterAndPaperFeed();
    void payment_data();
    void payment();
    void storedPayment_data();
    void storedPayment();
    void windows1252();
    void portWritesTicket();
    void portThatCannotOpen();
    void portThatFailsPartWay();
    void portName();
};

void TestTicket::wholeTicketAgainstFixture() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    const auto data = loadTicket(*db, numero);
    QVERIFY(data);
    QFile fixture(QFINDTESTDATA("data/ticket.txt"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();
    const QByteArray actual = ticketBytes(ticketLines(*data));
    // Line by line first, so a difference names its line.
    const auto expectedLines = expected.split('\n');
    const auto actualLines = actual.split('\n');
    for (int i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
        QCOMPARE(actualLines.at(i), expectedLines.at(i));
    QCOMPARE(actual, expected);
}

void TestTicket::missingOrder() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    QVERIFY(!loadTicket(*db, 99));
}

void TestTicket::widths_data() {
    QTest::addColumn<TicketData>("data");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");

    TicketData t = plainOrder();
    t.nome = QString(40, QLatin1Char('N')) + QStringLiteral("XXXXX");
    QTest::newRow("name of 45 cut to 40")
        << t << 3 << QStringLiteral("Cliente  : ") + QString(40, QLatin1Char('N'));
    QTest::newRow("name of 3 padded to 40")
        << plainOrder() << 3 << QStringLiteral("Cliente  : Ana") + QString(37, QLatin1Char(' '));
    t = plainOrder();
    t.endereco = QString(41, QLatin1Char('E'));
    QTest::newRow("address cut to 40")
        << t << 4 << QStringLiteral("Endereco : ") + QString(40, QLatin1Char('E'));
    t = plainOrder();
    t.linha1 = QString(50, QLatin1Char('L'));
    QTest::newRow("header cut to 48") << t << 0 << QString(48, QLatin1Char('L'));
    t = plainOrder();
    t.items[0].desc_pro = QString(30, QLatin1Char('D')) + QStringLiteral("12345");
    QTest::newRow("description of 35 cut to 30")
        << t << FirstItem
        << QStringLiteral("1   1    ") + QString(30, QLatin1Char('D')) + QStringLiteral("  10,00  ");
    QTest::newRow("short item padded")
        << plainOrder() << FirstItem << QStringLiteral("1   1    Pastel                          10,00  ");
    t = plainOrder();
    t.obs.clear();
    QTest::newRow("empty remark") << t << FirstItem + 5 << QStringLiteral("OBS.: ");
    t = plainOrder();
    t.items.append({2, money("3"), QStringLiteral("Suco"), money("1234,5")});
    QTest::newRow("subtotal not padded")
        << t << FirstItem + 3 << QStringLiteral("                              Subtotal : 1244,50");
    QTest::newRow("date line") << plainOrder() << 5
                               << QStringLiteral("Data : 02/01/2026         Hora: 08:00:00");
}

void TestTicket::widths() {
    QFETCH(TicketData, data);
    QFETCH(int, line);
    QFETCH(QString, expected);
    const QStringList lines = ticketLines(data);
    QCOMPARE(lines.at(line), expected);
}

void TestTicket::itemFiguresKeptWhole_data() {
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // The description gives up what the figures need; the line stays 48 wide.
    QTest::newRow("four-digit code") << qint64(1234) << "2"
                                     << "12,25"
                                     << "1234 2    Pizza Calabresa Grande Famili  12,25  ";
    QTest::newRow("five-digit quantity") << qint64(12) << "12345"
                                         << "1"
                                         << "12  12345 Pizza Calabresa Grande Famili  1,00   ";
    QTest::newRow("value of 8") << qint64(12) << "1"
                                << "10000"
                                << "12  1    Pizza Calabresa Grande Famili  10000,00";
    QTest::newRow("all wide") << qint64(123456) << "1000,25"
                              << "123456,78"
                              << "123456 1000,25 Pizza Calabresa Grande  123456,78";
    QTest::newRow("fractional quantity") << qint64(3) << "0,5"
                                         << "7,5"
                                         << "3   0,5  Pizza Calabresa Grande Familia  7,50   ";
}

void TestTicket::itemFiguresKeptWhole() {
    QFETCH(qint64, code);
    QFETCH(QString, quantity);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    TicketData t = plainOrder();
    t.items = {{code, *Money::parse(quantity), QStringLiteral("Pizza Calabresa Grande Familia"),
                *Money::parse(value)}};
    const QString line = ticketLines(t).at(FirstItem);
    QCOMPARE(line, expected);
    QCOMPARE(line.size(), 48);
}

void TestTicket::amountsKeptWhole_data() {
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("feeLine");
    QTest::addColumn<QString>("totalLine");
    QTest::newRow("fit") << "2"
                         << "1234,5"
                         << "                                  Taxa : 2,00      "
                         << "                                 Total : 1.234,50  ";
    QTest::newRow("wide") << "12345678,9"
                          << "123456789,1"
                          << "                                 Taxa : 12345678,90"
                          << "                             Total : 123.456.789,10";
}

void TestTicket::amountsKeptWhole() {
    QFETCH(QString, taxa);
    QFETCH(QString, total);
    QFETCH(QString, feeLine);
    QFETCH(QString, totalLine);
    TicketData t = plainOrder();
    t.taxa = *Money::parse(taxa);
    t.total = *Money::parse(total);
    const QStringList lines = ticketLines(t);
    QCOMPARE(lines.at(FirstItem + 3), feeLine);
    QCOMPARE(lines.at(FirstItem + 4), totalLine);
    QCOMPARE(feeLine.size(), 51);
    QCOMPARE(totalLine.size(), 51);
}

void TestTicket::endsWithFooterAndPaperFeed() {
    const QStringList lines = ticketLines(plainOrder());
    QCOMPARE(lines.size(), FirstItem + 1 + 8 + 10);
    QCOMPARE(lines.at(lines.size() - 11), QStringLiteral("Varunda - www.varunda.com.br"));
    for (int i = lines.size() - 10; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), QStringLiteral("\r"));
    const QByteArray bytes = ticketBytes(lines);
    QVERIFY(bytes.endsWith(QByteArray("\r\r\n").repeated(10)));
}

void TestTicket::payment_data() {
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QString>("trocoPara");
    QTest::addColumn<QByteArray>("pix");
    QTest::addColumn<QStringList>("expected");
    const QByteArray pix = pixFor(QStringLiteral("42"), money("12"));
    QTest::newRow("cash") << "D"
                          << "" << QByteArray() << QStringList{"Pagamento: Dinheiro"};
    QTest::newRow("cash with a note")
        << "D"
        << "50" << QByteArray() << QStringList{"Pagamento: Dinheiro", "Troco para: 50,00  Levar: 38,00"};
    QTest::newRow("cash, the note is the total")
        << "D"
        << "12" << QByteArray() << QStringList{"Pagamento: Dinheiro", "Troco para: 12,00  Levar: 0,00"};
    QTest::newRow("cash, a large note")
        << "D"
        << "1000" << QByteArray()
        << QStringList{"Pagamento: Dinheiro", "Troco para: 1.000,00  Levar: 988,00"};
    QTest::newRow("card") << "C"
                          << "" << QByteArray() << QStringList{"Pagamento: Cartão"};
    QTest::newRow("card, a note left over") << "C"
                                            << "50" << QByteArray() << QStringList{"Pagamento: Cartão"};
    QTest::newRow("pix") << "P"
                         << "" << pix << QStringList{"Pagamento: PIX"} + wrapped(pix);
    QTest::newRow("pix without a key") << "P"
                                       << "" << QByteArray() << QStringList{"Pagamento: PIX"};
    QTest::newRow("stored before payments were kept") << ""
                                                      << "50" << QByteArray() << QStringList{};
}

void TestTicket::payment() {
    QFETCH(QString, pagamento);
    QFETCH(QString, trocoPara);
    QFETCH(QByteArray, pix);
    QFETCH(QStringList, expected);
    TicketData t = plainOrder();
    t.obs = QStringLiteral("Sem cebola");
    t.pagamento = paymentFromCode(pagamento);
    if (!trocoPara.isEmpty())
        t.troco_para = *Money::parse(trocoPara);
    t.pix = pix;
    const TicketPrint print = layTicket(t);
    QCOMPARE(print.lines, ticketLines(t));
    QCOMPARE(afterTotal(print.lines), expected);
    // Nothing else moves: the remark, the closing lines and the feed follow as before.
    QCOMPARE(print.lines.size(), FirstItem + 1 + 8 + 10 + expected.size());
    QCOMPARE(print.lines.at(FirstItem + 5 + expected.size()), QStringLiteral("OBS.: Sem cebola"));
    for (const QString& line : print.lines)
        QVERIFY2(line.size() <= 51, qPrintable(line));
    // The printer draws the code after its last line.
    QCOMPARE(print.qr, pix);
    QCOMPARE(print.qrAfter, pix.isEmpty() ? -1 : FirstItem + 4 + int(expected.size()));
    if (!pix.isEmpty())
        QCOMPARE(afterTotal(print.lines).mid(1).join(QString()).toLatin1(), pix);
}

void TestTicket::storedPayment_data() {
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QString>("trocoPara");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QStringList>("expected"); // "PIX" stands for the order's code
    const QString key = QStringLiteral("loja@exemplo.com.br");
    QTest::newRow("cash with a note")
        << "D"
        << "1100" << key << 0 << QStringList{"Pagamento: Dinheiro", "Troco para: 1.100,00  Levar: 39,00"};
    QTest::newRow("card") << "C"
                          << "" << key << 0 << QStringList{"Pagamento: Cartão"};
    QTest::newRow("pix") << "P"
                         << "" << key << 0 << QStringList{"Pagamento: PIX", "PIX"};
    QTest::newRow("pix without a key") << "P"
                                       << ""
                                       << "" << 0 << QStringList{"Pagamento: PIX"};
    QTest::newRow("pix in dollars") << "P"
                                    << "" << key << 1 << QStringList{"Pagamento: PIX"};
    QTest::newRow("stored before payments were kept") << ""
                                                      << "" << key << 0 << QStringList{};
    QTest::newRow("a letter this program does not know") << "X"
                                                         << "" << key << 0 << QStringList{};
}

void TestTicket::storedPayment() {
    QFETCH(QString, pagamento);
    QFETCH(QString, trocoPara);
    QFETCH(QString, chave);
    QFETCH(int, moeda);
    QFETCH(QStringList, expected);
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    db->exec(QStringLiteral("update pedidos set pagamento=?, troco_para=? where numero=?"),
             {pagamento.isEmpty() ? db::Param(nullptr) : db::Param(pagamento),
              trocoPara.isEmpty() ? db::Param(nullptr) : db::Param(*Money::parse(trocoPara)), numero});
    db->exec(QStringLiteral("update geral set pix_chave=?, pix_nome=?, pix_cidade=?, moeda=?"),
             {chave, QStringLiteral("Pizzaria São João"), QStringLiteral("São Paulo"), moeda});
    const auto data = loadTicket(*db, numero);
    QVERIFY(data);
    QByteArray pix;
    if (expected.contains(QStringLiteral("PIX"))) {
        pix = pixFor(QString::number(numero), money("1061"));
        // The stored total, the order's number and the settings' receiver with its accents folded.
        QVERIFY(pix.contains("54071061.00"));
        QVERIFY(pix.contains("5917Pizzaria Sao Joao6009Sao Paulo"));
        const QByteArray txid = QByteArray::number(numero);
        QVERIFY(pix.contains("05" + QByteArray::number(txid.size()).rightJustified(2, '0') + txid + "6304"));
        expected.removeLast();
        expected += wrapped(pix);
    }
    QCOMPARE(data->pix, pix);
    const TicketPrint print = layTicket(*data);
    QCOMPARE(afterTotal(print.lines), expected);
    QCOMPARE(print.qr, pix);
}

void TestTicket::windows1252() {
    QCOMPARE(toWindows1252(QStringLiteral("ção€ab")), QByteArray("\xe7\xe3o\x80"
                                                                 "ab"));
    QCOMPARE(toWindows1252(QStringLiteral("→")), QByteArray("?"));
    QCOMPARE(ticketBytes({QStringLiteral("é"), QStringLiteral("x")}), QByteArray("\xe9\r\nx\r\n"));
}

void TestTicket::portWritesTicket() {
    QTemporaryDir dir;
    FileTicketPort port(dir.filePath(QStringLiteral("lp0")));
    QVERIFY(!port.exists());
    const QByteArray bytes = ticketBytes(ticketLines(plainOrder()));
    QCOMPARE(port.write(bytes), std::nullopt);
    QVERIFY(port.exists());
    QFile written(port.name());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);
}

void TestTicket::portThatCannotOpen() {
    QTemporaryDir dir;
    FileTicketPort port(dir.filePath(QStringLiteral("no/such/lp0")));
    const auto error = port.write("x");
    QVERIFY(error);
    QCOMPARE(*error, QStringLiteral("Não foi possível abrir a impressora em %1.").arg(port.name()));
}

void TestTicket::portThatFailsPartWay() {
    // A device that takes the open but refuses every byte.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no device that fails writes here");
    FileTicketPort port(QStringLiteral("/dev/full"));
    const auto error = port.write(ticketBytes(ticketLines(plainOrder())));
    QVERIFY(error);
    QVERIFY2(error->contains(QStringLiteral("não terminou")), qPrintable(*error));
}

void TestTicket::portName() {
    qputenv("VARUNDA_TICKET_PORT", "/tmp/cupom.txt");
    QCOMPARE(ticketPortName(), QStringLiteral("/tmp/cupom.txt"));
    QCOMPARE(ticketPort().name(), QStringLiteral("/tmp/cupom.txt"));
    qunsetenv("VARUNDA_TICKET_PORT");
#ifdef Q_OS_WIN
    QCOMPARE(ticketPortName(), QStringLiteral("LPT1:"));
#else
    QCOMPARE(ticketPortName(), QStringLiteral("/dev/usb/lp0"));
#endif
}

QTEST_MAIN(TestTicket)
#include "tst_ticket.moc"
