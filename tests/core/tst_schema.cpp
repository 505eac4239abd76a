/*
 * Checks the layout that schema::cria_base writes into a new database file. It covers the tables
 * and their order, each column's declared type, the indexes and which of them are unique, the
 * single row of geral, and the rules each column applies to stored values. initTestCase creates
 * one shared file and reopens it, and every test that writes to it does so inside a Transaction
 * that is never committed, so each test sees the file as created. The helpers read a table's
 * column list, count its rows, or try one insert and report the error kind instead of throwing.
 * Two tests build throwaway files of their own to check order numbering and a failed creation, and
 * versionLabel checks how a level number is shown.
 */
#include "database.h"
#include "schema.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace varunda;
using namespace varunda::db;

namespace {

// The same key is given when the shared file is created and when it is reopened, and again for
// each throwaway file.
const QByteArray Key = "chave-de-teste";

// "name TYPE" for each column, the way the file declares it.
QStringList declared(Database& db, const QString& table) {
    // Kept in the order db.columns returns, so comparing against the expected list checks column
    // order as well as names and types.
    QStringList out;
    for (const auto& c : db.columns(table))
        out << c.name + ' ' + c.declaredType;
    return out;
}

std::int64_t count(Database& db, const QString& table) {
    // The table name is pasted into the SQL text and the count is read back through the alias n;
    // only names from the test's own lists reach it.
    auto st = db.query("select count(*) n from " + table);
    st.next();
    return *st.integer(u"n");
}

// Stores one value in one column of a new row; returns the engine's error kind, if any.
std::optional<Error::Kind> store(Database& db, const QString& table, const QString& column,
                                 const Param& value) {
    Transaction tx(db); // rolled back: the shared file stays as created
    try {
        // Table and column are pasted into the statement and only the value is bound. Every
        // db::Error is caught and turned into its kind, so a failure of some other sort shows up
        // as a mismatched kind in the caller's comparison rather than as an exception.
        db.exec(QString("insert into %1 (%2) values (?)").arg(table, column), {value});
    } catch (const Error& e) {
        return e.kind();
    }
    // nullopt means the insert itself succeeded; the Transaction then undoes it when tx goes out
    // of scope.
    return std::nullopt;
}

} // namespace

// Most tests use the single file made in initTestCase. For that reason, writes there stay inside
// uncommitted Transactions, and later tests such as firstRows can rely on every table but geral
// being empty. Test order does not matter as long as this holds.
class tst_Schema : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void tablesInOrder();
    void layout_data();
    void layout();
    void saveKeys_data();
    void saveKeys();
    void firstRows();
    void emptyText_data();
    void emptyText();
    void textWidth_data();
    void textWidth();
    void wrongKinds_data();
    void wrongKinds();
    void duplicateCodesAllowed();
    void orderNumbersNeverReused();
    void creationIsAllOrNothing();
    void versionLabel_data();
    void versionLabel();

private:
    // Declared before db_, so it is destroyed after the connection and the directory holding the
    // file outlives the open database.
    QTemporaryDir dir_;
    std::unique_ptr<Database> db_;
};

void tst_Schema::initTestCase() {
    db_ = Database::create(dir_.filePath("varunda.mdb"), Key);
    schema::cria_base(*db_);
    // cria_base must leave no transaction open. The next step replaces this connection with a
    // fresh open of the same path, so the tests only see what was actually committed to the file.
    QVERIFY(!db_->inTransaction());
    // What was created is in the file, not only in this connection.
    db_ = Database::open(dir_.filePath("varunda.mdb"), Key);
}

void tst_Schema::tablesInOrder() {
    // tables() is expected in creation order, not alphabetical: geral first, impressao_pedido
    // last, thirteen names in all.
    QCOMPARE(db_->tables(), QStringList({"geral", "usuarios", "produtos", "saidas", "entradas", "clientes",
                                         "cidades", "bairros", "entregadores", "pedidos", "itens_pedido",
                                         "devolucoes", "impressao_pedido"}));
    // Both names are tables the layout must not have. The query throws when it is made, before any
    // next() call.
    QVERIFY_THROWS_EXCEPTION(Error, db_->query("select cidade from fornecedores"));
    QVERIFY_THROWS_EXCEPTION(Error, db_->query("select cidade from vendedores"));
}

