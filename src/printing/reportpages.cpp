/*
 * Lays out report content in layout units (1/96 inch) and paints it onto any painter's device,
 * scaled to that device's resolution. TablePages takes paragraphs, table rows, label rows and QR
 * blocks in order; each add measures the item's height, and place() decides the page it goes on.
 * For each page place() records the first item and whether the table heading, and the heading of a
 * group cut by the page break, are painted again at the top. FurnishedPages wraps a laid-out body
 * in a strip above and below each page with the shop, the title, the print time and the page
 * number. printPages and writePdf paint the pages one by one onto a printer or a PDF file.
 */
#include "reportpages.h"

#include "datetime.h"
#include "services.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

namespace varunda {

// Stamps the furniture with the clock's date and the first five characters of its formatted time.
PageFurniture PageFurniture::now(const QString& shop, const QString& title) {
    return {shop, title,
            formatDate(Services::clock().today()) + QLatin1Char(' ') +
                formatTime(Services::clock().now()).left(5)};
}

namespace {

constexpr double LayoutDpi = 96;
// Space around the page's content and inside each cell, in layout units.
constexpr double Margin = 4;
constexpr double Padding = 4;
// Space around a label's text, inside its share of the row.
constexpr double LabelPadding = 10;

// Measures in layout units whatever the screen's resolution, so the pages break alike on
// every machine and in preview and print.
const QPaintDevice* layoutDevice() {
    // A 1x1 image set to 96 dots per inch (96 / 0.0254, about 3780 dots per metre) gives font
    // metrics in layout units. It is built once, on first use.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(LayoutDpi / 0.0254));
        image.setDotsPerMeterY(qRound(LayoutDpi / 0.0254));
        return image;
    }();
    return &device;
}

double scaleOf(const QPainter& painter) {
    // The device's dots per layout unit. A 600 dpi PDF writer gives s = 6.25, so a Margin of 4 is
    // painted as 25 device units.
    return painter.device()->logicalDpiY() / LayoutDpi;
}

// The furniture's small type, and the room between it and the body.
QFont furnitureFont() {
    return QFont(QStringLiteral("Sans Serif"), 7);
}
constexpr double FurnitureGap = 8;

double furnitureLine() {
    return QFontMetricsF(furnitureFont(), layoutDevice()).lineSpacing();
}

// Wraps a body so each page gains a line of furniture above and below. The page count and plain
// text are the body's own; only the page size and painting change.
class FurnishedPages final : public ReportPages {
public:
    FurnishedPages(std::shared_ptr<const ReportPages> body, PageFurniture furniture)
        : body_(std::move(body)), furniture_(std::move(furniture)) {}
    int pageCount() const override { return body_->pageCount(); }
    // The page grows by furnitureHeight(), which is one furniture line plus the gap, once at the
    // top and once at the bottom.
    QSizeF pageSize() const override { return body_->pageSize() + QSizeF(0, furnitureHeight()); }
    QString plainText() const override { return body_->plainText(); }

