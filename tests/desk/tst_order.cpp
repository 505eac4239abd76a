/*
 * Tests the order model with no window shown: line amounts in reais or dollars, the checks on
 * inserting a line and on saving, the ceiling of 99.999.999,99 on totals, the cash note, and the
 * time, fee and key helpers. Each slot builds a fresh Order and adds lines through insere, whose
 * Answer is either done or refused with a message and the name of the field to focus.
 * confereGravacao checks a SaveInput of typed texts and fills an OrderHeader only when it answers
 * done. The `_data` slots give rows that their test slot fetches one by one, and every amount is a
 * Money read from decimal-comma text.
 */
#include "order.h"

#include <QTest>

using namespace varunda;

namespace {

// Reads a decimal-comma literal such as "1,5" or "99999999,99" into Money; the tests pass only
// literals that parse.
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// Builds a Product from its code, name and decimal-comma price, so rows can state prices as text.
Product product(std::int64_t codigo, const char* produto, const char* valor) {
    return Product{codigo, QString::fromUtf8(produto), money(valor)};
}

// A customer, two lines and fields that pass every check.
SaveInput goodInput() {
    // Typed fields in the order the struct takes them: customer code "7", fee "3,00", date, time,
    // note, cash payment and an empty last text; saveHeader shows each one read back.
    return {QStringLiteral("7"),
            QStringLiteral("3,00"),
            QStringLiteral("14/03/2026"),
            QStringLiteral("21:30:05"),
            QStringLiteral("troco para 50"),
            PaymentMethod::Cash,
            QString()};
}

} // namespace

// Order, its save checks and its free helpers, exercised without a window, through slots that each
// start from an empty order.
class TestOrder : public QObject {
    Q_OBJECT
private slots:
    void lineAmounts_data();
    void lineAmounts();
    void insertionChecks_data();
    void insertionChecks();
    void refusalChangesNothing();
    void removalKeepsSubtotalExact();
    void saveChecks_data();
    void saveChecks();
    void limits_data();
    void limits();
    void saveHeader();
    void payment_data();
    void payment();
    void validaHora_data();
    void validaHora();
    void fee_data();
    void fee();
    void quantityTexts();
    void saveKey();
};

// A price typed in dollars is first turned into reais by the rate; the line's total is quantity
// times that unit price, and the subtotal is expected in cents.
void TestOrder::lineAmounts_data() {
    QTest::addColumn<QString>("qtde");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("cotacao");
    QTest::addColumn<QString>("unitShown");
    QTest::addColumn<QString>("totalShown");
    QTest::addColumn<QString>("subtotal"); // the line rounded to cents once

    QTest::newRow("reais") << "2"
                           << "12,50" << 0 << "0"
                           << "12,50"
                           << "25,00"
                           << "25";
    // 10,00 at a rate of 2,50 gives a unit of 25,00, and two of them give 50,00.
    QTest::newRow("dollars") << "2"
                             << "10,00" << 1 << "2,50"
                             << "25,00"
                             << "50,00"
                             << "50";
    // The rate only counts in the dollar mode.
    QTest::newRow("rate ignored in reais") << "2"
                                           << "10,00" << 0 << "2,50"
                                           << "10,00"
                                           << "20,00"
                                           << "20";
    // 1,5 × 12,35 = 18,525, which is kept as 18,53: the half cent rounds up.
    QTest::newRow("fractional quantity") << "1,5"
                                         << "12,35" << 0 << "0"
                                         << "12,35"
                                         << "18,53"
                                         << "18,53";
    // 3,3333 × 5,1234 = 17,0778…, shown as 17,08; 0,25 of that is 4,269… or, from the shown unit,
    // exactly 4,27, so either route gives 4,27.
    QTest::newRow("dollar fractions") << "0,25"
                                      << "3,3333" << 1 << "5,1234"
                                      << "17,08"
                                      << "4,27"
                                      << "4,27";
}

