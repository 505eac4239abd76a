/*
 * Tests ticket printing from an order's data to the printer port. Orders come either from a test
 * database, through storeOrder and loadTicket, or straight from an in-memory TicketData. They are
 * laid out into lines by layTicket or ticketLines at a column width, turned into bytes by
 * ticketBytes or a TicketEncoder, and written through FileTicketPort. The helpers in the anonymous
 * namespace read laid-out lines back (readBack, afterTotal, amountAtEdge), so checks still hold
 * wherever a text wraps. Each database test builds its own FakeServices and its own database with
 * test::createProgramDatabase.
 */
#include "database.h"
#include "fakes.h"
#include "pixcode.h"
#include "session.h"
#include "testdb.h"
#include "ticket.h"
#include "ticketencoder.h"
#include "ticketport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

// Registers TicketData as a Qt meta-type so a QTest data column and QFETCH can carry a whole
// order, as fitsTheColumns_data does.
Q_DECLARE_METATYPE(varunda::TicketData)

namespace {

// Parses an amount written with a decimal comma, such as "3,5" or "1012,5". The parse result is
// dereferenced unchecked, so every literal passed here must be one that parses.
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// One order of two lines, the customer and the settings lines, stored the way the desk
// stores them.
std::int32_t storeOrder(db::Database& db) {
    // Fills the four settings lines of geral; these are the shop's heading and closing texts that
    // the ticket prints.
    db.exec(
        QStringLiteral("update geral set linha1=?, linha2=?, linha3=?, linha4=?"),
        {"PIZZARIA BELLA NAPOLI", "Rua das Flores, 100", "Fone: 3333-4444", "Obrigado pela preferência!"});
    db.exec(QStringLiteral("insert into clientes (codigo, fone, nome, endereco, bairro, complemento) "
                           "values (?, ?, ?, ?, ?, ?)"),
            {5, "1133334444", "José da Silva", "Av. Brasil, 1500", "Jardim São João",
             "Casa dos fundos, portão verde"});
    // Fee 3,50 and total 1.061,00. The date and time are what customerAndOrder expects to see as
    // "Data: 14/03/2026  Hora: 19:45:10".
    db.exec(
        QStringLiteral(
            "insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) values (?,?,?,?,?,?,?)"),
        {5, money("3,5"), money("1061"), QDate(2026, 3, 14), QTime(19, 45, 10), "Sem cebola", false});
    // The order number is the new row's id, so callers use the returned value rather than assuming
    // one; wholeTicketAgainstFixture renumbers it to match its fixture.
    const auto numero = std::int32_t(db.lastInsertId());
    const QString item = QStringLiteral(
        "insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) values (?,?,?,?,?)");
    db.exec(item, {numero, 12, money("2"), "Pizza Calabresa Borda Recheada", money("45")});
    // Lines, fee and total agree, as the desk stores them: 45,00 + 1.012,50 + 3,50.
    db.exec(item, {numero, 7, money("1,5"), "Refrigerante 2L", money("1012,5")});
    // The caller gets the number to pass to loadTicket and to the update statements of later
    // tests.
    return numero;
}

// An order built without a database: one item of 10,00 plus a fee of 2,00 makes the total 12,00,
// which the payment cases use for change, e.g. 50,00 - 12,00 = 38,00.
TicketData plainOrder() {
    TicketData t;
    t.numero = 42;
    t.nome = QStringLiteral("Ana");
    t.fone = QStringLiteral("81999998888");
    t.endereco = QStringLiteral("Rua A, 1");
    t.data = QDate(2026, 1, 2);
    t.hora = QTime(8, 0, 0);
    t.taxa = money("2");
    t.total = money("12");
    t.items.append({1, money("1"), QStringLiteral("Pastel"), money("10")});
    return t;
}

// Used where ticketLines is called without a width; endsWithFooterAndPaperFeed expects this rule
// just above the footer line.
const QString Rule48(48, QLatin1Char('-'));

// The lines between the total and the remark.
QStringList afterTotal(const QStringList& lines) {
    // The first line whose trimmed text starts with "Total:". If there is none, total stays -1 and
    // the slice below starts at the first line.
    qsizetype total = -1;
    for (qsizetype i = 0; i < lines.size() && total < 0; ++i)
        if (lines.at(i).trimmed().startsWith(QLatin1String("Total:")))
            total = i;
    qsizetype obs = total;
    while (obs + 1 < lines.size() && !lines.at(obs + 1).startsWith(QLatin1String("OBS.:")))
        ++obs;
    return lines.mid(total + 1, obs - total);
}

// A PIX payload for a fixed receiver. Only its text is returned, which tests compare with the
// ticket's qr field and with TicketData::pix.
QByteArray pixFor(const QString& txid, Money amount) {
    const auto p =
        PixCode::payload({QStringLiteral("loja@exemplo.com.br"), QStringLiteral("Pizzaria São João"),
                          QStringLiteral("São Paulo"), txid, amount});
    return p.text;
}

// The texts of a ticket without its blanks, the item amounts taken off the item lines (the
// description wraps under itself, the amount stands beside its first line), so that a text
// wrapped or broken anywhere still reads whole.
QString readBack(const QStringList& lines, int columns) {
    // One or more spaces, then an amount with thousand dots and two decimals ending the line, e.g.
    // " 1.012,50".
    static const QRegularExpression ItemAmount(QStringLiteral(" +[0-9.]+,[0-9]{2}$"));
    const QString rule(columns, QLatin1Char('-'));
    // Counts the full-width rules seen so far; only the lines between the third and the fourth
    // rule, the items, lose their trailing amount.
    int rules = 0;
    QString out;
    for (QString line : lines) {
        if (line == rule)
            ++rules;
        else if (rules == 3) // the item lines
            line.remove(ItemAmount);
        out += line;
    }
    // With every space gone, a text matches its source whatever the breaks were; callers pass the
    // expected texts through withoutBlanks for the same reason.
    return out.remove(QLatin1Char(' '));
}

QString withoutBlanks(QString text) {
    return text.remove(QLatin1Char(' '));
}

// A line whose last characters are the amount, on the last column.
bool amountAtEdge(const QStringList& lines, const QString& caption, const QString& amount, int columns) {
    for (const QString& line : lines)
        if (line.size() == columns && line.endsWith(QLatin1Char(' ') + amount) &&
            line.trimmed().startsWith(caption))
            return true;
    return false;
}

} // namespace

