#pragma once

#include <QString>
#include <QStringList>

namespace varunda::sortkey {

// The key the lists of products and customers are ordered and searched by: the name without
// case and accents ("Água" reads "AGUA", "çé" reads "CE"), so that a reader's alphabet is not
// split. The database keeps it in a column of its own, computed by the engine's built-in
// upper() and replace() alone, so that the file needs nothing the program registers.
// Letters outside ASCII and the accented Latin ones below stay as they are.

// The key of a text, as the database stores it: typed search text goes through this too.
// The text is read in its composed form (NFC) first, so that an accent kept as a letter of
// its own ("a" followed by U+0303) folds like the accented letter.
QString fold(const QString& text);

// The pattern of a LIKE ... ESCAPE '!' that finds `text` anywhere in a key: `text` folded, and
// the pattern's own characters escaped, so that a typed % or _ is only itself.
QString containing(const QString& text);

// The same fold as an SQL expression over `expression` (a column, new.column), made of
// upper() and replace() only: the same on both engines where upper() changes ASCII alone.
QString foldSql(const QString& expression);

// The same again in steps of a few replace() each, for the embedded engine, whose parser
// takes only so many nested calls: the first step folds `expression`, each next one goes on
// from `previous` (where the result so far is kept).
QStringList foldSqlSteps(const QString& expression, const QString& previous);

} // namespace varunda::sortkey