// Inserts one line and checks its quantity, unit and total, both as text and as exact Money, then
// the subtotal and the total, which adds the fee set first.
void TestOrder::lineAmounts() {
    QFETCH(QString, qtde);
    QFETCH(QString, valor);
    QFETCH(int, moeda);
    QFETCH(QString, cotacao);
    QFETCH(QString, unitShown);
    QFETCH(QString, totalShown);
    QFETCH(QString, subtotal);

    Order order;
    // A fee of 3 makes total() differ from subtotal(), so the last check proves that the fee is
    // added once on top of the lines.
    order.setFee(money("3"));
    QVERIFY(order
                .insere(qtde, Product{5, QStringLiteral("Pizza"), *Money::parse(valor)}, moeda,
                        *Money::parse(cotacao))
                .done());

    QCOMPARE(order.lines().size(), 1);
    const OrderLine& line = order.lines().first();
    QCOMPARE(line.quantidade, *Money::parse(qtde));
    QCOMPARE(line.unitario.format(u"##0.00"), unitShown);
    QCOMPARE(line.total.format(u"##0.00"), totalShown);
    // The stored total must equal the shown figure exactly, not merely format to the same text.
    QCOMPARE(line.total, *Money::parse(totalShown));
    QCOMPARE(order.subtotal(), *Money::parse(subtotal));
    QCOMPARE(order.total(), *Money::parse(subtotal) + money("3"));
}

// Each row is one refused insertion into an order that already holds two lines, with the message
// expected and the field given focus.
void TestOrder::insertionChecks_data() {
    QTest::addColumn<QString>("qtde");
    QTest::addColumn<bool>("withProduct");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("empty quantity") << "" << true << 9 << "Digite a quantidade."
                                    << "qua";
    // What the previous insertion leaves in the field.
    QTest::newRow("two blanks") << "  " << true << 9 << "Digite a quantidade."
                                << "qua";
    QTest::newRow("pasted letters") << "ab" << true << 9 << "Quantidade inválida."
                                    << "qua";
    // Nothing, or less than nothing, is no line: a pasted "-2" would raise the stock.
    QTest::newRow("zero") << "0" << true << 9 << "Quantidade inválida."
                          << "qua";
    QTest::newRow("pasted negative") << "-2" << true << 9 << "Quantidade inválida."
                                     << "qua";
    QTest::newRow("rounds to nothing") << "0,00001" << true << 9 << "Quantidade inválida."
                                       << "qua";
    // The quantity is checked before the product: "x" with no product chosen reports the quantity
    // and not the missing product.
    QTest::newRow("quantity before product") << "x" << false << 0 << "Quantidade inválida."
                                             << "qua";
    // A valid quantity with no product passes the quantity check, so only the product is reported.
    QTest::newRow("no product") << "2" << false << 0 << "Escolha o produto a inserir no pedido."
                                << "cod_pro";
    // Code 5 is already in the order from the setup, with a different name and price, so the code
    // alone makes it a duplicate.
    QTest::newRow("product already in") << "1" << true << 5 << "Este produto já foi inserido no pedido."
                                        << "cod_pro";
    // Free items too: two lines of one product would share one stock exit.
    QTest::newRow("free product already in") << "1" << true << 6 << "Este produto já foi inserido no pedido."
                                             << "cod_pro";
}

// Every refusal must leave both setup lines and their subtotal untouched.
void TestOrder::insertionChecks() {
    QFETCH(QString, qtde);
    QFETCH(bool, withProduct);
    QFETCH(int, codigo);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Order order;
    // A free line, priced 0, with code 6; the row "free product already in" repeats that code.
    QVERIFY(order.insere(u"1", product(6, "Brinde", "0"), 0, Money()).done());
    QVERIFY(order.insere(u"2", product(5, "Pizza", "30"), 0, Money()).done());
    // With no product, insere receives an empty optional, just as the desk passes it when nothing
    // is chosen.
    const auto refusal =
        order.insere(qtde, withProduct ? std::optional(product(codigo, "X", "1")) : std::nullopt, 0, Money());
    QVERIFY(refusal.refused());
    QCOMPARE(refusal.message, message);
    QCOMPARE(refusal.focus, focus);
    QCOMPARE(order.lines().size(), 2);
    // 1 × 0 + 2 × 30 = 60.
    QCOMPARE(order.subtotal(), money("60"));
}

