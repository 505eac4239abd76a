/*
 * Checks that schema::atualiza_base brings a file of any earlier level to the layout
 * schema::cria_base makes, keeping the stored rows and giving every added column the layout's
 * rules. Each case builds an old file by hand: buildOld for levels up to 113, or a fresh file with
 * a table dropped or cut back for 114 onward. It then upgrades from the stated level, closes and
 * reopens the file, and compares layoutOf with fresh_. store probes the rules one statement at a
 * time without ending the test. The failing cases compare snapshot before and after to show that
 * an aborted upgrade leaves file and level untouched.
 */
#include "database.h"
#include "schema.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace varunda;
using namespace varunda::db;

namespace {

// The one key for every file created or opened here, so reopening after the upgrade shows the file
// still opens under the key it was made with.
const QByteArray Key = "chave-de-teste";

// A file as an earlier release left it: level 111 lacks moeda, cotacao, fone_numero,
// usuarios.exc, the index on produtos.codigo and impressao_pedido; level 112 lacks only
// fone_numero and exc; level 113 has them all but keeps customer keys of at most eight
// characters, padded with blanks, and has no area code or caller-ID settings. Each holds a
// user, a product and a customer; level 113 holds more customers.
std::unique_ptr<Database> buildOld(const QString& path, int level) {
    // No cria_base here: every table is written out as the old release declared it, so the upgrade
    // meets exactly those columns and indexes.
    auto db = Database::create(path, Key);
    // Levels below 111, such as the row for 100, leave both flags false and so get the same file
    // as 111.
    const bool has112 = level >= 112;
    const bool has113 = level >= 113;
    // The %1 gains moeda and cotacao from 112 and fone_numero from 113; at 113 fone_numero already
    // carries its one-character check.
    db->exec(QString("create table geral (versao INTEGER, linha1 TEXT, linha2 TEXT, linha3 TEXT, impressora "
                     "INTEGER, linha4 TEXT, taxa INTEGER%1)")
                 .arg(QString(has112 ? ", moeda INTEGER, cotacao INTEGER" : "") +
                      (has113 ? ", fone_numero TEXT CHECK (fone_numero is null or length(fone_numero) <= 1)"
                              : "")));
    // exc only exists at 113; at 111 and 112 the upgrade has to add it.
    db->exec(
        QString("create table usuarios (codigo INTEGER, usuario TEXT, senha TEXT, data_cadastro TEXT, ped "
                "INTEGER, pro INTEGER, cli INTEGER, rel INTEGER, usu INTEGER, con INTEGER, ent INTEGER, "
                "bac INTEGER%1)")
            .arg(has113 ? ", exc INTEGER CHECK (exc is null or exc in (0, 1))" : ""));
    // produtos gets its index on codigo only from 112; at 111 the upgrade adds it, and
    // failureAtEndKeepsOldLevel relies on its absence.
    db->exec("create table produtos (codigo INTEGER, produto TEXT, valor INTEGER, controle_estoque INTEGER, "
             "estoque_atual INTEGER)");
    if (has112)
        db->exec("create index indice_produtos on produtos (codigo)");
    db->exec("create table saidas (numero INTEGER, cod_pro INTEGER, quantidade INTEGER)");
    db->exec("create table entradas (cod_pro INTEGER, quantidade INTEGER, data TEXT)");
    // At 113 the key is limited to one to eight characters, the old width that the upgrade widens.
    db->exec(QString("create table clientes (codigo INTEGER, fone TEXT%1, nome TEXT, endereco TEXT, bairro "
                     "TEXT, cep TEXT, cidade TEXT, data_aniv TEXT)")
                 .arg(has113 ? " CHECK (fone is null or length(fone) between 1 and 8)" : ""));
    db->exec("create index indice_clientes on clientes (codigo)");
    db->exec("create table cidades (cidade TEXT)");
    // AUTOINCREMENT lets the level-113 order below take a number without naming one.
    db->exec("create table pedidos (numero INTEGER PRIMARY KEY AUTOINCREMENT, cod_cli INTEGER, taxa INTEGER, "
             "total INTEGER, data TEXT, hora TEXT, obs TEXT, cancelado INTEGER)");
    db->exec("create index indice_pedidos on pedidos (numero)");
    db->exec("create table itens_pedido (numero INTEGER, cod_pro INTEGER, qtde INTEGER, desc_pro TEXT, "
             "valor_tot INTEGER)");
    if (has112)
        db->exec(
            "create table impressao_pedido (qtde INTEGER, codigo INTEGER, descricao TEXT, val_unit INTEGER, "
            "val_total INTEGER)");

    // The settings row names only the base columns, so moeda, cotacao and fone_numero stay null
    // even where they exist; versao holds the level being built.
    db->exec("insert into geral (versao, linha1, linha2, linha3, impressora, linha4, taxa) "
             "values (?, ?, ?, ?, ?, ?, ?)",
             {level, "Disk Pizza", "", "", 2, "", Money::fromUnits(3)});
    // ped and bac are bound as booleans, and upgradesOldLevels reads them back as true and false.
    db->exec("insert into usuarios (codigo, usuario, senha, ped, bac) values (?, ?, ?, ?, ?)",
             {1, "ana", "segredo", true, false});
    // The price is bound as a raw Money value; the test later expects the same raw value back.
    db->exec("insert into produtos (codigo, produto, valor) values (?, ?, ?)",
             {5, "Pizza", Money::fromRaw(255000)});
    db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)", {9, "33334444", "Rui"});
    // The extra customers of 113 carry padded keys: "5551234 " becomes "5551234", "12      "
    // becomes "12", and a key of blanks only becomes null, as does the null one. The order points
    // at customer 10.
    if (has113) {
        // At 113 the index on fone exists before the upgrade rebuilds clientes.
        db->exec("create index indice_clientes_fone on clientes (fone)");
        db->exec("insert into clientes (codigo, fone, nome, cidade, data_aniv) values (?, ?, ?, ?, ?)",
                 {10, "5551234 ", "Ana", "Pelotas", QDate(2000, 3, 5)});
        db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)", {11, "12      ", "Bia"});
        db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)", {12, "        ", "Caio"});
        db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)", {13, nullptr, "Duda"});
        db->exec("insert into pedidos (cod_cli, total) values (?, ?)", {10, Money::fromUnits(20)});
    }
    // The open handle is returned so that callers can hand it straight to atualiza_base and close
    // it by dropping the pointer.
    return db;
}

