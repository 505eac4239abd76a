/*
 * Turns the report window's chart boxes into a ChartRequest or a refusal, reads the requested
 * sales from pedidos and itens_pedido one month per query, and lays the result out as a printable
 * page. SalesCharts does the reading and reports to the Progress after each month. charts::build
 * picks the kind of chart, fills a Layout (a comparison of two periods, or the top products two
 * ways), and hands it to lay, which builds the title paragraphs, the bar charts and the figures
 * table into one BuiltReport. The request must be validated first; build then calls the reader,
 * lays the page, and only then calls progress.finish().
 */
#include "salescharts.h"

#include "chartpages.h"
#include "database.h"
#include "datetime.h"
#include "progress.h"
#include "services.h"
#include "ticket.h"

#include <QMap>
#include <algorithm>

namespace varunda {

namespace {

const char* const MonthNames[12] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                    "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
const char* const MonthShort[12] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                    "jul", "ago", "set", "out", "nov", "dez"};

// Uses the same format as the ticket's amounts.
QString money(Money m) {
    return formatAmount(m);
}

// A quantity with its thousands grouped and no trailing zeros: "1.234,5", "12".
QString quantity(Money m) {
    // Thousands dots are inserted from the right, so each insertion leaves the positions still to
    // be filled unchanged. For "1234567" the dots go in at 4, then at 1, giving "1.234.567". The
    // loop stops before `start`, so "-123" gets no dot after its sign, and "123" gets none at all.
    QString text = plainQuantity(m);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    qsizetype end = comma < 0 ? text.size() : comma;
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    for (qsizetype at = end - 3; at > start; at -= 3)
        text.insert(at, QLatin1Char('.'));
    return text;
}

QDate firstOfMonth(QDate d) {
    return QDate(d.year(), d.month(), 1);
}

// A year the charts take: four digits, and one before it for the comparison.
std::optional<int> yearOf(const QString& text) {
    // "2026" gives 2026. "20a6" and "999" are refused. So is "1900", because its comparison year
    // would fall before 1901.
    if (text.size() != 4)
        return std::nullopt;
    for (const QChar c : text)
        if (!c.isDigit())
            return std::nullopt;
    const int year = text.toInt();
    if (year < 1901)
        return std::nullopt;
    return year;
}

} // namespace

// Months are 1 to 12, so month() - 1 indexes the twelve names.
QString SalesCharts::monthName(QDate month) {
    return QString::fromUtf8(MonthNames[month.month() - 1]) + QStringLiteral(" de ") +
           QString::number(month.year());
}

// Dates are kept as the day at midnight: a day's orders are those from its midnight to the
// next one's, so a half-open range needs no time of day. A null cancelado is an order that
// stands, as in the sales report.
void SalesCharts::addDays(QDate first, QDate last, QList<Sales>& days) {
    // The upper bound is the day after `last`, so `last` itself is included without any time of
    // day.
    auto row = db_.query(
        QStringLiteral("select data, sum(total) as soma, count(*) as pedidos from pedidos "
                       "where data >= ? and data < ? and (cancelado is null or cancelado = ?) group by data"),
        {first, last.addDays(1), false});
    while (row.next()) {
        const auto day = row.date(u"data");
        // A null date, or one outside the range, is dropped, so it cannot index past the list.
        if (!day || *day < first || *day > last)
            continue;
        // Indexing by day of month assumes `days` is one month long and `first` is its first day,
        // as daily() arranges. Values are added rather than assigned, so several rows for one day
        // all count.
        Sales& s = days[day->day() - 1];
        s.total += row.money(u"soma").value_or(Money());
        s.orders += row.integer(u"pedidos").value_or(0);
    }
}

// An empty period still yields one row: the null sum becomes zero and the count is 0.
Sales SalesCharts::sum(QDate first, QDate last) {
    auto row =
        db_.query(QStringLiteral("select sum(total) as soma, count(*) as pedidos from pedidos "
                                 "where data >= ? and data < ? and (cancelado is null or cancelado = ?)"),
                  {first, last.addDays(1), false});
    Sales s;
    if (row.next()) {
        s.total = row.money(u"soma").value_or(Money());
        s.orders = row.integer(u"pedidos").value_or(0);
    }
    return s;
}

