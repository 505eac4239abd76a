#include "postgresengine.h"

#include "serveraddress.h"
#include "sortkey.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QtGlobal>
#include <cerrno>
#include <cmath>
#include <libpq-fe.h>
#include <utility>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace varunda::db {

namespace {

constexpr Oid BoolOid = 16;

// Everything that tells the server's errors apart: the SQLSTATE class decides the kind.
Error::Kind kindOf(const QString& state, bool connectionLost) {
    if (connectionLost)
        return Error::Kind::CannotOpen;
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return Error::Kind::Conflict;
    if (state == QLatin1String("55P03"))
        return Error::Kind::Busy;
    if (state.startsWith(QLatin1String("23")) || state == QLatin1String("22001") ||
        state == QLatin1String("22003"))
        return Error::Kind::Constraint;
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("28")) ||
        state == QLatin1String("3D000") || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return Error::Kind::CannotOpen;
    if (state == QLatin1String("25006"))
        return Error::Kind::ReadOnly;
    return Error::Kind::Other;
}

QString trimmedMessage(const char* text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

Error errorFrom(pg_conn* conn, const PGresult* result, const QString& shown) {
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    QString state;
    QString message;
    if (result) {
        state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        // The message alone: the severity, detail and context lines would only repeat it.
        message = trimmedMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    }
    if (message.isEmpty())
        message = trimmedMessage(PQerrorMessage(conn));
    return Error(kindOf(state, lost), message, shown, state);
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A bare folder names the server's socket directory.
bool isSocketFolder(const QString& url) {
    return url.startsWith(QLatin1Char('/')) && !url.contains(QLatin1Char('='));
}

} // namespace

void ResultDeleter::operator()(pg_result* result) const {
    PQclear(result);
}

QString Database::describeServer(const QString& url) {
    if (isSocketFolder(url))
        return url;
    // Its host as the client library would read it may be the password.
    if (!serveraddress::refusal(url).isEmpty())
        return QStringLiteral("(endereço inválido)");
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        // Not readable as a connection string: its host part alone, never what follows a
        // "user:" in front of it.
        const QUrl parsed(url);
        return parsed.host().isEmpty() ? QStringLiteral("(endereço ilegível)") : parsed.host();
    }
    QString host, port, dbname, user;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QString value = QString::fromUtf8(o->val ? o->val : "");
        const QByteArray key(o->keyword);
        if (key == "host" && host.isEmpty())
            host = value;
        else if (key == "hostaddr" && host.isEmpty())
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            dbname = value;
        else if (key == "user")
            user = value;
    }
    PQconninfoFree(options);
    QString out = host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty())
        out += QLatin1Char(':') + port;
    if (!user.isEmpty())
        out = user + QLatin1Char('@') + out;
    if (!dbname.isEmpty())
        out += QLatin1Char('/') + dbname;
    return out;
}

// ---- Connection -----------------------------------------------------------------------------

namespace {

// A dead peer is noticed by the operating system within about half a minute: probes after
// 10 s of silence, every 5 s, 3 unanswered ones end it; data unacknowledged for 30 s too.
// Given before the URL, so that the URL's own values win. The client library's defaults
// stand for the rest, among them sslmode=prefer (TLS whenever the server offers it).
pg_conn* openConnection(const QString& url, int connectTimeoutS = 10) {
    const QByteArray target = url.toUtf8();
    const QByteArray timeout = QByteArray::number(connectTimeoutS);
    const char* keys[] = {"connect_timeout",
                          "client_encoding",
                          "application_name",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          isSocketFolder(url) ? "host" : "dbname",
                          nullptr};
    const char* values[] = {timeout.constData(), "UTF8", "varunda", "1", "10", "5", "3", "30000",
                            target.constData(),  nullptr};
    return PQconnectdbParams(keys, values, 1);
}

// The client library quotes a connection string it cannot read, password and all: the
// operator is told only that it is unreadable.
void checkReadable(const QString& url) {
    if (isSocketFolder(url))
        return;
    if (const QString refused = serveraddress::refusal(url); !refused.isEmpty())
        throw Error(Error::Kind::CannotOpen, refused, {}, {});
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        throw Error(Error::Kind::CannotOpen,
                    QStringLiteral("o endereço do servidor não pôde ser lido; confira como foi escrito"), {},
                    {});
    PQconninfoFree(options);
}

// Whatever else the client library says about a connection, never with its password: the
// one it read, nor any the address holds.
QString withoutPassword(QString message, pg_conn* conn, const QString& url) {
    const char* password = conn ? PQpass(conn) : nullptr;
    if (password && *password)
        message.replace(QString::fromUtf8(password), QStringLiteral("***"));
    return serveraddress::scrubbed(message, url);
}

} // namespace

ServerConnection::ServerConnection(pg_conn* conn, QString url, const ServerLimits& limits)
    : conn_(conn), url_(std::move(url)), limits_(limits), location_(Database::describeServer(url_)) {}

ServerConnection::~ServerConnection() {
    close();
}

