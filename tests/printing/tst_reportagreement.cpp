/*
 * Builds one set of orders whose cancel mark and deliverer change with each data row, then
 * computes the expected figures with scan straight from the tables. It checks four things against
 * that scan: the sales report, the daily closing, the deliverers' report and the three charts.
 * Every report goes through reports::run and is read back from the viewer the world installs, so
 * runReport clears that viewer before each run. The scan filters dates and cancel marks in C++, so
 * it shares no SQL with the reports it checks.
 */
#include "printingtest.h"
#include "reportengine.h"
#include "salescharts.h"

#include <QTest>

// Every report and chart of the same days, against one scan of the stored rows made here:
// an order whose cancel mark is null, 0 or 1, delivered with a deliverer, without one or by
// one since removed, counts alike everywhere.

using namespace varunda;
using test::money;
using test::PrintingWorld;

namespace {

// The checked period is this day and the one before; the order placed twenty days earlier lies
// outside it.
const QDate Day(2026, 3, 14);

// What the stored rows of the days hold, read in C++: a null mark is not cancelled.
struct Scan {
    // Orders in the period whose mark is not true; total and taxa add up their stored amounts.
    qint64 orders = 0;
    Money total, taxa;
    // Orders in the period marked cancelled, counted only here and in cancelledTotal.
    qint64 cancelled = 0;
    Money cancelledTotal;
    // Standing orders whose situacao is E, which is what the deliverers' report counts.
    qint64 delivered = 0;
    Money deliveredTotal, deliveredTaxa;
    // Delivered orders whose cod_ent is null or names no row of entregadores.
    qint64 withoutDeliverer = 0;
    Money withoutDelivererTotal;
    // Sum of valor_tot over the items of standing orders; the top-products chart must match it.
    Money itemsValue;
};

// Reads every row and filters in C++, and a null total or fee adds a zero Money. With the
// null-mark, no-deliverer probe, the period holds five standing orders worth 50 + 30 + 15 + 12,34
// + 100009,24 = 100116,58, with fees of 18,24. Four of them are delivered, and two of those (the
// 30 order and the probe) lack a deliverer; one order of 20 is cancelled.
Scan scan(db::Database& db, QDate first, QDate last) {
    Scan s;
    QList<qint64> deliverers;
    auto e = db.query(QStringLiteral("select codigo from entregadores"));
    while (e.next())
        deliverers << *e.integer(u"codigo");
    QList<qint64> standing;
    auto p = db.query(
        QStringLiteral("select numero, data, total, taxa, cancelado, situacao, cod_ent from pedidos"));
    while (p.next()) {
        const QDate data = p.date(u"data").value_or(QDate());
        if (data < first || data > last)
            continue;
        const Money total = p.money(u"total").value_or(Money());
        // A cancelled order never joins standing, so its items never reach itemsValue.
        if (p.boolean(u"cancelado").value_or(false)) {
            ++s.cancelled;
            s.cancelledTotal += total;
            continue;
        }
        // Kept so that the item pass below can tell which orders' items count.
        standing << *p.integer(u"numero");
        ++s.orders;
        s.total += total;
        s.taxa += p.money(u"taxa").value_or(Money());
        if (p.text(u"situacao").value_or(QString()) == QLatin1String("E")) {
            ++s.delivered;
            s.deliveredTotal += total;
            s.deliveredTaxa += p.money(u"taxa").value_or(Money());
            // A null cod_ent becomes -1, which matches neither of the codes 1 and 2 stored here,
            // so it counts as having no deliverer, just as the removed code 9 does.
            if (!deliverers.contains(p.integer(u"cod_ent").value_or(-1))) {
                ++s.withoutDeliverer;
                s.withoutDelivererTotal += total;
            }
        }
    }
    // Each order here has one item worth total minus fee, so itemsValue equals total minus taxa:
    // 100098,34 in the example above.
    auto i = db.query(QStringLiteral("select numero, valor_tot from itens_pedido"));
    while (i.next())
        if (standing.contains(*i.integer(u"numero")))
            s.itemsValue += i.money(u"valor_tot").value_or(Money());
    return s;
}

// An empty cell reads as zero; a non-empty one must parse as money, because the optional is
// dereferenced unchecked.
Money shown(const QString& text) {
    return text.isEmpty() ? Money() : *Money::parse(text);
}

// Clears the viewer first so that entry 0 is this run's report; a failed run yields a default
// BuiltReport whose figures then differ from the scan.
BuiltReport runReport(PrintingWorld& w, const QString& file, const QString& selection) {
    w.viewer.shown.clear();
    if (!reports::run({file, QStringLiteral("Varunda"), selection, {QStringLiteral("titulo='t'")}}))
        return {};
    return w.viewer.shown.value(0);
}

// The records whose first column reads `caption`, in order.
QList<QStringList> rowsNamed(const BuiltReport& r, const QString& caption) {
    QList<QStringList> out;
    for (const QStringList& record : r.records)
        if (record.value(0) == caption)
            out << record;
    return out;
}

} // namespace