// An empty order still owes the fee, so total() is the fee alone and never less.
void TestOrder::refusalChangesNothing() {
    Order order;
    order.setFee(money("2"));
    QVERIFY(order.insere(u"", product(5, "Pizza", "30"), 0, Money()).refused());
    QVERIFY(order.isEmpty());
    QCOMPARE(order.subtotal(), Money());
    QCOMPARE(order.total(), money("2"));
}

void TestOrder::removalKeepsSubtotalExact() {
    Order order;
    // 1,5 × 0,33 = 0,495, a line that does not fall on a whole cent.
    QVERIFY(order.insere(u"1,5", product(1, "A", "0,33"), 0, Money()).done()); // 0,495: shown 0,50
    QVERIFY(order.insere(u"1", product(2, "B", "10"), 0, Money()).done());
    QVERIFY(order.insere(u"3", product(3, "C", "1,10"), 0, Money()).done());
    // 0,50 + 10,00 + 3,30 = 13,80.
    QCOMPARE(order.subtotal(), money("13,80"));

    // Removes by position: the middle line goes, and the other two keep their order, as the codes
    // 1 and 3 show.
    order.remove(1);
    QCOMPARE(order.lines().size(), 2);
    QCOMPARE(order.lines()[0].cod_pro, 1);
    QCOMPARE(order.lines()[1].cod_pro, 3);
    // 0,50 + 3,30 = 3,80 once the line of 10,00 is gone.
    QCOMPARE(order.subtotal(), money("3,80"));
    order.remove(0);
    order.remove(0);
    // Nothing left over from rounding the shown totals.
    QCOMPARE(order.subtotal(), Money());
    // Removing from an empty order does nothing: no error and no change.
    order.remove(0); // nothing to remove
    QVERIFY(order.isEmpty());
}

// One field of otherwise good input is spoiled per row; `field` tells saveChecks which one, and
// "taxa+data" spoils both.
void TestOrder::saveChecks_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("withLines");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("no customer") << "cod_cli"
                                 << "" << true << "Escolha o cliente."
                                 << "fon";
    QTest::newRow("no lines") << ""
                              << "" << false << "Pedido sem itens."
                              << "qua";
    // The customer comes first even when there are no lines either.
    QTest::newRow("customer before lines") << "cod_cli"
                                           << "" << false << "Escolha o cliente."
                                           << "fon";
    QTest::newRow("fee with letters") << "taxa"
                                      << "abc" << true << "Taxa inválida."
                                      << "tax";
    QTest::newRow("empty fee") << "taxa"
                               << "" << true << "Taxa inválida."
                               << "tax";
    QTest::newRow("negative fee") << "taxa"
                                  << "-2" << true << "Taxa inválida."
                                  << "tax";
    QTest::newRow("blank date") << "data"
                                << "  /  /    " << true << "Data inválida."
                                << "dat_ped";
    QTest::newRow("31 April") << "data"
                              << "31/04/2026" << true << "Data inválida."
                              << "dat_ped";
    // Fee and date are both "x" here; the fee is reported, so the fee is checked before the date.
    QTest::newRow("fee before date") << "taxa+data"
                                     << "x" << true << "Taxa inválida."
                                     << "tax";
    // Hours run from 00 to 23 only, so 24:00:00 is refused even though it reads as midnight.
    QTest::newRow("24:00:00") << "hora"
                              << "24:00:00" << true << "hora inválida."
                              << "hor";
    QTest::newRow("12:60:00") << "hora"
                              << "12:60:00" << true << "hora inválida."
                              << "hor";
    QTest::newRow("12:00:60") << "hora"
                              << "12:00:60" << true << "hora inválida."
                              << "hor";
    // Underscores left by the time field's mask make the time invalid.
    QTest::newRow("half typed") << "hora"
                                << "12:3_:__" << true << "hora inválida."
                                << "hor";
    // With the lines' 60,00 it wrapped round to a negative total.
    QTest::newRow("absurd fee") << "taxa"
                                << "922337203685477" << true << limiteDoTotal() << "tax";
    // Past what an amount can hold at all: not a fee.
    QTest::newRow("fee past every amount") << "taxa"
                                           << "9999999999999999" << true << "Taxa inválida."
                                           << "tax";
}

