/*
 * Tests the sales charts from stored orders up to the report window. The daily, monthly and
 * best-seller figures are checked against expected values that helpers in this file work out by
 * reading the orders and items tables row by row, apart from SalesCharts. Other tests cover how
 * typed requests are parsed, the built report pages (table rows, headings, axis labels, one-page
 * PDF), and the window's chart controls, refusal messages, progress and cancelling. Each test
 * builds a fresh World, fills it with addOrders and/or addItems, and then drives SalesCharts,
 * charts::build or ReportWindow.
 */
#include "chartpages.h"
#include "datetime.h"
#include "maskededit.h"
#include "printingtest.h"
#include "progress.h"
#include "reportwindow.h"
#include "salescharts.h"
#include "textrecorder.h"

#include <QApplication>
#include <QChart>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEngine>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <map>

using namespace varunda;
using test::money;
using test::Recorder;

namespace {

struct World : test::PrintingWorld {
    // Finds the forms folder relative to this test's source with QFINDTESTDATA, so the test works
    // from any build folder.
    World() : PrintingWorld(QFINDTESTDATA("../../forms")) {}
};

// Orders over two years: a busy December and January, a thin November, February and March,
// cancelled ones in each, days without orders, the 31st of months beside shorter ones.
void addOrders(World& w) {
    w.addCustomer(1, QStringLiteral("Ana"));
    // Each order's total is written with a decimal comma and turned into Money by money(). The
    // cancelado flag is stored as given until the update below.
    const struct {
        int y, m, d;
        const char* total;
        bool cancelado;
    } orders[] = {
        {2024, 12, 31, "11,11", false},   {2025, 1, 1, "20", false},     {2025, 3, 31, "7,5", false},
        {2025, 11, 1, "10", false},       {2025, 11, 30, "45,9", false}, {2025, 11, 30, "4,1", false},
        {2025, 11, 15, "99", true},       {2025, 12, 1, "12,34", false}, {2025, 12, 1, "0,66", false},
        {2025, 12, 24, "1234,56", false}, {2025, 12, 31, "30", false},   {2025, 12, 31, "19,99", false},
        {2025, 12, 31, "500", true},      {2026, 1, 1, "60", false},     {2026, 1, 1, "15,5", false},
        {2026, 1, 1, "8", true},          {2026, 1, 2, "2,25", false},   {2026, 1, 31, "31", false},
        {2026, 2, 28, "28", false},       {2026, 3, 1, "3", false},      {2026, 3, 14, "1400", false},
        {2026, 3, 31, "33,33", false},    {2026, 3, 31, "1", true},      {2026, 12, 31, "70", false},
    };
    // All orders go to customer 1, the only customer added.
    for (const auto& o : orders)
        w.addOrder(1, QDate(o.y, o.m, o.d), money(o.total), o.cancelado);
    // Orders stored before cancelling was kept: a null cancelado is a sale.
    w.db->exec(QStringLiteral("update pedidos set cancelado = null where total in (?, ?, ?)"),
               {money("1234,56"), money("60"), money("1400")});
}

// The sales of every day, worked out from the stored orders one by one.
std::map<QDate, Sales> scanDays(db::Database& db) {
    // Only days with at least one counted order get an entry. Days with no orders, or only
    // cancelled ones, are missing and count as zero through scanPeriod.
    std::map<QDate, Sales> out;
    auto row = db.query(QStringLiteral("select data, total, cancelado from pedidos"));
    while (row.next()) {
        // value_or(false) makes a null cancelado count as a sale, matching the nulls that
        // addOrders stores.
        if (row.boolean(u"cancelado").value_or(false))
            continue;
        // operator[] adds a default Sales the first time a day is seen, and each later order on
        // that day adds to it.
        Sales& s = out[*row.date(u"data")];
        s.total += *row.money(u"total");
        ++s.orders;
    }
    return out;
}

// Both ends of the range are inclusive and every stored day is checked. A range with no stored
// days returns a default Sales, which is what the charts must report for an empty day or month.
Sales scanPeriod(const std::map<QDate, Sales>& days, QDate first, QDate last) {
    Sales s;
    for (const auto& [day, sales] : days)
        if (day >= first && day <= last) {
            s.total += sales.total;
            s.orders += sales.orders;
        }
    return s;
}

// A dozen and more products, some tied, one only in cancelled orders, one ordered by halves,
// one renamed since and one no longer registered.
void addItems(World& w) {
    w.addCustomer(1, QStringLiteral("Ana"));
    // Code 13 is never registered, so its name has to come from elsewhere. See the fallback in
    // scanTop.
    for (int code = 1; code <= 14; ++code)
        if (code != 13)
            w.addProduct(code, QStringLiteral("Produto %1").arg(code), money("1"), false);
    // Product 5 gets a new name after its items are described, so the chart must show "Pizza nova"
    // and not the item's own text.
    w.db->exec(QStringLiteral("update produtos set produto = ? where codigo = ?"), {"Pizza nova", 5});
    // Each entry is an order of 2026 given by month and day, with its cancelled flag and its item
    // lines.
    const struct {
        int m, d;
        bool cancelado;
        QList<std::tuple<int, const char*, const char*>> items; // code, quantity, line total
    } orders[] = {
        {2, 27, false, {{1, "50", "50"}}}, // before the period
        {2, 28, false, {{2, "3", "30"}, {3, "3", "9"}, {4, "1", "100"}}},
        {3, 1, false, {{5, "2", "80"}, {6, "3", "9"}, {7, "1,5", "15"}, {8, "1", "8"}}},
        {3, 1, true, {{9, "1000", "9000"}, {2, "100", "1000"}}},
        {3, 14, false, {{7, "1,5", "15"}, {10, "2", "20"}, {11, "1", "1"}, {12, "1", "12"}}},
        {3, 31, false, {{13, "0,5", "7,5"}, {14, "0,25", "2,5"}, {3, "2", "6"}, {1, "4", "9"}}},
        {4, 1, false, {{14, "500", "5000"}}}, // after the period
    };
    for (const auto& o : orders) {
        // The order total of 1 is not related to its lines. Only the item lines feed the
        // best-seller figures.
        const auto numero = w.addOrder(1, QDate(2026, o.m, o.d), money("1"), o.cancelado);
        for (const auto& [code, qtde, total] : o.items)
            w.addItem(numero, code, money(qtde), QStringLiteral("Pedido %1").arg(code), money(total));
    }
    // Stored before cancelling was kept: a null cancelado is a sale.
    w.db->exec(QStringLiteral("update pedidos set cancelado = null where data = ?"), {QDate(2026, 3, 14)});
}

// The period's products worked out from every stored line: summed, ordered by the figure and
// then the code, the first ten.
QList<ProductSales> scanTop(db::Database& db, QDate first, QDate last, bool byValue) {
    std::map<qint64, ProductSales> products;
    std::map<qint64, QDate> cancelledOrDate;
    std::map<qint64, bool> counted;
    auto orders = db.query(QStringLiteral("select numero, data, cancelado from pedidos"));
    while (orders.next()) {
        const QDate d = *orders.date(u"data");
        // An order counts when it is not cancelled (null counts as not cancelled) and its date is
        // inside the inclusive range.
        counted[*orders.integer(u"numero")] =
            !orders.boolean(u"cancelado").value_or(false) && d >= first && d <= last;
    }
    auto items = db.query(QStringLiteral("select numero, cod_pro, qtde, valor_tot from itens_pedido"));
    while (items.next()) {
        // operator[] on an order number not seen above adds false, so lines of unknown orders are
        // skipped.
        if (!counted[*items.integer(u"numero")])
            continue;
        ProductSales& p = products[*items.integer(u"cod_pro")];
        // The code is set again for every line of the product, with the same value, so the first
        // line fills it in.
        p.code = *items.integer(u"cod_pro");
        p.quantity += *items.money(u"qtde");
        p.value += *items.money(u"valor_tot");
    }
    QList<ProductSales> out;
    for (auto& [code, p] : products) {
        auto name = db.query(QStringLiteral("select produto from produtos where codigo = ?"), {code});
        // Registered products take their name from produtos. Others fall back to "Pedido <code>",
        // the same text addItems gives item lines, e.g. "Pedido 13".
        p.name = name.next() ? *name.text(u"produto") : QStringLiteral("Pedido %1").arg(code);
        out << p;
    }
    // Sorts by the chosen figure from high to low, and ties by lower code first. For example, from
    // 01/03 to 14/03, products 6 and 7 both have quantity 3, so 6 ranks first.
    std::sort(out.begin(), out.end(), [byValue](const ProductSales& a, const ProductSales& b) {
        const Money fa = byValue ? a.value : a.quantity, fb = byValue ? b.value : b.quantity;
        return fa != fb ? fa > fb : a.code < b.code;
    });
    // Keeps at most ten. March has eleven products, and by quantity the 0,25 of code 14 drops off.
    // A period with no sales gives an empty list.
    return out.mid(0, 10);
}

// Formats an amount with the same pattern the expected rows compare against. In those rows,
// 1234,56 appears on the page as 1.234,56.
QString shown(Money m) {
    return m.format(u"###,##0.00");
}

// Counts page objects in the PDF. "/Type /Page" must be followed by a newline, space, slash or
// '>', so "/Type /Pages" (the page tree) is not counted.
int pdfPages(const QByteArray& pdf) {
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

// Focuses the box, selects its text and moves the cursor to the start before typing. Typed digits
// then fill the mask's places from the first one.
void typeInto(MaskedEdit* box, const QString& digits) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClicks(box, digits);
}

// Picks which chart a data row drives: by day, by month, or best sellers.
enum class Chart { Daily, Monthly, Top };

} // namespace

