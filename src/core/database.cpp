#include "database.h"

#include "filecopy.h"
#include "filehold.h"
#include "filereadingguards.h"
#include "postgresengine.h"
#include "sortkey.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <thread>

namespace varunda::db {

namespace {

// How long a statement waits for another connection's lock before giving up with Busy.
constexpr int DefaultBusyTimeoutMs = 2000;

const QDate TimeOnlyDate(1899, 12, 30);
const QString StoredFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString engineMessage(sqlite3* handle, int rc) {
    if (handle)
        return QString::fromUtf8(sqlite3_errmsg(handle));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Splits "YYYY-MM-DD HH:MM:SS" (or a bare "YYYY-MM-DD") without going through the local
// time zone, so a midnight that a daylight-saving change skips still reads as its date.
std::optional<std::pair<QDate, QTime>> splitStored(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime t(0, 0);
    if (m.hasCaptured(4))
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return std::make_pair(d, t);
}

// A connection that is closed again unless it is handed over.
struct HandleGuard {
    sqlite3* handle = nullptr;
    ~HandleGuard() {
        if (handle)
            sqlite3_close_v2(handle);
    }
    sqlite3* release() { return std::exchange(handle, nullptr); }
};

// Finishes an online backup left half way (by an error or a cancel) before its handle closes.
struct BackupGuard {
    sqlite3_backup* step = nullptr;
    ~BackupGuard() {
        if (step)
            sqlite3_backup_finish(step);
    }
    sqlite3_backup* release() { return std::exchange(step, nullptr); }
};

[[noreturn]] void throwFrom(sqlite3* handle, int rc, const QString& sql = {}) {
    throw Error(rc, engineMessage(handle, rc), sql);
}

void runOn(sqlite3* handle, const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = err ? QString::fromUtf8(err) : engineMessage(handle, rc);
        sqlite3_free(err);
        throw Error(rc, message, QString::fromUtf8(sql));
    }
}

bool cipherVersionOn(sqlite3* handle) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA cipher_version", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    bool found = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        found = text && *text;
    }
    sqlite3_finalize(stmt);
    return found;
}

// "ptbr": the order a Brazilian reader expects ("Água" before "banana" before "Coca"),
// ignoring case and accents first and falling back to the exact text so equal-looking
// names still sort the same way every time.
int comparePtBr(void*, int n1, const void* s1, int n2, const void* s2) {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
    const int byReader = collator.compare(a, b);
    if (byReader != 0)
        return byReader;
    return a.compare(b);
}

void registerCollations(sqlite3* handle) {
    const int rc = sqlite3_create_collation_v2(handle, "ptbr", SQLITE_UTF8, nullptr, comparePtBr, nullptr);
    if (rc != SQLITE_OK)
        throwFrom(handle, rc);
}

// The file format, named here rather than left to the engine's defaults, which change
// between versions. Every file this program has written uses SQLCipher 3's format: pages
// of 1024 bytes, the key derived by PBKDF2-HMAC-SHA1 over 64000 iterations, and an
// HMAC-SHA1 on every page. SQLCipher 4 defaults to 4096-byte pages, 256000 iterations and
// SHA512: a build on version 4 or later must keep these same values (they are set on every
// connection, before the first read; version 4 also offers "PRAGMA cipher_compatibility = 3"
// for the same effect) or no existing file will open. Version 3 ignores the two algorithm
// settings, which it cannot change: its only algorithms are the ones named.
constexpr const char* CipherSettings[] = {
    "PRAGMA cipher_page_size = 1024",
    "PRAGMA kdf_iter = 64000",
    "PRAGMA cipher_use_hmac = ON",
    "PRAGMA cipher_hmac_algorithm = HMAC_SHA1",
    "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
};

// Keys the connection and proves the key by reading the schema. Until this succeeds nothing
// has been read from or written to the file.
void keyAndVerify(sqlite3* handle, const QByteArray& key) {
    if (key.isEmpty())
        throw Error(SQLITE_MISUSE, QStringLiteral("chave vazia"));
    int rc = sqlite3_key(handle, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        throwFrom(handle, rc);
    if (!cipherVersionOn(handle))
        throw Error(SQLITE_ERROR, QStringLiteral("o mecanismo de banco de dados carregado não criptografa"));
    for (const char* setting : CipherSettings)
        runOn(handle, setting);
    sqlite3_busy_timeout(handle, DefaultBusyTimeoutMs);
    runOn(handle, "select count(*) from sqlite_master");
    registerCollations(handle);
}

// Engine settings of the program's own connection (not part of the file: any connection of
// the same engine version reads the file as before).
// - cache_size: the file's pages are 1 KiB (the format above), so the engine's default cache
//   of 2000 KiB holds too few of them to keep the upper levels of the indexes of a file with
//   years of orders; every page read again must also be decrypted and checked again. 32 MiB
//   keeps the desk's look-ups in memory while staying well inside the program's budget.
// - temp_store: the sorts of the lists and reports stay in memory instead of temporary files.
// - synchronous FULL with the rollback journal (the engine's defaults, named so that they
//   stay): a stored order is on the disk when the save returns. Write-ahead logging would
//   save a sync per order but leaves two more files beside the database, which a copy of
//   the file alone would miss. None of these writes to the file; the journal's mode does
//   (RollbackJournal), and is set apart.
constexpr const char* ConnectionSettings[] = {
    "PRAGMA cache_size = -32768",
    "PRAGMA temp_store = MEMORY",
    "PRAGMA synchronous = FULL",
};

constexpr const char* RollbackJournal = "PRAGMA journal_mode = DELETE";

void tuneOn(sqlite3* handle) {
    for (const char* setting : ConnectionSettings)
        runOn(handle, setting);
}

// Runs one of the engine's checks; anything but a single "ok" counts as damage.
bool checkSaysOk(sqlite3* handle, const char* pragma) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(handle, pragma, -1, &check, nullptr) != SQLITE_OK) {
        sqlite3_finalize(check);
        return false;
    }
    const int rc = sqlite3_step(check);
    const auto* verdict = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
    const bool sound = verdict && qstrcmp(reinterpret_cast<const char*>(verdict), "ok") == 0;
    sqlite3_finalize(check);
    return sound;
}

