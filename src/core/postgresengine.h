#pragma once

// The PostgreSQL side of the database layer: only database.cpp uses it, and only this file
// and its .cpp know the client library.

#include "database.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace varunda::db {

struct ResultDeleter {
    void operator()(pg_result* result) const;
};
using ResultPtr = std::unique_ptr<pg_result, ResultDeleter>;

// One connection to the server. A connection that broke, or that was given up on because the
// server did not answer in time, is made again before the next statement, unless a
// transaction was open on it: that transaction is lost, and its scope has to end (with the
// error) before the connection is used again. When it went while COMMIT was on its way, the
// new connection first waits for the old session to end (ending it after a moment), so that
// nothing read afterwards sees the database before that COMMIT was decided.
class ServerConnection {
public:
    static std::unique_ptr<ServerConnection> connect(const QString& url, const ServerLimits& limits);
    ~ServerConnection();

    QString location() const { return location_; }

    // Runs one statement, the parameters as text (nullopt for a null), and returns its
    // result; throws Error. `shown` is the program's own SQL text, for the error.
    ResultPtr execute(const QByteArray& sql, const std::vector<std::optional<QByteArray>>& params,
                      const QString& shown);
    void run(const char* sql);
    // Runs a statement in a read-only transaction of its own, rolled back once its rows are
    // in: see Database::readingQuery. Throws Error (NotAQuery for a statement that writes, or
    // that gives no rows) and never inside a transaction. A `role` given is taken for it
    // (ReadingLimits::serverRole); `progress`, when given, is told while the server works, and
    // its "Cancelar" asks the server to stop the statement: Cancelled.
    ResultPtr executeReadOnly(const QByteArray& sql, const std::vector<std::optional<QByteArray>>& params,
                              const QString& shown, const QString& role = {}, Progress* progress = nullptr);

    void begin(bool snapshot = false);
    void commit();
    void rollback();
    void savepoint(const QByteArray& name);
    void release(const QByteArray& name);
    void rollbackTo(const QByteArray& name);
    bool inTransaction() const { return inTransaction_; }

    std::int64_t lastInsertId();
    QStringList tables();
    QList<ColumnInfo> columns(const QString& table);
    QStringList indexes(const QString& table);
    QStringList indexColumns(const QString& index);
    void prepareSchema();
    void keepSortKey(const QString& table, const QString& key, const QString& source);
    void listen(const QString& channel);
    // Inside a transaction the notice waits for its COMMIT and goes right after it, on its own:
    // a NOTIFY inside the transaction would take the server's one notification lock until the
    // commit is on disk, and every other desk's save would queue behind it. A savepoint rolled
    // back drops the notices made since; a transaction rolled back, all of them. Outside a
    // transaction it goes at once.
    void notify(const QByteArray& channel, const QByteArray& payload);
    QList<Database::Notice> notifications();
    std::int64_t counterValue(const QString& table, const QString& column);
    // Inside a transaction: holds off other desks' new rows in the table until it ends.
    void raiseCounter(const QString& table, const QString& column, std::int64_t highest);

    // Inside a transaction: see Database::lockForWriting.
    void lockForWriting(const QString& table);

    // 0 fails at once, as on the file.
    void setLockTimeout(int ms);
    const ServerLimits& limits() const { return limits_; }
    // Outside a transaction: set at once on a live connection, else on the next one.
    void setLimits(const ServerLimits& limits);