// Registers Chart with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Chart)

class TestSalesCharts : public QObject {
    Q_OBJECT
private slots:
    void dailySales_data();
    void dailySales();
    void monthlySales_data();
    void monthlySales();
    void topProducts_data();
    void topProducts();
    void chartRequests_data();
    void chartRequests();
    void pagesCarryTheFigures_data();
    void pagesCarryTheFigures();
    void axisInBrazilianForm();
    void chartsOfNamesLineUp();
    void pdfOfOnePage_data();
    void pdfOfOnePage();
    void windowChoices();
    void chartFromWindow_data();
    void chartFromWindow();
    void refusedFromWindow_data();
    void refusedFromWindow();
    void cancelShowsNothing_data();
    void cancelShowsNothing();
};

// Each row gives a month and its previous month with different lengths. "a day in the month" gives
// 14/03 and expects the result to start on 01/03.
void TestSalesCharts::dailySales_data() {
    QTest::addColumn<QDate>("month");
    QTest::newRow("31 days after a month of 30") << QDate(2025, 12, 1);
    QTest::newRow("January after December") << QDate(2026, 1, 1);
    QTest::newRow("31 days after February") << QDate(2026, 3, 1);
    QTest::newRow("February after 31 days") << QDate(2026, 2, 1);
    QTest::newRow("nothing sold either month") << QDate(2026, 7, 1);
    QTest::newRow("a day in the month") << QDate(2026, 3, 14);
}

