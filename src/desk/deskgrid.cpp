/*
 * Builds and resets the desk's read-only table grids. makeGrid sets a grid up once: no editing,
 * single whole-row selection, and a delegate that right-aligns the given numeric columns.
 * resetGrid is called afterwards to set headings and widths and leave one empty row. The delegate
 * decides alignment by column when each cell is styled, so rows added after a reset are aligned
 * too.
 */
#include "deskgrid.h"

#include "widgets.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace varunda {

namespace {

// Right-aligns the cells of the numeric columns, whatever row they are written into later.
class NumberColumns : public QStyledItemDelegate {
public:
    NumberColumns(std::initializer_list<int> columns, QObject* parent)
        : QStyledItemDelegate(parent), columns_(columns) {}

protected:
    // Runs each time a cell is styled, so alignment needs no per-item setting.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (columns_.contains(index.column()))
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

private:
    QList<int> columns_;
};

} // namespace

QTableWidget* makeGrid(const char* name, std::initializer_list<int> numberColumns, QWidget* parent) {
    auto* grid = named<QTableWidget>(name, parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Whole rows are read, not cells: Tab goes on to the next field, arrows move the row.
    grid->setTabKeyNavigation(false);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    // Row height follows the font, with 8 pixels of room.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setItemDelegate(new NumberColumns(numberColumns, grid));
    return grid;
}

void resetGrid(QTableWidget* grid, const QStringList& headings, const QList<int>& twips,
               int descriptionColumn) {
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(int(headings.size()));
    grid->setHorizontalHeaderLabels(headings);
    QHeaderView* header = grid->horizontalHeader();
    // Font height over 13, never below 1; a font 26 pixels high gives 2.0, so 1500 twips become
    // 1500 / 15 * 2 = 200 pixels.
    const qreal fontScale = qMax(1.0, grid->fontMetrics().height() / 13.0);
    for (int c = 0; c < headings.size(); ++c) {
        // twips needs at least as many entries as headings.
        const int fromTwips = qRound(twips[c] / 15.0 * fontScale);
        const int forHeading = header->fontMetrics().horizontalAdvance(headings[c]) + 16;
        header->setSectionResizeMode(c, c == descriptionColumn ? QHeaderView::Stretch
                                                               : QHeaderView::Interactive);
        // The heading's width plus 16 wins when the twips give less.
        grid->setColumnWidth(c, qMax(fromTwips, forHeading));
    }
    header->setMinimumSectionSize(30);
    // Every cell of the empty row holds an item, so later code can write into it directly.
    grid->setRowCount(1);
    for (int c = 0; c < headings.size(); ++c)
        grid->setItem(0, c, new QTableWidgetItem());
}

} // namespace varunda
