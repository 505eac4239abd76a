#pragma once

#include <QString>
#include <QStringList>

namespace varunda {

// A text in lines of at most `width` characters, broken at blanks: the blanks at a break are
// dropped, the others kept (a line that fits keeps its leading blanks, so a centred heading
// stays centred). A word longer than the line is broken where the line ends; nothing is left
// out. Line ends, tabs and other control characters count as blanks. An empty text gives one
// empty line.
QStringList wrapText(const QString& text, int width);

} // namespace varunda