// Each private slot is a QTest case; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestTicket : public QObject {
    Q_OBJECT
private slots:
    void wholeTicketAgainstFixture_data();
    void wholeTicketAgainstFixture();
    void missingOrder();
    void fitsTheColumns_data();
    void fitsTheColumns();
    void amountsInOneColumn_data();
    void amountsInOneColumn();
    void customerAndOrder();
    void endsWithFooterAndPaperFeed();
    void payment_data();
    void payment();
    void storedPayment_data();
    void storedPayment();
    void secondCopy_data();
    void secondCopy();
    void cancelled_data();
    void cancelled();
    void windows1252();
    void portWritesTicket();
    void portThatCannotOpen();
    void portThatFailsPartWay();
    void portName();
};

void TestTicket::wholeTicketAgainstFixture_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("file");
    // Each row compares against a fixture file of the full ticket at that width, byte for byte.
    QTest::newRow("48 columns") << 48 << "data/ticket.txt";
    QTest::newRow("32 columns") << 32 << "data/ticket-32.txt";
}

void TestTicket::wholeTicketAgainstFixture() {
    QFETCH(int, columns);
    QFETCH(QString, file);
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    auto data = loadTicket(*db, numero);
    QVERIFY(data);
    // The fixture names order 1.
    QCOMPARE(data->numero, numero);
    // The order was checked to load under its own number; it is then printed as order 1 so that it
    // matches the fixture.
    data->numero = 1;
    QFile fixture(QFINDTESTDATA(file));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();
    const QByteArray actual = ticketBytes(ticketLines(*data, columns));
    // Line by line first, so a difference names its line.
    const auto expectedLines = expected.split('\n');
    const auto actualLines = actual.split('\n');
    // Compares only as many lines as both sides have; the whole comparison after the loop catches
    // extra or missing lines.
    for (int i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
        QCOMPARE(actualLines.at(i), expectedLines.at(i));
    QCOMPARE(actual, expected);
}

void TestTicket::missingOrder() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    // The database holds no orders here, so order 99 loads as empty.
    QVERIFY(!loadTicket(*db, 99));
}