DailySales SalesCharts::daily(QDate month, Progress& progress) {
    DailySales out;
    out.month = firstOfMonth(month);
    const QDate previous = out.month.addMonths(-1);
    // Two progress steps, one per month, with the current month read first.
    progress.start(2);
    for (const QDate m : {out.month, previous}) {
        progress.part(monthName(m), 1);
        QList<Sales>& days = m == out.month ? out.days : out.previousDays;
        // Each list has as many entries as its own month has days. For March 2026 that is 31 days,
        // against 28 for February.
        days.resize(m.daysInMonth());
        addDays(m, m.addDays(m.daysInMonth() - 1), days);
        progress.advance();
    }
    return out;
}

MonthlySales SalesCharts::monthly(int year, Progress& progress) {
    MonthlySales out;
    out.year = year;
    // 24 steps: twelve months of the year, then twelve of the year before, one sum() query each.
    progress.start(24);
    for (const int y : {year, year - 1}) {
        progress.part(QString::number(y), 12);
        QList<Sales>& months = y == year ? out.months : out.previousMonths;
        for (int m = 1; m <= 12; ++m) {
            const QDate first(y, m, 1);
            months << sum(first, first.addDays(first.daysInMonth() - 1));
            progress.advance();
        }
    }
    return out;
}

TopProducts SalesCharts::top(QDate first, QDate last, Progress& progress) {
    TopProducts out;
    out.first = first;
    out.last = last;
    // Counts the calendar months the period touches. From 15 January to 3 March that is three
    // steps.
    int months = 0;
    for (QDate m = firstOfMonth(first); m <= last; m = m.addMonths(1))
        ++months;
    progress.start(months);
    // Keyed by product code, so a product's figures from every month add into one entry.
    QMap<qint64, ProductSales> products;
    for (QDate m = firstOfMonth(first); m <= last; m = m.addMonths(1)) {
        progress.part(monthName(m), 1);
        // Clamps each month to the period. In the example, January runs from the 15th and March
        // ends on the 3rd.
        const QDate from = std::max(first, m);
        const QDate to = std::min(last, m.addDays(m.daysInMonth() - 1));
        auto row = db_.query(
            QStringLiteral(
                "select i.cod_pro as cod_pro, sum(i.qtde) as qtde, sum(i.valor_tot) as valor, "
                "max(i.desc_pro) as descricao from pedidos p join itens_pedido i on i.numero = p.numero "
                "where p.data >= ? and p.data < ? and (p.cancelado is null or p.cancelado = ?) group by "
                "i.cod_pro"),
            {from, to.addDays(1), false});
        while (row.next()) {
            const auto code = row.integer(u"cod_pro");
            // Rows without a product code cannot be keyed and are skipped.
            if (!code)
                continue;
            ProductSales& p = products[*code];
            p.code = *code;
            p.quantity += row.money(u"qtde").value_or(Money());
            p.value += row.money(u"valor").value_or(Money());
            // The name ordered last, should the product be gone from the register.
            p.name = row.text(u"descricao").value_or(p.name);
        }
        progress.advance();
    }

    QList<ProductSales> all = products.values();
    // Sorts a copy in descending order of the given figure, with ties going to the lower code, and
    // keeps the first TopCount (10). Both rankings start from the same list.
    const auto best = [&all](Money ProductSales::*figure) {
        QList<ProductSales> sorted = all;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [figure](const ProductSales& a, const ProductSales& b) {
                             return a.*figure != b.*figure ? a.*figure > b.*figure : a.code < b.code;
                         });
        return sorted.mid(0, TopCount);
    };
    out.byQuantity = best(&ProductSales::quantity);
    out.byValue = best(&ProductSales::value);

    // The names the register gives them now.
    QMap<qint64, QString> names;
    // Looks up each code once, even when it appears in both rankings. If the register has no row
    // or no name for it, the name from the orders is kept.
    for (auto* list : {&out.byQuantity, &out.byValue})
        for (ProductSales& p : *list) {
            if (!names.contains(p.code)) {
                auto row = db_.query(
                    QStringLiteral("select produto from produtos where codigo = ? order by produto"),
                    {p.code});
                names.insert(p.code, row.next() ? row.text(u"produto").value_or(p.name) : p.name);
            }
            p.name = names.value(p.code);
        }
    return out;
}

