#include "chartpages.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace varunda {

namespace {

constexpr double LayoutDpi = 96;
// Room at the page's sides, as the tables keep.
constexpr double Margin = 4;

// Fonts in pixels of the layout, never in points: the chart is drawn scaled to the device,
// and a point size would be scaled twice on a printer.
QFont pixelFont(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The bar's height; only drawn, never added up.
qreal shown(Money m) {
    return qreal(m.raw()) / qreal(Money::Scale);
}

} // namespace

ChartPages::ChartPages(std::shared_ptr<const TablePages> head, QList<BarChart> charts,
                       std::shared_ptr<const TablePages> figures)
    : head_(std::move(head)), charts_(std::move(charts)), figures_(std::move(figures)) {}

QRectF ChartPages::chartArea(int index) const {
    const QSizeF page = pageSize();
    const double top = head_->lastPageHeight();
    const double room = std::max(0.0, page.height() - top - figures_->lastPageHeight());
    const double each = room / std::max<qsizetype>(1, charts_.size());
    return QRectF(Margin, top + index * each, page.width() - 2 * Margin, each);
}

QChart* ChartPages::makeChart(int index) const {
    if (!charts_.at(index).horizontal)
        return layChart(index, {});
    // Charts of names one above the other have their bars start and end at the same places,
    // past the longest name of either.
    QRectF area;
    double left = 0, right = 1e9;
    for (int i = 0; i < charts_.size(); ++i) {
        if (!charts_.at(i).horizontal)
            continue;
        const std::unique_ptr<QChart> laid(layChart(i, {}));
        left = std::max(left, laid->plotArea().left());
        right = std::min(right, laid->plotArea().right());
        if (i == index)
            area = laid->plotArea();
    }
    area.setLeft(left);
    area.setRight(right);
    QChart* chart = layChart(index, area);
    // A chart given its plot area leaves its title out: it goes where it would have stood.
    if (const QString& text = charts_.at(index).title; !text.isEmpty()) {
        auto* title = new QGraphicsSimpleTextItem(text, chart);
        title->setFont(pixelFont(13, true));
        const QRectF box = title->boundingRect();
        title->setPos((chart->size().width() - box.width()) / 2,
                      std::max(2.0, (area.top() - box.height()) / 2));
    }
    return chart;
}

QChart* ChartPages::layChart(int index, const QRectF& plotArea) const {
    const BarChart& c = charts_.at(index);
    auto* chart = new QChart;
    // Brazilian numbers on the axis whatever the machine's locale.
    chart->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The scale's amounts as every other amount: "1.250,00".
    chart->setLocalizeNumbers(true);
    chart->setLocalizeNumbers(true);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setTitle(c.title);
    chart->setTitleFont(pixelFont(13, true));
    chart->legend()->setFont(pixelFont(11));
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setVisible(c.series.size() > 1);

    QAbstractBarSeries* series =
        c.horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    qreal most = 0, least = 0;
    for (const auto& s : c.series) {
        auto* set = new QBarSet(s.name);
        QList<Money> values = s.values;
        // A horizontal chart counts its categories from the bottom: the first goes on top.
        if (c.horizontal)
            std::reverse(values.begin(), values.end());
        for (const Money& v : values) {
            *set << shown(v);
            most = std::max(most, shown(v));
            least = std::min(least, shown(v));
        }
        series->append(set);
    }
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    QStringList names = c.categories;
    if (c.horizontal)
        std::reverse(names.begin(), names.end());
    categories->append(names);
    categories->setLabelsFont(pixelFont(10));
    // The 31 days keep their numbers however narrow their bars.
    categories->setTruncateLabels(c.horizontal);
    auto* values = new QValueAxis;
    values->setRange(least, most > least ? most : least + 1);
    values->applyNiceNumbers();
    values->setLabelFormat(QStringLiteral("%.2f"));
    values->setLabelsFont(pixelFont(10));
    chart->addAxis(categories, c.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, c.horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(values);

    if (!plotArea.isNull())
        chart->setPlotArea(plotArea);
    chart->resize(chartArea(index).size());
    chart->layout()->activate();
    return chart;
}

void ChartPages::paintPage(QPainter& painter, int page) const {
    if (page != 0)
        return;
    const double s = painter.device()->logicalDpiY() / LayoutDpi;
    head_->paintPage(painter, 0);
    for (int i = 0; i < charts_.size(); ++i) {
        const QRectF area = chartArea(i);
        const QRectF own(QPointF(), area.size());
        // The scene owns the chart and takes it along; no window is needed to draw it.
        QGraphicsScene scene;
        scene.addItem(makeChart(i));
        scene.setSceneRect(own);
        painter.save();
        painter.translate(area.x() * s, area.y() * s);
        painter.scale(s, s);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, own, own);
        painter.restore();
    }
    painter.save();
    painter.translate(0, (pageSize().height() - figures_->lastPageHeight()) * s);
    figures_->paintPage(painter, 0);
    painter.restore();
}

QString ChartPages::plainText() const {
    QStringList lines{head_->plainText()};
    for (const auto& c : charts_) {
        if (!c.title.isEmpty())
            lines << c.title;
        if (c.series.size() > 1) {
            QStringList names;
            for (const auto& s : c.series)
                names << s.name;
            lines << names.join(QStringLiteral(" / "));
        }
    }
    lines << figures_->plainText();
    return lines.join(QLatin1Char('\n'));
}

} // namespace varunda