void TestTicket::fitsTheColumns_data() {
    QTest::addColumn<TicketData>("data");
    const QString line46 = QStringLiteral("Pizzaria e Esfiharia Bella Napoli do Seu Zé 46");
    // A check inside the data function: the literal is exactly 46 characters, so this row
    // exercises lines two short of 48 columns.
    QCOMPARE(line46.size(), 46);
    TicketData t = plainOrder();
    t.linha1 = line46;
    t.linha2 = QStringLiteral("Rua Coronel Joaquim Fernandes, 1500 - Centro!!");
    t.linha3 = QStringLiteral("Telefones: (81) 3333-4444 / (81) 99999-8888 ok");
    t.linha4 = QStringLiteral("Obrigado pela preferência, volte sempre, amigo");
    QTest::newRow("settings lines of 46") << t;
    t = plainOrder();
    t.nome = QStringLiteral("Maria Aparecida dos Santos Albuquerque Fi");
    t.endereco = QStringLiteral("Rua Desembargador Otávio de Freitas, 1234");
    t.complemento = QStringLiteral("Apartamento 1203 bloco B, ao lado da padaria do Seu Manoel");
    t.bairro = QStringLiteral("Jardim Paulista Sul");
    QTest::newRow("long customer") << t;
    t = plainOrder();
    // Single words of 60 and 40 characters, wider than a line, which must be broken and still read
    // back whole.
    t.complemento = QString(60, QLatin1Char('x'));
    t.endereco = QStringLiteral("Travessa") + QString(32, QLatin1Char('y'));
    QTest::newRow("words longer than the line") << t;
    t = plainOrder();
    t.items = {{12, money("2"), QStringLiteral("Pizza Calabresa Grande com Borda Recheada de Catupiry"),
                money("45")},
               {7, money("12,5"), QStringLiteral("Refrigerante Guaraná Antarctica Garrafa 2 Litros"),
                money("1012,5")},
               {8, money("1"), QStringLiteral("Esfiha"), money("3")},
               {9, money("3"), QString(40, QLatin1Char('z')), money("123456,78")}};
    t.total = money("124519,78");
    t.obs = QStringLiteral("Sem cebola e sem azeitona, troco para cem");
    QTest::newRow("long descriptions and amounts") << t;
    t = plainOrder();
    // A quantity with three decimals and amounts of eleven digits; the test still demands that
    // every line fits and that each amount prints whole at the edge.
    t.items = {{1, money("123456789,125"), QStringLiteral("Gás de cozinha em botijão de treze quilos"),
                money("98765432109,5")}};
    t.total = money("98765432111,5");
    QTest::newRow("figures too wide for columns") << t;
}