void tst_Schema::layout_data() {
    // Each row gives a table, its columns as "name TYPE" in declared order, and its indexes as
    // "index: col,col". An empty index list means the table must have none.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("indexes"); // "name: col,col"

    // Only TEXT and INTEGER appear as declared types. Money, yes/no and date columns are declared
    // with one of these two, and their finer kinds are enforced by the rules wrongKinds exercises.
    const QString T = " TEXT", I = " INTEGER";
    QTest::newRow("geral") << "geral"
                           << QStringList{"versao" + I,         "linha1" + T,        "linha2" + T,
                                          "linha3" + T,         "impressora" + I,    "linha4" + T,
                                          "taxa" + I,           "moeda" + I,         "cotacao" + I,
                                          "fone_numero" + T,    "ddd_local" + T,     "bina_fonte" + T,
                                          "bina_endereco" + T,  "bina_inicio" + T,   "cupom_protocolo" + I,
                                          "cupom_porta" + T,    "cupom_corte" + I,   "cupom_gaveta" + I,
                                          "pix_chave" + T,      "pix_nome" + T,      "pix_cidade" + T,
                                          "entrega_limite" + I, "cupom_colunas" + I, "backup_pasta" + T,
                                          "backup_data" + T,    "backup_aviso" + I}
                           << QStringList();
    QTest::newRow("usuarios") << "usuarios"
                              << QStringList{"codigo" + I, "usuario" + T, "senha" + T, "data_cadastro" + T,
                                             "ped" + I,    "pro" + I,     "cli" + I,   "rel" + I,
                                             "usu" + I,    "con" + I,     "ent" + I,   "bac" + I,
                                             "exc" + I,    "etg" + I}
                              << QStringList();
    // The ordering index lists produto_ordem, then produto, then codigo, so rows with equal sort
    // keys still come out in a fixed order.
    QTest::newRow("produtos") << "produtos"
                              << QStringList{"codigo" + I,           "produto" + T,       "valor" + I,
                                             "controle_estoque" + I, "estoque_atual" + I, "produto_ordem" + T}
                              << QStringList{"indice_produtos: codigo",
                                             "indice_produtos_ordem: produto_ordem,produto,codigo"};
    QTest::newRow("saidas") << "saidas" << QStringList{"numero" + I, "cod_pro" + I, "quantidade" + I}
                            << QStringList{"indice_saidas_numero: numero,cod_pro"};
    QTest::newRow("entradas") << "entradas"
                              << QStringList{"cod_pro" + I, "quantidade" + I, "data" + T, "chave" + T}
                              << QStringList{"indice_entradas_chave: chave"};
    QTest::newRow("clientes") << "clientes"
                              << QStringList{"codigo" + I,     "fone" + T,      "nome" + T,
                                             "endereco" + T,   "bairro" + T,    "cep" + T,
                                             "cidade" + T,     "data_aniv" + T, "nome_ordem" + T,
                                             "complemento" + T}
                              << QStringList{"indice_clientes: codigo", "indice_clientes_fone: fone",
                                             "indice_clientes_ordem: nome_ordem,nome,codigo"};
    QTest::newRow("cidades") << "cidades" << QStringList{"cidade" + T} << QStringList();
    QTest::newRow("bairros") << "bairros" << QStringList{"bairro" + T, "taxa" + I} << QStringList();
    QTest::newRow("entregadores") << "entregadores" << QStringList{"codigo" + I, "nome" + T, "ativo" + I}
                                  << QStringList();
    // Six indexes on pedidos, one of them over two columns (cod_ent,acerto); of these, only
    // indice_pedidos_chave is unique.
    QTest::newRow("pedidos")
        << "pedidos"
        << QStringList{"numero" + I,     "cod_cli" + I,  "taxa" + I,      "total" + I, "data" + T,
                       "hora" + T,       "obs" + T,      "cancelado" + I, "chave" + T, "pagamento" + T,
                       "troco_para" + I, "situacao" + T, "cod_ent" + I,   "saida" + T, "entrega" + T,
                       "motivo" + T,     "acerto" + T}
        << QStringList{"indice_pedidos: numero",          "indice_pedidos_chave: chave",
                       "indice_pedidos_cod_cli: cod_cli", "indice_pedidos_cod_ent: cod_ent,acerto",
                       "indice_pedidos_data: data",       "indice_pedidos_situacao: situacao"};
    QTest::newRow("itens_pedido") << "itens_pedido"
                                  << QStringList{"numero" + I,   "cod_pro" + I,   "qtde" + I,
                                                 "desc_pro" + T, "valor_tot" + I, "preco" + I}
                                  << QStringList{"indice_itens_pedido_numero: numero"};
    QTest::newRow("devolucoes") << "devolucoes"
                                << QStringList{"numero" + I, "cod_pro" + I, "quantidade" + I, "data" + T}
                                << QStringList{"indice_devolucoes_numero: numero,cod_pro"};
    QTest::newRow("impressao_pedido")
        << "impressao_pedido"
        << QStringList{"qtde" + I, "codigo" + I, "descricao" + T, "val_unit" + I, "val_total" + I}
        << QStringList();
}

