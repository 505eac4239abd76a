#pragma once

#include "answer.h"

namespace varunda {

namespace db {
class Error;
}

// The answer to an operation the engine would not do: its own text and the statement go to
// the log, for whoever looks into it; the operator gets the message in plain words.
Answer failedAnswer(const db::Error& error, const QString& message);

} // namespace varunda
