// Benchmarks of the program's operations on a file with years of orders, each beside its
// floor: the same rows read or written with the bare engine through plain prepared
// statements, in the same run. The file is made once by the generator and then reused.
// With VARUNDA_BENCH_DB_URL set, the same operations run on that PostgreSQL database instead
// (filled from the file by bench/pgserver.sh), and the floors are the same statements
// prepared with the client library on a connection of their own.
#include "backup.h"
#include "customerpanel.h"
#include "database.h"
#include "datetime.h"
#include "loginwindow.h"
#include "lookupdialog.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "order.h"
#include "ordermaintenance.h"
#include "orderstore.h"
#include "progress.h"
#include "reportengine.h"
#include "reportform.h"
#include "reportrequests.h"
#include "salescharts.h"
#include "schema.h"
#include "seed.h"
#include "services.h"
#include "session.h"
#include "startup.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace varunda;

namespace {

// Sizes given to the generator when the file is first made. Changing them does nothing to a file
// that already exists, because prepareFile generates only when the file is missing; delete the
// file to get new sizes.
constexpr int Products = 5000;
constexpr int Customers = 200000;
constexpr int Orders = 2000000;

QString dataDir;   // outside the source tree; VARUNDA_BENCH_DIR or the temporary folder
QString dataFile;  // varunda.mdb there: the program finds it as its own
QString serverUrl; // VARUNDA_BENCH_DB_URL: the database on a server, instead of the file
// Telephones of the customers looked up, filled in main before any benchmark runs. Benchmarks
// cycle through them with i++ % phones.size(), so main refuses to run when the list is empty,
// since the modulo would then divide by zero.
std::vector<QString> phones;
// Product codes in ascending order, filled in main. Only the first five are used, as the five
// lines of an order, so main requires at least five.
std::vector<std::int64_t> productCodes;

// ---- Services: nothing blocks, nothing is created by accident --------------------------------

class BenchDirectory final : public ProgramDirectory {
public:
    // Returns the benchmark folder, where prepareFile copies the report forms, so the program
    // looks for its forms there.
    QString path() const override { return dataDir; }
};

// The file lives beside the forms, not in the user's data folder.
class BenchDataDirectory final : public DataDirectory {
public:
    QString path() const override { return dataDir; }
};

// Sends every message to stderr instead of showing a dialog. Both kinds of question answer false,
// so any path that asks for confirmation takes its refusing branch at once and no benchmark waits
// for a user.
class BenchMessages final : public Messages {
public:
    void information(QWidget*, const QString& text, const QString&) override { note(text); }
    void exclamation(QWidget*, const QString& text, const QString&) override { note(text); }
    void error(QWidget*, const QString& text) override { note(text); }
    bool question(QWidget*, const QString& text, const QString&) override {
        note(text);
        return false;
    }
    bool destructiveQuestion(QWidget*, const QString& text, const QString&) override {
        note(text);
        return false;
    }

private:
    // Writes the text on its own line with a fixed prefix, so messages can be picked out of the
    // benchmark output.
    static void note(const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

class BenchOpener final : public WindowOpener {
public:
    // Returns at once without running the dialog's event loop, with the value of
    // QDialog::Rejected, so nothing modal can stop a benchmark.
    int openModal(QDialog*) override { return 0; }
};

// Handed to Services by address in main before any window is made. As namespace-scope objects they
// outlive every benchmark and both child modes.
BenchDirectory directory;
BenchDataDirectory dataDirectory;
BenchMessages messages;
BenchOpener opener;

// Dereferences the session's database, so it is valid only after startup::openDatabase has
// succeeded. BM_Startup clears it for a while and puts it back.
db::Database& programDb() {
    return *session().base_dados;
}

void settle() {
    // Handles the events already queued once, so work posted by showing a window or by sending it
    // an event runs inside the timed iteration.
    QCoreApplication::processEvents();
}

// ---- The bare engine -------------------------------------------------------------------------

int comparePtBr(void*, int n1, const void* s1, int n2, const void* s2) {
    // Built once, on the first comparison, and reused by every later call.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // SQLite passes byte counts, not character counts, and the text is not null-terminated, so the
    // lengths must go to fromUtf8.
    const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
    const int byReader = collator.compare(a, b);
    // When the case-insensitive collator calls two texts equal, the plain code-unit comparison
    // decides, so the order is total and fixed. For example, "silva" against "Silva" is 0 for the
    // collator, and then 's' (0x73) is above 'S' (0x53), so "Silva" sorts first.
    return byReader != 0 ? byReader : a.compare(b);
}

// A connection opened the way any program would: the file's cipher settings (without them it
// cannot be read), the same cache, and the program's collation (which files before level 117
// kept their name indexes in).
class Bare {
public:
    Bare() {
        const QByteArray path = dataFile.toUtf8();
        const QByteArray key = startup::databaseKey();
        sqlite3_open_v2(path.constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(h, key.constData(), int(key.size()));
        sqlite3_exec(
            h,
            "PRAGMA cipher_page_size = 1024; PRAGMA kdf_iter = 64000; PRAGMA cipher_use_hmac = ON;"
            "PRAGMA cipher_hmac_algorithm = HMAC_SHA1; PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;"
            "PRAGMA cache_size = -32768; PRAGMA temp_store = MEMORY;",
            nullptr, nullptr, nullptr);
        // Registered under the name the schema uses, so statements that sort or search by indexes
        // built with this collation can read them.
        sqlite3_create_collation_v2(h, "ptbr", SQLITE_UTF8, nullptr, comparePtBr, nullptr);
    }
    // Every statement is finalized before closing, since SQLite will not close a connection that
    // still has unfinalized statements.
    ~Bare() {
        for (auto* s : statements_)
            sqlite3_finalize(s);
        sqlite3_close(h);
    }
    // Each statement, even a null one from a failed prepare, is kept until the connection is
    // destroyed. Benchmarks therefore prepare outside their loops, except the start-up floor,
    // which makes a new Bare on each iteration.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(h));
        statements_.push_back(s);
        return s;
    }
    void exec(const char* sql) { sqlite3_exec(h, sql, nullptr, nullptr, nullptr); }
    sqlite3* h = nullptr;

private:
    std::vector<sqlite3_stmt*> statements_;
};

// Steps through every row, touching each column as a reader would.
int drain(sqlite3_stmt* s) {
    // Stops at SQLITE_DONE or at any error. A statement that returns no rows, such as an insert or
    // BEGIN, runs with its single step and yields 0. The reset leaves the bindings in place, so
    // the caller only rebinds the values that change.
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        ++rows;
    }
    sqlite3_reset(s);
    return rows;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is freed when this
// function returns, before the statement is stepped.
void bindText(sqlite3_stmt* s, int i, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// ---- The bare server ---------------------------------------------------------------------------

bool onServer() {
    return !serverUrl.isEmpty();
}

// A connection of its own to the server, with statements prepared once by name and run with
// their values as text, as any client of the library would do it.
class ServerBare {
public:
    // The URL goes in as "dbname" with expand_dbname set to 1, so libpq reads it as a full
    // connection string. A failed connection is only reported, and later calls run on it and
    // report their own errors.
    ServerBare() {
        const QByteArray url = serverUrl.toUtf8();
        const char* keys[] = {"dbname", "client_encoding", "application_name", nullptr};
        const char* values[] = {url.constData(), "UTF8", "varunda_bench_floor", nullptr};
        h = PQconnectdbParams(keys, values, 1);
        if (PQstatus(h) != CONNECTION_OK)
            std::fprintf(stderr, "server floor: %s\n", PQerrorMessage(h));
    }
    ~ServerBare() { PQfinish(h); }
    ServerBare(const ServerBare&) = delete;
    ServerBare& operator=(const ServerBare&) = delete;

    // Returns the statement's name.
    std::string prepare(const char* sql) {
        // Names run s1, s2 and so on. Prepared statements belong to one server session, so the
        // names only have to be unique within this object.
        std::string name = "s" + std::to_string(++count_);
        PGresult* r = PQprepare(h, name.c_str(), sql, 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "server floor: %s\n", PQerrorMessage(h));
        PQclear(r);
        return name;
    }
    // Runs a prepared statement; the caller clears the result.
    PGresult* run(const std::string& name, std::initializer_list<QByteArray> params = {}) {
        // Room for eight values; the callers pass at most five. The null lengths and formats send
        // every value as text, and result format 0 returns text.
        const char* values[8] = {};
        int n = 0;
        for (const QByteArray& p : params)
            values[n++] = p.constData();
        PGresult* r = PQexecPrepared(h, name.c_str(), n, values, nullptr, nullptr, 0);
        const auto status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            std::fprintf(stderr, "server floor: %s\n", PQerrorMessage(h));
        return r;
    }
    // Runs it and reads every row, touching each column as a reader would.
    int drain(const std::string& name, std::initializer_list<QByteArray> params = {}) {
        // The whole result is already on the client when run returns, so the server's work is done
        // there, and this loop only touches the values it holds.
        PGresult* r = run(name, params);
        const int rows = PQntuples(r);
        const int columns = PQnfields(r);
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(PQgetvalue(r, row, c));
        PQclear(r);
        return rows;
    }
    pg_conn* h = nullptr;

private:
    int count_ = 0;
};

// CPU time used so far by one process of the server (Linux), for the server's share of an
// operation: the CPU column counts the benchmark's own process only.
double processCpuSeconds(qint64 pid) {
    // A pid of 0 or less, which is what file mode gives, returns -1 before the file is opened.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    // After the command's closing parenthesis: state is field 3, utime and stime 14 and 15.
    const QByteArray line = stat.readAll();
    // The command name may hold spaces or parentheses, so the split starts after the last ')', and
    // the +2 skips ") ". Field n of the file is then index n−3, so utime is at index 11 and stime
    // at index 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Times are in clock ticks. With utime 250, stime 50 and 100 ticks per second, this gives 3.0
    // seconds.
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The server process of the program's own connection.
qint64 programBackend();

// Adds "server_ms": the server process's CPU per iteration, from here to the end of the scope.
class ServerCpu {
public:
    // Off the server the pid is forced to 0, so start_ is -1 and no counter is added. Built after
    // a benchmark's setup, it leaves that setup out. The process CPU is counted even while timing
    // is paused, because it comes from the process and not from the benchmark's timer.
    ServerCpu(benchmark::State& state, qint64 pid)
        : state_(state), pid_(onServer() ? pid : 0), start_(processCpuSeconds(pid_)) {}
    ~ServerCpu() {
        const double end = processCpuSeconds(pid_);
        if (start_ >= 0 && end >= 0)
            state_.counters["server_ms"] =
                benchmark::Counter((end - start_) * 1e3, benchmark::Counter::kAvgIterations);
    }
    ServerCpu(const ServerCpu&) = delete;
    ServerCpu& operator=(const ServerCpu&) = delete;

private:
    benchmark::State& state_;
    qint64 pid_;
    double start_;
};

qint64 programBackend() {
    // Returns 0 off the server, and also when the query gives no row; ServerCpu treats 0 as "no
    // counter".
    if (!onServer())
        return 0;
    auto row = programDb().query(QStringLiteral("select pg_backend_pid() as pid"));
    return row.next() ? row.integer(u"pid").value_or(0) : 0;
}

QByteArray number(std::int64_t n) {
    // The text form libpq needs for a parameter sent as text.
    return QByteArray::number(qlonglong(n));
}

// ---- Start-up ---------------------------------------------------------------------------------

void BM_Startup(benchmark::State& state) {
    // The session's database is kept aside and cleared, so each iteration's login window opens the
    // database from nothing. It is put back afterwards so the later benchmarks find it open.
    auto kept = session().base_dados;
    for (auto _ : state) {
        session().base_dados.reset();
        LoginWindow acesso([]() -> DeskWindow* { return nullptr; });
        if (!acesso.load())
            state.SkipWithError("the login window did not load");
        acesso.show();
        settle();
    }
    session().base_dados = kept;
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);

void BM_Startup_Floor(benchmark::State& state) {
    if (onServer()) {
        for (auto _ : state) {
            // A new connection on each iteration, opened inside the timed region, then the same
            // three reads as the Bare branch below, with the server's table list in place of the
            // file's schema count.
            ServerBare bare;
            bare.drain(bare.prepare("select c.relname from pg_class c join pg_namespace n on n.oid = "
                                    "c.relnamespace where n.nspname = current_schema() and c.relkind = 'r'"));
            bare.drain(bare.prepare("select versao from geral"));
            bare.drain(bare.prepare("select * from usuarios"));
        }
        return;
    }
    for (auto _ : state) {
        Bare bare;
        drain(bare.prepare("select count(*) from sqlite_master"));
        drain(bare.prepare("select versao from geral"));
        drain(bare.prepare("select * from usuarios"));
    }
}
BENCHMARK(BM_Startup_Floor)->Unit(benchmark::kMillisecond);

// ---- The main window with its product pickers ---------------------------------------------------

void BM_MainWindowLoad(benchmark::State& state) {
    // Built before the loop, so only the windows built and shown by the iterations are counted on
    // the server.
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        MainWindow a;
        a.show();
        settle();
    }
}
BENCHMARK(BM_MainWindowLoad)->Unit(benchmark::kMillisecond);

// The floor of an operation that reads one query's rows: prepared once, all rows read each time.
void drainFloor(benchmark::State& state, const char* sql) {
    if (onServer()) {
        ServerBare bare;
        const auto s = bare.prepare(sql);
        ServerCpu serverCpu(state, PQbackendPID(bare.h));
        for (auto _ : state)
            benchmark::DoNotOptimize(bare.drain(s));
        return;
    }
    Bare bare;
    auto* s = bare.prepare(sql);
    for (auto _ : state)
        benchmark::DoNotOptimize(drain(s));
}

void BM_MainWindowLoad_Floor(benchmark::State& state) {
    drainFloor(state, "select codigo,produto,valor from produtos order by produto_ordem, produto, codigo");
}
BENCHMARK(BM_MainWindowLoad_Floor)->Unit(benchmark::kMillisecond);

// ---- Customer lookup: the customer, the history and the last order's items -------------------------

void BM_CustomerLookup(benchmark::State& state) {
    // The window is built and shown once, outside the timed loop. Each iteration then puts a
    // telephone in the field and sends it a focus-out event directly. sendEvent delivers it at
    // once, and settle runs whatever it queued.
    MainWindow a;
    a.show();
    settle();
    std::size_t i = 0;
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        a.customer->fon->setText(phones[i++ % phones.size()]);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(a.customer->fon, &out);
        settle();
    }
}
BENCHMARK(BM_CustomerLookup)->Unit(benchmark::kMicrosecond);

void BM_CustomerLookup_Store(benchmark::State& state) {
    OrderStore store(programDb());
    std::size_t i = 0;
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        // Dereferenced without a check, relying on every telephone having been read from the same
        // data in main.
        const auto customer = store.customerByFone(phones[i++ % phones.size()]);
        const auto history = store.history(customer->codigo);
        if (!history.isEmpty())
            benchmark::DoNotOptimize(store.items(history.last().numero));
    }
}
BENCHMARK(BM_CustomerLookup_Store)->Unit(benchmark::kMicrosecond);

void BM_CustomerLookup_Floor(benchmark::State& state) {
    if (onServer()) {
        ServerBare bare;
        // On this side the customer's code is read from column 0 of select *. When no customer is
        // found it becomes "0", which matches no orders.
        const auto customer = bare.prepare("select * from clientes where fone=$1");
        const auto history = bare.prepare(
            "select numero, data, taxa, total, obs from pedidos where cod_cli=$1 order by data, numero");
        const auto items =
            bare.prepare("select qtde, cod_pro, desc_pro, valor_tot from itens_pedido where numero=$1");
        std::size_t i = 0;
        ServerCpu serverCpu(state, PQbackendPID(bare.h));
        for (auto _ : state) {
            PGresult* c = bare.run(customer, {phones[i++ % phones.size()].toUtf8()});
            const QByteArray codigo = PQntuples(c) > 0 ? QByteArray(PQgetvalue(c, 0, 0)) : QByteArray("0");
            for (int column = 1; column < PQnfields(c) && PQntuples(c) > 0; ++column)
                benchmark::DoNotOptimize(PQgetvalue(c, 0, column));
            PQclear(c);
            PGresult* h = bare.run(history, {codigo});
            // The number of the last history row, in date then number order, is kept for the items
            // query. It stays "0" when there are no orders, so that query returns no rows.
            QByteArray last("0");
            for (int row = 0; row < PQntuples(h); ++row) {
                last = PQgetvalue(h, row, 0);
                for (int column = 1; column < 5; ++column)
                    benchmark::DoNotOptimize(PQgetvalue(h, row, column));
            }
            PQclear(h);
            bare.drain(items, {last});
        }
        return;
    }
    // The same three statements through the engine. codigo is read after one step, and drain then
    // steps through any remaining rows and resets the statement.
    Bare bare;
    auto* customer = bare.prepare("select * from clientes where fone=?");
    auto* history = bare.prepare(
        "select numero, data, taxa, total, obs from pedidos where cod_cli=? order by data, numero");
    auto* items = bare.prepare("select qtde, cod_pro, desc_pro, valor_tot from itens_pedido where numero=?");
    std::size_t i = 0;
    for (auto _ : state) {
        bindText(customer, 1, phones[i++ % phones.size()]);
        sqlite3_step(customer);
        const sqlite3_int64 codigo = sqlite3_column_int64(customer, 0);
        drain(customer);
        sqlite3_bind_int64(history, 1, codigo);
        sqlite3_int64 last = 0;
        while (sqlite3_step(history) == SQLITE_ROW) {
            last = sqlite3_column_int64(history, 0);
            for (int c = 1; c < 5; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(history, c));
        }
        // Reset by hand, because this loop steps the statement itself instead of going through
        // drain.
        sqlite3_reset(history);
        sqlite3_bind_int64(items, 1, last);
        drain(items);
    }
}
BENCHMARK(BM_CustomerLookup_Floor)->Unit(benchmark::kMicrosecond);

// ---- Order lines and saving ------------------------------------------------------------------

std::optional<Product> productByCode(db::Database& db, std::int64_t codigo) {
    // Returns nullopt when no product has the code. A null name or price becomes an empty text or
    // a default Money.
    auto row =
        db.query(QStringLiteral("select codigo, produto, valor from produtos where codigo=?"), {codigo});
    if (!row.next())
        return std::nullopt;
    return Product{codigo, row.text(u"produto").value_or(QString()), row.money(u"valor").value_or(Money())};
}

// Five lines from the first five chosen codes. Each product is read through the program's
// database, so the reads count toward the time, and each line gets the same arguments apart from
// the product.
Order fiveLines() {
    Order order;
    for (int line = 0; line < 5; ++line)
        order.insere(u"2", productByCode(programDb(), productCodes[std::size_t(line)]), 0, Money());
    return order;
}

void BM_InsertFiveLines(benchmark::State& state) {
    // Each iteration builds a whole new order: five product reads and five insertions.
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state)
        benchmark::DoNotOptimize(fiveLines());
}
BENCHMARK(BM_InsertFiveLines)->Unit(benchmark::kMicrosecond);

void BM_InsertFiveLines_Floor(benchmark::State& state) {
    if (onServer()) {
        ServerBare bare;
        const auto product = bare.prepare("select codigo, produto, valor from produtos where codigo=$1");
        ServerCpu serverCpu(state, PQbackendPID(bare.h));
        for (auto _ : state) {
            for (int line = 0; line < 5; ++line)
                bare.drain(product, {number(productCodes[std::size_t(line)])});
        }
        return;
    }
    Bare bare;
    auto* product = bare.prepare("select codigo, produto, valor from produtos where codigo=?");
    for (auto _ : state) {
        for (int line = 0; line < 5; ++line) {
            sqlite3_bind_int64(product, 1, productCodes[std::size_t(line)]);
            drain(product);
        }
    }
}
BENCHMARK(BM_InsertFiveLines_Floor)->Unit(benchmark::kMicrosecond);

// The order and header are built once, outside the loop. Every iteration commits a new order to
// the data, so the database grows with each run of this benchmark and of its floor.
void BM_StoreFiveLineOrder(benchmark::State& state) {
    Order order = fiveLines();
    OrderHeader header{std::int64_t(1), Money::fromUnits(5), QDate(2026, 1, 2), QTime(12, 0),
                       QString(),       PaymentMethod::Cash, std::nullopt};
    OrderStore store(programDb());
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        // Each a new order: the same key would save the first one again.
        order.novaChave();
        benchmark::DoNotOptimize(store.grava(order, header));
    }
}
BENCHMARK(BM_StoreFiveLineOrder)->Unit(benchmark::kMillisecond);

