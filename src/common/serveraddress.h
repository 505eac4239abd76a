#pragma once

#include <QString>
#include <QStringList>

// The address of a database server as the program is given it (VARUNDA_DB_URL, --copy-to): a
// "postgresql://user:password@host/database" URL or the client library's "key=value" form.
// Its password never reaches a message or the log.
namespace varunda::serveraddress {

// The sentence an address is refused with, or empty. A URL with more than one "@" before its
// host is read by the client library otherwise than meant (the user's "@" ends the user, the
// password becomes the port) and quoted back in its errors: it is refused before use, and the
// sentence never repeats it.
QString refusal(const QString& address);

// Every form in which the address's password may show in a text: as written, decoded, and in
// the pieces a misreading would cut it into. Empty when it holds none.
QStringList secrets(const QString& address);

// The text with each of them replaced by "***".
QString scrubbed(QString text, const QString& address);

// Masks them in the program's log from now on: called with every address the program is given
// before anything is said about it.
void maskInLog(const QString& address);

} // namespace varunda::serveraddress
