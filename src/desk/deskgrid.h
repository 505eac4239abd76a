#pragma once

#include <QList>
#include <QStringList>
#include <initializer_list>

class QTableWidget;
class QWidget;

namespace varunda {

// The desk's read-only grids (the order's lines, an earlier order's items): whole rows
// selected, numeric columns right-aligned, headings in the header.
QTableWidget* makeGrid(const char* name, std::initializer_list<int> numberColumns, QWidget* parent);

// Clears a grid down to its heading and one empty line. Widths come in twips, the unit the
// layout was first drawn in (15 to a pixel at 96 dpi), widened to the font in use so that
// the headings fit; the description column takes whatever room is left.
void resetGrid(QTableWidget* grid, const QStringList& headings, const QList<int>& twips,
               int descriptionColumn);

} // namespace varunda