// At every width a printer has, no line runs past the last column and every word is there.
void TestTicket::fitsTheColumns() {
    QFETCH(TicketData, data);
    // Lays out the same order once for every width in TicketWidths.
    for (const int columns : TicketWidths) {
        const TicketPrint print = layTicket(data, columns);
        for (const QString& line : print.lines)
            QVERIFY2(line.size() <= columns,
                     qPrintable(QString::number(columns) + QStringLiteral(": ") + line));
        const QString text = readBack(print.lines, columns);
        // at moves past each match, so the texts must appear in this order and none can be
        // satisfied by an earlier occurrence.
        qsizetype at = 0;
        QStringList texts{data.linha1,
                          data.linha2,
                          data.linha3,
                          QStringLiteral("Cliente:") + data.nome,
                          QStringLiteral("Fone:") + data.fone,
                          QStringLiteral("Endereço:") + data.endereco};
        if (!data.complemento.isEmpty())
            texts << QStringLiteral("Complemento:") + data.complemento;
        if (!data.bairro.isEmpty())
            texts << QStringLiteral("Bairro:") + data.bairro;
        for (const auto& item : data.items)
            texts << plainQuantity(item.qtde) + item.desc_pro;
        texts << QStringLiteral("OBS.:") + data.obs << data.linha4;
        for (const QString& expected : texts) {
            const qsizetype found = text.indexOf(withoutBlanks(expected), at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("%1: %2").arg(columns).arg(expected)));
            at = found + withoutBlanks(expected).size();
        }
        // Each amount whole, its last character on the last column.
        for (const auto& item : data.items)
            QVERIFY2(amountAtEdge(print.lines, QString(), item.valor_tot.format(u"#,##0.00"), columns),
                     qPrintable(item.desc_pro));
        QVERIFY(amountAtEdge(print.lines, QStringLiteral("Total:"), data.total.format(u"#,##0.00"), columns));
    }
}

void TestTicket::amountsInOneColumn_data() {
    QTest::addColumn<int>("columns");
    for (const int columns : TicketWidths)
        QTest::addRow("%d columns", columns) << columns;
}

// Quantities right-aligned on the left, amounts on the right edge with their decimal commas
// one above the other, from the items down to the total.
void TestTicket::amountsInOneColumn() {
    QFETCH(int, columns);
    TicketData t = plainOrder();
    t.items = {
        {1, money("1"), QStringLiteral("Pastel"), money("10")},
        {2, money("12,5"), QStringLiteral("Caldo de cana com limão e gelo bem gelado"), money("1234,5")}};
    t.taxa = money("2");
    t.total = money("1246,5");
    const QStringList lines = ticketLines(t, columns);
    const QString rule(columns, QLatin1Char('-'));
    // The heading is the line after the second rule: indexOf(rule) finds the first rule, and the
    // search for the second starts one line later.
    const qsizetype heading = lines.indexOf(rule, lines.indexOf(rule) + 1) + 1;
    const QString headingLine = lines.at(heading);
    QCOMPARE(headingLine.size(), columns);
    QVERIFY(headingLine.startsWith(QStringLiteral("Qtde Descrição")));
    QVERIFY(headingLine.endsWith(QStringLiteral(" Valor")));
    // The first item: its quantity right-aligned in four places, then the amount in the last nine
    // columns; at 48 columns that is 39 + 9.
    QCOMPARE(lines.at(heading + 2),
             QStringLiteral("   1 Pastel").leftJustified(columns - 9) + QStringLiteral("    10,00"));
    QVERIFY(lines.at(heading + 3).startsWith(QStringLiteral("12,5 Caldo de cana")));
    QVERIFY(lines.at(heading + 3).endsWith(QStringLiteral(" 1.234,50")));
    // The description goes on under itself.
    QVERIFY(lines.at(heading + 4).startsWith(QStringLiteral("     ")));
    QVERIFY(!lines.at(heading + 4).trimmed().isEmpty());
    // For each caption, found keeps the last line that starts with it.
    for (const char* caption : {"Subtotal:", "Taxa:", "Total:"}) {
        const QString* found = nullptr;
        for (const QString& line : lines)
            if (line.trimmed().startsWith(QLatin1String(caption)))
                found = &line;
        QVERIFY2(found, caption);
        QCOMPARE(found->size(), columns);
        // Each amount ends in a comma and two digits, so the comma sits three places from the end
        // on every amount line.
        QCOMPARE(found->at(columns - 3), QLatin1Char(','));
    }
    QCOMPARE(lines.at(heading + 2).at(columns - 3), QLatin1Char(','));
    QCOMPARE(lines.at(heading + 3).at(columns - 3), QLatin1Char(','));
}

