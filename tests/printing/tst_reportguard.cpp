/*
 * Tests the guard that lets a report form's data source through only when it is one read-only
 * query, checked at three levels. The first level is the text check `reports::refusedSource`. The
 * second is the file engine's own table and function limits, reached through `readingQuery` with
 * `db::ReadingLimits`. The third, on the server, is the reading role. Most tests build a
 * `PrintingWorld` over the forms folder, write a form with `writeForm`, call `reports::run`, and
 * then inspect the fake viewer, message and progress recorders. Tests that change the global
 * reading role or row limit undo it in a local struct's destructor, and several end with
 * `normalReportRuns` to show later reports still work.
 */
#include "printingtest.h"
#include "reportengine.h"
#include "reportsource.h"

#include <QRegularExpression>
#include <QTest>

using namespace varunda;
using test::money;
using test::PrintingWorld;
using test::writeForm;

namespace {

// `QFINDTESTDATA` looks the folder up relative to this test's source as well as the working
// directory, so the test runs from any build folder.
QString formsDir() {
    return QFINDTESTDATA("../../forms");
}

// Every message `reports::run` shows is compared whole, so this text must match the refusal word
// for word.
QString refusedText(const QString& file) {
    return QStringLiteral("O relatório \"%1\" foi recusado: a origem dos dados deve ser uma única consulta "
                          "de leitura.")
        .arg(file);
}

// Reads the first column of the first row; both "no row" and "not an integer" give -1, which can
// never equal the counts of 0 or 1 the tests expect.
std::int64_t number(db::Database& db, const QString& sql) {
    auto st = db.query(sql);
    return st.next() ? st.integer(st.columnName(0)).value_or(-1) : -1;
}

// A normal report after whatever went before: the desk goes on.
void normalReportRuns(PrintingWorld& w) {
    // The `{selection}` placeholder stays in the written form, just as in the shipped forms.
    writeForm(w, QStringLiteral("bom.rpt"),
              QStringLiteral("select codigo, produto from produtos where {selection} order by codigo"));
    // The size is taken first, so the check holds however many reports earlier steps showed. The
    // shown count must then equal the table's row count, meaning the run read every product.
    const auto shown = w.viewer.shown.size();
    QVERIFY(reports::run({QStringLiteral("bom.rpt"), QStringLiteral("Produtos"), {}, {}}));
    QCOMPARE(w.viewer.shown.size(), shown + 1);
    QCOMPARE(w.viewer.shown.last().count,
             int(number(*w.db, QStringLiteral("select count(*) from produtos"))));
}

// Integers count up for ever: with no rows out (a count) or one per step.
const QString endlessCount =
    QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) "
                   "select count(*) as codigo, 'x' as produto from n where {selection}");
// Neither recursion has a stop condition. `endlessCount` returns nothing until the count finishes,
// so only a cancel can end it; `endlessRows` yields a row per step, so the row limit can also trip
// on it.
const QString endlessRows = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) "
                                           "select i as codigo, 'x' as produto from n where {selection}");

} // namespace

// QtTest runs each private slot in turn, feeding each `_data` slot's rows to the slot of the same
// name without the suffix.
class TestReportGuard : public QObject {
    Q_OBJECT
private slots:
    void sourcesAccepted_data();
    void sourcesAccepted();
    void sourcesRefused_data();
    void sourcesRefused();
    void fileEngineWall_data();
    void fileEngineWall();
    void serverRoleWall_data();
    void serverRoleWall();
    void roleMissingOrSuperuser();
    void endlessReportCancelled_data();
    void endlessReportCancelled();
    void rowLimit();
};

// These sources carry no `{selection}`; they go straight to the text check.
void TestReportGuard::sourcesAccepted_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("column list of a with query")
        << "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3) select i from n";
    QTest::newRow("date part and cast") << "select extract(year from data) as a, cast(total as varchar(10)) "
                                           "from pedidos, clientes c where c.codigo = pedidos.cod_cli";
    QTest::newRow("query in from, joined") << "select x.n from (select count(*) as n from itens_pedido) x "
                                              "left join produtos p on p.codigo = x.n";
    QTest::newRow("joins in parentheses")
        << "select 1 from (pedidos join clientes on clientes.codigo = pedidos.cod_cli)";
    // Forbidden names inside a string, a quoted alias, a line comment and a block comment must not
    // count as calls or tables.
    QTest::newRow("quotes and comments")
        << "select 'pg_sleep(1); from sqlite_master' as \"a b\" -- pg_sleep(1)\n from produtos /* x() */";
    // Upper and mixed case names and a `?` parameter are accepted too.
    QTest::newRow("names in any case") << "SELECT Count(*) FROM Produtos WHERE Produto LIKE ?";
}