    void paintPage(QPainter& painter, int page) const override {
        if (page < 0 || page >= pageCount())
            return;
        const double s = scaleOf(painter);
        const double line = furnitureLine();
        // The body is moved down by one furniture line plus the gap. The footer is placed from the
        // bottom edge, so the gap below the body falls above the footer.
        const double top = line + FurnitureGap;
        painter.save();
        painter.translate(0, top * s);
        body_->paintPage(painter, page);
        painter.restore();

        painter.save();
        painter.setPen(QPen(Qt::black, 0.5 * s));
        const QSizeF size = pageSize();
        const double left = Margin * s;
        const double room = (size.width() - 2 * Margin) * s;
        const double height = line * s;
        // The footer's top edge, one furniture line above the bottom of the grown page, in device
        // units.
        const double bottom = (size.height() - line) * s;
        QFont bold = furnitureFont();
        bold.setBold(true);
        painter.setFont(bold);
        // The shop's name keeps at most half the line; the title takes what is left.
        const QFontMetricsF boldMetrics(bold, painter.device());
        const QString shop = boldMetrics.elidedText(furniture_.shop, Qt::ElideRight, room / 2);
        // The title's box starts where the shop's elided text actually ends, plus padding on both
        // sides, so a short shop name leaves the title more room; an empty name leaves it the
        // whole line.
        const double shopWidth = shop.isEmpty() ? 0 : boldMetrics.horizontalAdvance(shop) + 2 * Padding * s;
        painter.drawText(QRectF(left, 0, room / 2, height), Qt::AlignLeft | Qt::AlignTop, shop);
        painter.setFont(furnitureFont());
        const QFontMetricsF metrics(painter.font(), painter.device());
        painter.drawText(QRectF(left + shopWidth, 0, room - shopWidth, height), Qt::AlignRight | Qt::AlignTop,
                         metrics.elidedText(furniture_.title, Qt::ElideRight, room - shopWidth));
        // Thin rules 2 units below the header line and 3 units above the footer line.
        painter.drawLine(QLineF(left, height + 2 * s, left + room, height + 2 * s));
        painter.drawLine(QLineF(left, bottom - 3 * s, left + room, bottom - 3 * s));
        painter.drawText(QRectF(left, bottom, room / 2, height), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Impresso em ") + furniture_.printed);
        painter.drawText(QRectF(left + room / 2, bottom, room / 2, height), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Página %1 de %2").arg(page + 1).arg(pageCount()));
        painter.restore();
    }

private:
    std::shared_ptr<const ReportPages> body_;
    PageFurniture furniture_;
};

} // namespace

// The height the furniture adds to a page: one line plus the gap at the top, and again at the
// bottom.
double furnitureHeight() {
    return 2 * (furnitureLine() + FurnitureGap);
}

std::shared_ptr<ReportPages> furnishedPages(std::shared_ptr<const ReportPages> body,
                                            PageFurniture furniture) {
    return std::make_shared<FurnishedPages>(std::move(body), std::move(furniture));
}

// Each row kind's height is set once, as its font's line spacing plus Padding. The label line
// spacing is set too, and page 0 is opened at item 0 with nothing repeated on it.
TablePages::TablePages(QSizeF pageSize, QList<Column> columns)
    : pageSize_(pageSize), columns_(std::move(columns)), base_(QStringLiteral("Sans Serif"), 9) {
    for (auto kind : {RowKind::Record, RowKind::Heading, RowKind::Group, RowKind::Total})
        rowHeights_[int(kind)] = Padding + QFontMetricsF(rowFont(kind), layoutDevice()).lineSpacing();
    labelLine_ = QFontMetricsF(font(Style::Plain), layoutDevice()).lineSpacing();
    pages_.push_back({0, false});
}

// Sans Serif at 9 pt; a title is 14 pt bold, a subtitle 10 pt, and bold keeps 9 pt.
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
    // Records are plain; headings, group headings and totals are bold.
    return font(kind == RowKind::Record ? Style::Plain : Style::Bold);
}

double TablePages::rowHeight(RowKind kind) const {
    return kind == RowKind::Labels ? labelLine_ : rowHeights_[int(kind)];
}

double TablePages::width() const {
    return pageSize_.width() - 2 * Margin;
}

void TablePages::addParagraph(const QString& text, Style style, Qt::Alignment align) {
    const QFontMetricsF metrics(font(style), layoutDevice());
    // The height the text takes when wrapped to the body's width, but at least one line, so an
    // empty paragraph still takes a line.
    const double height =
        qMax(metrics.lineSpacing(),
             metrics.boundingRect(QRectF(0, 0, width(), 1e6), int(align | Qt::TextWordWrap), text).height());
    paragraphs_.push_back({text, style, align});
    place({int(paragraphs_.size() - 1), ItemKind::Paragraph, height});
}

void TablePages::addRow(const QStringList& cells, RowKind kind) {
    rows_.push_back({cells, kind});
    const int index = int(rows_.size() - 1);
    // The latest Heading row is the one painted again at the top of later pages.
    if (kind == RowKind::Heading)
        heading_ = index;
    // place() runs before group_ changes. A Group row that starts a new page therefore does not
    // add a "continued" copy of itself, and a Total that starts one still carries its group's
    // heading before the group is closed.
    place({index, ItemKind::Row, rowHeight(kind)});
    // A group runs from its heading to its subtotal (or the next heading).
    if (kind == RowKind::Group)
        group_ = index;
    else if (kind == RowKind::Total)
        group_ = -1;
}

// The labels across one printed row become a single Labels row, each label's lines joined into one
// cell. The height is the lines (at least 1) times the label line spacing, plus LabelPadding above
// and below; 4 lines give 4 label lines plus 20.
void TablePages::addLabels(const QList<QStringList>& labels, int lines) {
    QStringList cells;
    for (const auto& label : labels)
        cells << label.join(QLatin1Char('\n'));
    rows_.push_back({cells, RowKind::Labels});
    place({int(rows_.size() - 1), ItemKind::Row, qMax(lines, 1) * labelLine_ + 2 * LabelPadding});
}

double TablePages::qrSide() {
    // 30 mm in layout units: 30 / 25.4 * 96 is about 113.4.
    return 30 / 25.4 * LayoutDpi;
}

void TablePages::addBesideQr(const QStringList& lines, const QrModules& qr) {
    const QFontMetricsF metrics(font(Style::Plain), layoutDevice());
    // The text wraps in the width left of the code; the block is as tall as the text or the code's
    // side, whichever is taller.
    const double room = width() - qrSide() - 2 * Padding;
    double height = 0;
    for (const auto& line : lines)
        height += qMax(metrics.lineSpacing(),
                       metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, line).height());
    blocks_.push_back({lines, qr});
    place({int(blocks_.size() - 1), ItemKind::Qr, qMax(height, qrSide())});
}