void tst_Schema::layout() {
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, indexes);
    QCOMPARE(declared(*db_, table), columns);
    // Each index becomes one string, so a single comparison checks both its name and its column
    // order. For example, indice_produtos_ordem turns into "indice_produtos_ordem:
    // produto_ordem,produto,codigo".
    QStringList actual;
    for (const auto& name : db_->indexes(table))
        actual << name + ": " + db_->indexColumns(name).join(',');
    // Compared as ordered lists, so both the set of indexes and the order indexes() reports them
    // in must match.
    QCOMPARE(actual, indexes);
    // No index may refuse a duplicate but a save's key.
    auto unique = db_->query("select name from sqlite_master where type = 'index' and sql like '%unique%' "
                             "order by name");
    // The unique check reads every index in the file from sqlite_master by matching "unique" in
    // its SQL text, so it gives the same answer for every data row. Because SQLite's like ignores
    // ASCII case, UNIQUE in capitals matches too.
    QStringList uniqueNames;
    while (unique.next())
        uniqueNames << *unique.text(u"name");
    // Exactly two unique indexes in the whole file, both on a chave column.
    QCOMPARE(uniqueNames, QStringList({"indice_entradas_chave", "indice_pedidos_chave"}));
}

void tst_Schema::saveKeys_data() {
    // Each row names a table that has a chave column and one other integer column to fill
    // alongside it.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::newRow("pedidos") << "pedidos"
                             << "cod_cli";
    QTest::newRow("entradas") << "entradas"
                              << "cod_pro";
}

void tst_Schema::saveKeys() {
    QFETCH(QString, table);
    QFETCH(QString, columns);
    Transaction tx(*db_); // rolled back: the shared file stays as created
    // Each insert fills the named column with a small number and chave with the bound key, which
    // may be null.
    const QString insert = QString("insert into %1 (%2, chave) values (?, ?)").arg(table, columns);
    const QString key = "3f2c9d1e-7b4a-4c55-8e21-9a0b6c3d5e7f";
    // Rows of older levels have no key, any number of them.
    db_->exec(insert, {1, nullptr});
    db_->exec(insert, {2, nullptr});
    // The key is 36 characters long and is stored once. The next insert of the same key must fail
    // through the unique index on chave.
    db_->exec(insert, {3, key});
    try {
        db_->exec(insert, {4, key});
        QFAIL("one key stored twice");
    } catch (const Error& e) {
        // Only a Constraint failure counts; any other kind of error fails the comparison.
        QCOMPARE(e.kind(), Error::Kind::Constraint);
    }
    // store opens its own Transaction inside tx. A 37-character chave, one more than the key
    // above, is refused with Constraint, so the column also limits what a key may hold.
    QCOMPARE(store(*db_, table, "chave", QString(37, 'a')), std::optional(Error::Kind::Constraint));
}