class TestReportAgreement : public QObject {
    Q_OBJECT
private slots:
    void everyReportAgrees_data();
    void everyReportAgrees();
};

void TestReportAgreement::everyReportAgrees_data() {
    QTest::addColumn<QVariant>("cancelado"); // the probe order's mark; null for none
    QTest::addColumn<int>("deliverer");      // the probe's deliverer: 0 none, 9 removed
    // The probe's deliverer code 9 has no row in entregadores, so it stands for a deliverer since
    // removed.
    QTest::newRow("null, no deliverer") << QVariant() << 0;
    QTest::newRow("0, no deliverer") << QVariant(false) << 0;
    QTest::newRow("1, no deliverer") << QVariant(true) << 0;
    QTest::newRow("null, a deliverer") << QVariant() << 1;
    QTest::newRow("null, one removed") << QVariant() << 9;
    QTest::newRow("1, a deliverer") << QVariant(true) << 1;
}

void TestReportAgreement::everyReportAgrees() {
    QFETCH(QVariant, cancelado);
    QFETCH(int, deliverer);
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Ana"));
    // Only codes 1 and 2 exist as deliverers.
    w.db->exec(
        QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Zeca', ?), (2, 'Bia', ?)"),
        {true, true});
    // Adds an order and overwrites the columns addOrder set. A null situacao or pagamento, and a
    // zero cod_ent, store SQL null, and only a situacao of E gets a delivery time. The single item
    // is worth total minus fee.
    const auto order = [&w](const char* total, const char* taxa, const QVariant& mark, const char* situacao,
                            int cod_ent, const char* pagamento, QDate data = Day) {
        const auto numero = w.addOrder(1, data, money(total), false, money(taxa));
        w.db->exec(
            QStringLiteral("update pedidos set cancelado=?, situacao=?, cod_ent=?, pagamento=?, entrega=? "
                           "where numero=?"),
            {mark.isNull() ? db::Param(nullptr) : db::Param(mark.toBool()),
             situacao ? db::Param(situacao) : db::Param(nullptr),
             cod_ent ? db::Param(cod_ent) : db::Param(nullptr),
             pagamento ? db::Param(pagamento) : db::Param(nullptr),
             situacao && *situacao == 'E' ? db::Param(QDateTime(data, QTime(12, 40))) : db::Param(nullptr),
             numero});
        w.addItem(numero, 5, money("1"), QStringLiteral("Gás"), money(total) - money(taxa));
        return numero;
    };
    order("50", "5", false, "E", 1, "D");
    order("30", "3", QVariant(), "E", 0, "C");
    order("20", "2", true, "E", 2, "P");
    order("15", "0", false, "A", 0, nullptr);
    // Inside the period but on its first day, so the per-day closings must be added over both
    // days.
    order("12,34", "1", QVariant(), "E", 2, "D", Day.addDays(-1));
    // The probe order, whose mark and deliverer come from the data row.
    order("100009,24", "9,24", cancelado, "E", deliverer, "P");
    // Outside the days: counted nowhere.
    order("77", "7", QVariant(), "E", 1, "D", Day.addDays(-20));

    const QDate first = Day.addDays(-1), last = Day;
    const Scan s = scan(*w.db, first, last);
    // Report selections name columns as braced table.column and write dates as #yyyy/MM/dd#.
    const QString period =
        QStringLiteral("{pedidos.data}>=#%1# and {pedidos.data}<=#%2#")
            .arg(first.toString(QStringLiteral("yyyy/MM/dd")), last.toString(QStringLiteral("yyyy/MM/dd")));

    // The sales report, with the selection of before naming the mark and without it.
    for (const QString& selection : {QStringLiteral("{pedidos.cancelado}=FALSE and ") + period, period}) {
        // Both selections must give the scan's figures, so a selection of cancelado=FALSE must
        // still include the orders whose mark is null.
        const BuiltReport sales = runReport(w, QStringLiteral("rel_ven.rpt"), selection);
        QCOMPARE(sales.count, s.orders);
        QCOMPARE(sales.totals.value(QStringLiteral("total")), s.total);
        QCOMPARE(sales.totals.value(QStringLiteral("taxa")), s.taxa);
    }

    // The closing of each day, added up: the orders standing and the cancelled apart.
    qint64 closed = 0, cancelled = 0;
    Money closedTotal, cancelledTotal;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        const BuiltReport closing =
            runReport(w, QStringLiteral("fechamento.rpt"),
                      QStringLiteral("{pedidos.data}=#%1#").arg(d.toString(QStringLiteral("yyyy/MM/dd"))));
        // Each closing holds two Total rows, the standing orders first and the cancelled second,
        // with the count in the second cell and the amount in the fourth.
        const QList<QStringList> totals = rowsNamed(closing, QStringLiteral("Total"));
        QCOMPARE(totals.size(), 2);
        closed += totals[0].value(1).toLongLong();
        closedTotal += shown(totals[0].value(3));
        cancelled += totals[1].value(1).toLongLong();
        cancelledTotal += shown(totals[1].value(3));
    }
    QCOMPARE(closed, s.orders);
    QCOMPARE(closedTotal, s.total);
    QCOMPARE(cancelled, s.cancelled);
    QCOMPARE(cancelledTotal, s.cancelledTotal);

    // The deliverers' report: both parts count the same orders, those of the scan.
    const BuiltReport deliveries = runReport(w, QStringLiteral("entregas.rpt"), period);
    // Two Total rows, one closing the by-deliverer part and one closing the by-day part; each must
    // show the delivered count, the fees and the total.
    const QList<QStringList> totals = rowsNamed(deliveries, QStringLiteral("Total"));
    QCOMPARE(totals.size(), 2);
    for (const QStringList& total : totals) {
        QCOMPARE(total.value(1).toLongLong(), s.delivered);
        QCOMPARE(shown(total.value(2)), s.deliveredTaxa);
        QCOMPARE(shown(total.value(3)), s.deliveredTotal);
    }
    // Rows before the first Total belong to the by-deliverer part and the rest to the by-day part.
    // Each part's counts must add up to the delivered orders, so an order without a deliverer may
    // be neither dropped nor counted twice.
    qint64 byDeliverer = 0, byDay = 0;
    bool pastFirstTotal = false;
    for (const QStringList& record : deliveries.records) {
        if (record.value(0) == QLatin1String("Total")) {
            pastFirstTotal = true;
            continue;
        }
        (pastFirstTotal ? byDay : byDeliverer) += record.value(1).toLongLong();
    }
    QCOMPARE(byDeliverer, s.delivered);
    QCOMPARE(byDay, s.delivered);
    // The Sem entregador row appears only when some delivered order lacks a known deliverer. Even
    // when the probe is cancelled, the 30 order still has no deliverer, so the row is there in
    // every data row.
    const QList<QStringList> none = rowsNamed(deliveries, QStringLiteral("Sem entregador"));
    QCOMPARE(none.size(), s.withoutDeliverer > 0 ? 1 : 0);
    if (!none.isEmpty()) {
        QCOMPARE(none[0].value(1).toLongLong(), s.withoutDeliverer);
        QCOMPARE(shown(none[0].value(3)), s.withoutDelivererTotal);
    }

    // The charts.
    SalesCharts charts(*w.db);
    // daily holds the days of Day's month, indexed from zero; the period lies within one month, so
    // the days first.day() to last.day() cover it.
    const DailySales daily = charts.daily(Day, Progress::none());
    qint64 chartOrders = 0;
    Money chartTotal;
    for (int d = first.day(); d <= last.day(); ++d) {
        chartOrders += daily.days.at(d - 1).orders;
        chartTotal += daily.days.at(d - 1).total;
    }
    QCOMPARE(chartOrders, s.orders);
    QCOMPARE(chartTotal, s.total);
    // The month's figures are checked against a separate scan over the whole month rather than the
    // two-day period.
    const MonthlySales monthly = charts.monthly(Day.year(), Progress::none());
    const Scan month =
        scan(*w.db, QDate(Day.year(), Day.month(), 1), QDate(Day.year(), Day.month(), Day.daysInMonth()));
    QCOMPARE(monthly.months.at(Day.month() - 1).orders, month.orders);
    QCOMPARE(monthly.months.at(Day.month() - 1).total, month.total);
    // The products' values, added up, must equal the items of standing orders, which keeps
    // cancelled orders' items out of the chart.
    const TopProducts top = charts.top(first, last, Progress::none());
    Money sold;
    for (const ProductSales& p : top.byValue)
        sold += p.value;
    QCOMPARE(sold, s.itemsValue);
}

QTEST_MAIN(TestReportAgreement)
#include "tst_reportagreement.moc"