// The server hands the new order's number back with the insert itself.
void StoreFiveLineOrder_ServerFloor(benchmark::State& state) {
    ServerBare bare;
    const Order order = fiveLines();
    const auto begin = bare.prepare("BEGIN");
    const auto commit = bare.prepare("COMMIT");
    const auto insertOrder =
        bare.prepare("insert into pedidos (cod_cli, total, taxa, data, hora, obs, cancelado) "
                     "values (1, 1000000, 50000, '2026-01-02 00:00:00', '1899-12-30 12:00:00', '', 0) "
                     "returning numero");
    const auto insertItem = bare.prepare(
        "insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) values ($1,$2,$3,$4,$5)");
    const auto exitFound =
        bare.prepare("select numero from saidas where numero=$1 and cod_pro=$2 and quantidade=$3");
    const auto insertExit =
        bare.prepare("insert into saidas (numero, cod_pro, quantidade) values ($1,$2,$3)");
    const auto stock = bare.prepare(
        "update produtos set estoque_atual=estoque_atual-$1 where codigo=$2 and controle_estoque=1");
    ServerCpu serverCpu(state, PQbackendPID(bare.h));
    for (auto _ : state) {
        bare.drain(begin);
        PGresult* r = bare.run(insertOrder);
        const QByteArray numero = PQgetvalue(r, 0, 0);
        PQclear(r);
        // For each line: the item row, a lookup of a matching exit row, the exit row itself, and a
        // stock decrease that touches only products with stock control.
        for (const OrderLine& line : order.lines()) {
            const QByteArray code = number(line.cod_pro);
            const QByteArray quantity = number(line.quantidade.raw());
            bare.drain(insertItem,
                       {numero, code, quantity, line.descricao.toUtf8(), number(line.total.raw())});
            bare.drain(exitFound, {numero, code, quantity});
            bare.drain(insertExit, {numero, code, quantity});
            bare.drain(stock, {quantity, code});
        }
        bare.drain(commit);
    }
}