// Every page read back and the structure checked; a page that will not decrypt or a broken
// tree counts as damage.
bool intactOn(sqlite3* handle) {
    return checkSaysOk(handle, "PRAGMA quick_check");
}

} // namespace

// ---- Error ----------------------------------------------------------------------------------

Error::Error(int code, const QString& message, const QString& sql)
    : std::runtime_error(
          (sql.isEmpty() ? message : message + QStringLiteral(" [") + sql + QLatin1Char(']')).toStdString()),
      code_(code), message_(message), sql_(sql) {}

Error::Error(Kind kind, const QString& message, const QString& sql, const QString& sqlState)
    : std::runtime_error(
          (sql.isEmpty() ? message : message + QStringLiteral(" [") + sql + QLatin1Char(']')).toStdString()),
      code_(0), message_(message), sql_(sql), kind_(kind), sqlState_(sqlState) {}

Error::Kind Error::kind() const {
    if (kind_)
        return *kind_;
    switch (code_ & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Kind::NotADatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Busy;
    case SQLITE_CANTOPEN:
        return Kind::CannotOpen;
    case SQLITE_CONSTRAINT:
        return Kind::Constraint;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    default:
        return Kind::Other;
    }
}

// ---- Stored values --------------------------------------------------------------------------

QString storedDate(const QDate& d) {
    return storedDateTime(QDateTime(d, QTime(0, 0)));
}

QString storedTime(const QTime& t) {
    // Seconds only: the stored form has no room for milliseconds.
    return QDate(TimeOnlyDate).toString(QStringLiteral("yyyy-MM-dd ")) +
           t.toString(QStringLiteral("HH:mm:ss"));
}

