#pragma once

#include "money.h"
#include "reportpages.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace varunda {

// A bar chart as a page draws it: categories along one axis, a set of bars per series.
struct BarChart {
    struct Series {
        QString name;
        QList<Money> values; // one per category
    };
    QString title;
    QStringList categories;
    QList<Series> series;
    bool horizontal = false; // the categories down the left side, for long names
    bool quantities = false; // the values are quantities, not money
};

// One page: the heading paragraphs at the top, the charts one under the other, and the table
// of their figures at the foot. The charts share the height the text leaves; they are drawn
// afresh for every page painted, so preview, printer and PDF get them at their own resolution.
class ChartPages final : public ReportPages {
public:
    ChartPages(std::shared_ptr<const TablePages> head, QList<BarChart> charts,
               std::shared_ptr<const TablePages> figures);

    int pageCount() const override { return 1; }
    QSizeF pageSize() const override { return head_->pageSize(); }
    void paintPage(QPainter& painter, int page) const override;
    // The heading, each chart's title and its series' names, and the figures' table.
    QString plainText() const override;

    const QList<BarChart>& charts() const { return charts_; }
    // The chart as it is drawn, laid out at its size in layout units; the caller owns it.
    QChart* makeChart(int index) const;
    // Where the chart stands on the page, in layout units.
    QRectF chartArea(int index) const;

private:
    // The chart laid out on its own, or around the given plot area.
    QChart* layChart(int index, const QRectF& plotArea) const;

    std::shared_ptr<const TablePages> head_;
    QList<BarChart> charts_;
    std::shared_ptr<const TablePages> figures_;
};

} // namespace varunda
