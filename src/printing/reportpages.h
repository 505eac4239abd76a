#pragma once

#include "pixcode.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace varunda {

// The pages of a built report, drawn one at a time on whatever device shows or prints them.
// Sizes are in layout units of 1/96 inch; painting scales them to the painter's device.
class ReportPages {
public:
    virtual ~ReportPages() = default;
    virtual int pageCount() const = 0;
    // The printable area of a page.
    virtual QSizeF pageSize() const = 0;
    // Draws one page (0-based) with its top left at the painter's origin.
    virtual void paintPage(QPainter& painter, int page) const = 0;
    // Every text of the report, one line per paragraph or row.
    virtual QString plainText() const = 0;
};

// What every page of a printed report carries besides its body: the shop's name and the
// report's title above, the moment it was printed and "Página n de N" below.
struct PageFurniture {
    QString shop;
    QString title;
    QString printed; // "dd/mm/yyyy hh:mm"

    // Pages printed now, by the run's clock.
    static PageFurniture now(const QString& shop, const QString& title);
};

// The height the furniture takes from a page, in layout units: a body is laid out on the
// page's height less this.
double furnitureHeight();
// The body's pages with the furniture drawn around each; the pages are the body's height
// plus the furniture's.
std::shared_ptr<ReportPages> furnishedPages(std::shared_ptr<const ReportPages> body, PageFurniture furniture);

// A report of paragraphs and a table whose rows each take one line, or of mailing labels
// across the page: every row's height is known beforehand, so breaking a year of orders or
// every customer's label into pages is arithmetic, no label is ever cut by a page's end, and
// only the pages looked at or printed are ever drawn. Text too long for its column ends
// in "…"; the table's heading row is repeated at the top of every page it continues on,
// and so is the heading of a group that goes on, marked "(continuação)". A total row's
// caption takes the empty cells before its first amount.
class TablePages final : public ReportPages {
public:
    enum class RowKind { Record, Heading, Group, Total, Labels };
    enum class Style { Title, Subtitle, Plain, Bold };
    // A column of the table: its share of the page's width in percent.
    struct Column {
        double width = 0;
        bool right = false; // numbers end at the column's right edge
        bool elide = false; // only free text can outgrow its column
    };

    TablePages(QSizeF pageSize, QList<Column> columns);

    void addParagraph(const QString& text, Style style, Qt::Alignment align = Qt::AlignLeft);
    void addRow(const QStringList& cells, RowKind kind);
    // A row of labels, one per column, each of at most `lines` lines; every row of labels
    // is as high as `lines`, so the labels stand in a regular grid.
    void addLabels(const QList<QStringList>& labels, int lines);
    // Plain lines with a QR code at the right, level with the first line; the two go to
    // the same page.
    void addBesideQr(const QStringList& lines, const QrModules& qr);
    // The QR code's side in layout units (30 mm).
    static double qrSide();

    int pageCount() const override;
    QSizeF pageSize() const override { return pageSize_; }
    void paintPage(QPainter& painter, int page) const override;
    QString plainText() const override;
    // How far down the last page its content goes, margins included: what a page that
    // holds more than this table leaves it.
    double lastPageHeight() const;

private:
    enum class ItemKind { Paragraph, Row, Qr };
    struct Item {
        int index; // into paragraphs_, rows_ or blocks_
        ItemKind kind;
        double height;
        bool row() const { return kind == ItemKind::Row; }
    };
    struct QrBlock {
        QStringList lines;
        QrModules qr;
    };
    struct Paragraph {
        QString text;
        Style style;
        Qt::Alignment align;
    };
    struct Row {
        QStringList cells; // a label's lines joined by "\n"
        RowKind kind;
    };
    struct Page {
        int first;          // first item
        bool repeatHeading; // the table goes on from the page before
        int group = -1;     // the row of the group that goes on from the page before
    };
    QFont font(Style style) const;
    QFont rowFont(RowKind kind) const;
    double rowHeight(RowKind kind) const;
    double width() const;
    void place(const Item& item);
    void paintRow(QPainter& painter, const Row& row, double y, double scale,
                  const QString& suffix = {}) const;
    void paintQrBlock(QPainter& painter, const QrBlock& block, double y, double scale) const;

    QSizeF pageSize_;
    QList<Column> columns_;
    QFont base_;
    std::vector<Paragraph> paragraphs_;
    std::vector<Row> rows_;
    std::vector<QrBlock> blocks_;
    std::vector<Item> items_;
    std::vector<Page> pages_;
    int heading_ = -1; // the table's heading row
    int group_ = -1;   // the group heading whose rows are being added, until its subtotal
    double y_ = 0;     // where the next item goes on the last page
    double rowHeights_[4];
    double labelLine_ = 0; // a label's line
};

// Prints pages from first to last (0-based, inclusive) on a printer or PDF writer whose
// page layout is already set; false when the device could not be painted on.
bool printPages(const ReportPages& pages, QPagedPaintDevice& device, int first, int last);
// Writes every page as a PDF file on the given page layout, the title in the file's
// properties; false when the file could not be written.
bool writePdf(const ReportPages& pages, const QPageLayout& layout, const QString& path, const QString& title);

} // namespace varunda