std::unique_ptr<ServerConnection> ServerConnection::connect(const QString& url, const ServerLimits& limits) {
    serveraddress::maskInLog(url);
    checkReadable(url);
    pg_conn* conn = openConnection(url);
    if (!conn)
        throw Error(Error::Kind::CannotOpen, QStringLiteral("sem memória para a conexão"), {}, {});
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString message = withoutPassword(trimmedMessage(PQerrorMessage(conn)), conn, url);
        PQfinish(conn);
        throw Error(Error::Kind::CannotOpen, message, {}, {});
    }
    auto out = std::unique_ptr<ServerConnection>(new ServerConnection(conn, url, limits));
    out->applySettings();
    return out;
}

void ServerConnection::applySettings() {
    // Every answer is waited for with a deadline, the socket never blocking.
    PQsetnonblocking(conn_, 1);
    // Messages in the server's words go to the log only; these settings make what the
    // program reads the same whatever the server's defaults.
    run("SET datestyle = 'ISO, YMD'");
    run("SET client_min_messages = warning");
    applyLimits();
    for (const QString& channel : channels_)
        run(("LISTEN " + quoteIdentifier(channel).toUtf8()).constData());
    // A mark of this connection's own, so that a session ended after a lost COMMIT is proved
    // to be this program's: behind a pooler the same server process may serve another client
    // by then. Set here, not at login: the reset a pooler gives a session it hands on takes
    // it away, back to the login's name.
    const QByteArray mark = "varunda-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray self = "select pid::text, extract(epoch from backend_start)::text, "
                            "set_config('application_name', $1, false) from pg_stat_activity "
                            "where pid = pg_backend_pid()";
    ResultPtr r = execute(self, {mark}, QString::fromLatin1(self));
    if (PQntuples(r.get()) == 1)
        session_ = {PQgetvalue(r.get(), 0, 0), PQgetvalue(r.get(), 0, 1), PQgetvalue(r.get(), 0, 2)};
}

void ServerConnection::applyLimits() {
    // The server ends what would hold other desks up: a statement running too long, a wait
    // for a row another desk holds, a transaction whose desk went silent (its rows freed).
    run(("SET statement_timeout = " + QByteArray::number(limits_.statementMs)).constData());
    setLockTimeout(limits_.lockMs);
    run(("SET idle_in_transaction_session_timeout = " + QByteArray::number(limits_.idleInTransactionMs))
            .constData());
}

void ServerConnection::setLimits(const ServerLimits& limits) {
    // A SET inside a transaction would go with its rollback.
    if (inTransaction_)
        throw Error(Error::Kind::Other, QStringLiteral("limites trocados dentro de uma transação"), {}, {});
    limits_ = limits;
    if (conn_ && PQstatus(conn_) == CONNECTION_OK)
        applyLimits();
}

void ServerConnection::setLockTimeout(int ms) {
    // 0 would mean no limit at all on the server.
    limits_.lockMs = qMax(ms, 1);
    run(("SET lock_timeout = " + QByteArray::number(limits_.lockMs)).constData());
}

void ServerConnection::close() {
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    prepared_.clear();
    open_ = false;
    inTransaction_ = false;
}

void ServerConnection::ensureUsable() {
    if (!open_)
        throw Error(Error::Kind::Other, QStringLiteral("o banco de dados está fechado"), {}, {});
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
        if (lostAtCommit_)
            settleLostSession();
        return;
    }
    // The transaction that was open went with the connection: its scope must end first.
    if (inTransaction_)
        throw Error(Error::Kind::CannotOpen,
                    QStringLiteral("a conexão com o servidor caiu durante a transação"), {}, {});
    if (conn_)
        PQfinish(conn_);
    prepared_.clear();
    conn_ = openConnection(url_, connectTimeoutS_);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const QString message = conn_ ? withoutPassword(trimmedMessage(PQerrorMessage(conn_)), conn_, url_)
                                      : QStringLiteral("sem memória para a conexão");
        if (conn_)
            PQfinish(conn_);
        conn_ = nullptr;
        throw Error(Error::Kind::CannotOpen, message, {}, {});
    }
    // The settings first: the old session is looked for with a connection ready for use.
    const auto lost = std::exchange(lostAtCommit_, std::nullopt);
    try {
        applySettings();
    } catch (...) {
        lostAtCommit_ = lost;
        throw;
    }
    lostAtCommit_ = lost;
    reconnected_ = true;
    if (lostAtCommit_)
        settleLostSession();
}

