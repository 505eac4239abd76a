#include "sortkey.h"

#include <algorithm>
#include <iterator>

namespace varunda::sortkey {

namespace {

struct Pair {
    char16_t from;
    char16_t to;
};

// Each accented Latin letter of Portuguese and its neighbours, both cases, with its plain
// capital. The one table for the stored key and the typed text alike.
constexpr Pair Pairs[] = {
    {u'á', u'A'}, {u'à', u'A'}, {u'â', u'A'}, {u'ã', u'A'}, {u'ä', u'A'}, {u'Á', u'A'}, {u'À', u'A'},
    {u'Â', u'A'}, {u'Ã', u'A'}, {u'Ä', u'A'}, {u'é', u'E'}, {u'è', u'E'}, {u'ê', u'E'}, {u'ë', u'E'},
    {u'É', u'E'}, {u'È', u'E'}, {u'Ê', u'E'}, {u'Ë', u'E'}, {u'í', u'I'}, {u'ì', u'I'}, {u'î', u'I'},
    {u'ï', u'I'}, {u'Í', u'I'}, {u'Ì', u'I'}, {u'Î', u'I'}, {u'Ï', u'I'}, {u'ó', u'O'}, {u'ò', u'O'},
    {u'ô', u'O'}, {u'õ', u'O'}, {u'ö', u'O'}, {u'Ó', u'O'}, {u'Ò', u'O'}, {u'Ô', u'O'}, {u'Õ', u'O'},
    {u'Ö', u'O'}, {u'ú', u'U'}, {u'ù', u'U'}, {u'û', u'U'}, {u'ü', u'U'}, {u'Ú', u'U'}, {u'Ù', u'U'},
    {u'Û', u'U'}, {u'Ü', u'U'}, {u'ç', u'C'}, {u'Ç', u'C'}, {u'ñ', u'N'}, {u'Ñ', u'N'}, {u'ý', u'Y'},
    {u'ÿ', u'Y'}, {u'Ý', u'Y'}, {u'Ÿ', u'Y'},
};

} // namespace

QString fold(const QString& text) {
    // "ã" typed as one letter or as "a" and its combining tilde looks the same and must fold
    // the same: the table knows the composed letters.
    QString out = text.normalized(QString::NormalizationForm_C);
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z') {
            c = QChar(char16_t(u - (u'a' - u'A')));
            continue;
        }
        for (const Pair& p : Pairs) {
            if (p.from == u) {
                c = QChar(p.to);
                break;
            }
        }
    }
    return out;
}

QString containing(const QString& text) {
    QString pattern = fold(text);
    pattern.replace(QLatin1Char('!'), QStringLiteral("!!"));
    pattern.replace(QLatin1Char('%'), QStringLiteral("!%"));
    pattern.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

namespace {

// The embedded engine's parser overflows at about thirty nested calls, and at fewer inside
// a trigger.
constexpr int PairsPerStep = 13;

QString replaced(QString sql, int first, int end) {
    for (int i = first; i < end; ++i)
        sql = QStringLiteral("replace(%1, '%2', '%3')").arg(sql, QChar(Pairs[i].from), QChar(Pairs[i].to));
    return sql;
}

} // namespace

QString foldSql(const QString& expression) {
    return replaced(QStringLiteral("upper(%1)").arg(expression), 0, int(std::size(Pairs)));
}

QStringList foldSqlSteps(const QString& expression, const QString& previous) {
    QStringList steps;
    for (int first = 0; first < int(std::size(Pairs)); first += PairsPerStep) {
        const int end = std::min(first + PairsPerStep, int(std::size(Pairs)));
        steps << replaced(first == 0 ? QStringLiteral("upper(%1)").arg(expression) : previous, first, end);
    }
    return steps;
}

} // namespace varunda::sortkey