QString storedDateTime(const QDateTime& t) {
    return t.date().toString(QStringLiteral("yyyy-MM-dd ")) + t.time().toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QDateTime> parseStored(const QString& text) {
    const auto parts = splitStored(text);
    if (!parts)
        return std::nullopt;
    return QDateTime(parts->first, parts->second);
}

Param::Param(const QDate& v) {
    if (v.isValid())
        value_ = storedDate(v);
}

Param::Param(const QTime& v) {
    if (v.isValid())
        value_ = storedTime(v);
}

Param::Param(const QDateTime& v) {
    if (v.isValid())
        value_ = storedDateTime(v);
}

// ---- Statement ------------------------------------------------------------------------------

Statement::Statement(Database* db, sqlite3_stmt* stmt, QString sql)
    : db_(db), stmt_(stmt), sql_(std::move(sql)) {}

Statement::Statement(Database* db, std::unique_ptr<ServerStatement> server, QString sql)
    : db_(db), sql_(std::move(sql)), server_(std::move(server)) {}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)), names_(std::move(other.names_)),
      hasRow_(std::exchange(other.hasRow_, false)), finished_(std::exchange(other.finished_, false)),
      server_(std::move(other.server_)), progress_(std::exchange(other.progress_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
        names_ = std::move(other.names_);
        hasRow_ = std::exchange(other.hasRow_, false);
        finished_ = std::exchange(other.finished_, false);
        server_ = std::move(other.server_);
        progress_ = std::exchange(other.progress_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_)
        sqlite3_finalize(stmt_);
}

void Statement::check(int rc) const {
    if (rc == SQLITE_OK)
        return;
    sqlite3* handle = stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
    throwFrom(handle, rc, sql_);
}

void Statement::ensureValid() const {
    if (!stmt_ && !server_)
        throw Error(SQLITE_MISUSE, QStringLiteral("comando inválido"), sql_);
}

Statement& Statement::bind(int index, const Param& value) {
    ensureValid();
    if (server_) {
        server_->bind(index, value, sql_);
        return *this;
    }
    if (hasRow_ || finished_)
        reset();
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                rc = sqlite3_bind_null(stmt_, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                rc = sqlite3_bind_int64(stmt_, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                rc = sqlite3_bind_double(stmt_, index, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                const QByteArray utf8 = v.toUtf8();
                rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else {
                // A null pointer would bind a null; an empty blob is still a value.
                rc = v.isEmpty()
                         ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob(stmt_, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        },
        value.value());
    check(rc);
    return *this;
}

Statement& Statement::bindAll(std::initializer_list<Param> values) {
    ensureValid();
    const int expected = server_ ? server_->parameterCount() : sqlite3_bind_parameter_count(stmt_);
    if (int(values.size()) != expected)
        throw Error(SQLITE_RANGE,
                    QStringLiteral("%1 valores para %2 parâmetros").arg(values.size()).arg(expected), sql_);
    int index = 1;
    for (const auto& v : values)
        bind(index++, v);
    return *this;
}

bool Statement::next() {
    ensureValid();
    if (server_) {
        hasRow_ = server_->next(sql_);
        return hasRow_;
    }
    if (finished_)
        return false;
    EngineWatch watch{progress_};
    sqlite3* handle = sqlite3_db_handle(stmt_);
    if (progress_)
        sqlite3_progress_handler(handle, EngineWatch::Steps, &EngineWatch::tell, &watch);
    const int rc = sqlite3_step(stmt_);
    if (progress_)
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    if (watch.stopped) {
        hasRow_ = false;
        sqlite3_reset(stmt_);
        throw Cancelled();
    }
    if (rc == SQLITE_ROW) {
        hasRow_ = true;
        return true;
    }
    hasRow_ = false;
    if (rc == SQLITE_DONE) {
        // Resetting releases the read lock; finished_ keeps a further next() from
        // starting the query over.
        sqlite3_reset(stmt_);
        finished_ = true;
        return false;
    }
    const QString message = engineMessage(sqlite3_db_handle(stmt_), rc);
    sqlite3_reset(stmt_);
    throw Error(rc, message, sql_);
}

void Statement::run() {
    ensureValid();
    if (server_) {
        server_->execute(sql_);
        hasRow_ = false;
        return;
    }
    if (hasRow_ || finished_)
        reset();
    while (next()) {
    }
    reset();
}

void Statement::reset() {
    ensureValid();
    if (server_) {
        server_->reset();
        hasRow_ = false;
        return;
    }
    sqlite3_reset(stmt_);
    hasRow_ = false;
    finished_ = false;
}

int Statement::columnCount() const {
    ensureValid();
    if (server_) {
        // The server tells the columns once the statement has run.
        if (!server_->executed())
            server_->execute(sql_);
        return server_->columnCount();
    }
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int index) const {
    ensureValid();
    if (server_)
        return columnCount() > index ? server_->columnName(index) : QString();
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? QString::fromUtf8(name) : QString();
}

int Statement::columnIndex(QStringView name) const {
    ensureValid();
    // Read once: a report reads every column of every row by name.
    if (names_.isEmpty()) {
        const int count = columnCount();
        for (int i = 0; i < count; ++i)
            names_ << columnName(i);
    }
    for (int i = 0; i < names_.size(); ++i) {
        // Column names are case-insensitive in SQL; read them the same way.
        if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw Error(SQLITE_RANGE, QStringLiteral("coluna inexistente: ") + name.toString(), sql_);
}

int Statement::currentColumn(QStringView name) const {
    const int index = columnIndex(name);
    if (!hasRow_)
        throw Error(SQLITE_MISUSE, QStringLiteral("nenhuma linha atual"), sql_);
    return index;
}

bool Statement::isNull(QStringView column) const {
    if (server_)
        return server_->isNull(currentColumn(column));
    return sqlite3_column_type(stmt_, currentColumn(column)) == SQLITE_NULL;
}

std::optional<std::int64_t> Statement::integer(QStringView column) const {
    const int i = currentColumn(column);
    if (server_) {
        if (server_->isNull(i))
            return std::nullopt;
        const QByteArray v = server_->value(i);
        if (server_->isBoolean(i))
            return v == "t" ? 1 : 0;
        bool ok = false;
        const qlonglong whole = v.toLongLong(&ok);
        if (ok)
            return whole;
        // Sums come back as numeric; a fraction here is a fault, as on the file.
        const double d = v.toDouble(&ok);
        if (ok && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return std::int64_t(d);
        throw Error(SQLITE_MISMATCH,
                    QStringLiteral("a coluna não contém um número inteiro: ") + column.toString(), sql_);
    }
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt_, i);
    case SQLITE_FLOAT: {
        // Arithmetic may hand back a whole number as a real; a fraction here is a fault.
        const double v = sqlite3_column_double(stmt_, i);
        if (std::trunc(v) == v && std::fabs(v) < 9.2e18)
            return std::int64_t(v);
        break;
    }
    default:
        break;
    }
    throw Error(SQLITE_MISMATCH,
                QStringLiteral("a coluna não contém um número inteiro: ") + column.toString(), sql_);
}

std::optional<QString> Statement::text(QStringView column) const {
    const int i = currentColumn(column);
    if (server_) {
        if (server_->isNull(i))
            return std::nullopt;
        return QString::fromUtf8(server_->value(i));
    }
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, i));
}

std::optional<Money> Statement::money(QStringView column) const {
    const auto raw = integer(column);
    if (!raw)
        return std::nullopt;
    return Money::fromRaw(*raw);
}

std::optional<bool> Statement::boolean(QStringView column) const {
    const auto v = integer(column);
    if (!v)
        return std::nullopt;
    return *v != 0;
}

std::optional<QDateTime> Statement::dateTime(QStringView column) const {
    const auto t = text(column);
    if (!t)
        return std::nullopt;
    auto parsed = parseStored(*t);
    if (!parsed)
        throw Error(SQLITE_MISMATCH, QStringLiteral("data inválida na coluna ") + column.toString(), sql_);
    return parsed;
}

std::optional<QDate> Statement::date(QStringView column) const {
    const auto t = text(column);
    if (!t)
        return std::nullopt;
    const auto parts = splitStored(*t);
    if (!parts)
        throw Error(SQLITE_MISMATCH, QStringLiteral("data inválida na coluna ") + column.toString(), sql_);
    return parts->first;
}

std::optional<QTime> Statement::time(QStringView column) const {
    const auto t = text(column);
    if (!t)
        return std::nullopt;
    const auto parts = splitStored(*t);
    if (!parts)
        throw Error(SQLITE_MISMATCH, QStringLiteral("hora inválida na coluna ") + column.toString(), sql_);
    return parts->second;
}

// ---- Database -------------------------------------------------------------------------------

Database::Database(sqlite3* handle, QString path, QByteArray key)
    : handle_(handle), path_(std::move(path)), key_(std::move(key)) {}

Database::Database(std::unique_ptr<ServerConnection> server) : server_(std::move(server)) {}

std::unique_ptr<Database> Database::connect(const QString& url, const ServerLimits& limits) {
    return std::unique_ptr<Database>(new Database(ServerConnection::connect(url, limits)));
}

QString Database::location() const {
    return server_ ? server_->location() : path_;
}

Database::~Database() {
    close();
}

bool Database::encryptionAvailable() {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return false;
    }
    const bool found = cipherVersionOn(handle);
    sqlite3_close_v2(handle);
    return found;
}

bool Database::mayBeEncryptedFile(const QString& path) {
    // The page size of CipherSettings; the first page of such a file is its salt and
    // ciphertext.
    constexpr qint64 PageSize = 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < PageSize || file.size() % PageSize != 0)
        return false;
    return !file.read(16).startsWith(QByteArrayLiteral("SQLite format 3"));
}