// The largest fee, quantity and price, and sums at the edge of 99.999.999,99: each line is
// taken or refused when inserted, the fee when the order is saved, and a taken order's total
// is exactly its lines and fee.
void TestOrder::limits_data() {
    // Each entry becomes its own product with code 100 + index, so no line is refused as a
    // duplicate.
    QTest::addColumn<QStringList>("lines"); // quantity:price, one product each
    QTest::addColumn<int>("taken");         // lines taken; the next one is refused
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("total"); // "" when the save is refused
    // 0,01 + 99.999.999,98 = 99.999.999,99, the highest total taken.
    QTest::newRow("largest fee alone") << QStringList{"1:0,01"} << 1 << "99999999,98"
                                       << "99.999.999,99";
    // 0,01 + 99.999.999,99 = 100.000.000,00, one cent past the ceiling, so the save is refused.
    QTest::newRow("fee one cent past") << QStringList{"1:0,01"} << 1 << "99999999,99"
                                       << "";
    QTest::newRow("absurd fee") << QStringList{"1:100"} << 1 << "922337203685477"
                                << "";
    QTest::newRow("largest price") << QStringList{"1:99999999,99"} << 1 << "0"
                                   << "99.999.999,99";
    // The price alone reaches the ceiling, so even a fee of 0,01 is refused at the save.
    QTest::newRow("largest price and a fee") << QStringList{"1:99999999,99"} << 1 << "0,01"
                                             << "";
    // 9999 × 9999,99 = 99.989.900,01, and adding 10.099,98 makes 99.999.999,99 exactly.
    QTest::newRow("lines to the edge") << QStringList{"9999:9999,99", "1:10099,98"} << 2 << "0"
                                       << "99.999.999,99";
    // 10.099,99 would bring it to 100.000.000,00, so only the first line stays and the save is
    // taken with that line alone.
    QTest::newRow("second line past the edge") << QStringList{"9999:9999,99", "1:10099,99"} << 1 << "0"
                                               << "99.989.900,01";
    // The first line alone is past the ceiling, so nothing is taken and the slot ends before
    // saving.
    QTest::newRow("largest quantity x largest price") << QStringList{"9999:99999999,99"} << 0 << "0"
                                                      << "";
    // A product that large is refused with the ceiling's message, not as an invalid quantity.
    QTest::newRow("quantity past 64 bits") << QStringList{"922337203685477:922337203685477"} << 0 << "0"
                                           << "";
}