void TestTicket::customerAndOrder() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    const auto data = loadTicket(*db, numero);
    QVERIFY(data);
    for (const int columns : TicketWidths) {
        const QStringList lines = ticketLines(*data, columns);
        QVERIFY(lines.contains(QStringLiteral("Pedido nº %1").arg(numero)));
        QVERIFY(lines.contains(QStringLiteral("Fone: 1133334444")));
        QVERIFY(lines.contains(QStringLiteral("Bairro: Jardim São João")));
        QVERIFY(lines.contains(QStringLiteral("Data: 14/03/2026  Hora: 19:45:10")));
        // The complement may wrap at narrow widths, so it is matched with every blank removed.
        QVERIFY(withoutBlanks(lines.join(QString()))
                    .contains(QStringLiteral("Complemento:Casadosfundos,portãoverde")));
    }
    // A customer without complement or district prints neither caption.
    db->exec(QStringLiteral("update clientes set complemento=null, bairro=''"));
    const QString text = ticketLines(*loadTicket(*db, numero)).join(QLatin1Char('\n'));
    QVERIFY(!text.contains(QStringLiteral("Complemento")));
    QVERIFY(!text.contains(QStringLiteral("Bairro")));
    // An order whose customer is gone still prints.
    db->exec(QStringLiteral("delete from clientes"));
    // With the customer gone, the "Cliente:" line still prints, carrying no name.
    QVERIFY(ticketLines(*loadTicket(*db, numero)).contains(QStringLiteral("Cliente:")));
}

void TestTicket::endsWithFooterAndPaperFeed() {
    const QStringList lines = ticketLines(plainOrder());
    // From the end: the rule, the footer, then ten lines that are only "\r".
    QCOMPARE(lines.at(lines.size() - 12), Rule48);
    QCOMPARE(lines.at(lines.size() - 11), QStringLiteral("Varunda - www.varunda.com.br"));
    for (int i = lines.size() - 10; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), QStringLiteral("\r"));
    const QByteArray bytes = ticketBytes(lines);
    // ticketBytes ends each line with "\r\n", so each "\r" line becomes "\r\r\n".
    QVERIFY(bytes.endsWith(QByteArray("\r\r\n").repeated(10)));
}

