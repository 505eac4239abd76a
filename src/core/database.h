#pragma once

#include "money.h"
#include "progress.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace varunda::db {

class FileHold;
class ServerConnection;
class ServerStatement;

// An engine error, carrying the engine's code and message.
class Error : public std::runtime_error {
public:
    // Conflict: the server gave up on the transaction for another one's sake (serialisation
    // failure, deadlock); running the whole transaction again is expected to succeed.
    // OutcomeUnknown: the connection to the server broke, or was given up on, after COMMIT was
    // sent: the transaction may or may not have been stored. The next statement runs on a new
    // connection, once the old session has ended, so that what it reads tells the outcome.
    // The file never gives it.
    // NotAQuery: Database::readingQuery was given something other than one query that only
    // reads, or one naming a table or function its limits do not allow; nothing was changed.
    // ReadingRole: the server has no role of the name ReadingLimits gives, this login may not
    // take it (the server's SQLSTATE), or it is a superuser (no SQLSTATE); nothing was run.
    enum class Kind {
        Other,
        NotADatabase,
        Busy,
        CannotOpen,
        Constraint,
        ReadOnly,
        Conflict,
        OutcomeUnknown,
        NotAQuery,
        ReadingRole
    };
    Error(int code, const QString& message, const QString& sql = {});
    // A server's error: its kind already decided, with the five-character SQLSTATE.
    Error(Kind kind, const QString& message, const QString& sql, const QString& sqlState);
    int code() const { return code_; }
    Kind kind() const;
    QString message() const { return message_; }
    QString sql() const { return sql_; }
    QString sqlState() const { return sqlState_; }

private:
    int code_;
    QString message_;
    QString sql_;
    std::optional<Kind> kind_;
    QString sqlState_;
};

// The kinds of column the program's tables are made of; each engine writes them in its own
// terms (Database::columnDefinition).
enum class ColumnType {
    Text,     // at most `width` characters; the empty text only where allowed
    Integer,  // whole numbers
    Long,     // whole numbers
    Currency, // Money's raw value (x 10000)
    DateTime, // the stored form "YYYY-MM-DD HH:MM:SS"
    YesNo,    // 0 or 1
    Counter   // a number the engine gives each new row, never handed out twice
};

struct ColumnSpec {
    QString name;
    ColumnType type;
    int width = 0;
    bool emptyAllowed = false;
};

// A value bound to a "?" of a statement. Text is always bound, never spliced into SQL.
// Storage: Money as its raw value (x 10000), bool as 0/1, dates and times as ISO text
// "YYYY-MM-DD HH:MM:SS" (a date alone at 00:00:00, a time alone on 1899-12-30).
class Param {
public:
    using Value = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;
    Param(std::nullptr_t) {}
    Param(int v) : value_(std::int64_t(v)) {}
    Param(long v) : value_(std::int64_t(v)) {}
    Param(long long v) : value_(std::int64_t(v)) {}
    Param(bool v) : value_(std::int64_t(v ? 1 : 0)) {}
    Param(double v) : value_(v) {}
    Param(const QString& v) : value_(v) {}
    Param(const char* v) : value_(QString::fromUtf8(v)) {}
    Param(Money v) : value_(v.raw()) {}
    Param(const QDate& v);
    Param(const QTime& v);
    Param(const QDateTime& v);
    template <typename T> Param(const std::optional<T>& v) : Param(v ? Param(*v) : Param(nullptr)) {}
    const Value& value() const { return value_; }

private:
    Value value_;
};

QString storedDate(const QDate& d);         // "2024-05-01 00:00:00"
QString storedTime(const QTime& t);         // "1899-12-30 14:05:00"
QString storedDateTime(const QDateTime& t); // "2024-05-01 14:05:00"
std::optional<QDateTime> parseStored(const QString& text);

class Database;

// How long a desk waits on a server before giving up, so that no desk freezes on a silent
// server and no session left behind holds other desks' rows for long. On expiry the statement
// fails with Error, its transaction is rolled back, and the desk can try again. A statement
// limit and an answer wait of 0 mean none: a job at the terminal (moving a whole file to the
// server) may run long statements, and its operator can stop it.
struct ServerLimits {
    int lockMs = 5000;               // a row another desk holds (setBusyTimeout changes it)
    int statementMs = 30000;         // one statement, ended by the server
    int idleInTransactionMs = 20000; // a session silent inside a transaction, ended by the server
    int answerMs = 45000;            // the desk's own wait for any answer, past the server's limits