std::unique_ptr<Database> Database::open(const QString& path, const QByteArray& key, Sharing sharing) {
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(SQLITE_CANTOPEN, QStringLiteral("arquivo não encontrado: ") + path);
    // The engine takes an empty file for an empty database under any key.
    if (info.size() == 0)
        throw Error(SQLITE_NOTADB, QStringLiteral("o arquivo está vazio: ") + path);

    // Taken before the engine opens the file and let go of after it closes it (declared first).
    std::unique_ptr<FileHold> hold;
    if (sharing == Sharing::WithOthers) {
        bool inUse = false;
        hold = FileHold::take(info.absoluteFilePath(), FileHold::Mode::Shared, &inUse);
        if (inUse)
            throw Error(SQLITE_BUSY, QStringLiteral("o arquivo está sendo substituído: ") + path);
    }
    HandleGuard guard;
    const QByteArray utf8Path = info.absoluteFilePath().toUtf8();
    const int rc = sqlite3_open_v2(utf8Path.constData(), &guard.handle, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        throwFrom(guard.handle, rc);
    keyAndVerify(guard.handle, key);
    tuneOn(guard.handle);
    std::unique_ptr<Database> db(new Database(guard.release(), path, key));
    db->hold_ = std::move(hold);
    return db;
}

std::unique_ptr<Database> Database::create(const QString& path, const QByteArray& key) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    {
        // NewOnly refuses an existing file in the same step that creates ours, so we never
        // take over (or later remove) somebody else's file. The shop's data is for its user's
        // eyes only from the first moment, whatever the folder allows.
        QFile file(absolute);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, files::PrivateFile)) {
            if (QFileInfo::exists(absolute))
                throw Error(SQLITE_CANTOPEN, QStringLiteral("o arquivo já existe: ") + path);
            throw Error(
                SQLITE_CANTOPEN,
                QStringLiteral("não foi possível criar o arquivo %1: %2").arg(path, file.errorString()));
        }
    }
    std::unique_ptr<FileHold> hold = FileHold::take(absolute, FileHold::Mode::Shared);
    HandleGuard guard;
    try {
        const QByteArray utf8Path = absolute.toUtf8();
        const int rc = sqlite3_open_v2(utf8Path.constData(), &guard.handle, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK)
            throwFrom(guard.handle, rc);
        keyAndVerify(guard.handle, key);
        // Writes the (encrypted) first page now, so the file is a keyed database from the
        // start rather than an empty file that any key would open.
        runOn(guard.handle, "PRAGMA user_version = 0");
        tuneOn(guard.handle);
        runOn(guard.handle, RollbackJournal);
    } catch (...) {
        if (guard.handle)
            sqlite3_close_v2(guard.release());
        hold.reset();
        QFile::remove(absolute + QStringLiteral("-journal"));
        QFile::remove(absolute);
        throw;
    }
    std::unique_ptr<Database> db(new Database(guard.release(), path, key));
    db->hold_ = std::move(hold);
    return db;
}

void Database::fail(int rc, const QString& sql) const {
    throwFrom(handle_, rc, sql);
}

void Database::ensureOpen() const {
    if (!handle_ && !(server_ && server_->isOpen()))
        throw Error(SQLITE_MISUSE, QStringLiteral("o banco de dados está fechado"));
}

Statement Database::prepare(const QString& sql) {
    ensureOpen();
    if (server_)
        return Statement(this, std::make_unique<ServerStatement>(server_.get(), sql), sql);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(handle_, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, sql);
    }
    if (!stmt)
        throw Error(SQLITE_MISUSE, QStringLiteral("comando vazio"), sql);
    // A second statement in the text would be silently ignored.
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_finalize(stmt);
        throw Error(SQLITE_MISUSE, QStringLiteral("mais de um comando no texto"), sql);
    }
    return Statement(this, stmt, sql);
}

namespace {

// The statement's first word in lower case, past blanks, comments and opening parentheses.
QString firstWord(const QString& sql) {
    qsizetype i = 0;
    while (i < sql.size()) {
        if (sql[i].isSpace() || sql[i] == QLatin1Char('(')) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < sql.size() && sql[end].isLetter())
        ++end;
    return sql.mid(i, end - i).toLower();
}

Error notAQuery(const QString& sql) {
    return Error(Error::Kind::NotAQuery, QStringLiteral("não é uma única consulta de leitura"), sql, {});
}

} // namespace

Statement Database::readingQuery(const QString& sql, const QList<Param>& params,
                                 const ReadingLimits& limits) {
    ensureOpen();
    // A PRAGMA or a transaction's command may read on either engine, and still does more.
    const QString word = firstWord(sql);
    if (word != QLatin1String("select") && word != QLatin1String("with"))
        throw notAQuery(sql);
    if (server_) {
        if (severalStatements(sql.toUtf8()))
            throw notAQuery(sql);
        auto server = std::make_unique<ServerStatement>(server_.get(), sql, true);
        server->setReading(limits.serverRole, limits.progress);
        Statement st(this, std::move(server), sql);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params.at(i));
        // Refused here, before any row is asked for, as on the file.
        st.server_->execute(sql);
        return st;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    ReadingWall wall{&limits};
    const bool walled = !limits.tables.isEmpty();
    if (walled)
        sqlite3_set_authorizer(handle_, &ReadingWall::authorize, &wall);
    const int rc = sqlite3_prepare_v2(handle_, utf8.constData(), int(utf8.size()), &stmt, &tail);
    if (walled)
        sqlite3_set_authorizer(handle_, nullptr, nullptr);
    if (wall.denied) {
        sqlite3_finalize(stmt);
        throw notAQuery(sql);
    }
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc, sql);
    }
    // Nothing may follow the statement, it may not write, and it gives rows.
    const bool query = stmt && !(tail && QByteArray(tail).trimmed().size() > 0) &&
                       sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0;
    if (!query) {
        sqlite3_finalize(stmt);
        throw notAQuery(sql);
    }
    Statement st(this, stmt, sql);
    st.progress_ = limits.progress;
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params.at(i));
    return st;
}

Statement Database::query(const QString& sql, std::initializer_list<Param> params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    // Run at once, so that a statement the server refuses fails here, as it does on the file.
    if (st.server_)
        st.server_->execute(sql);
    return st;
}

int Database::exec(const QString& sql, std::initializer_list<Param> params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    st.run();
    return st.server_ ? st.server_->changes() : sqlite3_changes(handle_);
}