void TestTicket::payment_data() {
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QString>("trocoPara");
    QTest::addColumn<QByteArray>("pix");
    QTest::addColumn<QStringList>("expected");
    // txid "42" and amount 12 are plainOrder's number and total.
    const QByteArray pix = pixFor(QStringLiteral("42"), money("12"));
    QTest::newRow("cash") << "D"
                          << "" << QByteArray() << QStringList{"Pagamento: Dinheiro"};
    QTest::newRow("cash with a note")
        << "D"
        << "50" << QByteArray() << QStringList{"Pagamento: Dinheiro", "Troco para: 50,00  Levar: 38,00"};
    // When the note equals the total of 12,00, the change is 0,00 and is still printed.
    QTest::newRow("cash, the note is the total")
        << "D"
        << "12" << QByteArray() << QStringList{"Pagamento: Dinheiro", "Troco para: 12,00  Levar: 0,00"};
    // 1.000,00 - 12,00 = 988,00, with a thousand dot in the note.
    QTest::newRow("cash, a large note")
        << "D"
        << "1000" << QByteArray()
        << QStringList{"Pagamento: Dinheiro", "Troco para: 1.000,00  Levar: 988,00"};
    QTest::newRow("card") << "C"
                          << "" << QByteArray() << QStringList{"Pagamento: Cartão"};
    // Card payment ignores a stored note: no change line is printed.
    QTest::newRow("card, a note left over") << "C"
                                            << "50" << QByteArray() << QStringList{"Pagamento: Cartão"};
    // What can be typed, instead of the code: the key, the receiver and the amount.
    QTest::newRow("pix") << "P"
                         << "" << pix
                         << QStringList{"Pagamento: PIX", "Chave PIX: loja@exemplo.com.br",
                                        "Recebedor: Pizzaria São João",
                                        QStringLiteral("Valor do PIX:").rightJustified(42) + " 12,00"};
    QTest::newRow("pix without a key") << "P"
                                       << "" << QByteArray() << QStringList{"Pagamento: PIX"};
    // An empty code prints no payment lines, even with a note of 50.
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
    if (!pix.isEmpty())
        t.recebedor = {QStringLiteral("loja@exemplo.com.br"), QStringLiteral("Pizzaria São João"),
                       QStringLiteral("São Paulo")};
    const TicketPrint print = layTicket(t);
    QCOMPARE(print.lines, ticketLines(t));
    QCOMPARE(afterTotal(print.lines), expected);
    // The OBS line follows right after the payment lines: the Total line's index, plus their
    // count, plus one.
    QCOMPARE(print.lines.at(print.lines.indexOf(QStringLiteral("Total:").rightJustified(42) + " 12,00") +
                            expected.size() + 1),
             QStringLiteral("OBS.: Sem cebola"));
    // The printer draws the code after the amount; the code's text is nowhere on the paper.
    QCOMPARE(print.qr, pix);
    // qrAfter is the index of the last payment line, or -1 when there is no code.
    QCOMPARE(print.qrAfter, pix.isEmpty() ? -1 : int(print.lines.indexOf(expected.last())));
    if (!pix.isEmpty()) {
        const QString text = withoutBlanks(print.lines.join(QString()));
        // Neither the first nor the last 20 bytes of the payload show up in the printed text.
        QVERIFY(!text.contains(QString::fromLatin1(pix.left(20))));
        QVERIFY(!text.contains(QString::fromLatin1(pix.right(20))));
    }
}

void TestTicket::storedPayment_data() {
    QTest::addColumn<QString>("pagamento");
    QTest::addColumn<QString>("trocoPara");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<bool>("code");
    QTest::addColumn<QStringList>("expected");
    const QString key = QStringLiteral("loja@exemplo.com.br");
    // 1.100,00 - 1.061,00 = 39,00, taken from the stored total.
    QTest::newRow("cash with a note")
        << "D"
        << "1100" << key << 0 << false
        << QStringList{"Pagamento: Dinheiro", "Troco para: 1.100,00  Levar: 39,00"};
    QTest::newRow("card") << "C"
                          << "" << key << 0 << false << QStringList{"Pagamento: Cartão"};
    QTest::newRow("pix") << "P"
                         << "" << key << 0 << true
                         << QStringList{"Pagamento: PIX", "Chave PIX: loja@exemplo.com.br",
                                        "Recebedor: Pizzaria São João",
                                        QStringLiteral("Valor do PIX:").rightJustified(39) + " 1.061,00"};
    // Without its code, the ticket says why.
    QTest::newRow("pix without a key")
        << "P"
        << ""
        << "" << 0 << false << QStringList{"Pagamento: PIX", "Sem código PIX: Chave PIX não configurada."};
    QTest::newRow("pix with a key that is none")
        << "P"
        << "" << QStringLiteral("loja@") << 0 << false
        << QStringList{"Pagamento: PIX", "Sem código PIX: Chave PIX inválida."};
    QTest::newRow("pix in dollars") << "P"
                                    << "" << key << 1 << false
                                    << QStringList{"Pagamento: PIX", "Sem código PIX: Valores em dólar."};
    QTest::newRow("stored before payments were kept") << ""
                                                      << "" << key << 0 << false << QStringList{};
    QTest::newRow("a letter this program does not know") << "X"
                                                         << "" << key << 0 << false << QStringList{};
}