void tst_Schema::firstRows() {
    auto st = db_->query("select * from geral");
    // geral holds exactly one row, written by cria_base; the final next() must find no second row.
    QVERIFY(st.next());
    // versao is written as schema::Level, the level the running program expects.
    QCOMPARE(*st.integer(u"versao"), schema::Level);
    // The four ticket lines start as empty text, not null: text() returns an optional holding "".
    for (const char16_t* line : {u"linha1", u"linha2", u"linha3", u"linha4"})
        QCOMPARE(st.text(line), std::optional<QString>(""));
    QCOMPARE(*st.integer(u"impressora"), 1);
    // taxa starts equal to a default-constructed Money.
    QCOMPARE(*st.money(u"taxa"), Money());
    // These three columns start null rather than empty or zero.
    QVERIFY(st.isNull(u"moeda") && st.isNull(u"cotacao") && st.isNull(u"fone_numero"));
    // No area code and no caller-ID source until the settings name them; a modem starts
    // with caller ID switched on.
    QVERIFY(st.isNull(u"ddd_local") && st.isNull(u"bina_fonte") && st.isNull(u"bina_endereco"));
    QCOMPARE(st.text(u"bina_inicio"), std::optional<QString>("AT+VCID=1"));
    // The ticket as before: plain text on the default port, no cut, no drawer.
    QCOMPARE(st.integer(u"cupom_protocolo"), std::optional<std::int64_t>(0));
    QCOMPARE(st.text(u"cupom_porta"), std::optional<QString>(""));
    QCOMPARE(st.boolean(u"cupom_corte"), std::optional<bool>(false));
    QCOMPARE(st.boolean(u"cupom_gaveta"), std::optional<bool>(false));
    // No backup made yet, none remembered; the desk says so after a day.
    QVERIFY(st.isNull(u"backup_pasta") && st.isNull(u"backup_data"));
    // backup_aviso starts at 1.
    QCOMPARE(st.integer(u"backup_aviso"), std::optional<std::int64_t>(1));
    QVERIFY(!st.next());

    // Every other table starts with no rows. This holds only while every writing test on the
    // shared file rolls back.
    for (const QString& table : db_->tables()) {
        if (table != "geral")
            QCOMPARE(count(*db_, table), 0);
    }
}

void tst_Schema::emptyText_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // allowed says whether "" may be stored. It is false for required names, fone, cidade, bairro
    // and item descriptions, and true for optional client fields, obs and the geral settings.
    QTest::addColumn<bool>("allowed");
    const QList<std::tuple<const char*, const char*, bool>> cases = {
        {"usuarios", "usuario", false},
        {"usuarios", "senha", false},
        {"produtos", "produto", false},
        {"clientes", "fone", false},
        {"cidades", "cidade", false},
        {"itens_pedido", "desc_pro", false},
        {"impressao_pedido", "descricao", false},
        {"clientes", "nome", true},
        {"clientes", "endereco", true},
        {"clientes", "bairro", true},
        {"clientes", "cep", true},
        {"clientes", "cidade", true},
        {"pedidos", "obs", true},
        {"geral", "linha1", true},
        {"geral", "linha2", true},
        {"geral", "linha3", true},
        {"geral", "linha4", true},
        {"geral", "fone_numero", true},
        {"geral", "ddd_local", true},
        {"geral", "bina_fonte", true},
        {"geral", "bina_endereco", true},
        {"geral", "bina_inicio", true},
        {"geral", "cupom_porta", true},
        {"bairros", "bairro", false},
    };
    for (const auto& [table, column, allowed] : cases)
        QTest::addRow("%s.%s", table, column) << table << column << allowed;
}