// The reading of the text accepts what the shipped forms write.
void TestReportGuard::sourcesAccepted() {
    QFETCH(QString, sql);
    // Only these tables are allowed, so every table in the sources above must be one of them.
    const QStringList tables{"pedidos", "clientes", "itens_pedido", "produtos"};
    const auto why = reports::refusedSource(sql, tables);
    // An empty optional means accepted; otherwise the reason is printed when the check fails.
    QVERIFY2(!why, qPrintable(why.value_or(QString())));
}

void TestReportGuard::sourcesRefused_data() {
    QTest::addColumn<QString>("source");
    // Turns each UTF-8 literal into a data row of the `source` column.
    const auto row = [](const char* name, const char* where) {
        QTest::newRow(name) << QString::fromUtf8(where);
    };
    // Effects on the server.
    row("terminate",
        "select pg_terminate_backend(pid) as codigo, '' as produto from produtos where {selection}");
    row("advisory lock",
        "select pg_advisory_lock(4242) as codigo, 'x' as produto from produtos where {selection}");
    row("replication slot", "select codigo, produto from produtos, pg_create_physical_replication_slot("
                            "'varunda_teste') where {selection}");
    row("set_config", "select codigo, set_config('lock_timeout', '1', false) as produto from produtos "
                      "where {selection}");
    row("sleep", "select codigo, produto from produtos where {selection} and pg_sleep(5) is not null");
    row("lo_import",
        "select lo_import('/etc/hostname') as codigo, '' as produto from produtos where {selection}");
    row("dblink", "select codigo, produto from produtos where {selection} and exists "
                  "(select 1 from dblink('dbname=x', 'select 1') as t(a int))");
    // A quoted function name, or a comment between name and bracket, must still be read as a call.
    row("quoted name", "select \"pg_sleep\"(1) as codigo, '' as produto from produtos where {selection}");
    row("hidden by a comment", "select codigo, produto from produtos where {selection} and "
                               "sleep /* x */ (1) is null");
    // `count` passes when unqualified in the accepted rows, yet with a schema in front it is
    // refused.
    row("qualified", "select codigo, produto from produtos where {selection} and public.count(1) = 1");
    // Dollar quoting and `E''` strings are refused even when the content is a plain literal.
    row("dollar quotes", "select codigo, $$x$$ as produto from produtos where {selection}");
    row("escaped string", "select codigo, E'\\'' as produto from produtos where {selection}");
    // Effects on the file.
    row("load_extension", "select load_extension('/tmp/x') as codigo, '' as produto from produtos "
                          "where {selection}");
    row("writefile",
        "select writefile('/tmp/x', produto) as codigo, produto from produtos where {selection}");
    // Here `randomblob` sits inside the recursion's condition, so every step would build a large
    // blob.
    row("randomblob loop", "with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where length(randomblob(1000000)) > 0) select i as codigo, '' as produto "
                           "from r where {selection}");
    // Tables that are not the program's.
    row("server catalogue",
        "select oid as codigo, relname as produto from pg_catalog.pg_class where {selection}");
    row("server activity", "select pid as codigo, query as produto from pg_stat_activity where {selection}");
    row("information schema", "select 1 as codigo, table_name as produto from information_schema.tables "
                              "where {selection}");
    row("file catalogue", "select rootpage as codigo, sql as produto from sqlite_master where {selection}");
    row("pragma table", "select 1 as codigo, name as produto from pragma_table_list where {selection}");
    row("unknown table", "select codigo, produto from produtos, estranha where {selection}");
    // A function in the from list counts as a table that is not the program's, even without side
    // effects.
    row("table as a function",
        "select codigo, produto from produtos, generate_series(1, 3) where {selection}");
    // Other statements.
    row("second statement", "select codigo, produto from produtos where {selection}; select 1");
    // `select ... into` creates a table, so it is not a read.
    row("select into", "select codigo, produto into copia from produtos where {selection}");
    // A with-clause that deletes and returns rows still ends in a select; it must be refused, and
    // the row count below shows nothing was deleted.
    row("writing with", "with apagados as (delete from produtos where {selection} returning codigo, produto) "
                        "select codigo, produto from apagados");
}

