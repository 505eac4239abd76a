/*
 * Tests varunda::Money, a fixed-point amount whose raw value holds four decimal places, so 3 units
 * is raw 30000. Each *_data slot declares columns and then adds rows, and QtTest runs the matching
 * slot once per row, reading the columns with QFETCH. The rows cover several areas. Parsing reads
 * comma-decimal text grouped with points, and formatting prints two decimals. Parse, format, times
 * and dividedBy all round half away from zero. At the 64-bit ends the checked methods return no
 * value, while the plain operators clamp.
 */
#include "money.h"

#include <QTest>

#include <limits>

using varunda::Money;

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void formatCount_data();
    void formatCount();
    void roundedUnits_data();
    void roundedUnits();
    void times_data();
    void times();
    void dividedBy_data();
    void dividedBy();
    void dividedByZero();
    void checkedArithmetic_data();
    void checkedArithmetic();
    void operatorsSaturate();
    void largest();
    void unitPriceKeptOrReadBack_data();
    void unitPriceKeptOrReadBack();
};

// A raw value of -1 with valid=false marks text that is not a number.
void TestMoney::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("raw");

    // Raw is the amount times 10,000, so "12,5" gives 12.5 × 10,000 = 125000; a comma marks the
    // decimals and points separate digit groups.
    QTest::newRow("whole") << "3" << true << qint64(30000);
    QTest::newRow("decimal") << "12,5" << true << qint64(125000);
    QTest::newRow("grouped") << "1.234,50" << true << qint64(12345000);
    QTest::newRow("two groups") << "1.234.567,89" << true << qint64(12345678900);
    // Grouping points are optional, but where they appear every later group must hold exactly
    // three digits and the first at most three, as the short, long and long-first-group rows
    // require.
    QTest::newRow("ungrouped thousands") << "1234,5" << true << qint64(12345000);
    QTest::newRow("negative") << "-3" << true << qint64(-30000);
    QTest::newRow("plus sign") << "+7,25" << true << qint64(72500);
    QTest::newRow("leading comma") << ",5" << true << qint64(5000);
    QTest::newRow("trailing comma") << "5," << true << qint64(50000);
    QTest::newRow("negative fraction only") << "-,5" << true << qint64(-5000);
    QTest::newRow("surrounding spaces") << "  42,1 " << true << qint64(421000);
    QTest::newRow("leading zeros") << "007" << true << qint64(70000);
    QTest::newRow("four decimals") << "0,1234" << true << qint64(1234);
    // Text beyond four decimals rounds half away from zero: 0,00005 becomes raw 1, and -1,23455
    // becomes -12346 rather than -12345.
    QTest::newRow("fifth decimal rounds up") << "0,00005" << true << qint64(1);
    QTest::newRow("fifth decimal rounds down") << "0,00004" << true << qint64(0);
    QTest::newRow("negative rounds away") << "-1,23455" << true << qint64(-12346);
    // Rounding can carry through every digit: 9,99995 is 99999.5 raw, which rounds to 100000.
    QTest::newRow("rounding carries") << "9,99995" << true << qint64(100000);
    QTest::newRow("minus zero") << "-0" << true << qint64(0);
    // The largest row is exactly qint64 max; the negative row reaches minus max, not qint64 min.
    QTest::newRow("largest") << "922.337.203.685.477,5807" << true << std::numeric_limits<qint64>::max();
    QTest::newRow("largest negative")
        << "-922337203685477,5807" << true << -std::numeric_limits<qint64>::max();

    QTest::newRow("empty") << "" << false << qint64(-1);
    QTest::newRow("blank") << "   " << false << qint64(-1);
    QTest::newRow("comma alone") << "," << false << qint64(-1);
    QTest::newRow("sign alone") << "-" << false << qint64(-1);
    QTest::newRow("short group") << "1.23" << false << qint64(-1);
    QTest::newRow("long group") << "1.2345" << false << qint64(-1);
    QTest::newRow("long first group") << "1234.567" << false << qint64(-1);
    QTest::newRow("leading point") << ".5" << false << qint64(-1);
    QTest::newRow("trailing point") << "1." << false << qint64(-1);
    QTest::newRow("point after comma") << "1,234.5" << false << qint64(-1);
    QTest::newRow("two commas") << "1,2,3" << false << qint64(-1);
    QTest::newRow("letters") << "abc" << false << qint64(-1);
    QTest::newRow("trailing letter") << "12a" << false << qint64(-1);
    QTest::newRow("inner space") << "1 2" << false << qint64(-1);
    QTest::newRow("space after sign") << "- 5" << false << qint64(-1);
    QTest::newRow("two signs") << "--5" << false << qint64(-1);
    QTest::newRow("trailing sign") << "5-" << false << qint64(-1);
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0663") << false << qint64(-1);
    // One raw step past max fails, and so does a fifth decimal that rounds up past max.
    QTest::newRow("overflow") << "922337203685477,5808" << false << qint64(-1);
    QTest::newRow("overflow by rounding") << "922337203685477,58075" << false << qint64(-1);
    QTest::newRow("far too large") << "99999999999999999999999999" << false << qint64(-1);
}