std::int64_t Database::lastInsertId() const {
    ensureOpen();
    if (server_)
        return server_->lastInsertId();
    return sqlite3_last_insert_rowid(handle_);
}

void Database::setCacheSize(int kibibytes) {
    ensureOpen();
    if (server_)
        return; // the server's memory is the server's business
    const QByteArray sql = "PRAGMA cache_size = -" + QByteArray::number(qMax(kibibytes, 1));
    runOn(handle_, sql.constData());
}

void Database::setBusyTimeout(int ms) {
    ensureOpen();
    if (server_) {
        server_->setLockTimeout(ms);
        return;
    }
    sqlite3_busy_timeout(handle_, ms);
}

ServerLimits Database::serverLimits() const {
    return server_ ? server_->limits() : ServerLimits{};
}

void Database::setServerLimits(const ServerLimits& limits) {
    ensureOpen();
    if (server_)
        server_->setLimits(limits);
}

QStringList Database::tables() const {
    ensureOpen();
    if (server_)
        return server_->tables();
    auto* self = const_cast<Database*>(this);
    QStringList out;
    auto st = self->query(QStringLiteral("select name from sqlite_master where type = 'table' "
                                         "and name not like 'sqlite\\_%' escape '\\' order by rowid"));
    while (st.next())
        out << *st.text(u"name");
    return out;
}

QString Database::knownTable(const QString& table) const {
    // Pragmas take no bound parameters: only a name the schema itself lists gets into the text.
    auto* self = const_cast<Database*>(this);
    auto st = self->query(QStringLiteral("select name from sqlite_master where type in ('table', 'view') "
                                         "and name = ? collate nocase"),
                          {table});
    if (!st.next())
        throw Error(SQLITE_ERROR, QStringLiteral("no such table: ") + table);
    return *st.text(u"name");
}

QList<ColumnInfo> Database::columns(const QString& table) const {
    ensureOpen();
    if (server_)
        return server_->columns(table);
    const QString name = knownTable(table);
    auto* self = const_cast<Database*>(this);
    QList<ColumnInfo> out;
    auto st = self->query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(name)));
    while (st.next())
        out.append({*st.text(u"name"), st.text(u"type").value_or(QString())});
    return out;
}

bool Database::hasColumn(const QString& table, const QString& column) const {
    if (!tables().contains(table, Qt::CaseInsensitive))
        return false;
    for (const auto& c : columns(table)) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList Database::indexes(const QString& table) const {
    ensureOpen();
    if (server_)
        return server_->indexes(table);
    const QString name = knownTable(table);
    auto* self = const_cast<Database*>(this);
    QStringList out;
    auto st = self->query(QStringLiteral("select name from sqlite_master where type = 'index' "
                                         "and tbl_name = ? order by name"),
                          {name});
    while (st.next())
        out << *st.text(u"name");
    return out;
}

QStringList Database::indexColumns(const QString& index) const {
    ensureOpen();
    if (server_)
        return server_->indexColumns(index);
    auto* self = const_cast<Database*>(this);
    auto found = self->query(
        QStringLiteral("select name from sqlite_master where type = 'index' and name = ? collate nocase"),
        {index});
    if (!found.next())
        throw Error(SQLITE_ERROR, QStringLiteral("no such index: ") + index);
    const QString name = *found.text(u"name");
    QStringList out;
    auto st = self->query(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdentifier(name)));
    while (st.next())
        out << *st.text(u"name");
    return out;
}

bool Database::inTransaction() const {
    ensureOpen();
    if (server_)
        return server_->inTransaction();
    return sqlite3_get_autocommit(handle_) == 0;
}

void Database::lockForWriting(const QString& table) {
    ensureOpen();
    if (!inTransaction())
        throw Error(SQLITE_MISUSE, QStringLiteral("trava de gravação fora de uma transação: ") + table);
    if (server_) {
        server_->lockForWriting(table);
        return;
    }
    // The file has one writer at a time, but a transaction begins by reading and asks to write
    // only at its first write; one that has read already is refused at once, without waiting,
    // when another connection is writing. A write that matches no row takes the file's write
    // lock now, waiting for it within the busy timeout, before anything is read. An unknown
    // table fails the statement; the quoted name cannot change it.
    exec(QStringLiteral("delete from %1 where 0 = 1").arg(quoteIdentifier(table)));
}

// Every column may be null. The checks stand in for the old engine's typed columns: a value
// of the wrong kind or width is refused instead of being stored as whatever it happens to be.
QString Database::columnDefinition(const ColumnSpec& c) const {
    if (server_)
        return serverColumnDefinition(c);
    const QString& n = c.name;
    const QString nullOr = n + QStringLiteral(" is null or ");
    switch (c.type) {
    case ColumnType::Text: {
        const int minimum = c.emptyAllowed ? 0 : 1;
        return QStringLiteral("%1 TEXT CHECK (%2(typeof(%1) = 'text' and length(%1) between %3 and %4))")
            .arg(n, nullOr)
            .arg(minimum)
            .arg(c.width);
    }
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency: // raw amount x 10000
        return QStringLiteral("%1 INTEGER CHECK (%2typeof(%1) = 'integer')").arg(n, nullOr);
    case ColumnType::YesNo:
        return QStringLiteral("%1 INTEGER CHECK (%2%1 in (0, 1) and typeof(%1) = 'integer')").arg(n, nullOr);
    case ColumnType::DateTime:
        return QStringLiteral(
                   "%1 TEXT CHECK (%2%1 glob "
                   "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]')")
            .arg(n, nullOr);
    case ColumnType::Counter:
        // AUTOINCREMENT: the engine never hands out a number again, not even that of a deleted
        // last row.
        return n + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    Q_UNREACHABLE();
}

void Database::prepareSchema() {
    ensureOpen();
    // The file's "ptbr" is registered on every connection at opening.
    if (server_)
        server_->prepareSchema();
}

QList<QByteArray> Database::fileFormatSettings() {
    QList<QByteArray> out;
    for (const char* setting : CipherSettings)
        out << QByteArray(setting);
    return out;
}

void Database::keepSortKey(const QString& table, const QString& key, const QString& source) {
    ensureOpen();
    if (server_) {
        server_->keepSortKey(table, key, source);
        return;
    }
    // After the write, in steps (sortkey::foldSqlSteps), and only where the key may be wrong:
    // a name of plain ASCII has upper() for its key, a name with any other letter is folded
    // again. A copy's rows, which bring their keys along, are mostly left alone that way. The
    // steps write the key alone, which sets off neither trigger again.
    const QString mayBeWrong =
        QStringLiteral("new.%1 is not upper(new.%2) or new.%2 glob '*[^ -~]*'").arg(key, source);
    QString steps;
    for (const QString& step : sortkey::foldSqlSteps(QStringLiteral("new.") + source, key))
        steps += QStringLiteral("update %1 set %2 = %3 where rowid = new.rowid; ").arg(table, key, step);
    exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_%2_insert AFTER INSERT ON %1 WHEN %3 BEGIN %4END")
             .arg(table, key, mayBeWrong, steps));
    exec(QStringLiteral(
             "CREATE TRIGGER IF NOT EXISTS %1_%2_update AFTER UPDATE OF %3 ON %1 WHEN %4 BEGIN %5END")
             .arg(table, key, source, mayBeWrong, steps));
    for (const QString& step : sortkey::foldSqlSteps(source, key))
        exec(QStringLiteral("update %1 set %2 = %3").arg(table, key, step));
}