void TestTicket::storedPayment() {
    QFETCH(QString, pagamento);
    QFETCH(QString, trocoPara);
    QFETCH(QString, chave);
    QFETCH(int, moeda);
    QFETCH(bool, code);
    QFETCH(QStringList, expected);
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    // An empty string becomes an SQL null, as in orders stored before these columns were filled.
    db->exec(QStringLiteral("update pedidos set pagamento=?, troco_para=? where numero=?"),
             {pagamento.isEmpty() ? db::Param(nullptr) : db::Param(pagamento),
              trocoPara.isEmpty() ? db::Param(nullptr) : db::Param(*Money::parse(trocoPara)), numero});
    // moeda 1 is the setting that gives the "Valores em dólar" reason for printing no code.
    db->exec(QStringLiteral("update geral set pix_chave=?, pix_nome=?, pix_cidade=?, moeda=?"),
             {chave, QStringLiteral("Pizzaria São João"), QStringLiteral("São Paulo"), moeda});
    const auto data = loadTicket(*db, numero);
    QVERIFY(data);
    QByteArray pix;
    if (code) {
        // Built with the order's number as txid and the stored total; loadTicket must produce the
        // identical payload.
        pix = pixFor(QString::number(numero), money("1061"));
        // The stored total, the order's number and the settings' receiver with its accents folded.
        QVERIFY(pix.contains("54071061.00"));
        QVERIFY(pix.contains("5917Pizzaria Sao Joao6009Sao Paulo"));
        const QByteArray txid = QByteArray::number(numero);
        // The txid stands after "05" and its two-digit length, just before "6304"; for order 1
        // that is "050116304".
        QVERIFY(pix.contains("05" + QByteArray::number(txid.size()).rightJustified(2, '0') + txid + "6304"));
    }
    QCOMPARE(data->pix, pix);
    const TicketPrint print = layTicket(*data);
    QCOMPARE(afterTotal(print.lines), expected);
    QCOMPARE(print.qr, pix);
}

void TestTicket::secondCopy_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("cancelado");
    QTest::newRow("plain, 48") << 0 << 48 << false;
    QTest::newRow("plain, 32, cancelled") << 0 << 32 << true;
    QTest::newRow("Epson, 42") << 1 << 42 << false;
    QTest::newRow("Bematech, 32, cancelled") << 2 << 32 << true;
}

// A copy printed again is the first, byte for byte, with the one line "2ª VIA" more in its
// heading.
void TestTicket::secondCopy() {
    QFETCH(int, protocol);
    QFETCH(int, columns);
    QFETCH(bool, cancelado);
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    db->exec(QStringLiteral("update pedidos set pagamento='P', cancelado=?, motivo=? where numero=?"),
             {cancelado, QStringLiteral("Cliente desistiu"), numero});
    db->exec(QStringLiteral("update geral set pix_chave='loja@exemplo.com.br', pix_nome='Loja', "
                            "pix_cidade='Recife'"));
    const auto data = loadTicket(*db, numero);
    QVERIFY(data);
    // Cut and drawer are both on, so any command they add sits the same in both copies and does
    // not disturb the comparison.
    const TicketEncoder encoder(TicketProtocol(protocol), true, true);
    const QByteArray first = encoder.encode(layTicket(*data, columns));
    const QByteArray second = encoder.encode(layTicket(*data, columns, PrintCopy::Second));
    QVERIFY(!first.contains("VIA"));
    // "2ª VIA" is six characters, centred with (columns - 6) / 2 spaces: 21 at 48 columns, 13 at
    // 32.
    const QString heading = QString((columns - 6) / 2, QLatin1Char(' ')) + QStringLiteral("2ª VIA");
    const QByteArray line =
        (protocol == 0 ? toWindows1252(heading) : TicketEncoder::toCodePage850(heading)) + "\r\n";
    const qsizetype at = second.indexOf(line);
    QVERIFY(at > 0);
    QCOMPARE(second.count(line), 1);
    // Removing that single line from the second copy must give the first copy exactly.
    QCOMPARE(QByteArray(second).remove(at, line.size()), first);
    // In the heading, drawn as tall as the shop's lines.
    const TicketPrint print = layTicket(*data, columns, PrintCopy::Second);
    // The heading sits at index 3, right after the shop's three lines; headerLines above 3 takes
    // it into the double-height header.
    QCOMPARE(print.lines.indexOf(heading), 3);
    QVERIFY(print.headerLines > 3);
}