ChartRequest ChartRequest::daily(const QString& mes) {
    // For "12/2026", the year comes from "2026" and the month from "12". " 1/2026" fails the
    // two-character check, becomes month 0 and is refused.
    const auto year = yearOf(mes.mid(3));
    const int month = mes.left(2).trimmed().size() == 2 ? mes.left(2).toInt() : 0;
    // A refusal names the box at fault, "mes" here.
    if (mes.size() != 7 || mes.at(2) != QLatin1Char('/') || !year || month < 1 || month > 12 ||
        !mes.at(0).isDigit() || !mes.at(1).isDigit())
        return Answer::refused(QStringLiteral("Mês inválido."), QStringLiteral("mes"));
    ChartRequest r(Answer::ok());
    r.kind = Kind::Daily;
    r.first = QDate(*year, month, 1);
    r.last = r.first.addDays(r.first.daysInMonth() - 1);
    r.windowTitle = QStringLiteral("Varunda - Vendas por Dia");
    return r;
}

ChartRequest ChartRequest::monthly(const QString& ano) {
    const auto year = yearOf(ano);
    if (!year)
        return Answer::refused(QStringLiteral("Ano inválido."), QStringLiteral("ano"));
    ChartRequest r(Answer::ok());
    r.kind = Kind::Monthly;
    // The whole calendar year; only its year is read later by build().
    r.first = QDate(*year, 1, 1);
    r.last = QDate(*year, 12, 31);
    r.windowTitle = QStringLiteral("Varunda - Vendas por Mês");
    return r;
}

ChartRequest ChartRequest::top(const QString& dat6, const QString& dat7) {
    const auto first = parseDate(dat6);
    if (!first)
        return Answer::refused(QStringLiteral("Data inicial inválida."), QStringLiteral("dat6"));
    const auto last = parseDate(dat7);
    if (!last)
        return Answer::refused(QStringLiteral("Data final inválida."), QStringLiteral("dat7"));
    // Equal dates are accepted and make a one-day period.
    if (*last < *first)
        return Answer::refused(QStringLiteral("Data inicial maior que data final."), QStringLiteral("dat6"));
    ChartRequest r(Answer::ok());
    r.kind = Kind::Top;
    r.first = *first;
    r.last = *last;
    r.windowTitle = QStringLiteral("Varunda - Produtos Mais Vendidos");
    return r;
}