QString Database::counterTable(const QString& table, const QString& column) {
    const QString name = knownTable(table);
    bool key = false;
    {
        auto st = query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(name)));
        while (st.next()) {
            if (st.text(u"name").value_or(QString()).compare(column, Qt::CaseInsensitive) == 0)
                key = st.integer(u"pk").value_or(0) == 1;
        }
    }
    // Only AUTOINCREMENT keeps a counter of its own; a bare key reuses the number of a
    // deleted last row.
    auto sql =
        query(QStringLiteral("select sql from sqlite_master where type = 'table' and name = ?"), {name});
    if (!key || !sql.next() ||
        !sql.text(u"sql").value_or(QString()).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
        throw Error(SQLITE_ERROR, QStringLiteral("no counter: %1.%2").arg(table, column));
    return name;
}

std::int64_t Database::counterValue(const QString& table, const QString& column) {
    ensureOpen();
    if (server_)
        return server_->counterValue(table, column);
    const QString name = counterTable(table, column);
    // No row until the first number is handed out.
    auto st = query(QStringLiteral("select seq from sqlite_sequence where name = ?"), {name});
    return st.next() ? st.integer(u"seq").value_or(0) : 0;
}

void Database::raiseCounter(const QString& table, const QString& column, std::int64_t highest) {
    ensureOpen();
    if (highest <= counterValue(table, column))
        return;
    Transaction tx(*this);
    if (server_) {
        // Its lock on the table lasts until the transaction ends.
        server_->raiseCounter(table, column, highest);
    } else {
        // The engine gives one more than the greater of this and the highest key stored.
        const QString name = counterTable(table, column);
        exec(QStringLiteral("insert into sqlite_sequence (name, seq) select ?, 0 "
                            "where not exists (select 1 from sqlite_sequence where name = ?)"),
             {name, name});
        exec(QStringLiteral("update sqlite_sequence set seq = ? where name = ? and seq < ?"),
             {qlonglong(highest), name, qlonglong(highest)});
    }
    tx.commit();
}

void Database::lockExclusively(const QStringList& tables) {
    ensureOpen();
    if (!server_ || tables.isEmpty())
        return;
    if (!inTransaction())
        throw Error(Error::Kind::Other, QStringLiteral("nenhuma transação aberta"), {}, {});
    QStringList names;
    for (const QString& table : tables)
        names << quoteIdentifier(table);
    // One statement: the tables are taken in the order given, all or none.
    exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(names.join(QStringLiteral(", "))));
}

void Database::notify(const QString& channel, const QString& payload) {
    ensureOpen();
    if (server_)
        server_->notify(channel.toUtf8(), payload.toUtf8());
}

void Database::listen(const QString& channel) {
    ensureOpen();
    if (server_)
        server_->listen(channel);
}

QList<Database::Notice> Database::notifications() {
    return server_ ? server_->notifications() : QList<Notice>();
}

void pauseBeforeRetry(int attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt * attempt));
}

namespace {

// Copies the file's bytes to a new file, synced to the disk, and reads slices of both back
// to compare them, counting the bytes on `progress`. Throws Error.
// The copy's writes are checked one by one and its size against the original's, so what a
// comparison can still find is a slice written in the wrong place or not at all: the first
// and the last slice and every eighth between them are compared, which finds such a fault
// without reading the whole file twice more (that read tripled the time of a backup).
// The buffers are made once: reading into fresh memory each time costs more than the copy.
void copyAndCompare(const QString& from, const QString& to, Progress& progress) {
    constexpr qint64 Chunk = files::Slice;
    constexpr qint64 Every = 8;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    QByteArray other(Chunk, Qt::Uninitialized);
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(SQLITE_IOERR,
                    QStringLiteral("não foi possível ler %1: %2").arg(from, source.errorString()));
    const qint64 size = source.size();
    const qint64 slices = (size + Chunk - 1) / Chunk;
    const auto compared = [slices](qint64 slice) { return slice % Every == 0 || slice == slices - 1; };
    qint64 checkedBytes = 0;
    for (qint64 slice = 0; slice < slices; ++slice)
        if (compared(slice))
            checkedBytes += std::min(Chunk, size - slice * Chunk);
    progress.start(size + 2 * checkedBytes);
    progress.part(QStringLiteral("Copiando a base de dados"), size);
    {
        // Written under a temporary name and synced to the disk before it takes the final one.
        QSaveFile copy(to);
        if (!copy.open(QIODevice::WriteOnly))
            throw Error(
                SQLITE_CANTOPEN,
                QStringLiteral("não foi possível criar o arquivo %1: %2").arg(to, copy.errorString()));
        if (!files::copyBytes(source, copy, buffer, progress))
            throw Error(SQLITE_IOERR,
                        QStringLiteral("não foi possível gravar %1: %2").arg(to, copy.errorString()));
        if (source.error() != QFileDevice::NoError || !copy.commit())
            throw Error(SQLITE_IOERR, QStringLiteral("a cópia para %1 não foi concluída").arg(to));
    }
    const Error differs(SQLITE_CORRUPT, QStringLiteral("a cópia não confere com o original: ") + to);
    QFile copy(to);
    if (!copy.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || copy.size() != size)
        throw differs;
    progress.part(QStringLiteral("Conferindo a cópia"), 2 * checkedBytes);
    for (qint64 slice = 0; slice < slices; ++slice) {
        if (!compared(slice))
            continue;
        const qint64 at = slice * Chunk;
        const qint64 want = std::min(Chunk, size - at);
        if (!source.seek(at) || !copy.seek(at) || source.read(buffer.data(), want) != want ||
            copy.read(other.data(), want) != want ||
            std::memcmp(buffer.constData(), other.constData(), size_t(want)) != 0)
            throw differs;
        progress.advance(2 * want);
    }
}

} // namespace