// Inserts the lines in order, checks which are taken, and then saves with the row's fee to see
// whether the total is taken or refused.
void TestOrder::limits() {
    QFETCH(QStringList, lines);
    QFETCH(int, taken);
    QFETCH(QString, fee);
    QFETCH(QString, total);

    Order order;
    for (int i = 0; i < lines.size(); ++i) {
        // Splits "quantity:price" at the colon; the price part can carry a decimal comma but never
        // a colon.
        const QString quantity = lines[i].section(QLatin1Char(':'), 0, 0);
        const Product p{100 + i, QStringLiteral("P%1").arg(i),
                        *Money::parse(lines[i].section(QLatin1Char(':'), 1))};
        // A line refused for the ceiling must leave the subtotal exactly as it was.
        const Money before = order.subtotal();
        const Answer a = order.insere(quantity, p, 0, Money());
        // Lines before index `taken` are accepted and every later one is refused.
        QCOMPARE(a.done(), i < taken);
        if (!a.done()) {
            QCOMPARE(a.message, limiteDoTotal());
            QCOMPARE(a.focus, QStringLiteral("qua"));
            QCOMPARE(order.subtotal(), before);
        }
    }
    QCOMPARE(int(order.lines().size()), taken);
    if (order.isEmpty())
        return;

    // Starts from input that passes every check, so the fee is the only thing that can refuse the
    // save.
    SaveInput input = goodInput();
    input.taxa = fee;
    input.obs.clear();
    OrderHeader header;
    const Answer saved = order.confereGravacao(input, header);
    // An empty total with every line taken means the fee is what pushes the order past the
    // ceiling.
    if (total.isEmpty() && taken == lines.size()) {
        QVERIFY(saved.refused());
        QCOMPARE(saved.message, limiteDoTotal());
        QCOMPARE(saved.focus, QStringLiteral("tax"));
        // totalWith gives no value when lines plus fee pass the ceiling, which matches the refusal
        // at the save.
        QVERIFY(!order.totalWith(*Money::parse(fee)));
        // The desk's figure never turns negative meanwhile.
        order.setFee(feeValue(fee));
        QVERIFY(order.total() > Money());
        return;
    }
    // Every other row that reaches here has a total in range, and the save must take it.
    QVERIFY(saved.done());
    const Money expected = total.isEmpty() ? Money() : *Money::parse(total);
    QCOMPARE(order.totalWith(header.taxa), std::optional(expected));
    // The figure is compared in the grouped form, e.g. 99.999.999,99.
    QCOMPARE(order.totalWith(header.taxa)->format(u"#,##0.00"), total);
}

// Spoils the field named by the row, saves, and expects the row's message and focus.
void TestOrder::saveChecks() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, withLines);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Order order;
    if (withLines)
        QVERIFY(order.insere(u"2", product(5, "Pizza", "30"), 0, Money()).done());
    SaveInput input = goodInput();
    if (field == QLatin1String("cod_cli"))
        input.cod_cli = value;
    // startsWith and endsWith let "taxa+data" set both the fee and the date to the same bad value.
    if (field.startsWith(QLatin1String("taxa")))
        input.taxa = value;
    if (field == QLatin1String("data") || field.endsWith(QLatin1String("data")))
        input.data = value;
    if (field == QLatin1String("hora"))
        input.hora = value;

    OrderHeader header;
    // The header is filled in only on success; these rows read only the refusal.
    const auto refusal = order.confereGravacao(input, header);
    QVERIFY(refusal.refused());
    QCOMPARE(refusal.message, message);
    QCOMPARE(refusal.focus, focus);
}

// A taken save fills the header with the typed fields converted: code to int, fee to Money, date
// and time to QDate and QTime.
void TestOrder::saveHeader() {
    Order order;
    QVERIFY(order.insere(u"2", product(5, "Pizza", "30"), 0, Money()).done());
    SaveInput input = goodInput();
    // 23:59:59, the last valid second, goes through to the header unchanged.
    input.hora = QStringLiteral("23:59:59");
    OrderHeader header;
    QVERIFY(order.confereGravacao(input, header).done());
    QCOMPARE(header.cod_cli, 7);
    QCOMPARE(header.taxa, money("3"));
    QCOMPARE(header.data, QDate(2026, 3, 14));
    QCOMPARE(header.hora, QTime(23, 59, 59));
    QCOMPARE(header.obs, QStringLiteral("troco para 50"));

    // A free delivery is stored as it is; a fee is kept to cents, like the lines.
    input.taxa = QStringLiteral("0");
    // A fee of "0" is taken and stored as zero Money, not refused as empty.
    QVERIFY(order.confereGravacao(input, header).done());
    QCOMPARE(header.taxa, Money());
    input.taxa = QStringLiteral("2,005");
    QVERIFY(order.confereGravacao(input, header).done());
    // "2,005" is kept as 2,01: the half cent rounds up, as with the lines.
    QCOMPARE(header.taxa, money("2,01"));
}