// The same transaction through the engine, with the same four statements for each line.
void BM_StoreFiveLineOrder_Floor(benchmark::State& state) {
    if (onServer()) {
        StoreFiveLineOrder_ServerFloor(state);
        return;
    }
    Bare bare;
    const Order order = fiveLines();
    auto* begin = bare.prepare("BEGIN");
    auto* commit = bare.prepare("COMMIT");
    auto* insertOrder =
        bare.prepare("insert into pedidos (cod_cli, total, taxa, data, hora, obs, cancelado) "
                     "values (1, 1000000, 50000, '2026-01-02 00:00:00', '1899-12-30 12:00:00', '', 0)");
    auto* insertItem = bare.prepare(
        "insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) values (?,?,?,?,?)");
    auto* exitFound = bare.prepare("select numero from saidas where numero=? and cod_pro=? and quantidade=?");
    auto* insertExit = bare.prepare("insert into saidas (numero, cod_pro, quantidade) values (?,?,?)");
    auto* stock = bare.prepare(
        "update produtos set estoque_atual=estoque_atual-? where codigo=? and controle_estoque=1");
    for (auto _ : state) {
        drain(begin);
        drain(insertOrder);
        // The new order's number is taken as the connection's last inserted rowid, read right
        // after the insert and before any other insert on this connection.
        const sqlite3_int64 numero = sqlite3_last_insert_rowid(bare.h);
        for (const OrderLine& line : order.lines()) {
            sqlite3_bind_int64(insertItem, 1, numero);
            sqlite3_bind_int64(insertItem, 2, line.cod_pro);
            sqlite3_bind_int64(insertItem, 3, line.quantidade.raw());
            bindText(insertItem, 4, line.descricao);
            sqlite3_bind_int64(insertItem, 5, line.total.raw());
            drain(insertItem);
            // The exit lookup and the exit insert both take the order number, the product code and
            // the quantity in that order, so the same three values are bound to each.
            for (auto* s : {exitFound, insertExit}) {
                sqlite3_bind_int64(s, 1, numero);
                sqlite3_bind_int64(s, 2, line.cod_pro);
                sqlite3_bind_int64(s, 3, line.quantidade.raw());
                drain(s);
            }
            sqlite3_bind_int64(stock, 1, line.quantidade.raw());
            sqlite3_bind_int64(stock, 2, line.cod_pro);
            drain(stock);
        }
        drain(commit);
    }
}
BENCHMARK(BM_StoreFiveLineOrder_Floor)->Unit(benchmark::kMillisecond);