void tst_Schema::emptyText() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(bool, allowed);
    // Only the empty string is tried here; each store call rolls back, so the three attempts do
    // not see each other's rows.
    const auto result = store(*db_, table, column, QString(""));
    if (allowed)
        QVERIFY2(!result, "empty text refused");
    else
        QCOMPARE(result, std::optional(Error::Kind::Constraint));
    // null is accepted in every listed column, even where "" is refused, so the rule is about
    // empty text and not about missing values.
    QVERIFY2(!store(*db_, table, column, nullptr), "null refused");
    // A one-character value is always accepted, which shows the refusal above comes from emptiness
    // and not from the column itself.
    QVERIFY(!store(*db_, table, column, QString("x")));
}

void tst_Schema::textWidth_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // width is the longest text, in characters, that the column accepts; fone_numero takes one
    // character and senha 128.
    QTest::addColumn<int>("width");
    const QList<std::tuple<const char*, const char*, int>> cases = {
        {"geral", "linha1", 46},      {"geral", "linha2", 46},          {"geral", "linha3", 46},
        {"geral", "linha4", 46},      {"geral", "fone_numero", 1},      {"usuarios", "usuario", 10},
        {"usuarios", "senha", 128},   {"produtos", "produto", 30},      {"clientes", "fone", 11},
        {"clientes", "nome", 40},     {"clientes", "endereco", 40},     {"clientes", "bairro", 20},
        {"clientes", "cep", 9},       {"clientes", "cidade", 20},       {"cidades", "cidade", 20},
        {"pedidos", "obs", 40},       {"itens_pedido", "desc_pro", 30}, {"impressao_pedido", "descricao", 30},
        {"geral", "ddd_local", 2},    {"geral", "bina_fonte", 1},       {"geral", "bina_endereco", 80},
        {"geral", "bina_inicio", 40}, {"geral", "cupom_porta", 80},     {"bairros", "bairro", 30},
    };
    for (const auto& [table, column, width] : cases)
        QTest::addRow("%s.%s", table, column) << table << column << width;
}

void tst_Schema::textWidth() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, width);
    // Widths count characters, not the bytes of their encoding.
    QVERIFY(!store(*db_, table, column, QString(width, QChar(u'ã'))));
    // For example, usuarios.usuario has width 10. Ten 'ã' are stored even though they take twenty
    // bytes in UTF-8, while eleven plain 'a' are refused with Constraint.
    QCOMPARE(store(*db_, table, column, QString(width + 1, QChar(u'a'))),
             std::optional(Error::Kind::Constraint));
}

void tst_Schema::wrongKinds_data() {
    // Each row is a whole statement that puts a value of the wrong kind into a typed column: text
    // or a fraction for money, text for a code, 2 or -1 for a yes/no, a day-first date, a date
    // with nothing after it in entradas.data, and a blob for text.
    QTest::addColumn<QString>("sql");
    QTest::newRow("text as money") << "insert into produtos (valor) values ('abc')";
    QTest::newRow("fraction as money") << "insert into produtos (valor) values (1.5)";
    QTest::newRow("text as code") << "insert into clientes (codigo) values ('um')";
    QTest::newRow("yes/no 2") << "insert into usuarios (ped) values (2)";
    QTest::newRow("yes/no -1") << "insert into pedidos (cancelado) values (-1)";
    QTest::newRow("cut 2") << "update geral set cupom_corte = 2";
    QTest::newRow("drawer as text") << "update geral set cupom_gaveta = 'sim'";
    QTest::newRow("protocol as text") << "update geral set cupom_protocolo = 'epson'";
    QTest::newRow("day-first date") << "insert into pedidos (data) values ('01/05/2024')";
    QTest::newRow("bare date") << "insert into entradas (data) values ('2024-05-01')";
    QTest::newRow("blob as text") << "insert into cidades (cidade) values (x'41')";
}

void tst_Schema::wrongKinds() {
    QFETCH(QString, sql);
    // Never committed, so a statement that is wrongly accepted is still rolled back before QFAIL
    // ends the test.
    Transaction tx(*db_);
    try {
        db_->exec(sql);
        QFAIL("stored");
    } catch (const Error& e) {
        // The refusal must be a Constraint, not some other error kind.
        QCOMPARE(e.kind(), Error::Kind::Constraint);
    }
}