// Every table with its columns and indexes, as the file declares them; tables by name, since
// an upgrade that rebuilds a table puts it last.
QStringList layoutOf(Database& db) {
    // The result is one line per table, then one per index, so QCOMPARE shows which table or index
    // differs.
    QStringList out;
    QStringList tables = db.tables();
    // Sorted by name, so a table that the upgrade rebuilt, and that therefore comes last in the
    // file, still lines up with the fresh file.
    tables.sort();
    for (const QString& t : tables) {
        QStringList cols;
        // Columns stay in declared order, so a column added in the wrong place fails the
        // comparison; the type is upper-cased so that spelling case alone does not differ.
        for (const auto& c : db.columns(t))
            cols << c.name + ' ' + c.declaredType.toUpper();
        out << t + ": " + cols.join(", ");
        // Each index is listed with its columns, so an index on the wrong column fails too.
        for (const QString& i : db.indexes(t))
            out << "  " + i + " (" + db.indexColumns(i).join(", ") + ")";
    }
    return out;
}

// The layout of a just-created file, the target every upgrade is compared against.
QStringList freshLayout() {
    // db is declared after dir, so the file is closed before the directory is removed; only the
    // layout strings outlive both.
    QTemporaryDir dir;
    auto db = Database::create(dir.filePath("novo.mdb"), Key);
    schema::cria_base(*db);
    return layoutOf(*db);
}

// The whole schema text plus the settings row, to show that nothing else changed.
QStringList snapshot(Database& db) {
    QStringList out;
    // Ordered by name; for entries without SQL text, such as automatic indexes, the sql part is
    // left empty.
    auto st = db.query("select type, name, sql from sqlite_master order by name");
    while (st.next())
        out << *st.text(u"type") + ' ' + *st.text(u"name") + ' ' + st.text(u"sql").value_or("");
    // Every column of the settings row as name=value, with null shown as "<null>", so any changed
    // setting shows up besides the schema.
    auto g = db.query("select * from geral");
    while (g.next()) {
        for (int i = 0; i < g.columnCount(); ++i)
            out << g.columnName(i) + '=' + g.text(g.columnName(i)).value_or("<null>");
    }
    return out;
}

// A file of level 114: the current layout but for the ticket printer's columns of geral, with
// settings of its own and a customer with the wider key.
std::unique_ptr<Database> build114(const QString& path) {
    // Starts from the current layout and replaces geral with the level-114 columns only, so the
    // upgrade from 114 has everything after them to add.
    auto db = Database::create(path, Key);
    schema::cria_base(*db);
    db->exec("drop table geral");
    db->exec("create table geral (versao INTEGER, linha1 TEXT, linha2 TEXT, linha3 TEXT, impressora INTEGER, "
             "linha4 TEXT, taxa INTEGER, moeda INTEGER, cotacao INTEGER, fone_numero TEXT, ddd_local TEXT, "
             "bina_fonte TEXT, bina_endereco TEXT, bina_inicio TEXT)");
    // Fourteen values for the fourteen columns, all set, so the test can show that none of them is
    // lost.
    db->exec("insert into geral values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {114, "Disk Pizza", "Rua A", "", 1, "Volte sempre", Money::fromUnits(4), 1,
              Money::fromRaw(52000), "N", "51", "N", "central:3333", "AT+VCID=1"});
    // An eleven-digit key, which fits the key width of this level.
    db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)", {9, "51987654321", "Rui"});
    return db;
}