void TestMoney::parse() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, raw);

    // Both parse and isNumeric are checked against the same valid column, so they must accept
    // exactly the same text; raw is read only for valid rows, so the -1 in invalid rows is never
    // compared.
    const std::optional<Money> m = Money::parse(text);
    QCOMPARE(m.has_value(), valid);
    QCOMPARE(varunda::isNumeric(text), valid);
    if (valid)
        QCOMPARE(m->raw(), raw);
}

void TestMoney::format_data() {
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // Patterns with a comma give point-grouped output and the others print the integer part
    // ungrouped; in every expected string the decimal separator is a comma.
    const QStringList grouping = {"###,##0.00", "#,##0.00"};
    const QStringList plain = {"##0.00", "###0.00", "#0.00"};
    struct Case {
        const char* name;
        qint64 raw;
        const char* grouped;
        const char* ungrouped;
    };
    // Output rounds raw to two decimals half away from zero: 12350 (1,235) gives 1,24 and -12350
    // gives -1,24; -49 rounds to zero and loses its sign, while -50 gives -0,01.
    const Case cases[] = {
        {"zero", 0, "0,00", "0,00"},
        {"half", 5000, "0,50", "0,50"},
        {"hundreds", 9999900, "999,99", "999,99"},
        {"thousand", 10000000, "1.000,00", "1000,00"},
        {"negative thousands", -12345000, "-1.234,50", "-1234,50"},
        {"several groups", 12345678901234, "1.234.567.890,12", "1234567890,12"},
        {"half cent rounds up", 12350, "1,24", "1,24"},
        {"below half cent", 12349, "1,23", "1,23"},
        {"negative half cent rounds away", -12350, "-1,24", "-1,24"},
        {"rounding carries into a group", 9999950, "1.000,00", "1000,00"},
        {"rounds to zero, no sign", -49, "0,00", "0,00"},
        {"smallest that keeps its sign", -50, "-0,01", "-0,01"},
        {"largest", std::numeric_limits<qint64>::max(), "922.337.203.685.477,58", "922337203685477,58"},
        {"most negative", std::numeric_limits<qint64>::min(), "-922.337.203.685.477,58",
         "-922337203685477,58"},
    };
    // Each case fans out into five rows, one per pattern, named by case and pattern so a failure
    // shows which pattern broke.
    for (const Case& c : cases) {
        for (const QString& p : grouping)
            QTest::addRow("%s %s", c.name, qPrintable(p)) << c.raw << p << QString::fromLatin1(c.grouped);
        for (const QString& p : plain)
            QTest::addRow("%s %s", c.name, qPrintable(p)) << c.raw << p << QString::fromLatin1(c.ungrouped);
    }
}

void TestMoney::format() {
    QFETCH(qint64, raw);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(Money::fromRaw(raw).format(pattern), expected);
}

void TestMoney::formatCount_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");
    // formatCount groups whole numbers in threes with points; the lowest row needs qint64 min
    // printed in full, although its magnitude exceeds qint64 max.
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("three digits") << qint64(999) << "999";
    QTest::newRow("four digits") << qint64(1000) << "1.000";
    QTest::newRow("a year of orders") << qint64(199890) << "199.890";
    QTest::newRow("seven digits") << qint64(2000000) << "2.000.000";
    QTest::newRow("negative") << qint64(-16977) << "-16.977";
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-9.223.372.036.854.775.808";
}

void TestMoney::formatCount() {
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(varunda::formatCount(n), expected);
}

void TestMoney::roundedUnits_data() {
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("units");
    // roundedUnits rounds raw to whole units half away from zero: 25000 (2,5) gives 3, -25000
    // gives -3, and 24999 gives 2.
    QTest::newRow("exact") << qint64(30000) << qint64(3);
    QTest::newRow("just below half") << qint64(24999) << qint64(2);
    QTest::newRow("half") << qint64(25000) << qint64(3);
    QTest::newRow("negative half") << qint64(-25000) << qint64(-3);
    QTest::newRow("negative below half") << qint64(-24999) << qint64(-2);
}

void TestMoney::roundedUnits() {
    QFETCH(qint64, raw);
    QFETCH(qint64, units);
    QCOMPARE(Money::fromRaw(raw).roundedUnits(), units);
}