    void close();
    bool isOpen() const { return open_; }

private:
    ServerConnection(pg_conn* conn, QString url, const ServerLimits& limits);
    void ensureUsable();
    void applySettings();
    void applyLimits();
    // Returns once the session whose answer to COMMIT was lost is over; throws Error when
    // that cannot be made sure of.
    void settleLostSession();
    // Sends one statement and waits for its result no longer than the limit allows.
    ResultPtr exchange(const QByteArray& sql, const std::vector<std::optional<QByteArray>>* params,
                       const QString& shown);
    // Sends what `send` queues and waits for its result no longer than the limit allows.
    template <typename Send> ResultPtr await(Send&& send, const QString& shown);
    // The name the statement is prepared under on this connection, preparing it the first
    // time; empty when it is better run as it stands.
    QByteArray preparedName(const QByteArray& sql, int parameterCount, const QString& shown);
    void forgetPrepared(const QByteArray& sql);
    bool waitForSocket(bool writing, const QDeadlineTimer& deadline);
    // Inside executeReadOnly: takes the reading role, refusing a superuser one.
    void takeReadingRole(const QString& role, const QString& shown);
    // After a form's transaction (a role given): what it may have taken for the session.
    void releaseSessionLocks(const QString& role);
    // Tells waitProgress_ that the answer is still awaited; a stop asked for there becomes a
    // cancel request to the server.
    void tellWaiting();
    [[noreturn]] void giveUp(const QString& shown);
    QString knownTable(const QString& table);
    // The sequence behind the column's identity, as the server names it.
    QString counterSequence(const QString& table, const QString& column);
    pg_conn* conn_ = nullptr;
    bool open_ = true;
    QString url_;
    ServerLimits limits_;
    QString location_;
    bool inTransaction_ = false;
    QStringList channels_; // listened to again on a new connection
    // The statements prepared on this connection, by their text: each is parsed and planned
    // once and then only run. They go with the connection; a new one prepares them anew.
    struct Prepared {
        QByteArray name;
        quint64 lastUse = 0;
    };
    QHash<QByteArray, Prepared> prepared_;
    quint64 uses_ = 0;
    int preparedCount_ = 0;        // names are never reused on one connection
    bool reconnected_ = false;     // a new connection was made: its user has yet to hear of it
    QDeadlineTimer nextReconnect_; // notifications() tries a broken connection again from then
    int failedReconnects_ = 0;     // its tries in a row that found no server
    int connectTimeoutS_ = 10;     // how long a new connection waits for the server
    // This session as the server's activity view names it: its process, its start and the
    // mark it carries as its application name.
    struct Session {
        QByteArray pid;
        QByteArray start;
        QByteArray mark;
    };
    Session session_;
    std::optional<Session> lostAtCommit_;
    // Notices made inside the transaction, each with the number of savepoints open then.
    struct PendingNotice {
        QByteArray channel;
        QByteArray payload;
        qsizetype level = 0;
    };
    std::vector<PendingNotice> notices_;
    QList<QByteArray> savepoints_; // open inside the transaction, innermost last
    void sendNotices(std::vector<PendingNotice> notices);
    Progress* waitProgress_ = nullptr; // told while a report's answer is awaited
    bool cancelAsked_ = false;         // the server was asked to stop that statement
};

// The server's definition of one column.
QString serverColumnDefinition(const ColumnSpec& column);

// The program's "?" become "$1", "$2"... outside quoted text, quoted names and comments.
QByteArray numberedParameters(const QString& sql, int* count);

// Whether the text holds more than one statement: a ";" outside quoted text, quoted names and
// comments with anything but blanks after it. Dollar-quoted text is not told apart: a ";" in it
// counts too.
bool severalStatements(const QByteArray& sql);

// A statement: the text with its parameters, run on the first next() (or at once by
// Database::query), its rows read from the whole result.
class ServerStatement {
public:
    // A read-only statement always runs through ServerConnection::executeReadOnly, a second
    // run after reset() too.
    ServerStatement(ServerConnection* conn, const QString& sql, bool readOnly = false);
    // A read-only one's role and progress (see ServerConnection::executeReadOnly).
    void setReading(const QString& role, Progress* progress) {
        role_ = role;
        progress_ = progress;
    }

    int parameterCount() const { return parameterCount_; }
    void bind(int index, const Param& value, const QString& shown);
    void execute(const QString& shown);
    bool next(const QString& shown);
    void reset();
    int changes() const { return changes_; }

    bool hasRow() const { return row_ >= 0 && row_ < rows_; }
    bool executed() const { return executed_; }
    int columnCount() const;
    QString columnName(int index) const;
    bool isNull(int column) const;
    QByteArray value(int column) const;
    bool isBoolean(int column) const;

private:
    ServerConnection* conn_;
    QByteArray sql_;
    int parameterCount_ = 0;
    std::vector<std::optional<QByteArray>> params_;
    ResultPtr result_;
    bool executed_ = false;
    int rows_ = 0;
    int row_ = -1;
    int changes_ = 0;
    bool readOnly_ = false;
    QString role_;
    Progress* progress_ = nullptr;
};

} // namespace varunda::db