// Each is refused with the message of a bad form, and leaves no trace: no lock held, no slot,
// the other sessions alive, the rows as they were.
void TestReportGuard::sourcesRefused() {
    QFETCH(QString, source);
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Gás P13"), money("110"), true);
    // The text check is given the query with the selection filled as `1 = 1`; the form itself
    // keeps the placeholder for `run`.
    const QString sql = QString(source).replace(QStringLiteral("{selection}"), QStringLiteral("1 = 1"));
    QVERIFY(reports::refusedSource(sql, w.db->tables()));

    // This second session is opened before the run, so afterwards it shows the other sessions were
    // not ended and see the rows unchanged.
    std::unique_ptr<db::Database> other;
    if (test::onServer())
        other = db::Database::connect(test::lastServerUrl());
    writeForm(w, QStringLiteral("mau.rpt"), source);
    // `ignoreMessage` also fails the test if no warning starting "report mau.rpt: " is logged, so
    // the refusal must be logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^report mau\\.rpt: ")));
    QVERIFY(!reports::run({QStringLiteral("mau.rpt"), QStringLiteral("Produtos"), {}, {}}));
    // Exactly one message, the refusal, and no report shown.
    QCOMPARE(w.fakes.messages.texts(), QStringList{refusedText(QStringLiteral("mau.rpt"))});
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(number(*w.db, QStringLiteral("select count(*) from produtos")), 1);
    if (test::onServer()) {
        QCOMPARE(number(*other, QStringLiteral("select count(*) from produtos")), 1);
        // No advisory lock is left, no slot exists, and `lock_timeout` still reads "5s" despite
        // the `set_config` source.
        QCOMPARE(number(*w.db, QStringLiteral("select count(*) from pg_locks where locktype = 'advisory'")),
                 0);
        QCOMPARE(number(*w.db, QStringLiteral("select count(*) from pg_replication_slots "
                                              "where slot_name = 'varunda_teste'")),
                 0);
        auto timeout = w.db->query(QStringLiteral("show lock_timeout"));
        QVERIFY(timeout.next());
        QCOMPARE(timeout.text(u"lock_timeout"), QStringLiteral("5s"));
    }
    normalReportRuns(w);
}

void TestReportGuard::fileEngineWall_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("program's table") << "select count(*) as n from produtos where produto like 'G%'" << true;
    QTest::newRow("recursive query") << "with recursive n(i) as (select 1 union all select i + 1 from n "
                                        "where i < 3) select max(i) as n from n"
                                     << true;
    QTest::newRow("load_extension") << "select load_extension('/tmp/x') as n" << false;
    QTest::newRow("randomblob") << "select length(randomblob(10)) as n from produtos" << false;
    QTest::newRow("catalogue") << "select name as n from sqlite_master" << false;
}

// On the file the engine itself holds a form to the tables and functions given, even where
// the reading of its text would have let it through.
void TestReportGuard::fileEngineWall() {
    // The checks below depend on the file engine's own limits.
    if (test::onServer())
        QSKIP("the file's engine only");
    QFETCH(QString, sql);
    QFETCH(bool, allowed);
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Gás P13"), money("110"), true);
    // The role is left empty, so only the table and function lists given here act.
    const db::ReadingLimits limits{w.db->tables(), reports::allowedFunctions(), {}, nullptr};
    try {
        // An allowed query must yield a row; a refused one must throw `NotAQuery`. An unexpected
        // throw fails through `QVERIFY2` with the engine's message.
        auto st = w.db->readingQuery(sql, {}, limits);
        QVERIFY(st.next());
        QVERIFY(allowed);
    } catch (const db::Error& e) {
        QVERIFY2(!allowed, qPrintable(e.message()));
        QCOMPARE(e.kind(), db::Error::Kind::NotAQuery);
    }
}

void TestReportGuard::serverRoleWall_data() {
    QTest::addColumn<QString>("sql");
    // The `?` is bound below to the other session's id, so a termination would hit a live session.
    QTest::newRow("terminate") << "select pg_terminate_backend(?::int) as n";
    QTest::newRow("replication slot")
        << "select 1 as n from pg_create_physical_replication_slot('varunda_teste')";
    QTest::newRow("advisory lock") << "select pg_advisory_lock(4242) is not null and ?::int > 0 as n";
    QTest::newRow("set_config") << "select set_config('lock_timeout', '1', false) as n";
    QTest::newRow("lo_import") << "select lo_import('/etc/hostname') as n";
    QTest::newRow("read a file") << "select pg_read_file('/etc/hostname') as n";
    QTest::newRow("another's rows") << "select count(*) as n from pg_authid";
}