void TestMoney::times_data() {
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("product");
    // times multiplies the raw values and rescales by 10,000 with half-away rounding: 30000 ×
    // 12500 / 10000 = 37500, that is 3 × 1,25 = 3,75.
    QTest::newRow("quantity x price") << qint64(30000) << qint64(12500) << qint64(37500);
    QTest::newRow("fractional quantity") << qint64(15000) << qint64(33333) << qint64(50000); // 49999.5
    QTest::newRow("rounds down below half") << qint64(1) << qint64(4999) << qint64(0);
    QTest::newRow("half rounds up") << qint64(1) << qint64(5000) << qint64(1);
    QTest::newRow("negative half rounds away") << qint64(-1) << qint64(5000) << qint64(-1);
    QTest::newRow("both negative") << qint64(-20000) << qint64(-15000) << qint64(30000);
    // 10^9 units squared would overflow a 64-bit intermediate product.
    QTest::newRow("large") << qint64(10000000000000) << qint64(100000) << qint64(100000000000000);
}

void TestMoney::times() {
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, product);
    QCOMPARE(Money::fromRaw(a).times(Money::fromRaw(b)).raw(), product);
    // Both operand orders are compared, so the product and its rounding must not depend on order.
    QCOMPARE(Money::fromRaw(b).times(Money::fromRaw(a)).raw(), product);
}

void TestMoney::dividedBy_data() {
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("quotient");
    // dividedBy scales the dividend by 10,000 before dividing and rounds half away: 10000 × 10000
    // / 30000 = 3333,33, which gives 3333, while 20000 gives 6666,67, which gives 6667.
    QTest::newRow("exact") << qint64(100000) << qint64(20000) << qint64(50000);
    QTest::newRow("thirds") << qint64(10000) << qint64(30000) << qint64(3333);
    QTest::newRow("two thirds rounds up") << qint64(20000) << qint64(30000) << qint64(6667);
    QTest::newRow("half rounds up") << qint64(1) << qint64(20000) << qint64(1); // 0.5
    QTest::newRow("negative half rounds away") << qint64(-1) << qint64(20000) << qint64(-1);
    QTest::newRow("negative divisor") << qint64(20000) << qint64(-30000) << qint64(-6667);
    QTest::newRow("price by exchange rate")
        << qint64(1000000) << qint64(52345) << qint64(191040); // 19.10402...
    // 9×10^18 × 10,000 exceeds 64 bits before the division by 90000 brings it back to 10^18, so
    // the intermediate must be wider.
    QTest::newRow("large needs wide intermediate")
        << qint64(9000000000000000000) << qint64(90000) << qint64(1000000000000000000);
}

void TestMoney::dividedBy() {
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, quotient);
    const std::optional<Money> q = Money::fromRaw(a).dividedBy(Money::fromRaw(b));
    // Every row has a nonzero divisor, so a value must come back.
    QVERIFY(q.has_value());
    QCOMPARE(q->raw(), quotient);
}

void TestMoney::dividedByZero() {
    // A default-constructed Money as divisor yields no value, even when the dividend is also
    // default-constructed.
    QVERIFY(!Money::fromUnits(5).dividedBy(Money()).has_value());
    QVERIFY(!Money().dividedBy(Money()).has_value());
}

namespace {
// Top and Bottom are the qint64 ends that the overflow and saturation rows build on.
constexpr qint64 Top = std::numeric_limits<qint64>::max();
constexpr qint64 Bottom = std::numeric_limits<qint64>::min();
} // namespace

// Each operation at and past the ends of 64 bits: the checked form says so (-1 stands for
// "overflow" in the table), the result otherwise is exact.
void TestMoney::checkedArithmetic_data() {
    QTest::addColumn<char>("op");
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<qint64>("result");
    QTest::newRow("sum") << '+' << qint64(1234500) << qint64(10000) << true << qint64(1244500);
    QTest::newRow("sum to the top") << '+' << Top - 5 << qint64(5) << true << Top;
    QTest::newRow("sum past the top") << '+' << Top - 5 << qint64(6) << false << qint64(0);
    // The absurd fee of before with an order of 100,00: it wrapped to -922.337.203.685.378,16.
    QTest::newRow("absurd fee") << '+' << qint64(9223372036854770000) << qint64(1000000) << false
                                << qint64(0);
    QTest::newRow("sum past the bottom") << '+' << Bottom << qint64(-1) << false << qint64(0);
    QTest::newRow("difference") << '-' << qint64(10000) << qint64(30000) << true << qint64(-20000);
    QTest::newRow("difference past the bottom") << '-' << Bottom + 1 << qint64(2) << false << qint64(0);
    QTest::newRow("difference past the top") << '-' << Top << qint64(-1) << false << qint64(0);
    QTest::newRow("product") << '*' << qint64(5000) << qint64(333300) << true << qint64(166650);
    // For products, raw 10000 is one whole unit, so Top × 1 fits exactly while Top × 1,0001 does
    // not.
    QTest::newRow("product at the top") << '*' << Top << qint64(10000) << true << Top;
    QTest::newRow("product past the top") << '*' << Top << qint64(10001) << false << qint64(0);
    // Overflow is detected on the negative side as well.
    QTest::newRow("negative product past the end") << '*' << Top << qint64(-20000) << false << qint64(0);
    // 9999 units × 99.999.999,99 is 99990000 × 999999999900 / 10000 = 9998999999000100, which must
    // fit.
    QTest::newRow("largest quantity x largest price")
        << '*' << qint64(99990000) << qint64(999999999900) << true << qint64(9998999999000100);
}