    // For long jobs (a copy to the server, a backup, a restore): no limit on a statement, on
    // the wait for its answer, nor on the session waiting inside its transaction while the
    // job writes what it read into a file. A dead peer is still found by the keepalives.
    static ServerLimits longJob() {
        ServerLimits limits;
        limits.statementMs = 0;
        limits.answerMs = 0;
        limits.idleInTransactionMs = 0;
        return limits;
    }
};

// What a query from outside the program (a report form) may reach besides reading, for
// Database::readingQuery. Given nothing, it is held to reading alone.
struct ReadingLimits {
    // File: the only tables and functions (lower case) the engine lets it name, checked as it
    // is prepared; with no tables given, none are checked.
    QStringList tables;
    QStringList functions;
    // Server: the role its transaction takes (SET LOCAL ROLE), one that may only read the
    // program's tables; empty: the login's own.
    QString serverRole;
    // Told while the engine works on it, so that the window keeps answering and its "Cancelar"
    // stops the engine: the statement then throws Cancelled. Must outlive the statement.
    Progress* progress = nullptr;
};

// A prepared statement (RAII). Steps through rows; columns are read by name, each typed
// read yields nullopt for a null.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // 1-based, as the engine counts "?".
    Statement& bind(int index, const Param& value);
    Statement& bindAll(std::initializer_list<Param> values);

    // Moves to the next row; false at the end.
    bool next();
    // Runs a statement that returns no rows to its end.
    void run();
    // Back to before the first row, keeping the bindings.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    // Throws Error when the statement has no such column.
    int columnIndex(QStringView name) const;

    bool isNull(QStringView column) const;
    std::optional<std::int64_t> integer(QStringView column) const;
    std::optional<QString> text(QStringView column) const;
    std::optional<Money> money(QStringView column) const;
    std::optional<bool> boolean(QStringView column) const;
    std::optional<QDate> date(QStringView column) const;
    std::optional<QTime> time(QStringView column) const;
    std::optional<QDateTime> dateTime(QStringView column) const;

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt, QString sql);
    Statement(Database* db, std::unique_ptr<ServerStatement> server, QString sql);
    void check(int rc) const;
    void ensureValid() const;
    // The column's index, checking that there is a current row to read.
    int currentColumn(QStringView name) const;
    Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
    mutable QStringList names_; // the columns' names, read on first use
    bool hasRow_ = false;
    bool finished_ = false; // stepped to the end; next() stays false until reset()
    std::unique_ptr<ServerStatement> server_;
    Progress* progress_ = nullptr; // told while the file's engine steps (ReadingLimits)
};

struct ColumnInfo {
    QString name;
    QString declaredType;
};

// One open database: an encrypted file of the embedded engine, or a database on a
// PostgreSQL server shared by several desks. Both take the same SQL with "?" parameters and
// give the same typed reads. Text is ordered for display with the "ptbr" collation
// ("order by cidade collate ptbr"): case and accents do not split the alphabet. The long
// registers go by sort keys the database keeps (keepSortKey), which need no collation of the
// program's and can be indexed: nothing stored depends on "ptbr". Opening a
// file checks that the encrypting engine is the one loaded and that the key opens the file
// before anything else is read.
class Database {
public:
    // Connects to a database on a server: a "postgresql://user@host/database" URL or a
    // "key=value" connection string of the client library. The password is never part of
    // what the program keeps: it comes from the URL, the environment, the client library's
    // password file or the system's login. Throws Error (CannotOpen when the server cannot
    // be reached or refuses the login, or gave up on it; the message never carries the
    // password). The limits hold on every connection made for it, a new one after a break too.
    static std::unique_ptr<Database> connect(const QString& url, const ServerLimits& limits = {});
    // The server and database a URL names, for the operator's eyes: no password.
    static QString describeServer(const QString& url);

    // How an opened file is shared with other connections. WithOthers: the connection holds
    // the file shared while it is open (FileHold), so that no job that must have the file alone
    // runs meanwhile; while such a job holds it, opening is refused (Busy). HeldAlone: the
    // caller holds the file alone already, and keeps it past close().
    enum class Sharing { WithOthers, HeldAlone };

    // Opens an existing file; never creates one. Throws Error (NotADatabase for a wrong key
    // or a damaged file, Busy for a locked one, CannotOpen when it cannot be reached).
    // Nothing is written to the file: its journal stays as it was found until
    // useRollbackJournal(), once the caller knows the file is one it may write.
    static std::unique_ptr<Database> open(const QString& path, const QByteArray& key,
                                          Sharing sharing = Sharing::WithOthers);
    // Creates a new, empty encrypted file. Throws Error if the file exists or cannot be
    // written; leaves nothing behind on failure.
    static std::unique_ptr<Database> create(const QString& path, const QByteArray& key);
    // True when the linked engine is the encrypting one.
    static bool encryptionAvailable();
    // Whether the file has the shape of an encrypted file in the program's format (whole
    // pages, not a plain database's header), so that another password might open it.
    static bool mayBeEncryptedFile(const QString& path);