void TestSalesCharts::dailySales() {
    QFETCH(QDate, month);
    World w;
    addOrders(w);
    const auto days = scanDays(*w.db);
    const DailySales s = SalesCharts(*w.db).daily(month, Progress::none());
    // Works out the first day from the year and month, so a mid-month input is compared against
    // the 1st. The previous month is one month before that.
    const QDate first(month.year(), month.month(), 1), before = first.addMonths(-1);
    QCOMPARE(s.month, first);
    // For March 2026 this expects 31 daily entries, and 28 for the February before it.
    QCOMPARE(s.days.size(), first.daysInMonth());
    QCOMPARE(s.previousDays.size(), before.daysInMonth());
    // Every day is compared, including days without orders, which must equal a default Sales.
    for (int d = 0; d < s.days.size(); ++d) {
        const QDate day = first.addDays(d);
        QVERIFY2(s.days.at(d) == scanPeriod(days, day, day), qPrintable(formatDate(day)));
    }
    for (int d = 0; d < s.previousDays.size(); ++d) {
        const QDate day = before.addDays(d);
        QVERIFY2(s.previousDays.at(d) == scanPeriod(days, day, day), qPrintable(formatDate(day)));
    }
}

// 2027 has no orders, while the 2026 before it has; 2025 has data on both sides.
void TestSalesCharts::monthlySales_data() {
    QTest::addColumn<int>("year");
    QTest::newRow("2026 after 2025") << 2026;
    QTest::newRow("2025 after 2024") << 2025;
    QTest::newRow("2027 after 2026") << 2027;
}

void TestSalesCharts::monthlySales() {
    QFETCH(int, year);
    World w;
    addOrders(w);
    const auto days = scanDays(*w.db);
    const MonthlySales s = SalesCharts(*w.db).monthly(year, Progress::none());
    QCOMPARE(s.year, year);
    QCOMPARE(s.months.size(), 12);
    QCOMPARE(s.previousMonths.size(), 12);
    for (int m = 1; m <= 12; ++m) {
        // Checks each month of the chosen year against s.months and of the year before against
        // s.previousMonths.
        for (const int y : {year, year - 1}) {
            const QDate first(y, m, 1);
            // The last day is the first day plus the month's length minus one, e.g. 01/02/2026 to
            // 28/02/2026.
            const Sales expected = scanPeriod(days, first, first.addDays(first.daysInMonth() - 1));
            QVERIFY2((y == year ? s.months : s.previousMonths).at(m - 1) == expected,
                     qPrintable(QStringLiteral("%1/%2").arg(m).arg(y)));
        }
    }
}

void TestSalesCharts::topProducts_data() {
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // March has eleven counted products, so the list is cut at ten. Codes 6 and 7 tie at quantity
    // 3, and code 13 is sold by the half.
    QTest::newRow("March: more than ten, ties, halves") << QDate(2026, 3, 1) << QDate(2026, 3, 31);
    QTest::newRow("across months") << QDate(2026, 2, 28) << QDate(2026, 3, 14);
    QTest::newRow("one day") << QDate(2026, 3, 31) << QDate(2026, 3, 31);
    QTest::newRow("nothing sold") << QDate(2026, 5, 1) << QDate(2026, 5, 31);
    QTest::newRow("everything") << QDate(2026, 1, 1) << QDate(2026, 12, 31);
}

void TestSalesCharts::topProducts() {
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    World w;
    addItems(w);
    // The result must echo the period and match scanTop for both rankings.
    const TopProducts t = SalesCharts(*w.db).top(first, last, Progress::none());
    QCOMPARE(t.first, first);
    QCOMPARE(t.last, last);
    QCOMPARE(t.byQuantity, scanTop(*w.db, first, last, false));
    QCOMPARE(t.byValue, scanTop(*w.db, first, last, true));
    // Never the product sold only in a cancelled order.
    for (const auto& p : t.byQuantity + t.byValue)
        QVERIFY(p.code != 9);
}