// A file of level 115: the current layout but for the keys of a save, with an order and a
// stock entry stored before them.
std::unique_ptr<Database> build115(const QString& path) {
    // Starts from the current layout and cuts pedidos and entradas back to their columns before
    // chave.
    auto db = Database::create(path, Key);
    schema::cria_base(*db);
    // Made again without their last column, the key; their indexes go with them.
    for (const QString table : {"pedidos", "entradas"}) {
        // sql is read in an inner scope so the statement is finished before the table is dropped.
        QString sql;
        {
            auto created =
                db->query("select sql from sqlite_master where type = 'table' and name = ?", {table});
            if (created.next())
                sql = *created.text(u"sql");
        }
        // sql.left(key) keeps the definition up to the chave column, and the appended ')' closes
        // it again.
        const qsizetype key = sql.indexOf(", chave ");
        // Dropping the table also removes its indexes, so the upgrade has to rebuild them for the
        // layout to match.
        db->exec("drop table " + table);
        db->exec(sql.left(key) + ')');
    }
    // The level is written after the cuts, so the file claims 115 with 115's tables.
    db->exec("update geral set versao = 115");
    // One order and one stock entry saved without a key; saveKeyStep expects exactly one null
    // chave in each table.
    db->exec("insert into pedidos (cod_cli, total) values (?, ?)", {9, Money::fromUnits(20)});
    db->exec("insert into entradas (cod_pro, quantidade, data) values (?, ?, ?)",
             {5, Money::fromUnits(10), QDate(2026, 3, 2)});
    return db;
}