// On the server a form runs under the reading role: what the text check missed does nothing
// there, and leaves nothing behind.
void TestReportGuard::serverRoleWall() {
    if (!test::onServer())
        QSKIP("the server only");
    QFETCH(QString, sql);
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Gás P13"), money("110"), true);
    auto other = db::Database::connect(test::lastServerUrl());
    const qlonglong otherSession = test::serverSession(*other);
    // Only the role is set; no table or function lists, so the role alone must stop each query.
    const db::ReadingLimits limits{{}, {}, reports::readingRole(), nullptr};
    QList<db::Param> params;
    // Only queries with a placeholder get the parameter; the others would reject an extra one.
    if (sql.contains(QLatin1Char('?')))
        params << otherSession;
    try {
        auto st = w.db->readingQuery(sql, params, limits);
        // Whether a row comes back does not matter here.
        st.next();
    } catch (const db::Error&) {
        // Refused or not, what counts is what is left.
    }
    // The other session is still alive, no lock or slot remains, and the timeout is unchanged.
    QVERIFY(!test::sessionEnded(*w.db, otherSession));
    QCOMPARE(number(*other, QStringLiteral("select count(*) from produtos")), 1);
    QCOMPARE(number(*w.db, QStringLiteral("select count(*) from pg_locks where locktype = 'advisory'")), 0);
    QCOMPARE(number(*w.db, QStringLiteral("select count(*) from pg_replication_slots "
                                          "where slot_name = 'varunda_teste'")),
             0);
    auto timeout = w.db->query(QStringLiteral("show lock_timeout"));
    QVERIFY(timeout.next());
    QCOMPARE(timeout.text(u"lock_timeout"), QStringLiteral("5s"));
    // The role reads the program's tables, and is the one that does.
    auto who = w.db->readingQuery(QStringLiteral("select current_user as quem, count(*) as n from produtos"),
                                  {}, limits);
    // `current_user` equal to the reading role proves the query ran under it, and the count proves
    // that role can read `produtos`.
    QVERIFY(who.next());
    QCOMPARE(who.text(u"quem"), reports::readingRole());
    QCOMPARE(who.integer(u"n"), 1);
    // The reading query leaves no transaction open on the connection.
    QVERIFY(!w.db->inTransaction());
}