// Each row gives the chart, the text of one or two boxes (blank mask places as spaces), the
// expected message, the object name of the box to focus, and the range when accepted.
void TestSalesCharts::chartRequests_data() {
    QTest::addColumn<Chart>("chart");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // A leap year, so February 2028 must end on the 29th.
    QTest::newRow("month") << Chart::Daily << "02/2028"
                           << ""
                           << ""
                           << "" << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    QTest::newRow("blank month") << Chart::Daily << "  /    "
                                 << ""
                                 << "Mês inválido."
                                 << "mes" << QDate() << QDate();
    QTest::newRow("month 13") << Chart::Daily << "13/2026"
                              << ""
                              << "Mês inválido."
                              << "mes" << QDate() << QDate();
    QTest::newRow("month 0") << Chart::Daily << "00/2026"
                             << ""
                             << "Mês inválido."
                             << "mes" << QDate() << QDate();
    // The year has only two digits filled in, so the month is refused.
    QTest::newRow("half a year") << Chart::Daily << "03/20  "
                                 << ""
                                 << "Mês inválido."
                                 << "mes" << QDate() << QDate();
    QTest::newRow("one digit of month") << Chart::Daily << "3 /2026"
                                        << ""
                                        << "Mês inválido."
                                        << "mes" << QDate() << QDate();
    QTest::newRow("year") << Chart::Monthly << "2026"
                          << ""
                          << ""
                          << "" << QDate(2026, 1, 1) << QDate(2026, 12, 31);
    QTest::newRow("blank year") << Chart::Monthly << "    "
                                << ""
                                << "Ano inválido."
                                << "ano" << QDate() << QDate();
    QTest::newRow("year 0000") << Chart::Monthly << "0000"
                               << ""
                               << "Ano inválido."
                               << "ano" << QDate() << QDate();
    QTest::newRow("two digits") << Chart::Monthly << "26  "
                                << ""
                                << "Ano inválido."
                                << "ano" << QDate() << QDate();
    QTest::newRow("period") << Chart::Top << "15/02/2026"
                            << "14/03/2026"
                            << ""
                            << "" << QDate(2026, 2, 15) << QDate(2026, 3, 14);
    // 31/04 is not a date. The refusal names the first date and focuses dat6.
    QTest::newRow("bad first") << Chart::Top << "31/04/2026"
                               << "14/03/2026"
                               << "Data inicial inválida."
                               << "dat6" << QDate() << QDate();
    QTest::newRow("bad last") << Chart::Top << "01/03/2026"
                              << "  /  /    "
                              << "Data final inválida."
                              << "dat7" << QDate() << QDate();
    // Both dates are valid but reversed. The refusal sends focus to the first date.
    QTest::newRow("reversed") << Chart::Top << "15/03/2026"
                              << "14/03/2026"
                              << "Data inicial maior que data final."
                              << "dat6" << QDate() << QDate();
}

void TestSalesCharts::chartRequests() {
    QFETCH(Chart, chart);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // Builds the request with the factory for the row's chart. The Top factory is the only one
    // that takes two texts.
    const ChartRequest r = chart == Chart::Daily     ? ChartRequest::daily(text1)
                           : chart == Chart::Monthly ? ChartRequest::monthly(text1)
                                                     : ChartRequest::top(text1, text2);
    QCOMPARE(r.message, message);
    QCOMPARE(r.focus, focus);
    // A request is done exactly when it carries no message. Focus is checked in both cases, empty
    // when accepted.
    QCOMPARE(r.done(), message.isEmpty());
    // The range is only meaningful for an accepted request.
    if (r.done()) {
        QCOMPARE(r.first, first);
        QCOMPARE(r.last, last);
    }
}

void TestSalesCharts::pagesCarryTheFigures_data() {
    QTest::addColumn<Chart>("chart");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::newRow("December beside November") << Chart::Daily << "12/2025"
                                              << "";
    QTest::newRow("February beside January") << Chart::Daily << "02/2026"
                                             << "";
    QTest::newRow("2026 beside 2025") << Chart::Monthly << "2026"
                                      << "";
    QTest::newRow("March's best sellers") << Chart::Top << "01/03/2026"
                                          << "31/03/2026";
}