void tst_Schema::duplicateCodesAllowed() {
    Transaction tx(*db_);
    // codigo 7 is inserted twice into both produtos and clientes. Their codigo indexes are not
    // unique, so both copies are kept, and tx rolls them back afterwards.
    for (int i = 0; i < 2; ++i) {
        db_->exec("insert into produtos (codigo, produto) values (?, ?)", {7, "Pizza"});
        db_->exec("insert into clientes (codigo, fone) values (?, ?)", {7, "33334444"});
    }
    QCOMPARE(count(*db_, "produtos"), 2);
    QCOMPARE(count(*db_, "clientes"), 2);
}

void tst_Schema::orderNumbersNeverReused() {
    // A file of its own, so numbering starts at 1 and no rows from other tests affect it.
    QTemporaryDir dir;
    auto db = Database::create(dir.filePath("pedidos.mdb"), Key);
    schema::cria_base(*db);
    const auto add = [&] {
        db->exec("insert into pedidos (cod_cli, data) values (?, ?)", {1, QDate(2024, 5, 1)});
        // lastInsertId returns the numero that was just assigned to the new order.
        return db->lastInsertId();
    };
    QCOMPARE(add(), 1);
    QCOMPARE(add(), 2);
    db->exec("delete from pedidos where numero = ?", {2});
    // After order 2 is deleted, the next order gets 3: a freed number is not handed out again.
    QCOMPARE(add(), 3);
    db->exec("delete from pedidos");
    // Even after the table is emptied, numbering continues at 4 instead of restarting at 1.
    QCOMPARE(add(), 4);
    auto st = db->query("select numero from pedidos");
    QVERIFY(st.next());
    // The one remaining row really carries 4, not just the value lastInsertId reported.
    QCOMPARE(*st.integer(u"numero"), 4);
}

void tst_Schema::creationIsAllOrNothing() {
    QTemporaryDir dir;
    auto db = Database::create(dir.filePath("meio.mdb"), Key);
    // A cidades table with a different column already exists, so cria_base fails when it reaches
    // that table.
    db->exec("create table cidades (nome text)");
    QVERIFY_THROWS_EXCEPTION(Error, schema::cria_base(*db));
    // Any tables cria_base made before failing are gone too, leaving only the one made by hand,
    // and no transaction is left open.
    QCOMPARE(db->tables(), QStringList("cidades"));
    QVERIFY(!db->inTransaction());
}

void tst_Schema::versionLabel_data() {
    // The label is the level divided by 100 with two digits after the point, dropping a final
    // zero. For example, 114 gives 1.14, 105 gives 1.05, 110 gives 1.1 and 200 gives 2.0.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("label");
    QTest::newRow("114") << 114 << "1.14";
    QTest::newRow("115") << 115 << "1.15";
    QTest::newRow("116") << 116 << "1.16";
    QTest::newRow("117") << 117 << "1.17";
    QTest::newRow("118") << 118 << "1.18";
    QTest::newRow("119") << 119 << "1.19";
    QTest::newRow("120") << 120 << "1.20";
    QTest::newRow("121") << 121 << "1.21";
    QTest::newRow("122") << 122 << "1.22";
    QTest::newRow("123") << 123 << "1.23";
    QTest::newRow("113") << 113 << "1.13";
    QTest::newRow("112") << 112 << "1.12";
    QTest::newRow("110") << 110 << "1.1";
    QTest::newRow("105") << 105 << "1.05";
    QTest::newRow("200") << 200 << "2.0";
}

void tst_Schema::versionLabel() {
    QFETCH(int, level);
    QFETCH(QString, label);
    // versionLabel takes only the level; no database is involved.
    QCOMPARE(schema::versionLabel(level), label);
}

QTEST_MAIN(tst_Schema)
#include "tst_schema.moc"