// Each row saves an order that owes 63,00 with one payment method and note; an empty message means
// the save is taken.
void TestOrder::payment_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("troco");
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::addColumn<QString>("stored");  // the note kept, empty for none

    // Two pizzas at 30 and a fee of 3: 63,00 owed.
    const int cash = int(PaymentMethod::Cash), card = int(PaymentMethod::Card), pix = int(PaymentMethod::Pix);
    QTest::newRow("cash, exact") << cash << ""
                                 << ""
                                 << "";
    QTest::newRow("cash, blanks") << cash << "   "
                                  << ""
                                  << "";
    // A note of 100 is kept as 100,00, and the change to carry is 100,00 − 63,00 = 37,00.
    QTest::newRow("cash, note of 100") << cash << "100"
                                       << ""
                                       << "100,00";
    QTest::newRow("cash, note equal to the total") << cash << "63,00"
                                                   << ""
                                                   << "63,00";
    QTest::newRow("cash, note with grouping") << cash << "1.000,00"
                                              << ""
                                              << "1.000,00";
    // 62,99 is below the 63,00 owed, so the note is refused.
    QTest::newRow("cash, a cent short") << cash << "62,99"
                                        << "Troco menor que o total do pedido."
                                        << "";
    QTest::newRow("cash, note of 50") << cash << "50"
                                      << "Troco menor que o total do pedido."
                                      << "";
    QTest::newRow("cash, letters") << cash << "cinquenta"
                                   << "Troco inválido."
                                   << "";
    // Zero is read as a bad note, not as "no note"; only an empty or blank field means no note.
    QTest::newRow("cash, zero") << cash << "0"
                                << "Troco inválido."
                                << "";
    QTest::newRow("cash, negative") << cash << "-100"
                                    << "Troco inválido."
                                    << "";
    // Change is never carried for a card or PIX, whatever the field still holds.
    QTest::newRow("card drops the note") << card << "100"
                                         << ""
                                         << "";
    QTest::newRow("PIX ignores a short note") << pix << "10"
                                              << ""
                                              << "";
}

// Saves with the row's method and note; a refusal must point at troco_para, and a taken save
// stores the method and, for cash, the note.
void TestOrder::payment() {
    QFETCH(int, method);
    QFETCH(QString, troco);
    QFETCH(QString, message);
    QFETCH(QString, stored);

    Order order;
    QVERIFY(order.insere(u"2", product(5, "Pizza", "30"), 0, Money()).done());
    SaveInput input = goodInput();
    input.pagamento = PaymentMethod(method);
    input.troco_para = troco;
    OrderHeader header;
    const Answer answer = order.confereGravacao(input, header);
    if (!message.isEmpty()) {
        QVERIFY(answer.refused());
        QCOMPARE(answer.message, message);
        QCOMPARE(answer.focus, QStringLiteral("troco_para"));
        return;
    }
    QVERIFY2(answer.done(), qPrintable(answer.message));
    QCOMPARE(header.pagamento, PaymentMethod(method));
    // Card and PIX rows expect no stored note even when the field holds a number.
    QCOMPARE(header.troco_para.has_value(), !stored.isEmpty());
    if (header.troco_para) {
        QCOMPARE(header.troco_para->format(u"#,##0.00"), stored);
        // The change to carry is the note minus subtotal and fee, so 100 gives 37.
        QCOMPARE(changeToCarry(header.troco_para, order.subtotal() + header.taxa),
                 *header.troco_para - money("63"));
    }
}

