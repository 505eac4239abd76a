#include "reportpages.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace varunda {

namespace {

constexpr double LayoutDpi = 96;
// Space around the page's content and inside each cell, in layout units.
constexpr double Margin = 4;
constexpr double Padding = 4;

// Measures in layout units whatever the screen's resolution, so the pages break alike on
// every machine and in preview and print.
const QPaintDevice* layoutDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(LayoutDpi / 0.0254));
        image.setDotsPerMeterY(qRound(LayoutDpi / 0.0254));
        return image;
    }();
    return &device;
}

double scaleOf(const QPainter& painter) {
    return painter.device()->logicalDpiY() / LayoutDpi;
}

class DocumentPages final : public ReportPages {
public:
    explicit DocumentPages(std::shared_ptr<QTextDocument> document) : document_(std::move(document)) {}
    int pageCount() const override { return document_->pageCount(); }
    QSizeF pageSize() const override { return document_->pageSize(); }
    void paintPage(QPainter& painter, int page) const override {
        const QSizeF size = pageSize();
        painter.save();
        const double s = scaleOf(painter);
        painter.scale(s, s);
        painter.translate(0, -page * size.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(QPointF(0, page * size.height()), size);
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(context.clip);
        document_->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    QString plainText() const override { return document_->toPlainText(); }

private:
    std::shared_ptr<QTextDocument> document_;
};

} // namespace

std::shared_ptr<ReportPages> documentPages(std::shared_ptr<QTextDocument> document) {
    return std::make_shared<DocumentPages>(std::move(document));
}

TablePages::TablePages(QSizeF pageSize, QList<Column> columns)
    : pageSize_(pageSize), columns_(std::move(columns)), base_(QStringLiteral("Sans Serif"), 9) {
    for (auto kind : {RowKind::Record, RowKind::Heading, RowKind::Group, RowKind::Total})
        rowHeights_[int(kind)] = Padding + QFontMetricsF(rowFont(kind), layoutDevice()).lineSpacing();
    pages_.push_back({0, false});
}

QFont TablePages::font(Style style) const {
    QFont f = base_;
    switch (style) {
    case Style::Title:
        f.setPointSize(14);
        f.setBold(true);
        break;
    case Style::Subtitle:
        f.setPointSize(10);
        break;
    case Style::Plain:
        break;
    case Style::Bold:
        f.setBold(true);
        break;
    }
    return f;
}

QFont TablePages::rowFont(RowKind kind) const {
    return font(kind == RowKind::Record ? Style::Plain : Style::Bold);
}

double TablePages::rowHeight(RowKind kind) const {
    return rowHeights_[int(kind)];
}

double TablePages::width() const {
    return pageSize_.width() - 2 * Margin;
}

void TablePages::addParagraph(const QString& text, Style style, Qt::Alignment align) {
    const QFontMetricsF metrics(font(style), layoutDevice());
    const double height =
        qMax(metrics.lineSpacing(),
             metrics.boundingRect(QRectF(0, 0, width(), 1e6), int(align | Qt::TextWordWrap), text).height());
    paragraphs_.push_back({text, style, align});
    place({int(paragraphs_.size() - 1), false, height});
}

void TablePages::addRow(const QStringList& cells, RowKind kind) {
    rows_.push_back({cells, kind});
    const int index = int(rows_.size() - 1);
    if (kind == RowKind::Heading)
        heading_ = index;
    place({index, true, rowHeight(kind)});
}

void TablePages::place(const Item& item) {
    const double room = pageSize_.height() - 2 * Margin;
    if (y_ > 0 && y_ + item.height > room) {
        // A page that goes on with the table starts with its heading again.
        const bool repeat = item.row && heading_ >= 0 && rows_[size_t(item.index)].kind != RowKind::Heading;
        pages_.push_back({int(items_.size()), repeat});
        y_ = repeat ? rowHeight(RowKind::Heading) : 0;
    }
    items_.push_back(item);
    y_ += item.height;
}

int TablePages::pageCount() const {
    return int(pages_.size());
}

void TablePages::paintRow(QPainter& painter, const Row& row, double y, double s) const {
    painter.setFont(rowFont(row.kind));
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double top = (y + Padding) * s;
    const double height = (rowHeight(row.kind) - Padding) * s;
    if (row.kind == RowKind::Group) {
        const double room = (width() - 2 * Padding) * s;
        painter.drawText(QRectF((Margin + Padding) * s, top, room, height), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(row.cells.value(0), Qt::ElideRight, room));
        return;
    }
    double x = Margin;
    for (int c = 0; c < columns_.size(); ++c) {
        const auto& column = columns_.at(c);
        const double w = width() * column.width / 100;
        const double room = (w - 2 * Padding) * s;
        QString text = row.cells.value(c);
        if (column.elide && !text.isEmpty())
            text = metrics.elidedText(text, Qt::ElideRight, room);
        painter.drawText(QRectF((x + Padding) * s, top, room, height),
                         (column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip,
                         text);
        x += w;
    }
}

void TablePages::paintPage(QPainter& painter, int page) const {
    if (page < 0 || page >= pageCount())
        return;
    painter.save();
    painter.setPen(Qt::black);
    const double s = scaleOf(painter);
    const int first = pages_[size_t(page)].first;
    const int end = page + 1 < pageCount() ? pages_[size_t(page) + 1].first : int(items_.size());
    double y = Margin;
    if (pages_[size_t(page)].repeatHeading) {
        paintRow(painter, rows_[size_t(heading_)], y, s);
        y += rowHeight(RowKind::Heading);
    }
    for (int i = first; i < end; ++i) {
        const Item& item = items_[size_t(i)];
        if (item.row) {
            paintRow(painter, rows_[size_t(item.index)], y, s);
        } else {
            const Paragraph& p = paragraphs_[size_t(item.index)];
            painter.setFont(font(p.style));
            painter.drawText(QRectF(Margin * s, y * s, width() * s, item.height * s),
                             int(p.align | Qt::TextWordWrap), p.text);
        }
        y += item.height;
    }
    painter.restore();
}

QString TablePages::plainText() const {
    QStringList lines;
    for (const Item& item : items_)
        lines << (item.row ? rows_[size_t(item.index)].cells.join(QLatin1Char('\t'))
                           : paragraphs_[size_t(item.index)].text);
    return lines.join(QLatin1Char('\n'));
}

bool printPages(const ReportPages& pages, QPagedPaintDevice& device, int first, int last) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = qMax(first, 0); page <= qMin(last, pages.pageCount() - 1); ++page) {
        if (page > qMax(first, 0) && !device.newPage())
            return false;
        pages.paintPage(painter, page);
    }
    return painter.end();
}

bool writePdf(const ReportPages& pages, const QPageLayout& layout, const QString& path) {
    QFile::remove(path);
    {
        QPdfWriter writer(path);
        writer.setResolution(600);
        writer.setPageLayout(layout);
        if (!printPages(pages, writer, 0, pages.pageCount() - 1))
            return false;
    }
    return QFileInfo(path).size() > 0;
}

} // namespace varunda