// Without the role, or with a superuser one, no report runs on the server, and the message
// says what to do.
void TestReportGuard::roleMissingOrSuperuser() {
    if (!test::onServer())
        QSKIP("the server only");
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Gás P13"), money("110"), true);
    writeForm(w, QStringLiteral("bom.rpt"),
              QStringLiteral("select codigo, produto from produtos where {selection} order by codigo"));
    // The process id keeps the role name apart from other test runs on the same server.
    const QString superuser = QStringLiteral("varunda_su_%1").arg(QCoreApplication::applicationPid());
    w.db->exec(QStringLiteral("create role %1 superuser nologin").arg(superuser));
    // The destructor also runs when a `QVERIFY` returns early, so the reading role is always reset
    // and the superuser role dropped.
    struct Restore {
        std::shared_ptr<db::Database> db;
        QString role;
        ~Restore() {
            reports::setReadingRole({});
            db->exec(QStringLiteral("drop role if exists %1").arg(role));
        }
    } restore{w.db, superuser};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^report bom\\.rpt: ")));
    // A role name that does not exist makes the first run fail.
    reports::setReadingRole(QStringLiteral("varunda_nao_existe"));
    QVERIFY(!reports::run({QStringLiteral("bom.rpt"), QStringLiteral("Produtos"), {}, {}}));
    const QString missing = reports::missingRoleMessage(QStringLiteral("bom.rpt"));
    // The message carries the statement that would create the missing role.
    QVERIFY(missing.contains(QStringLiteral("CREATE ROLE varunda_nao_existe NOLOGIN;")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^report bom\\.rpt: ")));
    reports::setReadingRole(superuser);
    QVERIFY(!reports::run({QStringLiteral("bom.rpt"), QStringLiteral("Produtos"), {}, {}}));
    // One message per failed run, in the order of the runs.
    QCOMPARE(w.fakes.messages.texts(),
             (QStringList{missing, reports::superuserRoleMessage(QStringLiteral("bom.rpt"))}));
    QVERIFY(w.viewer.shown.isEmpty());
    QVERIFY(!w.db->inTransaction());
    // The role is cleared before the closing normal run.
    reports::setReadingRole({});
    normalReportRuns(w);
}

void TestReportGuard::endlessReportCancelled_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("no rows out") << endlessCount;
    QTest::newRow("a row each step") << endlessRows;
}

// A source that never ends shows the progress window while the engine works, and its
// "Cancelar" stops the engine; nothing is shown or said, and the desk goes on.
void TestReportGuard::endlessReportCancelled() {
    QFETCH(QString, source);
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Gás P13"), money("110"), true);
    writeForm(w, QStringLiteral("sem_fim.rpt"), source);
    // The fake progress window presses "Cancelar" at its eighth update. Exactly eight recorded
    // updates shows the run stopped at that press and did not update again.
    constexpr int Presses = 8;
    w.fakes.progress.cancelAtUpdate = Presses;
    QVERIFY(!reports::run({QStringLiteral("sem_fim.rpt"), QStringLiteral("Sem fim"), {}, {}}));
    QCOMPARE(w.fakes.progress.runs.size(), 1);
    const auto& run = w.fakes.progress.runs.first();
    QVERIFY(run.cancelled);
    QCOMPARE(run.updates, Presses);
    // The only part reported is the reading of data; nothing further was reached.
    QCOMPARE(run.parts, QStringList{QStringLiteral("Lendo os dados")});
    QVERIFY(w.viewer.shown.isEmpty());
    // A cancel is not a fault: no message is shown.
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QVERIFY(!w.db->inTransaction());
    if (test::onServer()) {
        // The server stopped the statement: no session of this test still runs it.
        QCOMPARE(number(*w.db, QStringLiteral("select count(*) from pg_stat_activity where state = 'active' "
                                              "and query like '%union all select i + 1 from n%' "
                                              "and pid <> pg_backend_pid()")),
                 0);
    }
    // -1 turns the automatic press off, so the normal report is not cancelled.
    w.fakes.progress.cancelAtUpdate = -1;
    normalReportRuns(w);
}

// A report past the row limit stops with a message, having read no more than one record past it.
void TestReportGuard::rowLimit() {
    PrintingWorld w(formsDir());
    // Three products, so a limit of 3 is met exactly by `tres.rpt`.
    for (int codigo = 1; codigo <= 3; ++codigo)
        w.addProduct(codigo, QStringLiteral("Produto %1").arg(codigo), money("1"), false);
    writeForm(w, QStringLiteral("sem_fim.rpt"), endlessRows);
    writeForm(w, QStringLiteral("tres.rpt"),
              QStringLiteral("select codigo, produto from produtos where {selection} order by codigo"));
    // The destructor resets the limit even when a check fails early.
    struct Restore {
        ~Restore() { reports::setRowLimit(0); }
    } restore;
    // With the limit at 3, `endlessRows` trips it on its fourth row.
    reports::setRowLimit(3);
    QVERIFY(!reports::run({QStringLiteral("sem_fim.rpt"), QStringLiteral("Sem fim"), {}, {}}));
    QCOMPARE(
        w.fakes.messages.texts(),
        QStringList{QStringLiteral("O relatório \"sem_fim.rpt\" passou de 3 registros e foi interrompido. "
                                   "Confira a seleção e a origem dos dados do formulário.")});
    QVERIFY(w.viewer.shown.isEmpty());
    QVERIFY(!w.db->inTransaction());
    // Exactly at the limit is no fault.
    QVERIFY(reports::run({QStringLiteral("tres.rpt"), QStringLiteral("Produtos"), {}, {}}));
    QCOMPARE(w.viewer.shown.last().count, 3);
    // Setting 0 brings back `DefaultRowLimit`, as `rowLimit()` confirms.
    reports::setRowLimit(0);
    QCOMPARE(reports::rowLimit(), reports::DefaultRowLimit);
    normalReportRuns(w);
}

// The class is declared in this file, so its moc output is included at the end for `Q_OBJECT`.
QTEST_MAIN(TestReportGuard)
#include "tst_reportguard.moc"