void ServerConnection::settleLostSession() {
    // Taken off first: the statements below come back through ensureUsable. They run before
    // any statement of the next transaction (a BEGIN too): a failed one spoils nothing.
    const Session lost = *std::exchange(lostAtCommit_, std::nullopt);
    // The session is ours while it carries this connection's mark; gone, or marked otherwise
    // (reset and handed on by a pooler, which it only does once our statements there are
    // over), it has decided our transaction. It is ended in the same statement that proves it.
    const QByteArray ours = "select state from pg_stat_activity where pid = $1::int "
                            "and extract(epoch from backend_start)::text = $2 and application_name = $3";
    const QByteArray end = "select pg_terminate_backend(pid) from pg_stat_activity where pid = $1::int "
                           "and extract(epoch from backend_start)::text = $2 and application_name = $3";
    const std::vector<std::optional<QByteArray>> which{lost.pid, lost.start, lost.mark};
    // The old session reads a COMMIT that reached it and ends when it finds its connection
    // gone; one that never got it waits for more. A moment is left for the first, then the
    // session is ended: either way its transaction is decided once it is gone or idle. Without
    // the right to end it, the server's limit on a silent transaction ends it, within the
    // desk's own wait for an answer.
    constexpr int GraceMs = 2000;
    constexpr int EndingMs = 5000;
    try {
        const QDeadlineTimer grace(GraceMs);
        QDeadlineTimer deadline(limits_.answerMs > 0 ? qMax(limits_.answerMs, GraceMs + EndingMs) : 60000);
        bool tryToEnd = true;
        for (;;) {
            ResultPtr r = execute(ours, which, QString::fromLatin1(ours));
            if (PQntuples(r.get()) == 0 || qstrcmp(PQgetvalue(r.get(), 0, 0), "idle") == 0)
                return;
            if (deadline.hasExpired())
                throw Error(Error::Kind::CannotOpen,
                            QStringLiteral("não foi possível confirmar o fim da sessão anterior no servidor"),
                            {}, {});
            if (tryToEnd && grace.hasExpired()) {
                tryToEnd = false;
                try {
                    execute(end, which, QString::fromLatin1(end));
                    deadline = QDeadlineTimer(EndingMs);
                } catch (const Error& e) {
                    if (e.sqlState() != QLatin1String("42501"))
                        throw;
                    qWarning("Servidor: sem o direito de encerrar a sessão anterior; aguardando o seu fim");
                }
            }
            QThread::msleep(20);
        }
    } catch (...) {
        if (!lostAtCommit_)
            lostAtCommit_ = lost;
        throw;
    }
}

bool ServerConnection::waitForSocket(bool writing, const QDeadlineTimer& deadline) {
    const int socket = PQsocket(conn_);
    if (socket < 0)
        return true; // broken: the client library reports it
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
#ifdef _WIN32
        WSAPOLLFD fd{SOCKET(socket), short(POLLRDNORM | (writing ? POLLWRNORM : 0)), 0};
        const int ready = WSAPoll(&fd, 1, int(qMin<qint64>(left, 1000)));
#else
        pollfd fd{socket, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        const int ready = ::poll(&fd, 1, int(qMin<qint64>(left, 1000)));
#endif
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true;
    }
}

void ServerConnection::giveUp(const QString& shown) {
    // Nothing more is sent on it; whatever the server still holds for this session ends
    // with the server's own limits.
    PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
    throw Error(Error::Kind::CannotOpen, QStringLiteral("o servidor não respondeu a tempo"), shown, {});
}