void TestSalesCharts::pagesCarryTheFigures() {
    QFETCH(Chart, chart);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    World w;
    // The ticket's first line is expected back as the report's shop name.
    w.setTicketLines(QStringLiteral("Pizzaria Boa Massa"));
    // Both datasets are loaded so every chart type has figures to show.
    addOrders(w);
    addItems(w);
    const ChartRequest r = chart == Chart::Daily     ? ChartRequest::daily(text1)
                           : chart == Chart::Monthly ? ChartRequest::monthly(text1)
                                                     : ChartRequest::top(text1, text2);
    QVERIFY(r.done());
    const BuiltReport report = charts::build(*w.db, r, Progress::none());
    QCOMPARE(report.shop, QStringLiteral("Pizzaria Boa Massa"));
    QVERIFY(report.pages);
    // Each chart and its table must fit on a single page.
    QCOMPARE(report.pages->pageCount(), 1);
    const QString text = report.pages->plainText();

    // The rows the table should hold, worked out from the stored orders.
    QList<QStringList> rows;
    const auto days = scanDays(*w.db);
    // Builds the expected rows of a two-sided table. Each label's row holds the label, then total
    // and order count for the current period, then the same for the earlier one, and a final Total
    // row sums each side.
    const auto comparison = [&](const QStringList& labels, const QList<std::pair<QDate, QDate>>& now,
                                const QList<std::pair<QDate, QDate>>& before) {
        Sales totalNow, totalBefore;
        for (int i = 0; i < labels.size(); ++i) {
            QStringList row{labels.at(i)};
            for (const auto* side : {&now, &before}) {
                // A side shorter than the labels gets two blank cells. For December beside
                // November, day 31 ends with empty November cells, as in "31\t49,99\t2\t\t".
                if (i >= side->size()) {
                    row << QString() << QString();
                    continue;
                }
                const Sales s = scanPeriod(days, side->at(i).first, side->at(i).second);
                row << shown(s.total) << QString::number(s.orders);
                // Compares the side's pointer to pick which running total to add to.
                Sales& t = side == &now ? totalNow : totalBefore;
                t.total += s.total;
                t.orders += s.orders;
            }
            rows << row;
        }
        rows << QStringList{"Total", shown(totalNow.total), QString::number(totalNow.orders),
                            shown(totalBefore.total), QString::number(totalBefore.orders)};
    };
    if (chart == Chart::Daily) {
        const QDate first = r.first, previous = r.first.addMonths(-1);
        QStringList labels;
        QList<std::pair<QDate, QDate>> now, before;
        // Goes to the longer of the two months. March 2026 beside February gives 31 labels, and
        // only the first 28 have a February period.
        for (int d = 1; d <= std::max(first.daysInMonth(), previous.daysInMonth()); ++d) {
            labels << QString::number(d);
            if (d <= first.daysInMonth())
                now << std::pair(first.addDays(d - 1), first.addDays(d - 1));
            if (d <= previous.daysInMonth())
                before << std::pair(previous.addDays(d - 1), previous.addDays(d - 1));
        }
        comparison(labels, now, before);
        // The headings name both months, each followed by its order count column.
        QCOMPARE(report.headings, (QStringList{"Dia", SalesCharts::monthName(first), "Pedidos",
                                               SalesCharts::monthName(previous), "Pedidos"}));
    } else if (chart == Chart::Monthly) {
        const QStringList labels{"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                 "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
        QList<std::pair<QDate, QDate>> now, before;
        for (int m = 1; m <= 12; ++m) {
            // The years are fixed because the only monthly row asks for 2026.
            const QDate a(2026, m, 1), b(2025, m, 1);
            now << std::pair(a, a.addDays(a.daysInMonth() - 1));
            before << std::pair(b, b.addDays(b.daysInMonth() - 1));
        }
        comparison(labels, now, before);
        QCOMPARE(report.headings, (QStringList{"Mês", "2026", "Pedidos", "2025", "Pedidos"}));
    } else {
        // March has eleven products, so both lists hold the ten rows read below.
        const auto q = scanTop(*w.db, r.first, r.last, false), v = scanTop(*w.db, r.first, r.last, true);
        for (int i = 0; i < 10; ++i) {
            // Quantities are formatted like amounts and then trimmed: 1,50 becomes 1,5, and 3,00
            // becomes 3 once the bare comma goes. The loop stops when no comma is left.
            QString quantity = q.at(i).quantity.format(u"###,##0.00");
            // Quantities leave out the zeros after the comma.
            while (quantity.contains(QLatin1Char(',')) && (quantity.endsWith('0') || quantity.endsWith(',')))
                quantity.chop(1);
            // A best-seller row holds the rank, then code, name and quantity from the quantity
            // ranking, then code, name and value from the value ranking.
            rows << QStringList{QString::number(i + 1),
                                QString::number(q.at(i).code),
                                q.at(i).name,
                                quantity,
                                QString::number(v.at(i).code),
                                v.at(i).name,
                                shown(v.at(i).value)};
        }
    }
    // Every table row after the first must equal the expected rows, in order.
    QCOMPARE(report.tableRows.mid(1), rows);
    // Every row reaches the page's text, in Brazilian form.
    for (const auto& row : rows)
        QVERIFY2(text.contains(row.join(QLatin1Char('\t'))), qPrintable(row.join(QLatin1Char('|'))));
    // 24/12/2025 has the 1234,56 order with a null cancelado, and 24/11 has nothing: zero amount
    // and zero orders on that side.
    if (chart == Chart::Daily && r.first.month() == 12)
        QVERIFY(text.contains(QStringLiteral("24\t1.234,56\t1\t0,00\t0")));
    // The daily page names both months separated by " / ".
    if (chart == Chart::Daily)
        QVERIFY(text.contains(SalesCharts::monthName(r.first) + QStringLiteral(" / ") +
                              SalesCharts::monthName(r.first.addMonths(-1))));
    if (chart == Chart::Monthly)
        QVERIFY(text.contains(QStringLiteral("2026 / 2025")));
}

void TestSalesCharts::axisInBrazilianForm() {
    World w;
    addOrders(w);
    // Uses a US default locale so the test can show that the axis keeps Brazilian number form no
    // matter what the default is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const BuiltReport report =
        charts::build(*w.db, ChartRequest::monthly(QStringLiteral("2026")), Progress::none());
    // The Recorder device keeps every text the painter draws, read back through engine.texts.
    Recorder device(report.pages->pageSize());
    {
        QPainter painter(&device);
        report.pages->paintPage(painter, 0);
    }
    // Restored before any check, so a failing check cannot leave the US locale set for later
    // tests.
    QLocale::setDefault(QLocale::c());
    QStringList texts;
    for (const auto& drawn : device.engine.texts)
        texts << drawn.text;
    // The month's names along the bars, the legend's years and the amounts' ticks.
    for (const char* month : {"jan", "mar", "dez"})
        QVERIFY2(texts.contains(QLatin1String(month)), qPrintable(texts.join('|')));
    // The earlier year appears in the legend.
    QVERIFY2(texts.contains(QStringLiteral("2025")), qPrintable(texts.join('|')));
    // The year's highest month is 1.436,33: the ticks run in thousands with "." and ",".
    QVERIFY2(texts.contains(QStringLiteral("1.000,00")) || texts.contains(QStringLiteral("1.500,00")),
             qPrintable(texts.join('|')));
    // The US form of the same tick must not appear.
    QVERIFY2(!texts.contains(QStringLiteral("1,000.00")), qPrintable(texts.join('|')));

    // Every day of a month under its bars, none cut short.
    const BuiltReport month =
        charts::build(*w.db, ChartRequest::daily(QStringLiteral("12/2025")), Progress::none());
    Recorder monthDevice(month.pages->pageSize());
    {
        QPainter painter(&monthDevice);
        month.pages->paintPage(painter, 0);
    }
    QStringList days;
    for (const auto& drawn : monthDevice.engine.texts) {
        const QString& text = drawn.text;
        // No label may be cut short with three dots or the single ellipsis character.
        QVERIFY2(!text.endsWith(QStringLiteral("...")) && !text.endsWith(QChar(0x2026)), qPrintable(text));
        days << text;
    }
    // Each day's number is drawn twice: under its bars and in the table.
    for (int d = 1; d <= 31; ++d)
        QVERIFY2(days.count(QString::number(d)) >= 2, qPrintable(QString::number(d)));
}

void TestSalesCharts::chartsOfNamesLineUp() {
    World w;
    const QSizeF page(700, 1000);
    // A heading block with no columns, holding only the title paragraph.
    auto head = std::make_shared<TablePages>(page, QList<TablePages::Column>{});
    head->addParagraph(QStringLiteral("Produtos mais vendidos"), TablePages::Style::Title);
    // A one-column table for the figures, holding only its heading row.
    auto figures = std::make_shared<TablePages>(page, QList<TablePages::Column>{{100, false, false}});
    figures->addRow({QStringLiteral("Nº")}, TablePages::RowKind::Heading);
    const BarChart shortNames{QStringLiteral("Por quantidade"),
                              {QStringLiteral("Suco"), QStringLiteral("Gás")},
                              {{QStringLiteral("Quantidade"), {money("3"), money("1,5")}}},
                              true,
                              true};
    const BarChart longNames{QStringLiteral("Por valor"),
                             {QStringLiteral("Refrigerante Calabresa Grande"), QStringLiteral("Suco")},
                             {{QStringLiteral("Valor"), {money("1234,5"), money("12")}}},
                             true,
                             false};
    // Lays out the heading, both bar charts and the figures table on one set of pages.
    const ChartPages pages(head, {shortNames, longNames}, figures);
    // makeChart returns a chart that the caller owns, so unique_ptr frees it at the end of the
    // test.
    const std::unique_ptr<QChart> first(pages.makeChart(0)), second(pages.makeChart(1));
    QVERIFY(first->plotArea().width() > 100);
    // The long product name of the second chart must not shift its plot area. Both charts share
    // the same left and right edges.
    QCOMPARE(first->plotArea().left(), second->plotArea().left());
    QCOMPARE(first->plotArea().right(), second->plotArea().right());
    // Each keeps its title above its bars.
    Recorder device(pages.pageSize());
    {
        QPainter painter(&device);
        pages.paintPage(painter, 0);
    }
    QStringList texts;
    for (const auto& drawn : device.engine.texts)
        texts << drawn.text;
    QVERIFY2(texts.contains(QStringLiteral("Por quantidade")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(QStringLiteral("Por valor")), qPrintable(texts.join('|')));
    // The scale of amounts groups thousands like every amount printed.
    static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})+,[0-9]{2}$"));
    static const QRegularExpression ungrouped(QStringLiteral("[0-9]{4}[.,][0-9]{2}"));
    QVERIFY2(!texts.filter(grouped).isEmpty(), qPrintable(texts.join('|')));
    QVERIFY2(texts.filter(ungrouped).isEmpty(), qPrintable(texts.join('|')));
}

