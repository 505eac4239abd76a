#include "textwrap.h"

#include <algorithm>

namespace varunda {

QStringList wrapText(const QString& text, int width) {
    width = std::max(width, 1);
    QString rest = text;
    for (QChar& c : rest)
        if (c.category() == QChar::Other_Control || c.isSpace())
            c = QLatin1Char(' ');
    while (rest.endsWith(QLatin1Char(' ')))
        rest.chop(1);
    QStringList lines;
    while (rest.size() > width) {
        // The last word that ends within the line ends it.
        qsizetype cut = -1;
        for (qsizetype i = width; i > 0 && cut < 0; --i)
            if (rest.at(i) == QLatin1Char(' ') && rest.at(i - 1) != QLatin1Char(' '))
                cut = i;
        if (cut < 0 && rest.startsWith(QLatin1Char(' '))) {
            // Leading blanks that would push the first word off the line give it their room.
            qsizetype blanks = 0;
            while (rest.at(blanks) == QLatin1Char(' '))
                ++blanks;
            rest.remove(0, blanks);
            continue;
        }
        if (cut < 0) {
            // One word wider than the line.
            lines << rest.left(width);
            rest.remove(0, width);
            continue;
        }
        lines << rest.left(cut);
        qsizetype next = cut;
        while (next < rest.size() && rest.at(next) == QLatin1Char(' '))
            ++next;
        rest.remove(0, next);
    }
    if (!rest.isEmpty() || lines.isEmpty())
        lines << rest;
    return lines;
}

} // namespace varunda