template <typename Send> ResultPtr ServerConnection::await(Send&& send, const QString& shown) {
    const QDeadlineTimer deadline =
        limits_.answerMs > 0 ? QDeadlineTimer(limits_.answerMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    if (!send())
        throw errorFrom(conn_, nullptr, shown);
    for (int flushed = PQflush(conn_); flushed > 0; flushed = PQflush(conn_)) {
        if (!waitForSocket(true, deadline))
            giveUp(shown);
        if (!PQconsumeInput(conn_))
            break;
    }
    // The first error, or else the last result, as a single statement gives it.
    ResultPtr out;
    for (;;) {
        while (PQisBusy(conn_)) {
            if (waitProgress_) {
                // A short wait at a time, so that the window answers while the server works.
                const qint64 left = deadline.remainingTime();
                if (!waitForSocket(false, QDeadlineTimer(left < 0 ? 40 : qMin<qint64>(left, 40)))) {
                    if (deadline.hasExpired())
                        giveUp(shown);
                    tellWaiting();
                    continue;
                }
            } else if (!waitForSocket(false, deadline)) {
                giveUp(shown);
            }
            if (!PQconsumeInput(conn_))
                break;
        }
        ResultPtr next(PQgetResult(conn_));
        if (!next)
            break;
        if (!out || PQresultStatus(out.get()) != PGRES_FATAL_ERROR)
            out = std::move(next);
    }
    return out;
}

ResultPtr ServerConnection::exchange(const QByteArray& sql,
                                     const std::vector<std::optional<QByteArray>>* params,
                                     const QString& shown) {
    if (!params)
        return await([&] { return PQsendQuery(conn_, sql.constData()); }, shown);
    std::vector<const char*> values;
    values.reserve(params->size());
    for (const auto& p : *params)
        values.push_back(p ? p->constData() : nullptr);
    const QByteArray name = preparedName(sql, int(values.size()), shown);
    if (!name.isEmpty()) {
        return await(
            [&] {
                return PQsendQueryPrepared(conn_, name.constData(), int(values.size()), values.data(),
                                           nullptr, nullptr, 0);
            },
            shown);
    }
    // No types given: the server takes each value as the type its place in the statement
    // asks for, as the embedded engine does.
    return await(
        [&] {
            return PQsendQueryParams(conn_, sql.constData(), int(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0);
        },
        shown);
}

namespace {

// Only these can be prepared; the rest (BEGIN, SET, LOCK, DDL) runs as it stands.
bool preparable(const QByteArray& sql) {
    const QByteArray head = sql.trimmed().left(7).toLower();
    return head.startsWith("select") || head.startsWith("insert") || head.startsWith("update") ||
           head.startsWith("delete") || head.startsWith("with");
}

// Enough for every statement the program runs again and again; text made anew each time
// (a report's own filter) would otherwise fill the server's memory for the session.
constexpr int MaxPrepared = 200;

} // namespace

QByteArray ServerConnection::preparedName(const QByteArray& sql, int parameterCount, const QString& shown) {
    if (!preparable(sql))
        return {};
    if (auto it = prepared_.find(sql); it != prepared_.end()) {
        it->lastUse = ++uses_;
        return it->name;
    }
    // A failed transaction takes no statement but ROLLBACK: this one fails as it stands.
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR)
        return {};
    if (prepared_.size() >= MaxPrepared) {
        auto oldest = prepared_.begin();
        for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        const QByteArray deallocate = "DEALLOCATE " + oldest->name;
        ResultPtr done = await([&] { return PQsendQuery(conn_, deallocate.constData()); }, shown);
        if (!done || PQresultStatus(done.get()) != PGRES_COMMAND_OK)
            return {};
        prepared_.erase(oldest);
    }
    const QByteArray name = "varunda_" + QByteArray::number(++preparedCount_);
    ResultPtr made = await(
        [&] { return PQsendPrepare(conn_, name.constData(), sql.constData(), parameterCount, nullptr); },
        shown);
    if (!made || PQresultStatus(made.get()) != PGRES_COMMAND_OK)
        throw errorFrom(conn_, made.get(), shown);
    prepared_.insert(sql, {name, ++uses_});
    return name;
}

void ServerConnection::forgetPrepared(const QByteArray& sql) {
    const auto it = prepared_.find(sql);
    if (it == prepared_.end())
        return;
    const QByteArray deallocate = "DEALLOCATE " + it->name;
    prepared_.erase(it);
    try {
        // Outside a failed transaction it goes now; else the name stays unused on the server.
        if (PQtransactionStatus(conn_) != PQTRANS_INERROR)
            await([&] { return PQsendQuery(conn_, deallocate.constData()); }, QString::fromUtf8(deallocate));
    } catch (const Error&) {
    }
}

void ServerConnection::listen(const QString& channel) {
    run(("LISTEN " + quoteIdentifier(channel).toUtf8()).constData());
    if (!channels_.contains(channel))
        channels_ << channel;
}

QList<Database::Notice> ServerConnection::notifications() {
    QList<Database::Notice> out;
    // Reads what the server has sent without waiting. A broken connection is made again here
    // too, or a desk nobody works at would never hear the others again. Such a try holds the
    // desk up to 2 s at most (the client library's shortest connect timeout), and a server
    // that stays away is tried less and less often: after 10 s, 20 s, 40 s, then each minute.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || !PQconsumeInput(conn_)) {
        if (!open_ || inTransaction_ || !nextReconnect_.hasExpired())
            return out;
        nextReconnect_.setRemainingTime(qMin(10000 << qMin(failedReconnects_, 3), 60000));
        connectTimeoutS_ = 2;
        try {
            ensureUsable();
            connectTimeoutS_ = 10;
            failedReconnects_ = 0;
        } catch (const Error& e) {
            connectTimeoutS_ = 10;
            ++failedReconnects_;
            qWarning("Conexão com o servidor: %s", qPrintable(e.message()));
            return out;
        }
    }
    if (reconnected_) {
        reconnected_ = false;
        out.append(Database::Notice{});
    }
    const int self = PQbackendPID(conn_);
    while (PGnotify* n = PQnotifies(conn_)) {
        out.append({QString::fromUtf8(n->relname), QString::fromUtf8(n->extra), n->be_pid == self});
        PQfreemem(n);
    }
    return out;
}

ResultPtr ServerConnection::execute(const QByteArray& sql,
                                    const std::vector<std::optional<QByteArray>>& params,
                                    const QString& shown) {
    ensureUsable();
    ResultPtr result = exchange(sql, &params, shown);
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && result && conn_ &&
        QByteArray(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)) == "0A000" &&
        prepared_.contains(sql)) {
        // A table changed under a prepared "select *" (an upgrade by another desk): the
        // statement is prepared again, and run again where no transaction was lost with it.
        const bool again = PQtransactionStatus(conn_) == PQTRANS_IDLE;
        forgetPrepared(sql);
        if (again) {
            result = exchange(sql, &params, shown);
            status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        }
    }
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    throw errorFrom(conn_, result.get(), shown);
}