void TablePages::place(const Item& item) {
    // The room is the page height minus a margin above and below. A new page starts only when
    // something is already on the current one (y_ > 0), so an item taller than a page fills a page
    // of its own instead of starting pages without end.
    const double room = pageSize_.height() - 2 * Margin;
    if (y_ > 0 && y_ + item.height > room) {
        // A page that goes on with the table starts with its heading again.
        const auto kind = item.row() ? rows_[size_t(item.index)].kind : RowKind::Heading;
        const bool repeat =
            item.row() && heading_ >= 0 && kind != RowKind::Heading && kind != RowKind::Labels;
        // ...and a group cut by the page shows its heading again above its remaining rows.
        const int group = item.row() && (kind == RowKind::Record || kind == RowKind::Total) ? group_ : -1;
        pages_.push_back({int(items_.size()), repeat, group});
        // The new page's fill starts with the heights of whatever is painted again at its top,
        // matching what paintPage draws there.
        y_ = (repeat ? rowHeight(RowKind::Heading) : 0) + (group >= 0 ? rowHeight(RowKind::Group) : 0);
    }
    items_.push_back(item);
    y_ += item.height;
}

int TablePages::pageCount() const {
    return int(pages_.size());
}

double TablePages::lastPageHeight() const {
    // The height used on the last page so far, margins included.
    return y_ + 2 * Margin;
}