void TestSalesCharts::pdfOfOnePage_data() {
    QTest::addColumn<Chart>("chart");
    QTest::newRow("by day") << Chart::Daily;
    QTest::newRow("by month") << Chart::Monthly;
    QTest::newRow("best sellers") << Chart::Top;
}

void TestSalesCharts::pdfOfOnePage() {
    QFETCH(Chart, chart);
    World w;
    addOrders(w);
    addItems(w);
    const ChartRequest r = chart == Chart::Daily     ? ChartRequest::daily(QStringLiteral("03/2026"))
                           : chart == Chart::Monthly ? ChartRequest::monthly(QStringLiteral("2026"))
                                                     : ChartRequest::top(QStringLiteral("01/03/2026"),
                                                                         QStringLiteral("31/03/2026"));
    const BuiltReport report = charts::build(*w.db, r, Progress::none());
    // Writes into the World's own file folder.
    const QString path = w.fakes.directory.file(QStringLiteral("grafico.pdf"));
    QVERIFY(reports::savePdf(report, path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    QVERIFY(pdf.startsWith("%PDF"));
    // Each chart's PDF has exactly one page object.
    QCOMPARE(pdfPages(pdf), 1);
}

void TestSalesCharts::windowChoices() {
    World w;
    ReportWindow rel;
    // Checks the titles of the charts frame, its three options and its two buttons.
    QCOMPARE(rel.Frame3->title(), QStringLiteral("Gráficos"));
    QCOMPARE(rel.Option9->text(), QStringLiteral("Vendas por dia"));
    QCOMPARE(rel.Option10->text(), QStringLiteral("Vendas por mês"));
    QCOMPARE(rel.Option11->text(), QStringLiteral("Mais vendidos"));
    QCOMPARE(rel.Command5->text(), QStringLiteral("Gerar &Gráfico"));
    QCOMPARE(rel.Command6->text(), QStringLiteral("Fechar"));
    const std::pair<QLabel*, MaskedEdit*> labels[] = {
        {rel.Label6, rel.mes}, {rel.Label7, rel.ano}, {rel.Label8, rel.dat6}, {rel.Label9, rel.dat7}};
    const char* names[] = {"mes", "ano", "dat6", "dat7"};
    const char* masks[] = {"##/####", "####", "##/##/####", "##/##/####"};
    // This month, this year, the month so far (the fake clock reads 14/03/2026).
    const char* starts[] = {"03/2026", "2026", "01/03/2026", "14/03/2026"};
    for (int i = 0; i < 4; ++i) {
        // Each label's buddy is its box, so the label's shortcut moves focus there.
        QCOMPARE(labels[i].first->buddy(), labels[i].second);
        QCOMPARE(labels[i].second->objectName(), QLatin1String(names[i]));
        QCOMPARE(labels[i].second->mask(), QLatin1String(masks[i]));
        QCOMPARE(labels[i].second->text(), QLatin1String(starts[i]));
    }
    QCOMPARE(rel.Label6->text(), QStringLiteral("Mês:"));
    QCOMPARE(rel.Label7->text(), QStringLiteral("Ano:"));
    // By default the daily chart is picked and the reports' options Option1 and Option5 are
    // checked. Only the month box is enabled.
    QVERIFY(rel.Option9->isChecked());
    QVERIFY(rel.Option1->isChecked());
    QVERIFY(rel.Option5->isChecked());
    QVERIFY(rel.mes->isEnabled());
    QVERIFY(!rel.ano->isEnabled());
    QVERIFY(!rel.dat6->isEnabled());

    // Shown and exposed so that clicks can move keyboard focus.
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option10->click();
    QVERIFY(!rel.mes->isEnabled());
    QVERIFY(rel.ano->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.ano);
    // QTRY_COMPARE keeps checking, so the selection of the year box may land after the click
    // returns.
    QTRY_COMPARE(rel.ano->selectedText(), rel.ano->text());
    rel.Option11->click();
    QVERIFY(!rel.ano->isEnabled());
    QVERIFY(rel.dat6->isEnabled());
    QVERIFY(rel.dat7->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.dat6);
    rel.Option9->click();
    QVERIFY(rel.mes->isEnabled());
    QVERIFY(!rel.dat7->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.mes);
    // The reports' choices stay as they were.
    QVERIFY(rel.Option1->isChecked());
    QVERIFY(rel.dat1->isEnabled());

    // Tab order, as the window opens: the reports' and labels' controls as before, then the
    // charts'.
    const ReportWindow fresh;
    const QList<QWidget*> order{fresh.Command3, fresh.Command4, fresh.Option9,  fresh.mes,
                                fresh.Option10, fresh.ano,      fresh.Option11, fresh.dat6,
                                fresh.dat7,     fresh.Command5, fresh.Command6};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order.at(i)->nextInFocusChain();
        // Skips widgets in the focus chain that cannot take Tab focus, such as labels, before
        // comparing with the expected next control.
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, order.at(i + 1));
    }
}