// The time text must be eight characters with digits in the six number positions, each in range.
void TestOrder::validaHora_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("24:00:00") << "24:00:00" << false;
    QTest::newRow("23:59:59") << "23:59:59" << true;
    QTest::newRow("12:60:00") << "12:60:00" << false;
    QTest::newRow("12:00:60") << "12:00:60" << false;
    QTest::newRow("00:00:00") << "00:00:00" << true;
    QTest::newRow("prompts left") << "__:__:__" << false;
    QTest::newRow("hour half typed") << "1_:00:00" << false;
    // The separators are not looked at.
    QTest::newRow("other separators") << "12x30y00" << true;
    QTest::newRow("empty") << "" << false;
    // Only four characters long, so it is refused whatever its digits.
    QTest::newRow("short") << "1:30" << false;
}

// valida_hora is a free function that works on the text alone; no Order is needed.
void TestOrder::validaHora() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(valida_hora(text), valid);
}

// normalizaTaxa rewrites a typed fee in pt-BR form with two decimals, and feeValue reads the same
// text into Money.
void TestOrder::fee_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<QString>("value");

    QTest::newRow("whole") << "3"
                           << "3,00"
                           << "3";
    QTest::newRow("comma") << "2,5"
                           << "2,50"
                           << "2,5";
    QTest::newRow("thousands") << "1234,5"
                               << "1.234,50"
                               << "1234,5";
    // A point followed by three digits is read as grouping: 1.234 is a thousand and more.
    QTest::newRow("thousands grouped") << "1.234"
                                       << "1.234,00"
                                       << "1234";
    // A point followed by one digit is read as a decimal point, so 2.5 is two and a half.
    QTest::newRow("point decimals") << "2.5"
                                    << "2,50"
                                    << "2,5";
    // Text that is not a number normalises to 0,00 and counts as zero, with no error.
    QTest::newRow("letters") << "abc"
                             << "0,00"
                             << "0";
    QTest::newRow("empty") << ""
                           << "0,00"
                           << "0";
}

// Both helpers are checked on the same typed text so the shown and the stored fee agree.
void TestOrder::fee() {
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    QFETCH(QString, value);
    QCOMPARE(normalizaTaxa(typed), normalised);
    QCOMPARE(feeValue(typed), *Money::parse(value));
}

// quantityText drops trailing zeros, keeps up to four decimals and keeps the sign.
void TestOrder::quantityTexts() {
    QCOMPARE(quantityText(money("2")), QStringLiteral("2"));
    QCOMPARE(quantityText(money("1,5")), QStringLiteral("1,5"));
    QCOMPARE(quantityText(money("0,0025")), QStringLiteral("0,0025"));
    QCOMPARE(quantityText(money("-3,25")), QStringLiteral("-3,25"));
}

// Each order gets its own key at construction: 36 characters with no braces.
void TestOrder::saveKey() {
    Order order;
    const QString chave = order.chave();
    QCOMPARE(chave.size(), 36);
    QVERIFY(!chave.contains(u'{'));
    // A second order gets a different key, even one built right after.
    QVERIFY(Order().chave() != chave);
    // Kept while the order is composed and after a save whose answer was lost.
    QVERIFY(order.insere(u"1", Product{5, QStringLiteral("Pizza"), money("30")}, 0, Money()).done());
    // Setting a number, as a save does, keeps the key, so sending the same order again reuses it.
    order.setNumero(12);
    QCOMPARE(order.chave(), chave);
    // novaChave gives a fresh key of the same shape and different from the last one.
    order.novaChave();
    QCOMPARE(order.chave().size(), 36);
    QVERIFY(order.chave() != chave);
}

// Builds a test runner with no GUI, since these slots never show a window.
QTEST_GUILESS_MAIN(TestOrder)
#include "tst_order.moc"