void Database::backupTo(const QString& path, Progress& progress) {
    ensureOpen();
    if (server_)
        throw Error(Error::Kind::Other,
                    QStringLiteral("a cópia de segurança do servidor não é feita por arquivo"), {}, {});
    const QString absolute = QFileInfo(path).absoluteFilePath();
    {
        QFile file(absolute);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, files::PrivateFile))
            throw Error(
                SQLITE_CANTOPEN,
                QStringLiteral("não foi possível criar o arquivo %1: %2").arg(path, file.errorString()));
    }

    // Outside a write of this connection's own, the file on disk is one consistent state for
    // as long as a read transaction holds it: with the rollback journal no connection can
    // commit meanwhile. Its bytes are then the copy, with this file's key and format, made as
    // fast as any file copy (the engine's backup would decrypt and encrypt every page again),
    // and compared with the original before it counts.
    if (!inTransaction()) {
        try {
            runOn(handle_, "BEGIN");
            try {
                runOn(handle_, "SELECT count(*) FROM sqlite_master");
                copyAndCompare(QFileInfo(path_).absoluteFilePath(), absolute, progress);
            } catch (...) {
                sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            runOn(handle_, "COMMIT");
            // The copy must open with the key before it counts.
            HandleGuard copy;
            const QByteArray utf8Path = absolute.toUtf8();
            const int rc = sqlite3_open_v2(utf8Path.constData(), &copy.handle, SQLITE_OPEN_READONLY, nullptr);
            if (rc != SQLITE_OK)
                throwFrom(copy.handle, rc);
            keyAndVerify(copy.handle, key_);
            return;
        } catch (...) {
            QFile::remove(absolute);
            throw;
        }
    }

    HandleGuard dest;
    try {
        const QByteArray utf8Path = absolute.toUtf8();
        int rc = sqlite3_open_v2(utf8Path.constData(), &dest.handle, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK)
            throwFrom(dest.handle, rc);
        // The copy is keyed before the first page arrives, so every page is written encrypted
        // with the key this database was opened with.
        keyAndVerify(dest.handle, key_);

        BackupGuard backup{sqlite3_backup_init(dest.handle, "main", handle_, "main")};
        if (!backup.step)
            throwFrom(dest.handle, sqlite3_errcode(dest.handle));
        // A few pages at a time, counted as they go. Pages this connection changes meanwhile
        // reach the copy too, and a write of another connection between two steps makes the
        // engine begin the copy again: it is always one consistent state.
        constexpr int StepPages = 256;
        int attempts = 0;
        qint64 told = 0;
        bool started = false;
        for (;;) {
            rc = sqlite3_backup_step(backup.step, StepPages);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                if (++attempts >= 40)
                    break;
                sqlite3_sleep(50);
                continue;
            }
            if (rc != SQLITE_OK && rc != SQLITE_DONE)
                break;
            const qint64 pages = sqlite3_backup_pagecount(backup.step);
            if (!started) {
                progress.start(pages);
                started = true;
            }
            const qint64 done = pages - sqlite3_backup_remaining(backup.step);
            if (done > told) {
                progress.advance(done - told);
                told = done;
            }
            if (rc == SQLITE_DONE)
                break;
        }
        const int finished = sqlite3_backup_finish(backup.release());
        if (rc != SQLITE_DONE)
            throw Error(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        if (finished != SQLITE_OK)
            throwFrom(dest.handle, finished);

        // The copy must open with the key and hold sound pages before it counts.
        if (!intactOn(dest.handle))
            throw Error(SQLITE_CORRUPT, QStringLiteral("a cópia não passou na verificação: ") + path);

        rc = sqlite3_close(dest.handle);
        if (rc != SQLITE_OK)
            throwFrom(dest.handle, rc);
        dest.handle = nullptr;
    } catch (...) {
        if (dest.handle)
            sqlite3_close_v2(dest.release());
        QFile::remove(absolute + QStringLiteral("-journal"));
        QFile::remove(absolute);
        throw;
    }
}

namespace {

// Every table's row count, read on one connection, in the order sqlite_master lists them.
QList<std::pair<QString, std::int64_t>> rowCounts(sqlite3* handle) {
    QStringList tables;
    {
        sqlite3_stmt* list = nullptr;
        const char* sql = "select name from sqlite_master where type = 'table' order by name";
        if (sqlite3_prepare_v2(handle, sql, -1, &list, nullptr) != SQLITE_OK) {
            sqlite3_finalize(list);
            throwFrom(handle, sqlite3_errcode(handle));
        }
        int rc;
        while ((rc = sqlite3_step(list)) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        if (rc != SQLITE_DONE)
            throwFrom(handle, rc);
    }
    QList<std::pair<QString, std::int64_t>> counts;
    for (const QString& table : tables) {
        const QByteArray sql = (QStringLiteral("select count(*) from ") + quoteIdentifier(table)).toUtf8();
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &count, nullptr) != SQLITE_OK) {
            sqlite3_finalize(count);
            throwFrom(handle, sqlite3_errcode(handle), QString::fromUtf8(sql));
        }
        const int rc = sqlite3_step(count);
        const std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        if (rc != SQLITE_ROW)
            throwFrom(handle, rc, QString::fromUtf8(sql));
        counts.append({table, n});
    }
    return counts;
}

