#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace varunda::db {
class Database;
}

namespace varunda::startup {

// The database file's name, in the data folder (Services::dataDirectory()).
QString databasePath();
// The database password: VARUNDA_DB_PASSWORD when set, else the program's default.
QByteArray databaseKey();

// The server's database the desks share (VARUNDA_DB_URL: a "postgresql://user@host/base" URL
// or a "key=value" connection string); empty when this desk keeps its own encrypted file.
QString serverUrl();

// Starts the program's log, varunda.log in the data folder (made when missing), and tells it
// the secrets in use so that they are never written: the database key and the password of
// the server's URL. False when the file cannot be written (messages still reach the
// standard error).
bool startLog();

enum class Outcome {
    Opened,   // an existing file, upgraded and repaired as needed
    Created,  // a new file, on the operator's consent
    Declined, // no file and the operator said no: the program ends, nothing written
    Failed    // the data folder or the file could not be made or opened: told, program ends
};

// Creates the data folder when missing, then finds, opens or creates the database and
// leaves it in session().base_dados; with VARUNDA_DB_URL set, connects to that server's
// database instead (an empty one is offered for creation). Every outcome but Opened and
// Created has already ended the program.
Outcome openDatabase(QWidget* parent);

// `varunda --copy-to URL`: copies this desk's encrypted file (upgraded first when older)
// into the empty database the URL names, in one transaction, and says what it copied. The
// text for the terminal and the program's exit code.
struct CopyReport {
    QString text;
    int exitCode = 0;
};
CopyReport copyToServer(const QString& url);

// Whether any operator is registered.
bool hasUsers();

// Runs while a new file is complete but not yet under its final name (tests use it to
// interrupt a creation there). Empty to remove.
void setCreationCheckpoint(std::function<void(db::Database&)> checkpoint);

} // namespace varunda::startup