void ServerConnection::run(const char* sql) {
    execute(QByteArray(sql), {}, QString::fromUtf8(sql));
}

ResultPtr ServerConnection::executeReadOnly(const QByteArray& sql,
                                            const std::vector<std::optional<QByteArray>>& params,
                                            const QString& shown, const QString& role, Progress* progress) {
    if (inTransaction_)
        throw Error(Error::Kind::Other, QStringLiteral("consulta de leitura dentro de uma transação"), shown,
                    {});
    // A transaction of its own, so that its read-only mode ends with it and never reaches the
    // connection's other statements (prepared ones included: the mode is not theirs).
    run("BEGIN READ ONLY");
    inTransaction_ = true;
    ResultPtr result;
    cancelAsked_ = false;
    try {
        if (!role.isEmpty())
            takeReadingRole(role, shown);
        waitProgress_ = progress;
        result = execute(sql, params, shown);
        waitProgress_ = nullptr;
    } catch (const Error& e) {
        waitProgress_ = nullptr;
        rollback();
        releaseSessionLocks(role);
        if (cancelAsked_)
            throw Cancelled();
        if (e.sqlState() == QLatin1String("25006"))
            throw Error(Error::Kind::NotAQuery, e.message(), shown, e.sqlState());
        throw;
    }
    if (cancelAsked_) {
        rollback();
        releaseSessionLocks(role);
        throw Cancelled();
    }
    // Rows, and the transaction still the one begun: COMMIT or SET TRANSACTION are no queries.
    const bool query = PQresultStatus(result.get()) == PGRES_TUPLES_OK && conn_ &&
                       PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    // Nothing in it is kept, whatever it was.
    rollback();
    releaseSessionLocks(role);
    if (!query)
        throw Error(Error::Kind::NotAQuery, QStringLiteral("não é uma consulta de leitura"), shown, {});
    return result;
}

void ServerConnection::takeReadingRole(const QString& role, const QString& shown) {
    try {
        run(("SET LOCAL ROLE " + quoteIdentifier(role).toUtf8()).constData());
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::CannotOpen)
            throw;
        throw Error(Error::Kind::ReadingRole, e.message(), shown, e.sqlState());
    }
    const QByteArray super = "select rolsuper from pg_roles where rolname = current_user";
    ResultPtr r = execute(super, {}, QString::fromLatin1(super));
    if (PQntuples(r.get()) != 1 || qstrcmp(PQgetvalue(r.get(), 0, 0), "f") != 0)
        throw Error(Error::Kind::ReadingRole, QStringLiteral("o papel dos relatórios é superusuário"), shown,
                    {});
}

void ServerConnection::releaseSessionLocks(const QString& role) {
    // An advisory lock of the session outlives the rollback; the program takes none of its own.
    if (role.isEmpty() || !conn_ || PQstatus(conn_) != CONNECTION_OK)
        return;
    try {
        run("select pg_advisory_unlock_all()");
    } catch (const Error&) {
    }
}

void ServerConnection::tellWaiting() {
    if (!waitProgress_ || cancelAsked_)
        return;
    try {
        waitProgress_->advance(0);
    } catch (...) {
        // Sent on a connection of its own; the statement then ends with the server's error.
        cancelAsked_ = true;
        if (PGcancel* cancel = PQgetCancel(conn_)) {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
        }
    }
}