// ---- Order maintenance and the lookup dialogs ------------------------------------------------------

void BM_OpenOrderMaintenance(benchmark::State& state) {
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        // The window is built, shown and destroyed on each iteration, so each iteration pays for
        // its first load.
        OrderMaintenance cons_ped(nullptr);
        cons_ped.show();
        settle();
    }
}
BENCHMARK(BM_OpenOrderMaintenance)->Unit(benchmark::kMillisecond);

void BM_OpenOrderMaintenance_Floor(benchmark::State& state) {
    drainFloor(state, "select numero, data, total from pedidos order by numero desc limit 200");
}
BENCHMARK(BM_OpenOrderMaintenance_Floor)->Unit(benchmark::kMillisecond);

// One more page of the order grid, as scrolling down asks for it.
void BM_ScrollOrderMaintenance(benchmark::State& state) {
    // Built once, outside the loop. When the grid has no more pages, it is filled again with
    // timing paused, so each timed iteration is one fetchMore of one page.
    OrderMaintenance cons_ped(nullptr);
    cons_ped.show();
    settle();
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        if (!cons_ped.orders->canFetchMore({})) {
            state.PauseTiming();
            cons_ped.preenche_grid();
            state.ResumeTiming();
        }
        cons_ped.orders->fetchMore({});
    }
}
BENCHMARK(BM_ScrollOrderMaintenance)->Unit(benchmark::kMicrosecond);