void TestMoney::checkedArithmetic() {
    QFETCH(char, op);
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(bool, fits);
    QFETCH(qint64, result);
    const Money x = Money::fromRaw(a), y = Money::fromRaw(b);
    // Any op other than '+' or '-' selects checkedTimes.
    const std::optional<Money> r = op == '+'   ? x.checkedPlus(y)
                                   : op == '-' ? x.checkedMinus(y)
                                               : x.checkedTimes(y);
    QCOMPARE(r.has_value(), fits);
    if (fits) {
        QCOMPARE(r->raw(), result);
        // Where it fits the plain form agrees.
        QCOMPARE((op == '+' ? x + y : op == '-' ? x - y : x.times(y)).raw(), result);
    }
}

// Past the ends the plain operators stop there: never a sum that turns negative.
void TestMoney::operatorsSaturate() {
    const Money top = Money::fromRaw(Top), bottom = Money::fromRaw(Bottom);
    // Saturation: adding to top stays at Top, and going below bottom stays at Bottom.
    QCOMPARE((top + Money::fromUnits(100)).raw(), Top);
    QCOMPARE((bottom + Money::fromRaw(-1)).raw(), Bottom);
    QCOMPARE((bottom - Money::fromUnits(1)).raw(), Bottom);
    // The exact results of top − bottom and −bottom both exceed qint64 max, so both clamp to Top.
    QCOMPARE((top - bottom).raw(), Top);
    QCOMPARE((-bottom).raw(), Top);
    // Adding 100 units here passes the top, and += must clamp rather than wrap, so the sum stays
    // positive.
    Money sum = Money::fromRaw(9223372036854770000);
    sum += Money::fromUnits(100);
    QVERIFY(sum > Money());
    sum -= bottom;
    QCOMPARE(sum.raw(), Top);
    QCOMPARE(top.times(Money::fromUnits(2)).raw(), Top);
    // A negative overflow in times clamps to -Top, not to Bottom.
    QCOMPARE(top.times(Money::fromUnits(-2)).raw(), -Top);
}

void TestMoney::largest() {
    // largest formats as 99.999.999,99; withinLimit accepts it and its negation, but rejects it
    // plus raw 100 (one cent) and rejects Bottom.
    QCOMPARE(Money::largest().format(u"#,##0.00"), QStringLiteral("99.999.999,99"));
    QVERIFY(Money::largest().withinLimit());
    QVERIFY((-Money::largest()).withinLimit());
    QVERIFY(!(Money::largest() + Money::fromRaw(100)).withinLimit());
    QVERIFY(!Money::fromRaw(Bottom).withinLimit());
}

void TestMoney::unitPriceKeptOrReadBack_data() {
    QTest::addColumn<QString>("preco"); // "" for a row stored before the price was kept
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("unit");
    // When preco parses, unitPrice returns it as is: 33,33, although 16,67 / 0,5 would give 33,34.
    QTest::newRow("kept") << "33,33"
                          << "16,67"
                          << "0,5"
                          << "33,33";
    // Without a kept price the result is total divided by quantity: 16,67 / 0,5 = 33,34.
    QTest::newRow("older row") << ""
                               << "16,67"
                               << "0,5"
                               << "33,34";
    QTest::newRow("kept zero") << "0"
                               << "0"
                               << "2"
                               << "0,00";
    // A zero quantity gives 0,00 rather than failing.
    QTest::newRow("older row, no quantity") << ""
                                            << "10"
                                            << "0"
                                            << "0,00";
}

void TestMoney::unitPriceKeptOrReadBack() {
    QFETCH(QString, preco);
    QFETCH(QString, total);
    QFETCH(QString, quantity);
    QFETCH(QString, unit);
    // An empty preco becomes nullopt, which leads to the total-by-quantity fallback; total and
    // quantity are dereferenced unchecked, so every row must give text that parses.
    const std::optional<Money> kept = preco.isEmpty() ? std::nullopt : Money::parse(preco);
    QCOMPARE(varunda::unitPrice(kept, *Money::parse(total), *Money::parse(quantity)).format(u"#,##0.00"),
             unit);
}

QTEST_MAIN(TestMoney)
#include "tst_money.moc"
