#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace varunda::reports {

// The functions a form's source may call, lower case: aggregates and the text, number and
// date functions of plain reading. Nothing that waits, locks, signals, reads files or other
// databases: what a form names is run with the desk's own rights.
const QStringList& allowedFunctions();

// Why a form's source may not be run, read from its text alone before anything reaches the
// engine; nullopt when it may. It must be one query (select or with) that names only
// `tables` (the program's own, any case) or the ones its with clause makes, calls only
// allowedFunctions(), and holds none of the quotes or words that hide a name from this
// reading (dollar quotes, backslash escapes, brackets, "into", "for"). Text in quotes and
// comments is skipped as the engines skip it.
std::optional<QString> refusedSource(const QString& sql, const QStringList& tables);

} // namespace varunda::reports