void ServerConnection::begin(bool snapshot) {
    run(snapshot ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
    inTransaction_ = true;
    notices_.clear();
    savepoints_.clear();
}

void ServerConnection::notify(const QByteArray& channel, const QByteArray& payload) {
    if (inTransaction_) {
        notices_.push_back({channel, payload, savepoints_.size()});
        return;
    }
    const QByteArray sql = "select pg_notify($1, $2)";
    execute(sql, {channel, payload}, QString::fromLatin1(sql));
}

void ServerConnection::sendNotices(std::vector<PendingNotice> notices) {
    // The transaction is stored: a notice that cannot go now is lost, as any notice is while
    // a connection is down, and the save still succeeded.
    const QByteArray sql = "select pg_notify($1, $2)";
    for (const PendingNotice& n : notices) {
        try {
            execute(sql, {n.channel, n.payload}, QString::fromLatin1(sql));
        } catch (const Error& e) {
            qWarning("Aviso às outras estações não enviado: %s", qPrintable(e.message()));
            return;
        }
    }
}

void ServerConnection::commit() {
    if (!inTransaction_)
        throw Error(Error::Kind::Other, QStringLiteral("nenhuma transação aberta"), {}, {});
    // A transaction in which a statement failed is only rolled back by COMMIT, without an
    // error: that must not pass for a commit.
    if (conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR) {
        rollback();
        throw Error(Error::Kind::Other, QStringLiteral("a transação falhou e foi desfeita"), {}, {});
    }
    std::vector<PendingNotice> notices = std::exchange(notices_, {});
    savepoints_.clear();
    try {
        // Broken before COMMIT left: the transaction went with the connection.
        ensureUsable();
    } catch (...) {
        inTransaction_ = false;
        throw;
    }
    const QString shown = QStringLiteral("COMMIT");
    const auto lost = [&] {
        inTransaction_ = false;
        if (!session_.pid.isEmpty())
            lostAtCommit_ = session_;
        return Error(Error::Kind::OutcomeUnknown,
                     QStringLiteral("a conexão com o servidor caiu depois do pedido de confirmação; "
                                    "não se sabe se a transação foi gravada"),
                     shown, {});
    };
    ResultPtr result;
    try {
        result = exchange(QByteArrayLiteral("COMMIT"), nullptr, shown);
    } catch (const Error&) {
        throw lost();
    }
    inTransaction_ = false;
    const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK) {
        // The server's own refusal on a live connection is an answer: nothing was stored.
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
            throw lost();
        throw errorFrom(conn_, result.get(), shown);
    }
    if (qstrcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        throw Error(Error::Kind::Other, QStringLiteral("a transação foi desfeita pelo servidor"), {}, {});
    sendNotices(std::move(notices));
}

void ServerConnection::rollback() {
    try {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            exchange(QByteArrayLiteral("ROLLBACK"), nullptr, QStringLiteral("ROLLBACK"));
    } catch (const Error&) {
        // Given up on: the server rolls it back when it ends the session.
    }
    inTransaction_ = false;
    notices_.clear();
    savepoints_.clear();
}

void ServerConnection::savepoint(const QByteArray& name) {
    run(("SAVEPOINT " + name).constData());
    savepoints_.append(name);
}

void ServerConnection::release(const QByteArray& name) {
    run(("RELEASE SAVEPOINT " + name).constData());
    // Its notices now belong to the savepoint around it, or to the transaction.
    const qsizetype at = savepoints_.lastIndexOf(name);
    if (at < 0)
        return;
    savepoints_.resize(at);
    for (PendingNotice& n : notices_)
        n.level = qMin(n.level, at);
}

void ServerConnection::rollbackTo(const QByteArray& name) {
    const QByteArray sql = "ROLLBACK TO SAVEPOINT " + name + "; RELEASE SAVEPOINT " + name;
    const qsizetype at = savepoints_.lastIndexOf(name);
    if (at >= 0) {
        savepoints_.resize(at);
        std::erase_if(notices_, [at](const PendingNotice& n) { return n.level > at; });
    }
    try {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK)
            exchange(sql, nullptr, QString::fromUtf8(sql));
    } catch (const Error&) {
        // Given up on: the whole transaction is lost and its scope reports it.
    }
}

std::int64_t ServerConnection::lastInsertId() {
    // The counter's sequence as this session last advanced it: other desks' numbers do not
    // show here.
    ResultPtr r = execute(QByteArrayLiteral("select lastval()"), {}, QStringLiteral("select lastval()"));
    return QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
}

namespace {

QStringList firstColumn(const PGresult* r) {
    QStringList out;
    for (int i = 0; i < PQntuples(r); ++i)
        out << QString::fromUtf8(PQgetvalue(r, i, 0));
    return out;
}

} // namespace

QStringList ServerConnection::tables() {
    const QString sql =
        QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                       "where n.nspname = current_schema() and c.relkind in ('r', 'p') order by c.oid");
    return firstColumn(execute(sql.toUtf8(), {}, sql).get());
}

QString ServerConnection::knownTable(const QString& table) {
    const QString sql =
        QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                       "where n.nspname = current_schema() and c.relkind in ('r', 'p', 'v') "
                       "and lower(c.relname) = lower($1)");
    const QStringList found = firstColumn(execute(sql.toUtf8(), {table.toUtf8()}, sql).get());
    if (found.isEmpty())
        throw Error(Error::Kind::Other, QStringLiteral("no such table: ") + table, {},
                    QStringLiteral("42P01"));
    return found.first();
}

QList<ColumnInfo> ServerConnection::columns(const QString& table) {
    const QString name = knownTable(table);
    const QString sql = QStringLiteral(
        "select a.attname, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
        "join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace "
        "where n.nspname = current_schema() and c.relname = $1 and a.attnum > 0 and not a.attisdropped "
        "order by a.attnum");
    ResultPtr r = execute(sql.toUtf8(), {name.toUtf8()}, sql);
    QList<ColumnInfo> out;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        out.append(
            {QString::fromUtf8(PQgetvalue(r.get(), i, 0)), QString::fromUtf8(PQgetvalue(r.get(), i, 1))});
    return out;
}

QStringList ServerConnection::indexes(const QString& table) {
    const QString name = knownTable(table);
    // The index behind a key (the counter's) is the key's, not one the schema made.
    const QString sql =
        QStringLiteral("select ic.relname from pg_index i join pg_class ic on ic.oid = i.indexrelid "
                       "join pg_class t on t.oid = i.indrelid join pg_namespace n on n.oid = t.relnamespace "
                       "where n.nspname = current_schema() and t.relname = $1 "
                       "and not exists (select 1 from pg_constraint k where k.conindid = i.indexrelid) "
                       "order by ic.relname collate \"C\"");
    return firstColumn(execute(sql.toUtf8(), {name.toUtf8()}, sql).get());
}

