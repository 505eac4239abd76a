#pragma once

#include "progress.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

#include "database.h"

namespace varunda::startup {

// The database file's name, in the data folder (Services::dataDirectory()).
QString databasePath();
// The database password: the one typed at start-up when the file asked for it, else
// VARUNDA_DB_PASSWORD when set, else the program's default.
QByteArray databaseKey();

// An encrypted file opened with `key`, or, when that key does not open a file that holds
// encrypted data, with the password the operator types in a masked dialog showing `label`,
// up to three tries. `db` is empty when the operator cancelled or typed three wrong ones
// (then `refused` holds the engine's answer). Any other failure to open throws Error.
// `sharing` as Database::open takes it.
struct OpenedFile {
    std::unique_ptr<db::Database> db;
    QByteArray key; // the key that opened it
    bool asked = false;
    std::optional<db::Error> refused;
};
OpenedFile openAskingKey(const QString& path, const QByteArray& key, QWidget* parent, const QString& label,
                         db::Database::Sharing sharing = db::Database::Sharing::WithOthers);

// Why a file could not be opened, in the operator's words (the engine's own goes to the log).
QString openingFailure(const db::Error& e);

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
    Declined, // no file and the operator said no, or the operator cancelled the file's
              // password: the program ends (code 0), nothing written
    Failed    // the data folder or the file could not be made or opened: told, program ends
};

// Creates the data folder when missing, then finds, opens or creates the database and
// leaves it in session().base_dados; with VARUNDA_DB_URL set, connects to that server's
// database instead (an empty one is offered for creation). Every outcome but Opened and
// Created has already ended the program.
Outcome openDatabase(QWidget* parent);

// `varunda --copy-to URL`: copies this desk's encrypted file (upgraded first when older)
// into the empty database the URL names, in one transaction, and says what it copied. The
// text for the terminal and the program's exit code. The rows are counted on `progress`, table
// by table; stopped there, nothing is written to the server.
struct CopyReport {
    QString text;
    int exitCode = 0;
};
CopyReport copyToServer(const QString& url, Progress& progress = Progress::none());

// `varunda --trocar-senha-base`: writes this desk's encrypted file again under a new
// password the operator types twice, beside the file, checks the copy and only then puts it
// in the file's place. One change at a time, and none while any desk has the file open: the
// file is held alone first (FileHold), or nothing is done. A file of a newer level is left
// untouched; a link is followed, and the file it names is changed. Refused for a server's
// database. The text for the terminal and the program's exit code.
CopyReport changeDatabaseKey(QWidget* parent);

// Runs on the copy under the new password once it is written and before it is checked
// (tests use it to spoil the copy). Empty to remove.
void setKeyChangeCheckpoint(std::function<void(const QString& copy)> checkpoint);

// The database in use as the log names it: the file's path, or the server without its
// password.
QString openedDatabase();
// The line each start leaves in the log: the version, the database level, the database in
// use and the operator who logged in (empty: nobody is registered; nothing: the login ended
// without one).
QString startLine(const std::optional<QString>& operador);

// Whether any operator is registered.
bool hasUsers();

// Runs while a new file is complete but not yet under its final name (tests use it to
// interrupt a creation there). Empty to remove.
void setCreationCheckpoint(std::function<void(db::Database&)> checkpoint);

} // namespace varunda::startup