    // The PRAGMAs of the file's format, run right after the key on every connection: any other
    // program of the engine (its shell) reads the file with the same ones.
    static QList<QByteArray> fileFormatSettings();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // The file's path; empty for a server's database.
    QString path() const { return path_; }
    // What the operator knows this database by: the file's path, or the server and database
    // (never the password).
    QString location() const;
    // True for a database on a server (shared with other desks).
    bool isShared() const { return bool(server_); }

    Statement prepare(const QString& sql);
    // Prepares and binds in one go, ready for next().
    Statement query(const QString& sql, std::initializer_list<Param> params = {});
    // For SQL that comes from outside the program (a report form): runs it, its "?" bound to
    // `params` in order, only when it is one query that reads (SELECT or WITH, nothing after
    // it, nothing written, not even by a function it calls), ready for next(). Anything else
    // throws Error of kind NotAQuery and leaves the database as it was: the file checks the
    // prepared statement; the server runs it in a read-only transaction of its own, which then
    // ends (so not inside a Transaction). `limits` narrow it further (see ReadingLimits).
    Statement readingQuery(const QString& sql, const QList<Param>& params = {},
                           const ReadingLimits& limits = {});
    // Runs a statement that returns no rows; returns the number of rows changed.
    int exec(const QString& sql, std::initializer_list<Param> params = {});
    std::int64_t lastInsertId() const;
    // Memory the engine may keep pages of this connection in (the program's own choice is
    // made at opening; tools filling a large file want more).
    void setCacheSize(int kibibytes);
    // How long a statement waits for another connection's lock before failing with Busy.
    void setBusyTimeout(int ms);
    // A server's limits on this connection, and on a new one after a break; outside a
    // transaction. A file has none: the default ones, and setting them does nothing.
    ServerLimits serverLimits() const;
    void setServerLimits(const ServerLimits& limits);

    // User tables in the order they were created.
    QStringList tables() const;
    // Throws Error for a table that does not exist.
    QList<ColumnInfo> columns(const QString& table) const;
    bool hasColumn(const QString& table, const QString& column) const;
    // Names of the table's indexes, sorted; throws Error for a table that does not exist.
    QStringList indexes(const QString& table) const;
    // Columns of an index in key order; throws Error for an index that does not exist.
    QStringList indexColumns(const QString& index) const;

    bool inTransaction() const;

    // Inside a transaction, as its first statement: holds off every other connection's writes
    // to the table, and their lockForWriting of it, until the transaction ends; reading goes
    // on. What the transaction then reads and writes (the next code, a duplicate check) is
    // therefore one step to other desks. Waits for another holder no longer than the lock
    // limit (setBusyTimeout), then throws Error (Busy). `table` is one of the program's own
    // table names, never text from outside.
    void lockForWriting(const QString& table);

    // Inside a transaction: keeps every other connection out of the tables, reads included,
    // until it ends (waiting for those that are in them now, no longer than the lock limit).
    // For work that replaces whole tables. A file's write transaction already keeps other
    // connections' writes out: there it does nothing.
    void lockExclusively(const QStringList& tables);

    // Desks sharing a server tell each other of changes: notify() reaches every connection
    // that listens on the channel once the transaction it is made in commits (at once outside
    // one), sent right after the COMMIT so that no other desk's commit waits for this one's;
    // a rolled back transaction or savepoint sends nothing; notifications() hands over, without waiting, the
    // channels heard since the last call. A connection found broken there is made again (not more often than
    // every few seconds, never inside a transaction). What was said while a connection was down is lost:
    // after every new connection the next notifications() hands over first a notice without a channel
    // (reconnected()), so that the user reads again what it keeps. A file has no other desks: there all three
    // do nothing.
    struct Notice {
        QString channel;
        QString payload;
        bool own = false; // sent on this very connection
        bool reconnected() const { return channel.isEmpty(); }
    };
    void notify(const QString& channel, const QString& payload = {});
    void listen(const QString& channel);
    QList<Notice> notifications();