QStringList ServerConnection::indexColumns(const QString& index) {
    const QString sql = QStringLiteral(
        "select a.attname from pg_class ic join pg_namespace n on n.oid = ic.relnamespace "
        "join pg_attribute a on a.attrelid = ic.oid where ic.relkind = 'i' and n.nspname = current_schema() "
        "and lower(ic.relname) = lower($1) and a.attnum > 0 order by a.attnum");
    const QStringList out = firstColumn(execute(sql.toUtf8(), {index.toUtf8()}, sql).get());
    if (out.isEmpty())
        throw Error(Error::Kind::Other, QStringLiteral("no such index: ") + index, {},
                    QStringLiteral("42704"));
    return out;
}

void ServerConnection::prepareSchema() {
    // "ptbr": the order a Brazilian reader expects, case and accents set aside (ICU's first
    // strength level); a deterministic collation still tells equal-looking names apart by
    // their exact text, so their order is the same every time, as on the embedded engine.
    run("CREATE COLLATION IF NOT EXISTS ptbr (provider = icu, locale = 'pt-BR-u-ks-level1')");
}

void ServerConnection::keepSortKey(const QString& table, const QString& key, const QString& source) {
    // Before the row is stored, so that it is written once; only when the name or the key
    // itself is written, not on every change of stock. The "C" rules make upper() change ASCII
    // alone, as the embedded engine's does.
    const QString function = table + QLatin1Char('_') + key;
    const QString body =
        QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                       "$body$ BEGIN NEW.%2 := %3; RETURN NEW; END $body$")
            .arg(function, key, sortkey::foldSql(QStringLiteral("NEW.%1 collate \"C\"").arg(source)));
    run(body.toUtf8().constData());
    run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(function, table).toUtf8().constData());
    run(QStringLiteral(
            "CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OF %2, %3 ON %4 FOR EACH ROW EXECUTE FUNCTION %1()")
            .arg(function, source, key, table)
            .toUtf8()
            .constData());
    const QString fill = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 IS DISTINCT FROM %3")
                             .arg(table, key, sortkey::foldSql(source + QStringLiteral(" collate \"C\"")));
    run(fill.toUtf8().constData());
}

QString ServerConnection::counterSequence(const QString& table, const QString& column) {
    const QString name = knownTable(table);
    QString columnName;
    for (const auto& c : columns(name)) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            columnName = c.name;
    }
    const QString sql = QStringLiteral("select pg_get_serial_sequence($1, $2)");
    ResultPtr r;
    if (!columnName.isEmpty())
        r = execute(sql.toUtf8(), {quoteIdentifier(name).toUtf8(), columnName.toUtf8()}, sql);
    if (!r || PQgetisnull(r.get(), 0, 0))
        throw Error(Error::Kind::Other, QStringLiteral("no counter: %1.%2").arg(table, column), {},
                    QStringLiteral("42703"));
    return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
}

std::int64_t ServerConnection::counterValue(const QString& table, const QString& column) {
    // The name comes from the server itself, already quoted where it needs to be. Until
    // is_called, last_value is the number the sequence hands out next.
    const QString sql =
        QStringLiteral("select case when is_called then last_value else last_value - 1 end from %1")
            .arg(counterSequence(table, column));
    ResultPtr r = execute(sql.toUtf8(), {}, sql);
    return QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
}

void ServerConnection::raiseCounter(const QString& table, const QString& column, std::int64_t highest) {
    // A sequence stands outside transactions: while it is read and set, no other desk
    // may take a number from it, or it could go back below that one.
    const QString lock =
        QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoteIdentifier(knownTable(table)));
    execute(lock.toUtf8(), {}, lock);
    if (highest <= counterValue(table, column))
        return;
    const QString sql = QStringLiteral("select setval($1::regclass, $2, true)");
    execute(sql.toUtf8(), {counterSequence(table, column).toUtf8(), QByteArray::number(qlonglong(highest))},
            sql);
}

void ServerConnection::lockForWriting(const QString& table) {
    // SHARE ROW EXCLUSIVE conflicts with itself and with every write (ROW EXCLUSIVE) but not
    // with reads: a second desk's lock waits until the first desk's transaction ends, then
    // reads what that one stored. A unique index could guard the codes only, not the duplicate
    // checks (descriptions compared ignoring case, telephones with or without the area code).
    // The wait ends at lock_timeout, SQLSTATE 55P03 (Busy).
    const QString sql =
        QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoteIdentifier(knownTable(table)));
    execute(sql.toUtf8(), {}, sql);
}

// ---- Statement ------------------------------------------------------------------------------