void BM_OpenLookup(benchmark::State& state) {
    // Argument 0 is the products lookup and 1 the customers lookup; the label comes from the
    // lookup's object name.
    const LookupKind& kind = state.range(0) == 0 ? LookupDialog::products() : LookupDialog::customers();
    state.SetLabel(kind.objectName.toStdString());
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        // A new dialog on each iteration, with a predicate that accepts every code.
        LookupDialog dialog(kind, programDb(), [](std::int64_t) { return true; });
        dialog.show();
        settle();
    }
}
BENCHMARK(BM_OpenLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenLookup_Floor(benchmark::State& state) {
    // A count of the rows and the first page of 200 in the list's sort order, the two reads an
    // opened lookup is compared against.
    const bool customers = state.range(0) == 1;
    state.SetLabel(customers ? "cons_cli" : "cons_pro");
    const char* countSql = customers ? "select count(*) from clientes" : "select count(*) from produtos";
    const char* pageSql = customers ? "select codigo,nome from clientes order by nome_ordem, nome, codigo "
                                      "limit 200 offset 0"
                                    : "select codigo,produto from produtos order by produto_ordem, produto, "
                                      "codigo limit 200 offset 0";
    if (onServer()) {
        ServerBare bare;
        const auto count = bare.prepare(countSql);
        const auto page = bare.prepare(pageSql);
        ServerCpu serverCpu(state, PQbackendPID(bare.h));
        for (auto _ : state) {
            bare.drain(count);
            bare.drain(page);
        }
        return;
    }
    Bare bare;
    auto* count = bare.prepare(countSql);
    auto* page = bare.prepare(pageSql);
    for (auto _ : state) {
        drain(count);
        drain(page);
    }
}
BENCHMARK(BM_OpenLookup_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The customer lookup's search as one more letter is typed: the first page of the names that
// hold the text. A name deep in the list by its first letters; a surname found in the middle
// of many names; one in fewer; and a text no name holds, which looks through every key.
void BM_LookupSearch(benchmark::State& state, const char* typed) {
    // The model is built with timing paused, so only the search is timed. Reading rowCount keeps
    // the result in use.
    const QString text = QString::fromUtf8(typed);
    state.SetLabel(typed);
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<LookupListModel>(LookupDialog::customers(), programDb());
        state.ResumeTiming();
        model->setSearch(text);
        benchmark::DoNotOptimize(model->rowCount());
    }
}
BENCHMARK_CAPTURE(BM_LookupSearch, prefix, "Sebastião S")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LookupSearch, common, "silva")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LookupSearch, rarer, "ão brandão")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LookupSearch, none, "xyz")->Unit(benchmark::kMillisecond);

// Order maintenance narrowed: its first page for a month, for the customers whose name holds
// two words, and for a part of one telephone.
void BM_FilterOrderMaintenance(benchmark::State& state, const char* de, const char* ate,
                               const char* cliente) {
    // An empty date gives an empty side of the label. For example, the name case is labelled "..
    // sebastião brandão".
    state.SetLabel(std::string(de) + ".." + ate + " " + cliente);
    OrderMaintenanceRules::Filter filter;
    filter.de = parseDate(QString::fromLatin1(de));
    filter.ate = parseDate(QString::fromLatin1(ate));
    filter.cliente = QString::fromUtf8(cliente);
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OrderMaintenanceRules(programDb()).ordersBefore(std::nullopt, OrderListModel::PageSize, filter));
}
BENCHMARK_CAPTURE(BM_FilterOrderMaintenance, month, "01/12/2025", "31/12/2025", "")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterOrderMaintenance, name, "", "", "sebastião brandão")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterOrderMaintenance, phone, "", "", "2000123")->Unit(benchmark::kMillisecond);