void TablePages::paintRow(QPainter& painter, const Row& row, double y, double s,
                          const QString& suffix) const {
    // The body's width is split into as many equal shares as there are columns (at least one), and
    // label cell c takes share c. Each line is elided, not wrapped.
    if (row.kind == RowKind::Labels) {
        painter.setFont(font(Style::Plain));
        const QFontMetricsF metrics(painter.font(), painter.device());
        const double w = width() / qMax(1, int(columns_.size()));
        const double room = (w - 2 * LabelPadding) * s;
        for (int c = 0; c < row.cells.size(); ++c) {
            double top = y + LabelPadding;
            for (const auto& line : row.cells.at(c).split(QLatin1Char('\n'))) {
                painter.drawText(QRectF((Margin + c * w + LabelPadding) * s, top * s, room, labelLine_ * s),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 metrics.elidedText(line, Qt::ElideRight, room));
                top += labelLine_;
            }
        }
        return;
    }
    painter.setFont(rowFont(row.kind));
    const QFontMetricsF metrics(painter.font(), painter.device());
    // The text sits Padding below the row's top, in the room left after the Padding that was added
    // to each row's height.
    const double top = (y + Padding) * s;
    const double height = (rowHeight(row.kind) - Padding) * s;
    // A group heading spans the whole width; on a continued page the suffix is " (continuação)".
    if (row.kind == RowKind::Group) {
        const double room = (width() - 2 * Padding) * s;
        painter.drawText(QRectF((Margin + Padding) * s, top, room, height), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(row.cells.value(0) + suffix, Qt::ElideRight, room));
        return;
    }
    // A total's caption spans the empty cells up to its first amount, so each amount can
    // stay in the column it sums; a rule sets the totals apart from the rows they add up.
    int captionSpan = 1;
    if (row.kind == RowKind::Total) {
        painter.save();
        painter.setPen(QPen(Qt::black, 0.5 * s));
        painter.drawLine(QLineF(Margin * s, (y + 1) * s, (Margin + width()) * s, (y + 1) * s));
        painter.restore();
    }
    // The caption takes the first cell and every empty cell after it. With cells "Total", "", "",
    // "12,00" over four columns the span is 3, so the caption gets the first three columns' width
    // and the amount stays in column 4.
    if (row.kind == RowKind::Total)
        while (captionSpan < columns_.size() && row.cells.value(captionSpan).isEmpty())
            ++captionSpan;
    double x = Margin;
    for (int c = 0; c < columns_.size(); ++c) {
        const auto& column = columns_.at(c);
        // A column's width is its percent of the body's width.
        double w = width() * column.width / 100;
        const bool caption = row.kind == RowKind::Total && c == 0;
        if (caption)
            for (int k = 1; k < captionSpan; ++k)
                w += width() * columns_.at(k).width / 100;
        const double room = (w - 2 * Padding) * s;
        QString text = row.cells.value(c);
        // Only eliding columns and total captions are shortened. Other cells are drawn with
        // TextDontClip and may run past their cell.
        if ((column.elide || caption) && !text.isEmpty())
            text = metrics.elidedText(text, Qt::ElideRight, room);
        painter.drawText(QRectF((x + Padding) * s, top, room, height),
                         (column.right && !caption ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                             Qt::TextDontClip,
                         text);
        x += w;
        if (caption)
            c = captionSpan - 1;
    }
}

void TablePages::paintQrBlock(QPainter& painter, const QrBlock& block, double y, double s) const {
    painter.setFont(font(Style::Plain));
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double room = width() - qrSide() - 2 * Padding;
    double top = y;
    for (const auto& line : block.lines) {
        const QRectF rect(Margin * s, top * s, room * s, 1e6);
        const double height =
            qMax(metrics.lineSpacing(), metrics.boundingRect(rect, Qt::TextWordWrap, line).height());
        painter.drawText(QRectF(Margin * s, top * s, room * s, height), Qt::TextWordWrap, line);
        // top stays in layout units, so the device height is divided by s.
        top += height / s;
    }
    // The quiet zone of four modules lies within the side, so nothing printed beside the code
    // comes closer than a reader needs.
    const int modules = block.qr.width;
    if (modules <= 0)
        return;
    // The side is split into the code's modules plus four quiet modules on each side. A 25-module
    // code gets side / 33 per module, and its first dark module starts 4 modules in from the
    // side's left and top.
    const double module = qrSide() * s / (modules + 8);
    // The code sits flush with the right edge of the body.
    const double left = (Margin + width() - qrSide()) * s + 4 * module;
    const double upper = y * s + 4 * module;
    QPainterPath dark;
    dark.setFillRule(Qt::WindingFill);
    for (int row = 0; row < modules; ++row) {
        // A run of dark modules is one rectangle, so no seam shows between them.
        for (int x = 0; x < modules;) {
            if (!block.qr.at(x, row)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < modules && block.qr.at(end, row))
                ++end;
            dark.addRect(QRectF(left + x * module, upper + row * module, (end - x) * module, module));
            x = end;
        }
    }
    painter.save();
    // Without antialiasing, module edges print sharp and no grey fringe appears between runs.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(dark, Qt::black);
    painter.restore();
}

void TablePages::paintPage(QPainter& painter, int page) const {
    if (page < 0 || page >= pageCount())
        return;
    painter.save();
    painter.setPen(Qt::black);
    const double s = scaleOf(painter);
    const int first = pages_[size_t(page)].first;
    // A page's items run up to the next page's first item; the last page runs to the end.
    const int end = page + 1 < pageCount() ? pages_[size_t(page) + 1].first : int(items_.size());
    double y = Margin;
    // The repeated heading and the continued group are painted first, in the space place() kept
    // for them.
    if (pages_[size_t(page)].repeatHeading) {
        paintRow(painter, rows_[size_t(heading_)], y, s);
        y += rowHeight(RowKind::Heading);
    }
    if (const int group = pages_[size_t(page)].group; group >= 0) {
        paintRow(painter, rows_[size_t(group)], y, s, QStringLiteral(" (continuação)"));
        y += rowHeight(RowKind::Group);
    }
    for (int i = first; i < end; ++i) {
        const Item& item = items_[size_t(i)];
        if (item.kind == ItemKind::Row) {
            paintRow(painter, rows_[size_t(item.index)], y, s);
        } else if (item.kind == ItemKind::Qr) {
            paintQrBlock(painter, blocks_[size_t(item.index)], y, s);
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

// Every item once, in order: row cells joined by tabs, the lines beside a QR code, then
// paragraphs. The headings painted again on later pages are not included.
QString TablePages::plainText() const {
    QStringList lines;
    for (const Item& item : items_) {
        switch (item.kind) {
        case ItemKind::Row:
            lines << rows_[size_t(item.index)].cells.join(QLatin1Char('\t'));
            break;
        case ItemKind::Qr:
            lines << blocks_[size_t(item.index)].lines;
            break;
        case ItemKind::Paragraph:
            lines << paragraphs_[size_t(item.index)].text;
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The range is clipped to the pages that exist, and a page is started before each page but the
// first. An empty range still opens and closes the painter. The result is false when begin or
// newPage fails, and otherwise painter.end()'s result.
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

bool writePdf(const ReportPages& pages, const QPageLayout& layout, const QString& path,
              const QString& title) {
    // An older file at the path is removed first, so the size check below only sees what this call
    // wrote.
    QFile::remove(path);
    {
        QPdfWriter writer(path);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Varunda"));
        // At 600 dpi the pages are painted at s = 6.25.
        writer.setResolution(600);
        writer.setPageLayout(layout);
        if (!printPages(pages, writer, 0, pages.pageCount() - 1))
            return false;
    }
    // Success means a non-empty file now exists at the path.
    return QFileInfo(path).size() > 0;
}

} // namespace varunda