void TestSalesCharts::chartFromWindow_data() {
    QTest::addColumn<Chart>("chart");
    // Top rows hold the first date's eight digits followed by the last date's eight digits.
    QTest::addColumn<QString>("typed"); // digits for the chart's boxes; empty keeps the window's own
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("row"); // one row of the figures, as the page carries it
    // With the window's start values (March 2026), the 14th has the 1400 order, which counts
    // through its null cancelado, and 14/02 has nothing.
    QTest::newRow("this month as the window opens") << Chart::Daily << ""
                                                    << "Varunda - Vendas por Dia"
                                                    << "14\t1.400,00\t1\t0,00\t0";
    // 31/12/2025 has 30 + 19,99 = 49,99 from two orders, since the 500 order is cancelled.
    // November has no 31st, so its cells are empty.
    QTest::newRow("December beside November") << Chart::Daily << "122025"
                                              << "Varunda - Vendas por Dia"
                                              << "31\t49,99\t2\t\t";
    // 01/01/2026 has 60 + 15,5 = 75,50 from two orders (the 8 is cancelled), and 01/12/2025 has
    // 12,34 + 0,66 = 13,00.
    QTest::newRow("January beside December") << Chart::Daily << "012026"
                                             << "Varunda - Vendas por Dia"
                                             << "1\t75,50\t2\t13,00\t2";
    QTest::newRow("this year as the window opens") << Chart::Monthly << ""
                                                   << "Varunda - Vendas por Mês"
                                                   << "Março\t1.436,33\t3\t7,50\t1";
    // December 2025 has 12,34 + 0,66 + 1234,56 + 30 + 19,99 = 1.297,55 from five orders, against
    // 11,11 in December 2024.
    QTest::newRow("2025 beside 2024") << Chart::Monthly << "2025"
                                      << "Varunda - Vendas por Mês"
                                      << "Dezembro\t1.297,55\t5\t11,11\t1";
    // From 01/03 to 14/03: code 6 leads by quantity with 3, winning its tie with 7. Code 5,
    // renamed "Pizza nova", leads by value with 80,00.
    QTest::newRow("this month's best sellers") << Chart::Top << ""
                                               << "Varunda - Produtos Mais Vendidos"
                                               << "1\t6\tProduto 6\t3\t5\tPizza nova\t80,00";
    // On 01/03 alone, third by quantity is code 7 with 1,5, and third by value is code 6 with
    // 9,00.
    QTest::newRow("a period") << Chart::Top << "0103202601032026"
                              << "Varunda - Produtos Mais Vendidos"
                              << "3\t7\tProduto 7\t1,5\t6\tProduto 6\t9,00";
}