// ---- Sales report: a month (December 2025, about 17,000 orders) and a year (2025, about 200,000) -----

const char* const ReportPeriods[2][2] = {{"01/12/2025", "31/12/2025"}, {"01/01/2025", "31/12/2025"}};

void BM_SalesReport(benchmark::State& state) {
    // Argument 0 picks December 2025 and 1 the year 2025 from ReportPeriods.
    const auto* period = ReportPeriods[state.range(0)];
    state.SetLabel(state.range(0) == 0 ? "month" : "year");
    const auto request = ReportRequests::relatorio(
        ReportRequests::Report::Vendas, QString::fromLatin1(period[0]), QString::fromLatin1(period[1]));
    // The report is skipped when the request gives no run, with the request's message as the
    // reason.
    if (!request.run) {
        state.SkipWithError(qPrintable(request.message));
        return;
    }
    // The form is read from its file once, outside the loop, so each iteration builds only the
    // report.
    const ReportForm form = ReportForm::load(reports::formPath(request.run->file));
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        const BuiltReport report = reports::build(programDb(), form, *request.run);
        // Laid out to its last page, as the preview and the printer need it.
        state.counters["records"] = report.count;
        if (report.pages)
            benchmark::DoNotOptimize(report.pages->pageCount());
    }
}
// One build per repetition and three repetitions, since each build reads a month or a year of
// orders.
BENCHMARK(BM_SalesReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SalesReport_Floor(benchmark::State& state) {
    const auto* period = ReportPeriods[state.range(0)];
    state.SetLabel(state.range(0) == 0 ? "month" : "year");
    // Turns a dd/MM/yyyy date into the stored form through db::storedDate, so the bound values
    // compare with pedidos.data in that form on both engines.
    const auto stored = [](const char* slashDate) {
        const QDate d = QDate::fromString(QString::fromLatin1(slashDate), QStringLiteral("dd/MM/yyyy"));
        return db::storedDate(d);
    };
// The placeholders are pasted in as literals, because SQLite takes ? and libpq takes $1 and $2.
// The rest of the statement is shared by string-literal concatenation.
#define REPORT_SQL(from, to)                                                                                 \
    "select pedidos.numero, pedidos.data, pedidos.hora, clientes.nome, pedidos.taxa, "                       \
    "pedidos.total from pedidos left join clientes on clientes.codigo = pedidos.cod_cli "                    \
    "where pedidos.cancelado = 0 and pedidos.data >= " from " and pedidos.data <= " to " "                   \
    "order by pedidos.data, pedidos.numero"
    if (onServer()) {
        // A connection of its own for each repetition, as on the file.
        ServerBare bare;
        const auto s = bare.prepare(REPORT_SQL("$1", "$2"));
        ServerCpu serverCpu(state, PQbackendPID(bare.h));
        for (auto _ : state)
            state.counters["records"] =
                bare.drain(s, {stored(period[0]).toUtf8(), stored(period[1]).toUtf8()});
        return;
    }
    Bare bare;
    auto* s = bare.prepare(REPORT_SQL("?", "?"));
#undef REPORT_SQL
    for (auto _ : state) {
        bindText(s, 1, stored(period[0]));
        bindText(s, 2, stored(period[1]));
        state.counters["records"] = drain(s);
    }
}
BENCHMARK(BM_SalesReport_Floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// ---- Sales charts: December 2025 by day, 2025 by month, December 2025's best sellers ------------

ChartRequest chartRequest(int which) {
    // Argument 0 is December 2025 by day, 1 is 2025 by month, and any other value is the best
    // sellers of December 2025.
    switch (which) {
    case 0:
        return ChartRequest::daily(QStringLiteral("12/2025"));
    case 1:
        return ChartRequest::monthly(QStringLiteral("2025"));
    default:
        return ChartRequest::top(QStringLiteral("01/12/2025"), QStringLiteral("31/12/2025"));
    }
}

const char* chartLabel(int which) {
    return which == 0 ? "month by day" : which == 1 ? "year by month" : "top ten of a month";
}

void BM_SalesChart(benchmark::State& state) {
    const int which = int(state.range(0));
    state.SetLabel(chartLabel(which));
    const ChartRequest request = chartRequest(which);
    ServerCpu serverCpu(state, programBackend());
    for (auto _ : state) {
        // Built with no progress reporting, then page 0 is painted into an image the page's size,
        // white first, so the time includes the drawing.
        const BuiltReport report = charts::build(programDb(), request, Progress::none());
        // Drawn once, as the preview first shows it: the chart is only laid out when painted.
        QImage page(report.pages->pageSize().toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        report.pages->paintPage(painter, 0);
        painter.end();
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_SalesChart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same statements: two months of days, twenty-four months, or the month's products with
// the names of twenty of them.
void BM_SalesChart_Floor(benchmark::State& state) {
    const int which = int(state.range(0));
    state.SetLabel(chartLabel(which));
    // Ranges are half-open: from the first day of a month up to, but not including, the first day
    // of the next.
    const auto stored = [](int y, int m, int d) { return db::storedDate(QDate(y, m, d)).toUtf8(); };
    struct Range {
        QByteArray from, to;
    };
    QList<Range> ranges;
    // For the daily chart there are two ranges: December 2025 and November 2025.
    if (which == 0)
        ranges = {{stored(2025, 12, 1), stored(2026, 1, 1)}, {stored(2025, 11, 1), stored(2025, 12, 1)}};
    else if (which == 1)
        for (int y : {2025, 2024})
            for (int m = 1; m <= 12; ++m)
                ranges.append({stored(y, m, 1), m == 12 ? stored(y + 1, 1, 1) : stored(y, m + 1, 1)});
    else
        ranges = {{stored(2025, 12, 1), stored(2026, 1, 1)}};
#define DAYS_SQL(a, b, c)                                                                                    \
    "select data, sum(total) as soma, count(*) as pedidos from pedidos where data >= " a " and data < " b    \
    " and cancelado = " c " group by data"
#define MONTH_SQL(a, b, c)                                                                                   \
    "select sum(total) as soma, count(*) as pedidos from pedidos where data >= " a " and data < " b          \
    " and cancelado = " c
#define TOP_SQL(a, b, c)                                                                                     \
    "select i.cod_pro as cod_pro, sum(i.qtde) as qtde, sum(i.valor_tot) as valor, max(i.desc_pro) as "       \
    "descricao from pedidos p join itens_pedido i on i.numero = p.numero where p.data >= " a                 \
    " and p.data < " b " and p.cancelado = " c " group by i.cod_pro"
// The names are read for the fixed codes 1 to 20, not for the codes the top query returns.
#define NAME_SQL(a) "select produto from produtos where codigo = " a " order by produto"
    if (onServer()) {
        ServerBare bare;
        const auto s = bare.prepare(which == 0   ? DAYS_SQL("$1", "$2", "$3")
                                    : which == 1 ? MONTH_SQL("$1", "$2", "$3")
                                                 : TOP_SQL("$1", "$2", "$3"));
        const auto name = bare.prepare(NAME_SQL("$1"));
        ServerCpu serverCpu(state, PQbackendPID(bare.h));
        // The rows counter sums the rows of every range. The name reads are not counted.
        for (auto _ : state) {
            int rows = 0;
            for (const Range& r : ranges)
                rows += bare.drain(s, {r.from, r.to, "0"});
            if (which == 2)
                for (int code = 1; code <= 20; ++code)
                    bare.drain(name, {number(code)});
            state.counters["rows"] = rows;
        }
        return;
    }
    Bare bare;
    auto* s = bare.prepare(which == 0   ? DAYS_SQL("?", "?", "?")
                           : which == 1 ? MONTH_SQL("?", "?", "?")
                                        : TOP_SQL("?", "?", "?"));
    auto* name = bare.prepare(NAME_SQL("?"));
#undef DAYS_SQL
#undef MONTH_SQL
#undef TOP_SQL
#undef NAME_SQL
    for (auto _ : state) {
        int rows = 0;
        for (const Range& r : ranges) {
            sqlite3_bind_text(s, 1, r.from.constData(), int(r.from.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, r.to.constData(), int(r.to.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 3, 0);
            rows += drain(s);
        }
        if (which == 2)
            for (int code = 1; code <= 20; ++code) {
                sqlite3_bind_int(name, 1, code);
                drain(name);
            }
        state.counters["rows"] = rows;
    }
}
BENCHMARK(BM_SalesChart_Floor)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// ---- Backup -------------------------------------------------------------------------------------

void BM_Backup(benchmark::State& state) {
    // The copy is removed before each backup, so every repetition writes a new file, and it is
    // removed again at the end. A db::Error skips the benchmark and leaves the loop.
    const QString copy = dataDir + QStringLiteral("/copia.mdb");
    for (auto _ : state) {
        QFile::remove(copy);
        try {
            programDb().backupTo(copy);
        } catch (const db::Error& e) {
            state.SkipWithError(qPrintable(QStringLiteral("backup failed: ") + e.message()));
            break;
        }
    }
    QFile::remove(copy);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_Backup_FileCopy(benchmark::State& state) {
    if (onServer()) {
        state.SkipWithError("file only: a server's database is no file to copy");
        return;
    }
    const QString copy = dataDir + QStringLiteral("/copia.mdb");
    for (auto _ : state) {
        QFile::remove(copy);
        // A plain byte copy of the encrypted file, the floor for a backup on the file.
        QFile::copy(dataFile, copy);
    }
    QFile::remove(copy);
}
BENCHMARK(BM_Backup_FileCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The backup window's whole backup: the one dated file written, checked and named, the
// copies beyond the kept ones counted and the moment stored in the settings. On a server, the
// rows read into a new file.
void BM_WindowBackup(benchmark::State& state) {
    // The folder is emptied and made again with timing paused, so each repetition starts with no
    // earlier copies. The files counter is the number of files in it afterwards.
    const QString folder = dataDir + QStringLiteral("/copias");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        state.ResumeTiming();
        const auto result = DatabaseBackup::backup(folder);
        if (result.outcome != DatabaseBackup::Outcome::Done) {
            state.SkipWithError("backup failed");
            break;
        }
        state.counters["files"] = double(QDir(folder).entryList(QDir::Files).size());
    }
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_WindowBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// ---- Memory ------------------------------------------------------------------------------------

// The peak of a fresh process that opens the file and order maintenance and scrolls through
// twenty pages: measured in a child, so that the generation and the other benchmarks do not count.
void BM_PeakMemoryOrderMaintenance(benchmark::State& state) {
    for (auto _ : state) {
        QProcess probe;
        // The child is this same program in its probe mode. It has the same environment, so it
        // opens the same file or server.
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-probe")});
        probe.waitForFinished(120000);
        const double megabytes = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble();
        state.counters["peak_MB"] = megabytes;
    }
}
BENCHMARK(BM_PeakMemoryOrderMaintenance)->Unit(benchmark::kMillisecond)->Iterations(1);

// VmHWM is the resident high-water mark in kB. For example, "VmHWM: 204800 kB" gives 204800 / 1024
// = 200.0 MB.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

int memoryProbe() {
    // Opens the database through the program's own start-up, as a desk would, and returns 1 if it
    // does not open.
    if (startup::openDatabase(nullptr) != startup::Outcome::Opened)
        return 1;
    OrderMaintenance cons_ped(nullptr);
    cons_ped.show();
    settle();
    // Twenty scrolls to the bottom, each followed by handling the events it queued, so the grid
    // takes in more rows before the peak is read.
    for (int page = 0; page < 20; ++page) {
        cons_ped.grid1->scrollToBottom();
        settle();
    }
    std::printf("%.1f\n", peakMegabytes());
    return 0;
}

// Pictures of the two long lists on the large file, for a look at them.
int screenshots(const QString& folder) {
    // Saves cons_ped.png, then cons_cli.png after typing "silva" into the customer lookup. Returns
    // 1 if the database does not open.
    if (startup::openDatabase(nullptr) != startup::Outcome::Opened)
        return 1;
    OrderMaintenance cons_ped(nullptr);
    cons_ped.show();
    settle();
    cons_ped.grab().save(folder + QStringLiteral("/cons_ped.png"));
    LookupDialog cons_cli(LookupDialog::customers(), programDb(), [](std::int64_t) { return true; });
    cons_cli.show();
    settle();
    cons_cli.Text1->setText(QStringLiteral("silva"));
    settle();
    cons_cli.grab().save(folder + QStringLiteral("/cons_cli.png"));
    return 0;
}

// ---- The file ----------------------------------------------------------------------------------

// The forms always; the file only for the embedded engine (a server is filled by
// bench/pgserver.sh).
void prepareFile() {
    QDir().mkpath(dataDir);
    // The report forms, where the program keeps them: beside it.
    for (const QFileInfo& form :
         QDir(QStringLiteral(VARUNDA_FORMS_DIR)).entryInfoList({QStringLiteral("*.rpt")})) {
        // The old form is removed first, because QFile::copy does not overwrite a file that
        // already exists. This way each run has the current forms.
        QFile::remove(dataDir + u'/' + form.fileName());
        QFile::copy(form.absoluteFilePath(), dataDir + u'/' + form.fileName());
    }
    // On the server nothing is generated. On the file, generation runs only when the file is
    // missing, so the sizes and the seed above matter only the first time.
    if (!onServer() && !QFileInfo::exists(dataFile)) {
        std::fprintf(stderr, "Generating %s (%d orders), once...\n", qPrintable(dataFile), Orders);
        QElapsedTimer clock;
        clock.start();
        auto db = db::Database::create(dataFile, startup::databaseKey());
        schema::cria_base(*db);
        db->setCacheSize(512 * 1024);
        seed::Options o;
        o.products = Products;
        o.customers = Customers;
        o.orders = Orders;
        // A fixed seed, so each generation makes the same data.
        o.seed = 2026;
        o.user = QStringLiteral("bench");
        o.password = QStringLiteral("bench");
        seed::generate(*db, o);
        db->close();
        std::fprintf(stderr, "Generated in %.0f s\n", clock.elapsed() / 1000.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one is already set, so windows can be shown with no
    // display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString fromEnv = qEnvironmentVariable("VARUNDA_BENCH_DIR");
    dataDir = fromEnv.isEmpty() ? QDir::tempPath() + QStringLiteral("/varunda-bench") : fromEnv;
    dataFile = dataDir + QStringLiteral("/varunda.mdb");
    // The server, if any, is opened by the program's own start-up, as a desk opens it.
    serverUrl = qEnvironmentVariable("VARUNDA_BENCH_DB_URL").trimmed();
    // VARUNDA_DB_URL is set or removed on each run, so a value left in the environment cannot send
    // the program, or the probe child that inherits the environment, to a database other than the
    // one chosen.
    if (onServer())
        qputenv("VARUNDA_DB_URL", serverUrl.toUtf8());
    else
        qunsetenv("VARUNDA_DB_URL");
    // The file path or the server's description, used only in messages.
    const QString where = onServer() ? db::Database::describeServer(serverUrl) : dataFile;
    // Registered before any branch, so the probe and screenshot modes also use the benchmark's
    // services.
    Services::setDirectory(&directory);
    Services::setDataDirectory(&dataDirectory);
    Services::setMessages(&messages);
    Services::setOpener(&opener);

    // These two modes return before the file is prepared and before the benchmark flags are
    // parsed. The screenshots mode needs the folder as its second argument.
    if (argc > 1 && qstrcmp(argv[1], "--memory-probe") == 0)
        return memoryProbe();
    if (argc > 2 && qstrcmp(argv[1], "--screenshots") == 0)
        return screenshots(QString::fromLocal8Bit(argv[2]));

    try {
        prepareFile();
    } catch (const db::Error& e) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(dataFile), qPrintable(e.message()));
        return 1;
    }
    // Opened by the program's own start-up, so programDb refers to it from here on.
    if (startup::openDatabase(nullptr) != startup::Outcome::Opened) {
        std::fprintf(stderr, "cannot open %s%s\n", qPrintable(where),
                     onServer() ? " (bash bench/pgserver.sh start fills it)" : "");
        return 1;
    }
    {
        // A thousand customers spread over the register, and five products, to look up.
        auto rows = programDb().query(QStringLiteral("select fone from clientes where codigo % 200 = 7"));
        while (rows.next())
            phones.push_back(*rows.text(u"fone"));
        // If product codes run from 1 to 5000, this picks 1, 998, 1995, 2992, 3989 and 4986, of
        // which the first five are used.
        auto products = programDb().query(
            QStringLiteral("select codigo from produtos where codigo % 997 = 1 order by codigo"));
        while (products.next())
            productCodes.push_back(*products.integer(u"codigo"));
        // An empty phone list or fewer than five products means the file or server was not filled
        // by the generator, and every lookup benchmark depends on them.
        if (phones.empty() || productCodes.size() < 5) {
            std::fprintf(stderr, "%s does not hold the generated data\n", qPrintable(where));
            return 1;
        }
    }

    // Called after the program's own arguments are handled, so it removes its own flags and then
    // runs the benchmarks chosen by them.
    benchmark::Initialize(&argc, argv);
    if (onServer()) {
        // A separate floor connection, only to read the server's version number for the context
        // lines.
        ServerBare bare;
        benchmark::AddCustomContext("engine", "PostgreSQL " + std::to_string(PQserverVersion(bare.h)) +
                                                  " at " + where.toStdString());
    } else {
        benchmark::AddCustomContext("engine", "SQLCipher file " + dataFile.toStdString());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The session's database is released before main returns, and so before the application object
    // is destroyed.
    session().base_dados.reset();
    return 0;
}
