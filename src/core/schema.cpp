#include "schema.h"

#include "database.h"

#include <vector>

namespace varunda::schema {

namespace {

// Each engine writes these in its own terms (db::Database::columnDefinition).
using Type = db::ColumnType;

struct Column {
    const char* name;
    Type type;
    int width = 0;             // Text only
    bool emptyAllowed = false; // Text only
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

// The layout of level 123, tables and columns in creation order.
const std::vector<Table>& layout() {
    static const std::vector<Table> tables = {
        {"geral",
         {{"versao", Type::Integer},
          {"linha1", Type::Text, 46, true},
          {"linha2", Type::Text, 46, true},
          {"linha3", Type::Text, 46, true},
          {"impressora", Type::Integer},
          {"linha4", Type::Text, 46, true},
          {"taxa", Type::Currency},
          {"moeda", Type::Integer},
          {"cotacao", Type::Currency},
          {"fone_numero", Type::Text, 1, true},
          // Level 114: the business's own area code and the caller-ID source.
          {"ddd_local", Type::Text, 2, true},
          {"bina_fonte", Type::Text, 1, true},
          {"bina_endereco", Type::Text, 80, true},
          {"bina_inicio", Type::Text, 40, true},
          // Level 115: the ticket printer's protocol (0 plain text, 1 ESC/POS Epson, 2 ESC/POS
          // Bematech), its port (empty: the default one), paper cut and cash drawer.
          {"cupom_protocolo", Type::Integer},
          {"cupom_porta", Type::Text, 80, true},
          {"cupom_corte", Type::YesNo},
          {"cupom_gaveta", Type::YesNo},
          // Level 118: the shop's PIX key, and the receiver's name and city the payment code
          // carries (at most 77, 25 and 15 characters in the code).
          {"pix_chave", Type::Text, 77, true},
          {"pix_nome", Type::Text, 25, true},
          {"pix_cidade", Type::Text, 15, true},
          // Level 120: minutes after which an order not yet delivered stands out on the board.
          {"entrega_limite", Type::Integer},
          // Level 121: the ticket printer's width in characters (48, 42 or 32).
          {"cupom_colunas", Type::Integer},
          // Level 123: the folder the last backup went to or came from, when the last backup
          // was made, and the days after which the desk says it is old (0: never).
          {"backup_pasta", Type::Text, 255, true},
          {"backup_data", Type::DateTime},
          {"backup_aviso", Type::Integer}}},
        {"usuarios",
         {{"codigo", Type::Long},
          {"usuario", Type::Text, 10},
          // Holds a salted password hash string, hence far wider than any password.
          {"senha", Type::Text, 128},
          {"data_cadastro", Type::DateTime},
          {"ped", Type::YesNo},
          {"pro", Type::YesNo},
          {"cli", Type::YesNo},
          {"rel", Type::YesNo},
          {"usu", Type::YesNo},
          {"con", Type::YesNo},
          {"ent", Type::YesNo},
          {"bac", Type::YesNo},
          {"exc", Type::YesNo},
          // Level 120: the right to the deliveries board.
          {"etg", Type::YesNo}}},
        {"produtos",
         {{"codigo", Type::Long},
          {"produto", Type::Text, 30},
          {"valor", Type::Currency},
          {"controle_estoque", Type::YesNo},
          {"estoque_atual", Type::Currency},
          // Level 117: the name's sort key, kept by the database itself (keepSortKey).
          {"produto_ordem", Type::Text, 30, true}}},
        {"saidas", {{"numero", Type::Long}, {"cod_pro", Type::Long}, {"quantidade", Type::Currency}}},
        // Level 116: the key a desk gives an entry or an order before sending it, by which it
        // finds out whether a save whose answer was lost was stored (null in older rows).
        {"entradas",
         {{"cod_pro", Type::Long},
          {"quantidade", Type::Currency},
          {"data", Type::DateTime},
          {"chave", Type::Text, 36}}},
        {"clientes",
         {{"codigo", Type::Long},
          // Area code and a nine-digit mobile number since level 114.
          {"fone", Type::Text, 11},
          {"nome", Type::Text, 40, true},
          {"endereco", Type::Text, 40, true},
          {"bairro", Type::Text, 20, true},
          {"cep", Type::Text, 9, true},
          {"cidade", Type::Text, 20, true},
          {"data_aniv", Type::DateTime},
          {"nome_ordem", Type::Text, 40, true},
          // Level 121: a point of reference for the deliverer ("Complemento").
          {"complemento", Type::Text, 60, true}}},
        {"cidades", {{"cidade", Type::Text, 20}}},
        // Level 119: the districts with a delivery fee of their own (districtfees.h).
        {"bairros", {{"bairro", Type::Text, 30}, {"taxa", Type::Currency}}},
        // Level 120: who takes the orders out; inactive ones stay for the orders they took.
        {"entregadores", {{"codigo", Type::Long}, {"nome", Type::Text, 30}, {"ativo", Type::YesNo}}},
        {"pedidos",
         {{"numero", Type::Counter},
          {"cod_cli", Type::Long},
          {"taxa", Type::Currency},
          {"total", Type::Currency},
          {"data", Type::DateTime},
          {"hora", Type::DateTime},
          {"obs", Type::Text, 40, true},
          {"cancelado", Type::YesNo},
          {"chave", Type::Text, 36},
          // Level 118: how the customer pays ("D" cash, "C" card, "P" PIX; null in older
          // rows) and the note to bring change for (null: none).
          {"pagamento", Type::Text, 1},
          {"troco_para", Type::Currency},
          // Level 120: where the order is ("A" waiting, "R" out with a deliverer, "E"
          // delivered; null in older rows), who took it, when it left and when it arrived.
          {"situacao", Type::Text, 1},
          {"cod_ent", Type::Long},
          {"saida", Type::DateTime},
          {"entrega", Type::DateTime},
          // Level 121: why the order was cancelled (null: not told, or not cancelled) and when
          // its deliverer settled up for it (null: not yet).
          {"motivo", Type::Text, 60, true},
          {"acerto", Type::DateTime}}},
        {"itens_pedido",
         {{"numero", Type::Long},
          {"cod_pro", Type::Long},
          {"qtde", Type::Currency},
          {"desc_pro", Type::Text, 30},
          {"valor_tot", Type::Currency},
          // Level 122: the unit price the line was sold at (null in older rows, whose unit
          // price is read back from valor_tot / qtde).
          {"preco", Type::Currency}}},
        // Level 121: what a cancelled order gave back to stock, one row per line, so that a
        // product's stock is its entries less its exits plus its returns.
        {"devolucoes",
         {{"numero", Type::Long},
          {"cod_pro", Type::Long},
          {"quantidade", Type::Currency},
          {"data", Type::DateTime}}},
        {"impressao_pedido",
         {{"qtde", Type::Integer},
          {"codigo", Type::Long},
          {"descricao", Type::Text, 30},
          {"val_unit", Type::Currency},
          {"val_total", Type::Currency}}},
    };
    return tables;
}

const Table& tableNamed(const char* name) {
    for (const auto& t : layout()) {
        if (qstrcmp(t.name, name) == 0)
            return t;
    }
    Q_UNREACHABLE();
}

} // namespace

QStringList tableNames() {
    QStringList out;
    for (const auto& t : layout())
        out << QString::fromLatin1(t.name);
    return out;
}

namespace {

const Column& columnNamed(const char* table, const char* name) {
    for (const auto& c : tableNamed(table).columns) {
        if (qstrcmp(c.name, name) == 0)
            return c;
    }
    Q_UNREACHABLE();
}

QString columnDefinition(const db::Database& db, const Column& c) {
    return db.columnDefinition({QString::fromLatin1(c.name), c.type, c.width, c.emptyAllowed});
}

QString createTableSql(const db::Database& db, const Table& t) {
    QStringList defs;
    for (const auto& c : t.columns)
        defs << columnDefinition(db, c);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QString::fromLatin1(t.name), defs.join(QStringLiteral(", ")));
}

QString addColumnSql(const db::Database& db, const char* table, const char* column) {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
        .arg(QString::fromLatin1(table), columnDefinition(db, columnNamed(table, column)));
}

// The sort keys of the lists (sortkey.h), each with the name it is made from.
struct SortKey {
    const char* table;
    const char* key;
    const char* source;
};
constexpr SortKey SortKeys[] = {{"produtos", "produto_ordem", "produto"}, {"clientes", "nome_ordem", "nome"}};

bool isSortKey(const char* table, const char* column) {
    for (const auto& k : SortKeys) {
        if (qstrcmp(k.table, table) == 0 && qstrcmp(k.key, column) == 0)
            return true;
    }
    return false;
}

void keepSortKeys(db::Database& db) {
    for (const auto& k : SortKeys)
        db.keepSortKey(QString::fromLatin1(k.table), QString::fromLatin1(k.key),
                       QString::fromLatin1(k.source));
}

// Index names are global to the file, so each carries its table's name.
const QStringList& indexStatements() {
    static const QStringList statements = {
        QStringLiteral("CREATE INDEX indice_produtos ON produtos (codigo)"),
        QStringLiteral("CREATE INDEX indice_clientes ON clientes (codigo)"),
        QStringLiteral("CREATE INDEX indice_pedidos ON pedidos (numero)"),
        // The order desk's look-ups: customer by key, order history, an order's lines and the
        // stock exits of an order.
        QStringLiteral("CREATE INDEX indice_clientes_fone ON clientes (fone)"),
        QStringLiteral("CREATE INDEX indice_pedidos_cod_cli ON pedidos (cod_cli)"),
        QStringLiteral("CREATE INDEX indice_itens_pedido_numero ON itens_pedido (numero)"),
        QStringLiteral("CREATE INDEX indice_saidas_numero ON saidas (numero, cod_pro)"),
        // The lookup dialogs' lists in reading order, read a page at a time without sorting
        // the whole register; and the reports' orders of a period. Plain indexes of the sort
        // keys: a collation of the program's would leave the file unusable to stock tools.
        QStringLiteral("CREATE INDEX indice_produtos_ordem ON produtos (produto_ordem, produto, codigo)"),
        QStringLiteral("CREATE INDEX indice_clientes_ordem ON clientes (nome_ordem, nome, codigo)"),
        QStringLiteral("CREATE INDEX indice_pedidos_data ON pedidos (data)"),
        // A save's key finds its row; one key is never stored twice (older rows have none).
        QStringLiteral("CREATE UNIQUE INDEX indice_pedidos_chave ON pedidos (chave)"),
        QStringLiteral("CREATE UNIQUE INDEX indice_entradas_chave ON entradas (chave)"),
        // The deliveries board's open orders of any day, a deliverer's orders to settle and
        // what a cancelled order returned.
        QStringLiteral("CREATE INDEX indice_pedidos_situacao ON pedidos (situacao)"),
        QStringLiteral("CREATE INDEX indice_pedidos_cod_ent ON pedidos (cod_ent, acerto)"),
        QStringLiteral("CREATE INDEX indice_devolucoes_numero ON devolucoes (numero, cod_pro)"),
    };
    return statements;
}

// The engine cannot change a column's declared type, so clientes is built anew with the
// wider key and its rows copied over; its indexes go with the old table and are made again
// afterwards with the others. Keys lose the blanks the older register padded them with.
void widenCustomerKey(db::Database& db) {
    const Table& clientes = tableNamed("clientes");
    QStringList names, values;
    for (const auto& c : clientes.columns) {
        // Not in the old table; filled with the sort keys' step or added by a later one.
        if (isSortKey(clientes.name, c.name) || qstrcmp(c.name, "complemento") == 0)
            continue;
        names << QString::fromLatin1(c.name);
        // An empty key (possible only in files older than the typed columns) is a missing one.
        values << (names.last() == QLatin1String("fone") ? QStringLiteral("NULLIF(fone, '')") : names.last());
    }
    db.exec(QStringLiteral("ALTER TABLE clientes RENAME TO clientes_113"));
    db.exec(createTableSql(db, clientes));
    db.exec(QStringLiteral("INSERT INTO clientes (%1) SELECT %2 FROM clientes_113")
                .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    db.exec(QStringLiteral("DROP TABLE clientes_113"));

    QStringList padded;
    {
        auto keys = db.query(QStringLiteral("SELECT DISTINCT fone FROM clientes WHERE fone LIKE ?"), {"% "});
        while (keys.next())
            padded << keys.text(u"fone").value_or(QString());
    }
    for (const QString& key : padded) {
        QString trimmed = key;
        while (trimmed.endsWith(QLatin1Char(' ')))
            trimmed.chop(1);
        // A key of blanks alone is no key: it becomes a missing one, as the column keeps it.
        db.exec(QStringLiteral("UPDATE clientes SET fone = ? WHERE fone = ?"),
                {trimmed.isEmpty() ? db::Param(nullptr) : db::Param(trimmed), key});
    }
}

} // namespace

std::optional<std::int64_t> newerLevel(db::Database& db) {
    auto geral = db.query(QStringLiteral("select versao from geral"));
    const auto level = geral.next() ? geral.integer(u"versao") : std::nullopt;
    if (level && *level > Level)
        return level;
    return std::nullopt;
}

QString newerLevelMessage(std::int64_t level) {
    return QStringLiteral("A base de dados foi feita por uma versão mais nova do programa (nível %1; este "
                          "programa usa o nível %2). Atualize o programa.")
        .arg(level)
        .arg(Level);
}

QString versionLabel(int level) {
    const QString digits = QString::number(level);
    if (digits.size() < 3)
        return digits;
    // The first versions had one decimal; from 1.11 on there are two, so that 1.20 follows 1.19.
    if ((level <= 110 || level % 100 == 0) && digits.endsWith(QLatin1Char('0')))
        return digits.left(1) + QLatin1Char('.') + digits.mid(1, 1);
    return digits.left(1) + QLatin1Char('.') + digits.right(2);
}

void cria_base(db::Database& db) {
    db::Transaction tx(db);
    db.prepareSchema();
    for (const auto& t : layout())
        db.exec(createTableSql(db, t));
    for (const auto& sql : indexStatements())
        db.exec(sql);
    keepSortKeys(db);
    db.exec(QStringLiteral(
                "insert into geral (versao, linha1, linha2, linha3, impressora, linha4, taxa, "
                "bina_inicio, cupom_protocolo, cupom_porta, cupom_corte, cupom_gaveta, pix_chave, pix_nome, "
                "pix_cidade, entrega_limite, cupom_colunas, backup_aviso) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Level, "", "", "", 1, "", Money(), DefaultModemStart, 0, "", false, false, "", "", "",
             DefaultDeliveryLimit, DefaultTicketColumns, DefaultBackupReminder});
    tx.commit();
}

void atualiza_base(db::Database& db, int versao) {
    db::Transaction tx(db);
    db.prepareSchema();

    // Each item is tried on its own; one that is already there (or cannot be added) is
    // skipped. A failed statement undoes only itself (its own inner transaction), unless the
    // engine gave up on the whole transaction, and then there is nothing left to continue.
    const auto attempt = [&db](const QString& sql) {
        try {
            db::Transaction step(db);
            db.exec(sql);
            step.commit();
        } catch (const db::Error&) {
            if (!db.inTransaction())
                throw;
        }
    };
    // In the engine's own column types.
    const auto addColumn = [&db](const char* table, const char* column) {
        return addColumnSql(db, table, column);
    };
    const auto createTable = [&db](const Table& t) { return createTableSql(db, t); };

    if (versao < 112) {
        attempt(addColumn("geral", "moeda"));
        attempt(addColumn("geral", "cotacao"));
        attempt(createTable(tableNamed("impressao_pedido")));
    }
    if (versao < 113) {
        attempt(addColumn("geral", "fone_numero"));
        attempt(addColumn("usuarios", "exc"));
    }
    if (versao < 114) {
        attempt(addColumn("geral", "ddd_local"));
        attempt(addColumn("geral", "bina_fonte"));
        attempt(addColumn("geral", "bina_endereco"));
        attempt(addColumn("geral", "bina_inicio"));
        db.exec(QStringLiteral("update geral set bina_inicio = ? where bina_inicio is null"),
                {DefaultModemStart});
        widenCustomerKey(db);
    }
    if (versao < 115) {
        attempt(addColumn("geral", "cupom_protocolo"));
        attempt(addColumn("geral", "cupom_porta"));
        attempt(addColumn("geral", "cupom_corte"));
        attempt(addColumn("geral", "cupom_gaveta"));
        // Plain text on the port of before, no cut, no drawer: the ticket prints as it did.
        db.exec(
            QStringLiteral("update geral set cupom_protocolo = coalesce(cupom_protocolo, 0), "
                           "cupom_porta = coalesce(cupom_porta, ''), cupom_corte = coalesce(cupom_corte, 0), "
                           "cupom_gaveta = coalesce(cupom_gaveta, 0)"));
    }
    if (versao < 116) {
        attempt(addColumn("pedidos", "chave"));
        attempt(addColumn("entradas", "chave"));
    }
    if (versao < 117) {
        for (const auto& k : SortKeys)
            attempt(addColumn(k.table, k.key));
        // The name indexes of before needed the program's own collation.
        attempt(QStringLiteral("DROP INDEX IF EXISTS indice_produtos_produto"));
        attempt(QStringLiteral("DROP INDEX IF EXISTS indice_clientes_nome"));
        keepSortKeys(db);
    }
    if (versao < 118) {
        attempt(addColumn("geral", "pix_chave"));
        attempt(addColumn("geral", "pix_nome"));
        attempt(addColumn("geral", "pix_cidade"));
        attempt(addColumn("pedidos", "pagamento"));
        attempt(addColumn("pedidos", "troco_para"));
        db.exec(QStringLiteral("update geral set pix_chave = coalesce(pix_chave, ''), "
                               "pix_nome = coalesce(pix_nome, ''), pix_cidade = coalesce(pix_cidade, '')"));
        // Earlier orders keep no payment: they show as not told rather than as cash.
    }
    if (versao < 119)
        attempt(createTable(tableNamed("bairros")));
    if (versao < 120) {
        attempt(addColumn("usuarios", "etg"));
        attempt(addColumn("geral", "entrega_limite"));
        db.exec(QStringLiteral("update geral set entrega_limite = coalesce(entrega_limite, ?)"),
                {DefaultDeliveryLimit});
        attempt(createTable(tableNamed("entregadores")));
        attempt(addColumn("pedidos", "situacao"));
        attempt(addColumn("pedidos", "cod_ent"));
        attempt(addColumn("pedidos", "saida"));
        attempt(addColumn("pedidos", "entrega"));
        // Whoever takes orders may follow them out the door.
        db.exec(QStringLiteral("update usuarios set etg = coalesce(ped, ?) where etg is null"), {false});
        // Earlier orders have no state: the board shows only what is stored from now on.
    }
    if (versao < 121) {
        attempt(addColumn("geral", "cupom_colunas"));
        db.exec(QStringLiteral("update geral set cupom_colunas = coalesce(cupom_colunas, ?)"),
                {DefaultTicketColumns});
        attempt(addColumn("clientes", "complemento"));
        attempt(addColumn("pedidos", "motivo"));
        attempt(addColumn("pedidos", "acerto"));
        attempt(createTable(tableNamed("devolucoes")));
    }
    if (versao < 122) {
        // Earlier lines keep no price: they show the one read back from their amount.
        attempt(addColumn("itens_pedido", "preco"));
    }
    if (versao < 123) {
        attempt(addColumn("geral", "backup_pasta"));
        attempt(addColumn("geral", "backup_data"));
        attempt(addColumn("geral", "backup_aviso"));
        // No backup of before is known: the desk says so until one is made.
        db.exec(QStringLiteral("update geral set backup_aviso = coalesce(backup_aviso, ?)"),
                {DefaultBackupReminder});
    }
    // The index on produtos.codigo came with level 112; the look-up indexes were never in
    // the older levels either.
    for (const auto& sql : indexStatements())
        attempt(QString(sql).replace(QStringLiteral(" INDEX "), QStringLiteral(" INDEX IF NOT EXISTS ")));

    // From here on a failure is not skipped: it rolls the whole upgrade back.
    db.exec(QStringLiteral("update geral set versao = ?, moeda = coalesce(moeda, 0)"), {Level});
    tx.commit();
}

} // namespace varunda::schema