void TestSalesCharts::chartFromWindow() {
    QFETCH(Chart, chart);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, row);
    World w;
    // Loads only the data the chart reads: items for best sellers, orders for the others.
    if (chart == Chart::Top)
        addItems(w);
    else
        addOrders(w);
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    if (chart == Chart::Monthly)
        rel.Option10->click();
    if (chart == Chart::Top)
        rel.Option11->click();
    if (!typed.isEmpty()) {
        if (chart == Chart::Daily)
            typeInto(rel.mes, typed);
        else if (chart == Chart::Monthly)
            typeInto(rel.ano, typed);
        else {
            // The first eight digits go to the first date and the rest to the last date.
            typeInto(rel.dat6, typed.left(8));
            typeInto(rel.dat7, typed.mid(8));
        }
    }
    rel.Command5->click();
    // A request that is accepted shows no message box.
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.viewer.titles, QStringList{title});
    // One progress run, with the fixed text, not cancelled.
    QCOMPARE(w.fakes.progress.runs.size(), 1);
    const auto& run = w.fakes.progress.runs.first();
    QCOMPARE(run.text, QStringLiteral("Preparando o gráfico..."));
    QVERIFY(!run.cancelled);
    // 100% once, at the very end.
    QCOMPARE(run.percents.count(100), 1);
    QCOMPARE(run.percents.last(), 100);
    const QString text = w.viewer.shown.first().pages->plainText();
    // The expected row must be a whole line of the page's text, not just part of one.
    QVERIFY2(text.split(QLatin1Char('\n')).contains(row), qPrintable(text));
}

void TestSalesCharts::refusedFromWindow_data() {
    QTest::addColumn<Chart>("chart");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("month 13") << Chart::Daily << "132026"
                              << "Mês inválido."
                              << "mes";
    // A single digit leaves the month incomplete.
    QTest::newRow("half a month") << Chart::Daily << "1"
                                  << "Mês inválido."
                                  << "mes";
    QTest::newRow("year 0000") << Chart::Monthly << "0000"
                               << "Ano inválido."
                               << "ano";
    QTest::newRow("half a year") << Chart::Monthly << "20"
                                 << "Ano inválido."
                                 << "ano";
    // 31/04 does not exist. The refusal names and focuses the first date.
    QTest::newRow("no such first day") << Chart::Top << "3104202630042026"
                                       << "Data inicial inválida."
                                       << "dat6";
    // The first date is fine and the last does not exist, so dat7 takes focus.
    QTest::newRow("no such last day") << Chart::Top << "0104202631042026"
                                      << "Data final inválida."
                                      << "dat7";
    QTest::newRow("reversed") << Chart::Top << "1503202614032026"
                              << "Data inicial maior que data final."
                              << "dat6";
}

void TestSalesCharts::refusedFromWindow() {
    QFETCH(Chart, chart);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    World w;
    addOrders(w);
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    if (chart == Chart::Daily) {
        // Cleared first so the rest of the box holds none of its starting digits after a short
        // entry such as "1".
        rel.mes->clear();
        typeInto(rel.mes, typed);
    } else if (chart == Chart::Monthly) {
        rel.Option10->click();
        rel.ano->clear();
        typeInto(rel.ano, typed);
    } else {
        rel.Option11->click();
        typeInto(rel.dat6, typed.left(8));
        typeInto(rel.dat7, typed.mid(8));
    }
    rel.Command5->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList{message});
    // Refusals are shown as information messages.
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // A refused request shows no report and starts no progress run.
    QVERIFY(w.viewer.shown.isEmpty());
    QVERIFY(w.fakes.progress.runs.isEmpty());
}

void TestSalesCharts::cancelShowsNothing_data() {
    QTest::addColumn<Chart>("chart");
    QTest::addColumn<int>("cancelAt");
    // cancelAt is the percent at which progress is cancelled. -1 rows instead cancel while the
    // named part is running.
    QTest::addColumn<QString>("cancelInPart");
    // With the window's March 2026, the part for the month before is named "Fevereiro de 2026".
    QTest::newRow("month, in the month before") << Chart::Daily << -1 << "Fevereiro de 2026";
    QTest::newRow("month, half way") << Chart::Daily << 50 << "";
    QTest::newRow("year, in the year before") << Chart::Monthly << -1 << "2025";
    QTest::newRow("year, near the end") << Chart::Monthly << 95 << "";
    QTest::newRow("best sellers, in the first month") << Chart::Top << -1 << "Março de 2026";
    QTest::newRow("best sellers, at the start") << Chart::Top << 0 << "";
}

void TestSalesCharts::cancelShowsNothing() {
    QFETCH(Chart, chart);
    QFETCH(int, cancelAt);
    QFETCH(QString, cancelInPart);
    World w;
    addOrders(w);
    addItems(w);
    // Sets how the progress run will be cancelled before the window starts it.
    w.fakes.progress.cancelAt = cancelAt;
    w.fakes.progress.cancelInPart = cancelInPart;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    if (chart == Chart::Monthly)
        rel.Option10->click();
    if (chart == Chart::Top)
        rel.Option11->click();
    rel.Command5->click();
    QCOMPARE(w.fakes.progress.runs.size(), 1);
    const auto& run = w.fakes.progress.runs.first();
    QVERIFY(run.cancelled);
    // A cancelled run never reaches 100%.
    QVERIFY(!run.percents.contains(100));
    if (!cancelInPart.isEmpty())
        QCOMPARE(run.parts.last(), cancelInPart);
    // Cancelling shows no report and no message.
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(w.fakes.messages.texts(), QStringList());
}

// Creates the application object and runs the private slots of TestSalesCharts, each _data slot
// feeding the test of the same name.
QTEST_MAIN(TestSalesCharts)
#include "tst_salescharts.moc"