    // This engine's definition of one column, for CREATE TABLE and ALTER TABLE ADD COLUMN.
    QString columnDefinition(const ColumnSpec& column) const;
    // Makes what the tables rely on beyond themselves (the "ptbr" collation of a server's
    // database); nothing to do where the engine brings it along.
    void prepareSchema();
    // Keeps `key` of every row of `table` equal to sortkey::fold of `source`, whoever writes
    // the row (the program, a copy, the engine's own shell): triggers of the engine's
    // built-in functions alone, so that nothing in the database needs the program. Brings
    // the rows there already up to date; running it again changes nothing. `table` and the
    // columns are the schema's own names, never text from outside.
    void keepSortKey(const QString& table, const QString& key, const QString& source);
    // The highest number the table's Counter column has handed out or been raised to; 0
    // before the first. Throws Error for a column that is not a counter.
    std::int64_t counterValue(const QString& table, const QString& column);
    // The next number the Counter column gives is above `highest`; a counter already past it
    // stays where it is. Rows written with their own numbers (a copy's) do not move a
    // server's counter: this does.
    void raiseCounter(const QString& table, const QString& column, std::int64_t highest);

    // Writes a consistent copy of the open database to a new file at path, encrypted with
    // this database's key, and reads it back before returning: the file's own bytes, copied
    // under a read transaction and compared with the original, or, inside a transaction of
    // this connection, the engine's online backup checked page by page. The file must not
    // exist yet; on failure nothing is left at path. The database stays open and usable
    // throughout. The bytes (or pages) copied and compared count on `progress`, which starts
    // there; a Cancelled from it leaves nothing at path.
    void backupTo(const QString& path, Progress& progress = Progress::none());
    // Writes a copy of the open file to a new file at path, encrypted with `key` instead of
    // this database's, then checks it before returning: it opens with `key`, the engine's
    // full integrity check passes and every table holds as many rows as here, all read in
    // one consistent state of this file. The file must not exist yet; on failure nothing is
    // left at path. `beforeCheck`, when given, runs on the written copy's path before the
    // check (tests spoil it there). Not for a server's database, whose password is the
    // server's.
    void copyWithKey(const QString& path, const QByteArray& key,
                     const std::function<void(const QString&)>& beforeCheck = {});
    // Reads the whole file and checks its structure; false when it is damaged. The window keeps
    // answering through `progress` meanwhile (nothing is counted); a stop asked for there
    // comes through as Cancelled once the check is done.
    bool isIntact(Progress& progress = Progress::none());

    // Puts a file that another program left in write-ahead logging back on the rollback
    // journal, the program's own (a copy of the file alone is then the whole database). It
    // writes to the file: only once its level is known to be one this program uses. Nothing
    // to do on a server.
    void useRollbackJournal();

    // Closes the file; every use afterwards throws.
    void close();

private:
    friend class Statement;
    friend class Transaction;
    Database(sqlite3* handle, QString path, QByteArray key);
    explicit Database(std::unique_ptr<ServerConnection> server);
    [[noreturn]] void fail(int rc, const QString& sql = {}) const;
    void ensureOpen() const;
    // The table's name as the schema spells it; throws Error when there is no such table.
    QString knownTable(const QString& table) const;
    // The table's name as the schema spells it, when `column` is its Counter; throws Error
    // otherwise.
    QString counterTable(const QString& table, const QString& column);
    sqlite3* handle_ = nullptr;
    QString path_;
    QByteArray key_; // a copy made by backupTo opens with the same key
    std::unique_ptr<ServerConnection> server_;
    std::unique_ptr<FileHold> hold_; // let go of after the file is closed
};

// RAII transaction: rolled back when it goes out of scope without commit(). May be nested;
// an inner one's commit() only takes effect when the outermost commits. A failed statement
// inside an inner one leaves the outer one usable once the inner one is rolled back.
class Transaction {
public:
    // Snapshot: every statement of an outermost transaction reads the database as it was when
    // the transaction began, whatever other connections commit meanwhile (for a copy that
    // must be consistent across tables). The file's transactions always read that way.
    enum Reading { Current, Snapshot };
    explicit Transaction(Database& db, Reading reading = Current);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    QString name_;
    bool outermost_ = false;
    bool done_ = false;
};

// A short wait, longer with each attempt, so that two desks do not collide again at once.
void pauseBeforeRetry(int attempt);

// Runs work, which opens its own outermost Transaction, again when the engine gave up on it
// for another desk's sake (Error::Kind::Conflict), a few times with a short pause, before
// the error reaches the caller. Inside an outer transaction the conflict goes straight up:
// only the outermost transaction can be run again.
template <typename Work> auto retryingConflicts(Database& db, Work&& work) -> decltype(work()) {
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const Error& e) {
            if (e.kind() != Error::Kind::Conflict || attempt >= Attempts || db.inTransaction())
                throw;
        }
        pauseBeforeRetry(attempt);
    }
}

} // namespace varunda::db