// Runs one statement inside its own Transaction and turns an Error into its kind; nullopt means
// the statement ran. Any other exception passes through to the test.
std::optional<Error::Kind> store(Database& db, const QString& sql, std::initializer_list<Param> params) {
    Transaction tx(db);
    try {
        db.exec(sql, params);
    } catch (const Error& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

class tst_Upgrade : public QObject {
    Q_OBJECT

private slots:
    // Computed once for the whole run; every upgrade case compares against it.
    void initTestCase() { fresh_ = freshLayout(); }
    void upgradesOldLevels_data();
    void upgradesOldLevels();
    void partlyUpgradedFileCompletes();
    void completeFileOnlyChangesLevel();
    void failureAtEndKeepsOldLevel_data();
    void failureAtEndKeepsOldLevel();
    void ticketPrinterStep();
    void ticketPrinterStepAllOrNothing();
    void saveKeyStep();
    void districtStep();
    void deliveriesStep();
    void shopDayStep();
    void unitPriceStep();
    void backupStep();

private:
    // Holds every file of the run; each case picks its own file name, so no two cases share a
    // file.
    QTemporaryDir dir_;
    QStringList fresh_;
};

// Each row is a level that buildOld can make; 100 stands for any level below 111.
void tst_Upgrade::upgradesOldLevels_data() {
    QTest::addColumn<int>("level");
    QTest::newRow("111") << 111;
    QTest::newRow("112") << 112;
    QTest::newRow("113") << 113;
    QTest::newRow("below 111") << 100;
}

// Upgrades a file built by buildOld from its level and checks layout, settings, users, customers,
// products and the new rules.
void tst_Upgrade::upgradesOldLevels() {
    QFETCH(int, level);
    const QString path = dir_.filePath(QString("old%1.mdb").arg(level));
    // The pointer from buildOld is a temporary, so its connection closes at the end of this
    // statement, before the file is reopened.
    schema::atualiza_base(*buildOld(path, level), level);
    auto db = Database::open(path, Key);

    // Column order, types and indexes now match a freshly created file.
    QCOMPARE(layoutOf(*db), fresh_);

    // The new ticket columns get zero, empty or false, the caller-ID start string gets its text,
    // and the settings that were never set stay null.
    auto g = db->query("select * from geral");
    QVERIFY(g.next());
    QCOMPARE(*g.integer(u"versao"), schema::Level);
    QCOMPARE(*g.integer(u"moeda"), 0);
    QCOMPARE(g.integer(u"cupom_protocolo"), std::optional<std::int64_t>(0));
    QCOMPARE(g.text(u"cupom_porta"), std::optional<QString>(""));
    QCOMPARE(g.boolean(u"cupom_corte"), std::optional<bool>(false));
    QCOMPARE(g.boolean(u"cupom_gaveta"), std::optional<bool>(false));
    QVERIFY(g.isNull(u"ddd_local") && g.isNull(u"bina_fonte") && g.isNull(u"bina_endereco"));
    QCOMPARE(g.text(u"bina_inicio"), std::optional<QString>("AT+VCID=1"));
    QVERIFY(g.isNull(u"cotacao"));
    QVERIFY(g.isNull(u"fone_numero"));
    QCOMPARE(*g.text(u"linha1"), QString("Disk Pizza"));
    QCOMPARE(*g.integer(u"impressora"), 2);
    QCOMPARE(*g.money(u"taxa"), Money::fromUnits(3));
    QVERIFY(!g.next());

    auto u = db->query("select * from usuarios");
    QVERIFY(u.next());
    QCOMPARE(*u.text(u"usuario"), QString("ana"));
    QCOMPARE(*u.boolean(u"ped"), true);
    QCOMPARE(*u.boolean(u"bac"), false);
    QVERIFY(u.isNull(u"exc"));
    QVERIFY(!u.next());

    // Every customer kept under the same code, keys without their trailing blanks.
    QStringList customers;
    // Each customer becomes one line of code, key, name, city and birthday, with a null key shown
    // as "<null>".
    auto c = db->query("select codigo, fone, nome, cidade, data_aniv from clientes order by codigo");
    while (c.next())
        customers << QString("%1|%2|%3|%4|%5")
                         .arg(*c.integer(u"codigo"))
                         .arg(c.text(u"fone").value_or("<null>"), *c.text(u"nome"),
                              c.text(u"cidade").value_or(""),
                              c.date(u"data_aniv") ? c.date(u"data_aniv")->toString(Qt::ISODate) : "");
    // Customer 9 exists at every level; the others only at 113, with their keys trimmed as
    // buildOld's padding predicts.
    QStringList expected{"9|33334444|Rui||"};
    if (level >= 113)
        expected << "10|5551234|Ana|Pelotas|2000-03-05"
                 << "11|12|Bia||"
                 << "12|<null>|Caio||"
                 << "13|<null>|Duda||";
    QCOMPARE(customers, expected);
    // The wider key and the layout's rules on the new table.
    QVERIFY(!store(*db, "insert into clientes (codigo, fone) values (?, ?)", {20, "11987654321"}));
    QCOMPARE(store(*db, "insert into clientes (codigo, fone) values (?, ?)", {20, "119876543210"}),
             std::optional(Error::Kind::Constraint));
    QCOMPARE(store(*db, "insert into clientes (codigo, fone) values (?, ?)", {20, ""}),
             std::optional(Error::Kind::Constraint));
    QCOMPARE(store(*db, "insert into clientes (codigo) values (?)", {"vinte"}),
             std::optional(Error::Kind::Constraint));

    auto p = db->query("select * from produtos where codigo = ?", {5});
    QVERIFY(p.next());
    QCOMPARE(*p.text(u"produto"), QString("Pizza"));
    QCOMPARE(*p.money(u"valor"), Money::fromRaw(255000));
    auto imp = db->query("select count(*) n from impressao_pedido");
    QVERIFY(imp.next());
    QCOMPARE(*imp.integer(u"n"), 0);

    // The added items carry the layout's rules.
    QVERIFY(!store(*db, "update geral set fone_numero = ?", {""}));
    QVERIFY(!store(*db, "update geral set fone_numero = ?", {"N"}));
    QCOMPARE(store(*db, "update geral set fone_numero = ?", {"FF"}), std::optional(Error::Kind::Constraint));
    // exc only takes 0 or 1, so 2 is refused while false is accepted.
    QCOMPARE(store(*db, "update usuarios set exc = ?", {2}), std::optional(Error::Kind::Constraint));
    QVERIFY(!store(*db, "update usuarios set exc = ?", {false}));
    // Below 112 the upgrade itself added moeda, cotacao and impressao_pedido, so only then are
    // their rules probed; at 112 and 113 they exist as buildOld wrote them, without checks.
    if (level < 112) {
        QCOMPARE(store(*db, "update geral set moeda = ?", {"um"}), std::optional(Error::Kind::Constraint));
        QCOMPARE(store(*db, "update geral set cotacao = ?", {1.25}), std::optional(Error::Kind::Constraint));
        QCOMPARE(store(*db, "insert into impressao_pedido (descricao) values (?)", {""}),
                 std::optional(Error::Kind::Constraint));
    }
}

// A level-111 file that already has moeda, with value 1: the upgrade must get past the existing
// column and keep its value.
void tst_Upgrade::partlyUpgradedFileCompletes() {
    const QString path = dir_.filePath("partly.mdb");
    {
        auto db = buildOld(path, 111);
        db->exec("alter table geral add column moeda INTEGER");
        db->exec("update geral set moeda = 1");
        schema::atualiza_base(*db, 111);
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    auto g = db->query("select versao, moeda from geral");
    QVERIFY(g.next());
    QCOMPARE(*g.integer(u"versao"), schema::Level);
    QCOMPARE(*g.integer(u"moeda"), 1);
}

// A file already in the current layout but labelled 112: the upgrade may change nothing but the
// level.
void tst_Upgrade::completeFileOnlyChangesLevel() {
    const QString path = dir_.filePath("complete.mdb");
    auto db = Database::create(path, Key);
    schema::cria_base(*db);
    db->exec("update geral set versao = 112, moeda = 1, fone_numero = 'N'");
    db->exec("insert into usuarios (codigo, usuario, senha, exc) values (1, 'ana', 'x', 0)");
    QStringList before = snapshot(*db);
    schema::atualiza_base(*db, 112);
    // The connection is closed so the reopened file shows what was really written.
    db.reset();

    db = Database::open(path, Key);
    const QStringList after = snapshot(*db);
    // The anchored pattern only rewrites the line of the settings snapshot that holds versao, so
    // every other line must match exactly.
    before.replaceInStrings(QRegularExpression("^versao=112$"), QString("versao=%1").arg(schema::Level));
    QCOMPARE(after, before);
    auto u = db->query("select exc from usuarios");
    QVERIFY(u.next());
    QCOMPARE(*u.boolean(u"exc"), false);
}

// Two ways for the end of the upgrade to fail: the last update of geral is refused, or the commit
// cannot write.
void tst_Upgrade::failureAtEndKeepsOldLevel_data() {
    QTest::addColumn<bool>("lockedAtCommit");
    QTest::newRow("final update fails") << false;
    QTest::newRow("commit finds the file in use") << true;
}

void tst_Upgrade::failureAtEndKeepsOldLevel() {
    QFETCH(bool, lockedAtCommit);
    const QString path = dir_.filePath(QString("fails%1.mdb").arg(lockedAtCommit));
    // Level 111 is used so the upgrade has as much work as possible to undo.
    auto db = buildOld(path, 111);
    std::unique_ptr<Database> reader;
    std::optional<Statement> reading;
    if (lockedAtCommit) {
        // Another connection in the middle of reading keeps the commit from writing the file.
        reader = Database::open(path, Key);
        reading.emplace(reader->query("select * from usuarios"));
        QVERIFY(reading->next());
        // With no busy wait the commit fails at once instead of waiting on the reader.
        db->setBusyTimeout(0);
    } else {
        // The trigger refuses every update of geral; the test expects this to surface as an Error
        // from atualiza_base.
        db->exec("create trigger trava before update on geral begin select raise(abort, 'x'); end");
    }
    // Taken after the trigger is made, so the trigger is part of what must survive.
    const QStringList before = snapshot(*db);

    // The failure reaches the caller as an Error, and no transaction is left open on the
    // connection.
    QVERIFY_THROWS_EXCEPTION(Error, schema::atualiza_base(*db, 111));
    QVERIFY(!db->inTransaction());
    // The open statement is dropped before its connection, and both before the file is reopened.
    reading.reset();
    reader.reset();
    db.reset();

    db = Database::open(path, Key);
    // The file matches the snapshot and none of the step's additions remains: no moeda, no exc, no
    // impressao_pedido, no index on produtos.
    QCOMPARE(snapshot(*db), before);
    QVERIFY(!db->hasColumn("geral", "moeda"));
    QVERIFY(!db->hasColumn("usuarios", "exc"));
    QVERIFY(!db->tables().contains("impressao_pedido"));
    QVERIFY(db->indexes("produtos").isEmpty());
}

// Upgrades the level-114 file and checks that the ticket printer's columns arrive with their
// defaults while every earlier setting is kept.
void tst_Upgrade::ticketPrinterStep() {
    const QString path = dir_.filePath("level114.mdb");
    {
        // The scope closes the upgraded file before it is reopened.
        auto db = build114(path);
        schema::atualiza_base(*db, 114);
        QVERIFY(!db->inTransaction());
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);

    // The ticket prints as before: plain text, the default port, no cut, no drawer.
    auto g = db->query("select * from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    QCOMPARE(g.integer(u"cupom_protocolo"), std::optional<std::int64_t>(0));
    QCOMPARE(g.text(u"cupom_porta"), std::optional<QString>(""));
    QCOMPARE(g.boolean(u"cupom_corte"), std::optional<bool>(false));
    QCOMPARE(g.boolean(u"cupom_gaveta"), std::optional<bool>(false));
    // Everything else as it was.
    QCOMPARE(g.text(u"linha1"), std::optional<QString>("Disk Pizza"));
    QCOMPARE(g.text(u"linha4"), std::optional<QString>("Volte sempre"));
    QCOMPARE(g.money(u"taxa"), std::optional(Money::fromUnits(4)));
    QCOMPARE(g.integer(u"moeda"), std::optional<std::int64_t>(1));
    QCOMPARE(g.money(u"cotacao"), std::optional(Money::fromRaw(52000)));
    QCOMPARE(g.text(u"fone_numero"), std::optional<QString>("N"));
    QCOMPARE(g.text(u"ddd_local"), std::optional<QString>("51"));
    QCOMPARE(g.text(u"bina_endereco"), std::optional<QString>("central:3333"));
    QVERIFY(!g.next());
    auto c = db->query("select fone, nome from clientes");
    QVERIFY(c.next());
    QCOMPARE(c.text(u"fone"), std::optional<QString>("51987654321"));
    QVERIFY(!c.next());

    // The added columns carry the layout's rules.
    QVERIFY(!store(*db,
                   "update geral set cupom_protocolo = ?, cupom_porta = ?, cupom_corte = ?, cupom_gaveta = ?",
                   {2, QString(80, 'p'), true, true}));
    QCOMPARE(store(*db, "update geral set cupom_porta = ?", {QString(81, 'p')}),
             std::optional(Error::Kind::Constraint));
    QCOMPARE(store(*db, "update geral set cupom_corte = ?", {2}), std::optional(Error::Kind::Constraint));
    QCOMPARE(store(*db, "update geral set cupom_gaveta = ?", {"sim"}),
             std::optional(Error::Kind::Constraint));
    QCOMPARE(store(*db, "update geral set cupom_protocolo = ?", {1.5}),
             std::optional(Error::Kind::Constraint));
}

// Same level-114 file, but the last step of the upgrade is made to fail.
void tst_Upgrade::ticketPrinterStepAllOrNothing() {
    // The step's own work and the new level go in one transaction: a failure at the end leaves
    // the file at 114 without a single one of the new columns.
    const QString path = dir_.filePath("level114fails.mdb");
    auto db = build114(path);
    // The trigger fires only on updates of versao, so the step's other statements can run and only
    // the level update fails.
    db->exec("create trigger trava before update of versao on geral begin select raise(abort, 'x'); end");
    const QStringList before = snapshot(*db);
    QVERIFY_THROWS_EXCEPTION(Error, schema::atualiza_base(*db, 114));
    QVERIFY(!db->inTransaction());
    db.reset();

    db = Database::open(path, Key);
    QCOMPARE(snapshot(*db), before);
    // The column name is the failure message, so a failing run shows which column was left behind.
    for (const char* column : {"cupom_protocolo", "cupom_porta", "cupom_corte", "cupom_gaveta"})
        QVERIFY2(!db->hasColumn("geral", column), column);
}

// Upgrades the level-115 file: the save keys appear, old rows keep none, and a key cannot repeat
// within a table.
void tst_Upgrade::saveKeyStep() {
    const QString path = dir_.filePath("level115.mdb");
    {
        auto db = build115(path);
        // Confirms build115 really removed chave before the upgrade runs.
        QVERIFY(!db->hasColumn("pedidos", "chave") && !db->hasColumn("entradas", "chave"));
        schema::atualiza_base(*db, 115);
        QVERIFY(!db->inTransaction());
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    auto g = db->query("select versao from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    // The rows of before keep no key; the keys of new saves are each stored once.
    for (const char* table : {"pedidos", "entradas"}) {
        auto old = db->query(QString("select count(*) n from %1 where chave is null").arg(table));
        QVERIFY(old.next());
        QCOMPARE(old.integer(u"n"), std::optional<std::int64_t>(1));
    }
    // A pedidos key "k1" does not stop entradas from taking "k1": the rule holds within one table.
    QVERIFY(!store(*db, "insert into pedidos (cod_cli, chave) values (?, ?)", {9, "k1"}));
    // With the outer transaction open, the second insert into entradas sees the first on the same
    // connection and is refused.
    Transaction tx(*db);
    db->exec("insert into entradas (cod_pro, chave) values (?, ?)", {5, "k1"});
    QCOMPARE(store(*db, "insert into entradas (cod_pro, chave) values (?, ?)", {6, "k1"}),
             std::optional(Error::Kind::Constraint));
}

// Only bairros is missing from this file; the upgrade makes it empty and leaves the customers'
// district text as it was.
void tst_Upgrade::districtStep() {
    // A file of level 118: the current layout but for the districts' fees.
    const QString path = dir_.filePath("level118.mdb");
    {
        auto db = Database::create(path, Key);
        schema::cria_base(*db);
        db->exec("drop table bairros");
        db->exec("update geral set versao = 118");
        db->exec("insert into clientes (codigo, fone, nome, bairro) values (?, ?, ?, ?)",
                 {9, "51987654321", "Rui", "Centro"});
        schema::atualiza_base(*db, 118);
        QVERIFY(!db->inTransaction());
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    auto g = db->query("select versao from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    auto b = db->query("select count(*) n from bairros");
    QVERIFY(b.next());
    QCOMPARE(b.integer(u"n"), std::optional<std::int64_t>(0));
    auto c = db->query("select bairro from clientes");
    QVERIFY(c.next());
    QCOMPARE(c.text(u"bairro"), std::optional<QString>("Centro"));
}

// usuarios already has etg from cria_base; the rows below leave it unset so the step has to fill
// it.
void tst_Upgrade::deliveriesStep() {
    // A file of level 119: the current layout but for the deliverers, and users that have no
    // say yet on the deliveries board.
    const QString path = dir_.filePath("level119.mdb");
    {
        auto db = Database::create(path, Key);
        schema::cria_base(*db);
        db->exec("drop table entregadores");
        db->exec("update geral set versao = 119");
        db->exec("insert into usuarios (codigo, usuario, senha, ped) values (1, 'ana', 'x', 1)");
        db->exec("insert into usuarios (codigo, usuario, senha, ped) values (2, 'rui', 'x', 0)");
        // leo has no ped at all; the expected rights show a null ped gives no access to the board.
        db->exec("insert into usuarios (codigo, usuario, senha) values (3, 'leo', 'x')");
        schema::atualiza_base(*db, 119);
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    // Whoever takes orders may follow them out; the others are not given the board.
    auto u = db->query("select usuario, etg from usuarios order by codigo");
    QStringList rights;
    while (u.next())
        rights << u.text(u"usuario").value_or(QString()) + "=" +
                      (u.boolean(u"etg").value_or(false) ? "Sim" : "Não");
    // ped 1 gives "Sim", ped 0 and a null ped give "Não".
    QCOMPARE(rights, (QStringList{"ana=Sim", "rui=Não", "leo=Não"}));
    // The test expects 40 in entrega_limite after the upgrade from 119.
    auto g = db->query("select entrega_limite from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"entrega_limite"), std::optional<std::int64_t>(40));
}

// Cuts geral, clientes and pedidos back to their columns before the named one, keeping their rows,
// and drops devolucoes.
void tst_Upgrade::shopDayStep() {
    // A file of level 120: the current layout but for the returns, the ticket's width, the
    // address's complement, the cancel's reason and the deliverers' settling up; with an
    // order delivered and a customer stored before them.
    const QString path = dir_.filePath("level120.mdb");
    {
        auto db = Database::create(path, Key);
        schema::cria_base(*db);
        db->exec("drop table devolucoes");
        // Made again without their new last columns; their indexes and the customers' sort
        // key go with them and come back with the upgrade.
        for (const auto& [table, first] :
             {std::pair{"geral", "cupom_colunas"}, {"clientes", "complemento"}, {"pedidos", "motivo"}}) {
            QString sql;
            {
                auto created =
                    db->query("select sql from sqlite_master where type = 'table' and name = ?", {table});
                if (created.next())
                    sql = *created.text(u"sql");
            }
            // cut marks where the first new column starts; everything from there on is left out of
            // the remade table.
            const qsizetype cut = sql.indexOf(QString(", %1 ").arg(first));
            QVERIFY(cut > 0);
            // The rows go aside first, so the settings row of geral and any stored rows survive
            // the rebuild.
            db->exec(QString("create table %1_old as select * from %1").arg(table));
            db->exec(QString("drop table %1").arg(table));
            db->exec(sql.left(cut) + ')');
            // Only the columns the remade table still has are copied back, read from the table
            // itself so the select list matches its order.
            const QStringList kept = [&] {
                QStringList names;
                for (const auto& c : db->columns(table))
                    names << c.name;
                return names;
            }();
            db->exec(QString("insert into %1 select %2 from %1_old").arg(table, kept.join(", ")));
            db->exec(QString("drop table %1_old").arg(table));
        }
        // The rebuild dropped what clientes had to keep nome_ordem up to date, so it is set up
        // again before a customer is stored.
        db->keepSortKey("clientes", "nome_ordem", "nome");
        db->exec("update geral set versao = 120");
        db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)", {9, "51987654321", "Rui"});
        db->exec("insert into pedidos (cod_cli, total, situacao, cod_ent) values (?, ?, ?, ?)",
                 {9, Money::fromUnits(20), "E", 1});
        // Confirms acerto was cut along with motivo, so the upgrade has to add both.
        QVERIFY(!db->hasColumn("pedidos", "acerto"));
        schema::atualiza_base(*db, 120);
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    auto g = db->query("select versao, cupom_colunas from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    // The file had no cupom_colunas; after the upgrade it reads 48.
    QCOMPARE(g.integer(u"cupom_colunas"), std::optional<std::int64_t>(48));
    // The rows of before are kept: nothing settled, cancelled or returned is made up.
    auto p = db->query("select total, motivo, acerto from pedidos");
    QVERIFY(p.next());
    QCOMPARE(p.money(u"total"), std::optional(Money::fromUnits(20)));
    QVERIFY(p.isNull(u"motivo") && p.isNull(u"acerto"));
    auto c = db->query("select nome, complemento from clientes");
    QVERIFY(c.next());
    QCOMPARE(c.text(u"nome"), std::optional<QString>("Rui"));
    QVERIFY(c.isNull(u"complemento"));
    // The complement takes 60 characters and refuses 61.
    QCOMPARE(store(*db, "update clientes set complemento = ?", {QString(61, 'x')}),
             std::optional(Error::Kind::Constraint));
    QVERIFY(!store(*db, "update clientes set complemento = ?", {QString(60, 'x')}));
}

// Only itens_pedido lacks preco here; the item stored before it must keep its total and read with
// a null price.
void tst_Upgrade::unitPriceStep() {
    // A file of level 121: the current layout but for the item's unit price, with an item
    // of half a jar stored before it.
    const QString path = dir_.filePath("level121.mdb");
    {
        auto db = Database::create(path, Key);
        schema::cria_base(*db);
        // Made again without its new last column; its index comes back with the upgrade.
        QString sql;
        {
            auto created = db->query("select sql from sqlite_master where type = 'table' and name = ?",
                                     {"itens_pedido"});
            if (created.next())
                sql = *created.text(u"sql");
        }
        // The definition is cut where preco starts, so preco and anything after it are gone.
        const qsizetype cut = sql.indexOf(", preco ");
        QVERIFY(cut > 0);
        db->exec("drop table itens_pedido");
        db->exec(sql.left(cut) + ')');
        db->exec("update geral set versao = 121");
        db->exec(
            "insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) values (?, ?, ?, ?, ?)",
            {1, 77, Money::fromRaw(5000), "Pote", Money::fromRaw(166700)});
        QVERIFY(!db->hasColumn("itens_pedido", "preco"));
        schema::atualiza_base(*db, 121);
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    auto g = db->query("select versao from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    // The item of before keeps its amount and has no price: it reads as it did.
    auto i = db->query("select valor_tot, preco from itens_pedido");
    QVERIFY(i.next());
    QCOMPARE(i.money(u"valor_tot"), std::optional(Money::fromRaw(166700)));
    QVERIFY(i.isNull(u"preco"));
    // After the upgrade the price column takes a Money value.
    QVERIFY(!store(*db, "update itens_pedido set preco = ?", {Money::fromRaw(333300)}));
}

// geral is cut back to its columns before backup_pasta; the settings row sets only some columns,
// so the others take the remade table's defaults.
void tst_Upgrade::backupStep() {
    // A file of level 122: the current layout but for the settings row's backup folder,
    // moment and reminder, with settings of its own.
    const QString path = dir_.filePath("level122.mdb");
    {
        auto db = Database::create(path, Key);
        schema::cria_base(*db);
        QString sql;
        {
            auto created =
                db->query("select sql from sqlite_master where type = 'table' and name = ?", {"geral"});
            if (created.next())
                sql = *created.text(u"sql");
        }
        const qsizetype cut = sql.indexOf(", backup_pasta ");
        QVERIFY(cut > 0);
        db->exec("drop table geral");
        db->exec(sql.left(cut) + ')');
        db->exec("insert into geral (versao, linha1, impressora, taxa, entrega_limite, cupom_colunas) "
                 "values (?, ?, ?, ?, ?, ?)",
                 {122, "Disk Gás", 2, Money::fromUnits(5), 30, 42});
        // Confirms the reminder column went with the cut, so the upgrade adds it.
        QVERIFY(!db->hasColumn("geral", "backup_aviso"));
        schema::atualiza_base(*db, 122);
    }
    auto db = Database::open(path, Key);
    QCOMPARE(layoutOf(*db), fresh_);
    auto g = db->query("select * from geral");
    QVERIFY(g.next());
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    QCOMPARE(g.text(u"linha1"), std::optional<QString>("Disk Gás"));
    QCOMPARE(g.integer(u"entrega_limite"), std::optional<std::int64_t>(30));
    QCOMPARE(g.integer(u"cupom_colunas"), std::optional<std::int64_t>(42));
    // No backup of before is known, as in a new file; the reminder keeps its day.
    QVERIFY(g.isNull(u"backup_pasta") && g.isNull(u"backup_data"));
    // No folder or moment of a backup is made up, while the reminder reads 1, as in a new file.
    QCOMPARE(g.integer(u"backup_aviso"), std::optional<std::int64_t>(1));
    QVERIFY(!g.next());
    // The folder takes 255 characters and refuses 256; backup_data refuses the text "ontem".
    QCOMPARE(store(*db, "update geral set backup_pasta = ?", {QString(256, 'p')}),
             std::optional(Error::Kind::Constraint));
    QVERIFY(!store(*db, "update geral set backup_pasta = ?", {QString(255, 'p')}));
    QCOMPARE(store(*db, "update geral set backup_data = ?", {"ontem"}),
             std::optional(Error::Kind::Constraint));
}

// Runs each private slot in declaration order, initTestCase first, so fresh_ is set before any
// case.
QTEST_MAIN(tst_Upgrade)
#include "tst_upgrade.moc"
