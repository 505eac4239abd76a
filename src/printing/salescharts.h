#pragma once

#include "answer.h"
#include "money.h"
#include "reportengine.h"

#include <QDate>
#include <QList>
#include <QString>

namespace varunda {

class Progress;
namespace db {
class Database;
}

// The orders of a day or a month that were not cancelled: how many, and what they came to.
struct Sales {
    Money total;
    qint64 orders = 0;
    friend bool operator==(const Sales&, const Sales&) = default;
};

// A month's sales day by day, beside the month before's.
struct DailySales {
    QDate month;               // the month's first day
    QList<Sales> days;         // one per day of the month
    QList<Sales> previousDays; // one per day of the month before
};

// A year's sales month by month, beside the year before's.
struct MonthlySales {
    int year = 0;
    QList<Sales> months;         // twelve
    QList<Sales> previousMonths; // twelve
};

// What a product sold in a period: its summed quantity and line totals.
struct ProductSales {
    qint64 code = 0;
    QString name; // the product's name now; the ordered one when it is no longer registered
    Money quantity;
    Money value;
    friend bool operator==(const ProductSales&, const ProductSales&) = default;
};

// The best-selling products of a period, each way; ties go to the lower code.
struct TopProducts {
    QDate first, last;
    QList<ProductSales> byQuantity;
    QList<ProductSales> byValue;
};

// Reads the sales the charts show, a month at a time: each month is one query, and the
// progress is told between them, so the operator can stop a long one and the window keeps
// answering. None of them calls finish(): the caller does, once its pages are built.
class SalesCharts {
public:
    static constexpr int TopCount = 10;

    explicit SalesCharts(db::Database& db) : db_(db) {}

    // The month of `month` and the month before.
    DailySales daily(QDate month, Progress& progress);
    // The year and the year before.
    MonthlySales monthly(int year, Progress& progress);
    // The period's ten best-selling products by quantity and by value.
    TopProducts top(QDate first, QDate last, Progress& progress);

    // "Dezembro de 2026"
    static QString monthName(QDate month);

private:
    // The sales of each day from first to last (inclusive), added into `days` by day.
    void addDays(QDate first, QDate last, QList<Sales>& days);
    Sales sum(QDate first, QDate last);

    db::Database& db_;
};

// The chart choices of the report window: which chart and of what, or a refusal back at the
// box at fault.
struct ChartRequest : Answer {
    enum class Kind { Daily, Monthly, Top };
    ChartRequest(Answer answer) : Answer(std::move(answer)) {}
    Kind kind = Kind::Daily;
    QDate first, last; // the month's first day, the year's, or the period
    QString windowTitle;

    // "Vendas por dia": the month box's text ("12/2026").
    static ChartRequest daily(const QString& mes);
    // "Vendas por mês": the year box's text.
    static ChartRequest monthly(const QString& ano);
    // "Mais vendidos": the period's two date boxes.
    static ChartRequest top(const QString& dat6, const QString& dat7);
};

namespace charts {

// Reads the chart's sales and lays out its page: the chart over a table of its figures,
// under the shop's name and the title. Calls progress.finish() once the page is ready.
// Throws Cancelled when the operator stops it, db::Error when the data cannot be read.
BuiltReport build(db::Database& db, const ChartRequest& request, Progress& progress);

} // namespace charts

} // namespace varunda
