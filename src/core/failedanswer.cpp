/*
 * Turns an engine error into a failed Answer: the engine's text and statement become the logged
 * detail, and a write that timed out waiting for another desk gets the fixed retry message.
 */
#include "failedanswer.h"

#include "database.h"

namespace varunda {

Answer failedAnswer(const db::Error& error, const QString& message) {
    return Answer::failed(message,
                          QStringLiteral("Database error: %1 (%2)").arg(error.message(), error.sql()));
}

Answer failedWriteAnswer(const db::Error& error, const QString& message) {
    // Only a Busy error replaces the caller's message; any other kind keeps it.
    return failedAnswer(error, error.kind() == db::Error::Kind::Busy ? HeldByAnotherDesk : message);
}

} // namespace varunda