QByteArray numberedParameters(const QString& sql, int* count) {
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int n = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            // Quoted text or name, its doubled quotes included, copied as it stands.
            const qsizetype end = in.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? in.size() : end + 1;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '-' && next == '-') {
            const qsizetype end = in.indexOf('\n', i);
            const qsizetype stop = end < 0 ? in.size() : end;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '/' && next == '*') {
            const qsizetype end = in.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? in.size() : end + 2;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++n);
        } else {
            out += c;
        }
    }
    if (count)
        *count = n;
    return out;
}

bool severalStatements(const QByteArray& in) {
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            const qsizetype end = in.indexOf(c, i + 1);
            i = end < 0 ? in.size() : end;
        } else if (c == '-' && next == '-') {
            const qsizetype end = in.indexOf('\n', i);
            i = end < 0 ? in.size() : end;
        } else if (c == '/' && next == '*') {
            const qsizetype end = in.indexOf("*/", i + 2);
            i = end < 0 ? in.size() : end + 1;
        } else if (c == ';') {
            // Only blanks and further ";" may follow the statement.
            QByteArray rest = in.mid(i + 1);
            rest.replace(';', "");
            return !rest.trimmed().isEmpty();
        }
    }
    return false;
}

ServerStatement::ServerStatement(ServerConnection* conn, const QString& sql, bool readOnly)
    : conn_(conn), readOnly_(readOnly) {
    sql_ = numberedParameters(sql, &parameterCount_);
    params_.resize(size_t(parameterCount_));
}

void ServerStatement::bind(int index, const Param& value, const QString& shown) {
    if (index < 1 || index > parameterCount_)
        throw Error(Error::Kind::Other, QStringLiteral("parâmetro %1 inexistente").arg(index), shown, {});
    std::optional<QByteArray> text;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>)
                text = QByteArray::number(qlonglong(v));
            else if constexpr (std::is_same_v<T, double>)
                text = QByteArray::number(v, 'g', 17);
            else if constexpr (std::is_same_v<T, QString>)
                text = v.toUtf8();
            else if constexpr (std::is_same_v<T, QByteArray>)
                text = "\\x" + v.toHex();
        },
        value.value());
    params_[size_t(index - 1)] = std::move(text);
    reset();
}

void ServerStatement::execute(const QString& shown) {
    result_.reset();
    executed_ = false;
    rows_ = 0;
    row_ = -1;
    result_ = readOnly_ ? conn_->executeReadOnly(sql_, params_, shown, role_, progress_)
                        : conn_->execute(sql_, params_, shown);
    executed_ = true;
    rows_ = PQntuples(result_.get());
    changes_ = QByteArray(PQcmdTuples(result_.get())).toInt();
}

bool ServerStatement::next(const QString& shown) {
    if (!executed_)
        execute(shown);
    if (row_ < rows_)
        ++row_;
    return row_ < rows_;
}

void ServerStatement::reset() {
    result_.reset();
    executed_ = false;
    rows_ = 0;
    row_ = -1;
}

int ServerStatement::columnCount() const {
    return result_ ? PQnfields(result_.get()) : 0;
}

QString ServerStatement::columnName(int index) const {
    if (!result_ || index < 0 || index >= PQnfields(result_.get()))
        return {};
    return QString::fromUtf8(PQfname(result_.get(), index));
}

bool ServerStatement::isNull(int column) const {
    return PQgetisnull(result_.get(), row_, column) != 0;
}

QByteArray ServerStatement::value(int column) const {
    return QByteArray(PQgetvalue(result_.get(), row_, column), PQgetlength(result_.get(), row_, column));
}

bool ServerStatement::isBoolean(int column) const {
    return PQftype(result_.get(), column) == BoolOid;
}

// ---- Column definitions ---------------------------------------------------------------------

// Same storage as the embedded engine (amounts and yes/no as whole numbers, dates in the
// stored text form), so that every statement compares and sorts alike on both. Text compares
// by its bytes, as there, unless a statement asks for "ptbr".
QString serverColumnDefinition(const ColumnSpec& c) {
    const QString& n = c.name;
    switch (c.type) {
    case ColumnType::Text:
        return c.emptyAllowed ? QStringLiteral("%1 varchar(%2) collate \"C\"").arg(n).arg(c.width)
                              : QStringLiteral("%1 varchar(%2) collate \"C\" check (length(%1) >= 1)")
                                    .arg(n)
                                    .arg(c.width);
    case ColumnType::Integer:
        return n + QStringLiteral(" integer");
    case ColumnType::Long:
    case ColumnType::Currency:
        return n + QStringLiteral(" bigint");
    case ColumnType::YesNo:
        return QStringLiteral("%1 smallint check (%1 in (0, 1))").arg(n);
    case ColumnType::DateTime:
        return QStringLiteral("%1 varchar(19) collate \"C\" check "
                              "(%1 ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$')")
            .arg(n);
    case ColumnType::Counter:
        return n + QStringLiteral(" bigint generated by default as identity primary key");
    }
    Q_UNREACHABLE();
}

} // namespace varunda::db