// The engine's full check, every index against its table; the quick one skips that.
bool fullyIntactOn(sqlite3* handle) {
    return checkSaysOk(handle, "PRAGMA integrity_check");
}

} // namespace

void Database::copyWithKey(const QString& path, const QByteArray& key,
                           const std::function<void(const QString&)>& beforeCheck) {
    ensureOpen();
    if (server_)
        throw Error(Error::Kind::Other,
                    QStringLiteral("a base de dados do servidor não tem chave de arquivo"), {}, {});
    if (key.isEmpty())
        throw Error(SQLITE_MISUSE, QStringLiteral("chave vazia"));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    {
        QFile file(absolute);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, files::PrivateFile))
            throw Error(
                SQLITE_CANTOPEN,
                QStringLiteral("não foi possível criar o arquivo %1: %2").arg(path, file.errorString()));
    }

    HandleGuard dest;
    try {
        // The copy and the counts it is checked against come from one state of this file:
        // other connections cannot commit while this read transaction lasts.
        Transaction reading(*this);
        const auto expected = rowCounts(handle_);

        const QByteArray utf8Path = absolute.toUtf8();
        int rc = sqlite3_open_v2(utf8Path.constData(), &dest.handle, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK)
            throwFrom(dest.handle, rc);
        // Keyed before the first page arrives: every page is written under the new key, in
        // the program's file format.
        keyAndVerify(dest.handle, key);
        sqlite3_backup* backup = sqlite3_backup_init(dest.handle, "main", handle_, "main");
        if (!backup)
            throwFrom(dest.handle, sqlite3_errcode(dest.handle));
        rc = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            throw Error(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        if (finished != SQLITE_OK)
            throwFrom(dest.handle, finished);
        rc = sqlite3_close(dest.handle);
        if (rc != SQLITE_OK)
            throwFrom(dest.handle, rc);
        dest.handle = nullptr;

        if (beforeCheck)
            beforeCheck(absolute);

        // Read back as a stranger would: a new connection with the new key alone.
        rc = sqlite3_open_v2(utf8Path.constData(), &dest.handle, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK)
            throwFrom(dest.handle, rc);
        keyAndVerify(dest.handle, key);
        if (!fullyIntactOn(dest.handle))
            throw Error(SQLITE_CORRUPT, QStringLiteral("a cópia não passou na verificação: ") + path);
        if (rowCounts(dest.handle) != expected)
            throw Error(SQLITE_CORRUPT,
                        QStringLiteral("as contagens de linhas da cópia não conferem: ") + path);
        rc = sqlite3_close(dest.handle);
        if (rc != SQLITE_OK)
            throwFrom(dest.handle, rc);
        dest.handle = nullptr;
        reading.commit();
    } catch (...) {
        if (dest.handle)
            sqlite3_close_v2(dest.release());
        QFile::remove(absolute + QStringLiteral("-journal"));
        QFile::remove(absolute);
        throw;
    }
}

bool Database::isIntact(Progress& progress) {
    ensureOpen();
    if (server_)
        return true; // the server checks its own pages
    if (&progress == &Progress::none() || sqlite3_threadsafe() == 0)
        return intactOn(handle_);
    // The engine reads the whole file in one step of its own; no one else uses this connection
    // until it is done.
    return runBeside(progress, [handle = handle_] { return intactOn(handle); });
}

void Database::useRollbackJournal() {
    ensureOpen();
    if (!server_)
        runOn(handle_, RollbackJournal);
}

void Database::close() {
    if (server_)
        server_->close();
    if (handle_) {
        // v2 lets statements still alive finish with the handle instead of failing the close.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
    hold_.reset();
}

// ---- Transaction ----------------------------------------------------------------------------

// Savepoints rather than BEGIN so that a transaction may sit inside another; the outermost
// one commits when it is released.
Transaction::Transaction(Database& db, Reading reading) : db_(db) {
    static std::atomic<std::uint64_t> counter = 0;
    name_ = QStringLiteral("tx%1").arg(++counter);
    outermost_ = !db_.inTransaction();
    if (auto* server = db_.server_.get()) {
        // The server has no savepoint outside a transaction: the outermost one begins it.
        if (outermost_)
            server->begin(reading == Snapshot);
        else
            server->savepoint(name_.toUtf8());
        return;
    }
    db_.exec(QStringLiteral("SAVEPOINT ") + name_);
}

Transaction::~Transaction() {
    if (done_)
        return;
    if (auto* server = db_.server_.get()) {
        if (outermost_)
            server->rollback();
        else if (server->inTransaction())
            server->rollbackTo(name_.toUtf8());
        return;
    }
    if (!db_.handle_)
        return;
    // The engine may already have undone everything (some errors roll back the whole
    // transaction); then there is nothing left to roll back.
    if (sqlite3_get_autocommit(db_.handle_))
        return;
    // The outermost one ends the transaction outright: releasing it would be a commit, and that
    // can fail (a reader holding the file) and leave the transaction open.
    const QByteArray name = name_.toUtf8();
    const QByteArray sql = outermost_ ? QByteArray("ROLLBACK") : "ROLLBACK TO " + name + "; RELEASE " + name;
    sqlite3_exec(db_.handle_, sql.constData(), nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    if (done_)
        throw Error(SQLITE_MISUSE, QStringLiteral("transação já encerrada"));
    if (auto* server = db_.server_.get()) {
        if (outermost_)
            server->commit();
        else
            server->release(name_.toUtf8());
        done_ = true;
        return;
    }
    db_.exec(QStringLiteral("RELEASE ") + name_);
    done_ = true;
}

} // namespace varunda::db