namespace charts {

namespace {

using Kind = TablePages::RowKind;
using Style = TablePages::Style;

// A comparison's table: the label of each row, then each side's sales and orders, a total
// at the foot. A row a side does not have (the 31st of a shorter month) stays empty there.
QList<QStringList> comparisonRows(const QStringList& labels, const QList<Sales>& now,
                                  const QList<Sales>& before) {
    QList<QStringList> rows;
    Sales totalNow, totalBefore;
    // With March against February, rows 29 to 31 leave February's two cells empty, and February's
    // total covers only its 28 days. Each row has five cells, matching the five headings.
    for (int i = 0; i < labels.size(); ++i) {
        QStringList row{labels.at(i)};
        for (const auto* side : {&now, &before}) {
            if (i < side->size()) {
                row << money(side->at(i).total) << formatCount(side->at(i).orders);
                Sales& total = side == &now ? totalNow : totalBefore;
                total.total += side->at(i).total;
                total.orders += side->at(i).orders;
            } else {
                row << QString() << QString();
            }
        }
        rows << row;
    }
    rows << QStringList{QStringLiteral("Total"), money(totalNow.total), formatCount(totalNow.orders),
                        money(totalBefore.total), formatCount(totalBefore.orders)};
    return rows;
}

// Pads with zero so that each series has exactly `count` bars. February's 28 values become 31
// beside March's.
QList<Money> totals(const QList<Sales>& sales, qsizetype count) {
    QList<Money> out;
    for (qsizetype i = 0; i < count; ++i)
        out << (i < sales.size() ? sales.at(i).total : Money());
    return out;
}

// What build() decides for each kind of chart; lay() turns it into pages.
struct Layout {
    QString title, subtitle, heading;
    QStringList headings;
    QList<TablePages::Column> columns;
    QList<QStringList> rows; // the last one a total when `total`
    bool total = false;
    QList<BarChart> charts;
};

// The page title stacks the title over the subtitle. The shop shown is the first of the shop
// lines.
BuiltReport lay(db::Database& db, Layout l) {
    BuiltReport report;
    report.pageSize = QPageSize(QPageSize::A4);
    report.orientation = QPageLayout::Portrait;
    report.title = l.title + QLatin1Char('\n') + l.subtitle;
    report.heading = l.heading;
    report.shop = shopLines(db).value(0).trimmed();
    report.headings = l.headings;
    // tableRows holds the headings followed by every row. records and count leave out the total
    // row when there is one.
    report.tableRows << l.headings << l.rows;
    report.records = l.total ? l.rows.mid(0, l.rows.size() - 1) : l.rows;
    report.count = int(report.records.size());

    // The space left for content once the page furniture's height is taken off the page area.
    const QSizeF body = reports::pageArea(report) - QSizeF(0, furnitureHeight());
    // A column-less table that carries only the centred title and subtitle, placed above the
    // charts and the figures.
    auto head = std::make_shared<TablePages>(body, QList<TablePages::Column>{});
    head->addParagraph(l.title, Style::Title, Qt::AlignHCenter);
    head->addParagraph(l.subtitle, Style::Subtitle, Qt::AlignHCenter);
    auto figures = std::make_shared<TablePages>(body, l.columns);
    figures->addRow(l.headings, Kind::Heading);
    for (int i = 0; i < l.rows.size(); ++i)
        figures->addRow(l.rows.at(i), l.total && i + 1 == l.rows.size() ? Kind::Total : Kind::Record);
    auto pages = std::make_shared<ChartPages>(head, l.charts, figures);
    const PageFurniture furniture = PageFurniture::now(report.shop, report.heading);
    report.pages = furnishedPages(pages, furniture);
    return report;
}

// Five columns, one per heading: label, then total and orders for each period. Their widths add up
// to 100.
const QList<TablePages::Column> ComparisonColumns{
    {20, false, false}, {24, true, false}, {16, true, false}, {24, true, false}, {16, true, false}};

// Two periods side by side: a row of the table for each of `rows`, a pair of bars for each
// of `bars` (the same periods, named shorter where the axis needs it).
Layout comparison(const QString& title, const QString& rowHeading, const QString& now, const QString& before,
                  const QStringList& rows, const QStringList& bars, const QList<Sales>& current,
                  const QList<Sales>& previous) {
    Layout l;
    l.title = title;
    // For example, "Março de 2026 comparado a Fevereiro de 2026".
    l.subtitle = now + QStringLiteral(" comparado a ") + before;
    l.heading = title + QStringLiteral(" - ") + now;
    l.headings = {rowHeading, now, QStringLiteral("Pedidos"), before, QStringLiteral("Pedidos")};
    l.columns = ComparisonColumns;
    l.rows = comparisonRows(rows, current, previous);
    l.total = true;
    // One untitled chart with a pair of series, current first, each padded to the number of bars.
    l.charts << BarChart{
        {}, bars, {{now, totals(current, bars.size())}, {before, totals(previous, bars.size())}}};
    return l;
}

} // namespace

BuiltReport build(db::Database& db, const ChartRequest& request, Progress& progress) {
    SalesCharts data(db);
    Layout l;
    switch (request.kind) {
    case ChartRequest::Kind::Daily: {
        const DailySales s = data.daily(request.first, progress);
        // Labels run to the longer of the two months, so the comparison table has room for every
        // day of either one.
        const qsizetype days = std::max(s.days.size(), s.previousDays.size());
        QStringList labels;
        for (int d = 1; d <= days; ++d)
            labels << QString::number(d);
        l = comparison(QStringLiteral("Vendas por dia"), QStringLiteral("Dia"),
                       SalesCharts::monthName(s.month), SalesCharts::monthName(s.month.addMonths(-1)), labels,
                       labels, s.days, s.previousDays);
        break;
    }
    case ChartRequest::Kind::Monthly: {
        const int year = request.first.year();
        const MonthlySales s = data.monthly(year, progress);
        QStringList names, shortNames;
        for (int m = 0; m < 12; ++m) {
            // Full month names label the table rows, and the short ones label the chart axis.
            names << QString::fromUtf8(MonthNames[m]);
            shortNames << QString::fromLatin1(MonthShort[m]);
        }
        l = comparison(QStringLiteral("Vendas por mês"), QStringLiteral("Mês"), QString::number(year),
                       QString::number(year - 1), names, shortNames, s.months, s.previousMonths);
        break;
    }
    case ChartRequest::Kind::Top: {
        const TopProducts t = data.top(request.first, request.last, progress);
        const QString period = formatDate(t.first) + QStringLiteral(" a ") + formatDate(t.last);
        l.title = QStringLiteral("Produtos mais vendidos");
        l.subtitle = QStringLiteral("Pedidos de ") + period;
        l.heading = QStringLiteral("Produtos mais vendidos - ") + period;
        l.headings = {
            QStringLiteral("Nº"),         QStringLiteral("Código"), QStringLiteral("Por quantidade"),
            QStringLiteral("Quantidade"), QStringLiteral("Código"), QStringLiteral("Por valor"),
            QStringLiteral("Valor")};
        // Seven columns for the seven headings; their widths also add up to 100.
        l.columns = {{5, true, false}, {8, true, false},  {27, false, true}, {12, true, false},
                     {8, true, false}, {27, false, true}, {13, true, false}};
        BarChart byQuantity{
            QStringLiteral("Por quantidade"), {}, {{QStringLiteral("Quantidade"), {}}}, true, true};
        BarChart byValue{QStringLiteral("Por valor"), {}, {{QStringLiteral("Valor"), {}}}, true, false};
        // The axis takes each name once: a name two products share carries its code.
        const auto label = [](const BarChart& chart, const ProductSales& p) {
            // Checks only against names already on this chart. If two products are both named
            // "Pizza", codes 7 and then 12, the bars read "Pizza" and "Pizza (12)". A blank name
            // shows the code instead.
            const QString name = p.name.trimmed().isEmpty() ? QString::number(p.code) : p.name.trimmed();
            return chart.categories.contains(name) ? name + QStringLiteral(" (%1)").arg(p.code) : name;
        };
        // One table row per rank, up to the longer ranking; the shorter side's cells stay empty.
        const qsizetype count = std::max(t.byQuantity.size(), t.byValue.size());
        for (qsizetype i = 0; i < count; ++i) {
            QStringList row{QString::number(i + 1)};
            if (i < t.byQuantity.size()) {
                const ProductSales& p = t.byQuantity.at(i);
                row << QString::number(p.code) << p.name << quantity(p.quantity);
                byQuantity.categories << label(byQuantity, p);
                byQuantity.series[0].values << p.quantity;
            } else {
                row << QString() << QString() << QString();
            }
            if (i < t.byValue.size()) {
                const ProductSales& p = t.byValue.at(i);
                row << QString::number(p.code) << p.name << money(p.value);
                byValue.categories << label(byValue, p);
                byValue.series[0].values << p.value;
            } else {
                row << QString() << QString() << QString();
            }
            l.rows << row;
        }
        l.charts << byQuantity << byValue;
        break;
    }
    }
    // finish() is reached only after the pages are laid, so a cancellation or a database error
    // thrown earlier skips it.
    BuiltReport report = lay(db, l);
    progress.finish();
    return report;
}

} // namespace charts

} // namespace varunda
