#pragma once

#include "answer.h"

#include <QString>

namespace varunda {

namespace db {
class Error;
}

// The answer to an operation the engine would not do: its own text and the statement go to
// the log, for whoever looks into it; the operator gets the message in plain words.
Answer failedAnswer(const db::Error& error, const QString& message);

// What the operator is told when another desk held what a write needed for longer than the
// lock limit: nothing was written, and trying again shortly will do.
inline const QString HeldByAnotherDesk = QStringLiteral(
    "A base de dados está ocupada por outra estação. Nada foi alterado; tente de novo em instantes.");

// As failedAnswer, but a wait for another desk that ran out (Busy) is told as such.
Answer failedWriteAnswer(const db::Error& error, const QString& message);

} // namespace varunda