void TestTicket::cancelled_data() {
    QTest::addColumn<QVariant>("cancelado"); // null: an order stored before cancelling was kept
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("cancelled with a reason")
        << QVariant(true) << "Cliente desistiu, pediu em outra pizzaria do bairro"
        << QStringList{QStringLiteral("CANCELADO"),
                       QStringLiteral("Motivo: Cliente desistiu, pediu em outra"),
                       QStringLiteral("pizzaria do bairro")};
    QTest::newRow("cancelled, no reason") << QVariant(true) << "" << QStringList{QStringLiteral("CANCELADO")};
    QTest::newRow("not cancelled") << QVariant(false) << "Esquecido" << QStringList{};
    QTest::newRow("null reads as not cancelled") << QVariant() << "" << QStringList{};
}

void TestTicket::cancelled() {
    QFETCH(QVariant, cancelado);
    QFETCH(QString, motivo);
    QFETCH(QStringList, expected);
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    const auto numero = storeOrder(*db);
    db->exec(QStringLiteral("update pedidos set cancelado=?, motivo=? where numero=?"),
             {cancelado.isNull() ? db::Param(nullptr) : db::Param(cancelado.toBool()), motivo, numero});
    const auto data = loadTicket(*db, numero);
    QVERIFY(data);
    const TicketPrint print = layTicket(*data);
    // After the shop's three lines, before the order's number.
    const QStringList between =
        print.lines.mid(3, print.lines.indexOf(QStringLiteral("Pedido nº %1").arg(numero)) - 3);
    QStringList trimmed;
    for (const QString& line : between)
        trimmed << line.trimmed();
    QCOMPARE(trimmed, expected);
    // Only the "CANCELADO" line joins the header; the reason lines print at normal height.
    QCOMPARE(print.headerLines, expected.isEmpty() ? 3 : 4);
    if (!expected.isEmpty())
        QCOMPARE(between.first(), QString(19, QLatin1Char(' ')) + QStringLiteral("CANCELADO"));
}

void TestTicket::windows1252() {
    // One byte per character in Windows-1252.
    QCOMPARE(toWindows1252(QStringLiteral("ção€ab")), QByteArray("\xe7\xe3o\x80"
                                                                 "ab"));
    // A character Windows-1252 lacks becomes "?".
    QCOMPARE(toWindows1252(QStringLiteral("→")), QByteArray("?"));
    // Each line is encoded and then followed by "\r\n".
    QCOMPARE(ticketBytes({QStringLiteral("é"), QStringLiteral("x")}), QByteArray("\xe9\r\nx\r\n"));
}

void TestTicket::portWritesTicket() {
    QTemporaryDir dir;
    // The port points at a file that does not exist yet; write returns no error and creates it.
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
    // The directory does not exist, so the open fails and the message names the port.
    FileTicketPort port(dir.filePath(QStringLiteral("no/such/lp0")));
    const auto error = port.write("x");
    QVERIFY(error);
    QCOMPARE(*error, QStringLiteral("Não foi possível abrir a impressora em %1.").arg(port.name()));
}

void TestTicket::portThatFailsPartWay() {
    // A device that takes the open but refuses every byte.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no device that fails writes here");
    // /dev/full accepts the open, but every write fails, so the error reports that writing did not
    // finish.
    FileTicketPort port(QStringLiteral("/dev/full"));
    const auto error = port.write(ticketBytes(ticketLines(plainOrder())));
    QVERIFY(error);
    QVERIFY2(error->contains(QStringLiteral("não terminou")), qPrintable(*error));
}

void TestTicket::portName() {
    // The environment variable overrides the port name; once it is unset, the platform default
    // applies.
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

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestTicket)
#include "tst_ticket.moc"
