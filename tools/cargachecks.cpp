/*
 * Checks a finished load run against the database. readBaseline records the highest order number
 * and each stock-controlled product's stock and movement sums before the run. Journal::take
 * gathers, by key, what each desk printed about every save, and checkInvariants compares the rows
 * found afterwards with both. Orders are matched to the journal by their chave among rows numbered
 * above the baseline, and stock entries by any chave a desk journaled. Each invariant becomes one
 * Check with a pass flag and a short account of what was found, so readBaseline must run before
 * the desks start.
 */
#include "cargachecks.h"

#include "database.h"

#include <QMap>
#include <tuple>

namespace varunda::carga {

namespace {

// Expects a query whose single row has an integer column named n; no row, or a null n, counts as
// 0.
std::int64_t number(db::Database& db, const QString& sql, std::initializer_list<db::Param> params = {}) {
    auto row = db.query(sql, params);
    return row.next() ? row.integer(u"n").value_or(0) : 0;
}

// Rows of a grouped query whose duplicates are counted.
Check unique(db::Database& db, const QString& what, const QString& table, const QString& column) {
    // Counts the values that occur more than once, not the surplus rows: three clients sharing one
    // telephone give n = 1.
    const std::int64_t n =
        number(db, QStringLiteral("select count(*) as n from (select %1 from %2 group by %1 "
                                  "having count(*) > 1) d")
                       .arg(column, table));
    return {what, n == 0, n == 0 ? QStringLiteral("nenhum repetido") : QStringLiteral("%1 repetidos").arg(n)};
}

// The outcomes told against the rows found under each key: told stored, exactly once (under
// the number told); told failed, absent; unknown, at most once.
Check keys(const QString& what, const QHash<QString, SaveOutcomes>& told,
           const QHash<QString, QList<std::int32_t>>& stored) {
    int ok = 0, failed = 0, unknown = 0;
    QStringList wrong;
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        const SaveOutcomes& o = it.value();
        const QList<std::int32_t> rows = stored.value(it.key());
        QString fault;
        // A key is judged by the best outcome it was told over all its attempts: ok wins over
        // unknown, and unknown over failed. So a key told unknown and then ok on a retry must be
        // stored exactly once.
        if (o.ok) {
            ++ok;
            // A confirmed save must give exactly one row. If a number was reported, it must be
            // that row's number, and two different reported numbers for one key are a fault even
            // when one row is found.
            if (rows.size() != 1)
                fault = QStringLiteral("confirmada, gravada %1 vez(es)").arg(rows.size());
            else if (o.numbers.size() > 1 || (!o.numbers.isEmpty() && !o.numbers.contains(rows.first())))
                fault = QStringLiteral("confirmada com outro número");
        } else if (o.unknown) {
            ++unknown;
            // An unconfirmed save may or may not have landed, so only a duplicate is wrong.
            if (rows.size() > 1)
                fault = QStringLiteral("sem confirmação, gravada %1 vezes").arg(rows.size());
        } else {
            // Keys told refused or failed end up here, since take marks both as failed: nothing
            // may be stored under them.
            ++failed;
            if (!rows.isEmpty())
                fault = QStringLiteral("recusada, mas gravada %1 vez(es)").arg(rows.size());
        }
        if (!fault.isEmpty())
            wrong << it.key() + QStringLiteral(": ") + fault;
    }
    QString found =
        QStringLiteral("%1 confirmadas, %2 falhas, %3 sem confirmação").arg(ok).arg(failed).arg(unknown);
    // Only the first wrong key is quoted, next to the number of wrong keys.
    if (!wrong.isEmpty())
        found += QStringLiteral("; %1 erradas, p.ex. %2").arg(wrong.size()).arg(wrong.first());
    return {what, wrong.isEmpty(), found};
}

using Line = std::tuple<std::int64_t, std::int64_t, std::int64_t>; // numero, cod_pro, quantity

// Maps each (order, product, quantity) line to how many rows carry it. The query must bind one
// parameter, the order number to start after, and return the columns numero, cod_pro, q and n.
QMap<Line, std::int64_t> lines(db::Database& db, const QString& sql, std::int64_t after) {
    QMap<Line, std::int64_t> out;
    auto rows = db.query(sql, {qlonglong(after)});
    while (rows.next())
        out[{rows.integer(u"numero").value_or(0), rows.integer(u"cod_pro").value_or(0),
             rows.integer(u"q").value_or(0)}] += rows.integer(u"n").value_or(0);
    return out;
}

// Only products with stock control get an entry, and movement sums of other products are dropped
// by the find below. A controlled product with no rows in a table keeps zero for that field.
QHash<std::int64_t, StockFigures> stockFigures(db::Database& db) {
    QHash<std::int64_t, StockFigures> out;
    auto products = db.query(
        QStringLiteral("select codigo, estoque_atual from produtos where controle_estoque=?"), {true});
    while (products.next())
        out[products.integer(u"codigo").value_or(0)].estoque = products.integer(u"estoque_atual").value_or(0);
    // Fills one StockFigures field, chosen by pointer to member, with the per-product sum of
    // quantity from the named table.
    const auto sums = [&](const QString& table, std::int64_t StockFigures::*field) {
        auto rows = db.query(
            QStringLiteral("select cod_pro, sum(quantidade) as q from %1 group by cod_pro").arg(table));
        while (rows.next()) {
            const auto it = out.find(rows.integer(u"cod_pro").value_or(0));
            if (it != out.end())
                (*it).*field = rows.integer(u"q").value_or(0);
        }
    };
    sums(QStringLiteral("entradas"), &StockFigures::entradas);
    sums(QStringLiteral("saidas"), &StockFigures::saidas);
    sums(QStringLiteral("devolucoes"), &StockFigures::devolucoes);
    return out;
}

} // namespace

// Accepts desk lines "save <key> <outcome> <number> ..." and "entry <key> <outcome> ...". Any
// other first word, or fewer than three fields, returns false and leaves the line to the caller.
// Every attempt under one key adds its flag to the same SaveOutcomes.
bool Journal::take(const QString& line) {
    const QStringList f = line.split(QLatin1Char(' '));
    const bool order = f.value(0) == QLatin1String("save");
    if ((!order && f.value(0) != QLatin1String("entry")) || f.size() < 3)
        return false;
    SaveOutcomes& o = (order ? orders : entries)[f[1]];
    // Only "ok" and "unknown" are told apart; "refused", "failed" or any other word sets failed.
    // An ok order line without a fourth field records number 0.
    if (f[2] == QLatin1String("ok")) {
        o.ok = true;
        if (order)
            o.numbers.insert(f.value(3).toInt());
    } else if (f[2] == QLatin1String("unknown")) {
        o.unknown = true;
    } else {
        o.failed = true;
    }
    return true;
}

Baseline readBaseline(db::Database& db) {
    Baseline b;
    // coalesce gives 0 on an empty order table, so that every order of the run then counts as new.
    b.lastOrder = number(db, QStringLiteral("select coalesce(max(numero), 0) as n from pedidos"));
    b.stock = stockFigures(db);
    return b;
}

QList<Check> checkInvariants(db::Database& db, const Baseline& before, const Journal& journal) {
    QList<Check> checks;

    // Keys of the run's orders, each with the numbers stored under it; a key saved twice shows two
    // numbers.
    QHash<QString, QList<std::int32_t>> orders;
    {
        auto rows = db.query(QStringLiteral("select chave, numero from pedidos where numero > ?"),
                             {qlonglong(before.lastOrder)});
        while (rows.next())
            orders[rows.text(u"chave").value_or(QString())].append(
                std::int32_t(rows.integer(u"numero").value_or(0)));
    }
    checks << keys(QStringLiteral("pedidos: cada gravação confirmada está lá uma vez, cada falha não está"),
                   journal.orders, orders);
    // fresh counts every new order row, and strays counts those whose key appears in no desk line.
    int strays = 0, fresh = 0;
    for (auto it = orders.cbegin(); it != orders.cend(); ++it) {
        fresh += int(it.value().size());
        if (!journal.orders.contains(it.key()))
            strays += int(it.value().size());
    }
    checks << Check{QStringLiteral("pedidos: nenhum gravado sem que um balcão o pedisse"), strays == 0,
                    QStringLiteral("%1 pedidos novos, %2 sem registro nos balcões").arg(fresh).arg(strays)};

    // Entries have no run boundary, so only keys some desk journaled are gathered, and older
    // entries are left out. The appended 0 only stands for a row: entries report no number, so
    // keys skips the number comparison for them.
    QHash<QString, QList<std::int32_t>> entries;
    {
        auto rows = db.query(QStringLiteral("select chave from entradas where chave is not null"));
        while (rows.next()) {
            const QString chave = rows.text(u"chave").value_or(QString());
            if (journal.entries.contains(chave))
                entries[chave].append(0);
        }
    }
    checks << keys(QStringLiteral("entradas: cada gravação confirmada está lá uma vez, cada falha não está"),
                   journal.entries, entries);

    // These uniqueness checks cover the whole tables, rows from before the run included.
    checks << unique(db, QStringLiteral("números de pedido únicos"), QStringLiteral("pedidos"),
                     QStringLiteral("numero"));
    checks << unique(db, QStringLiteral("códigos de cliente únicos"), QStringLiteral("clientes"),
                     QStringLiteral("codigo"));
    checks << unique(db, QStringLiteral("códigos de produto únicos"), QStringLiteral("produtos"),
                     QStringLiteral("codigo"));
    checks << unique(db, QStringLiteral("códigos de entregador únicos"), QStringLiteral("entregadores"),
                     QStringLiteral("codigo"));
    checks << unique(db, QStringLiteral("nenhum telefone de cliente gravado duas vezes"),
                     QStringLiteral("clientes"), QStringLiteral("fone"));

    // Orphan item and exit lines are searched in the whole table, not only among the run's orders.
    for (const QString& table : {QStringLiteral("itens_pedido"), QStringLiteral("saidas")}) {
        const std::int64_t n = number(
            db, QStringLiteral("select count(*) as n from %1 t where not exists (select 1 from pedidos p "
                               "where p.numero = t.numero)")
                    .arg(table));
        checks << Check{QStringLiteral("nenhuma linha de %1 sem o seu pedido").arg(table), n == 0,
                        QStringLiteral("%1 sem pedido").arg(n)};
    }

    {
        // Items and exits of the run's orders are grouped alike, so each order line must have as
        // many exits with the same product and quantity as it has items.
        const auto items =
            lines(db,
                  QStringLiteral("select numero, cod_pro, qtde as q, count(*) as n from itens_pedido "
                                 "where numero > ? group by numero, cod_pro, qtde"),
                  before.lastOrder);
        const auto exits =
            lines(db,
                  QStringLiteral("select numero, cod_pro, quantidade as q, count(*) as n from saidas "
                                 "where numero > ? group by numero, cod_pro, quantidade"),
                  before.lastOrder);
        int differ = 0;
        QString example;
        // Only the keys of all are read, so it holds the union of both maps; a count missing on
        // either side reads as 0 through value().
        QMap<Line, std::int64_t> all = items;
        for (auto it = exits.cbegin(); it != exits.cend(); ++it)
            all.insert(it.key(), 0);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (items.value(it.key()) == exits.value(it.key()))
                continue;
            ++differ;
            if (example.isEmpty())
                example = QStringLiteral("; p.ex. pedido %1, produto %2: %3 itens, %4 saídas")
                              .arg(std::get<0>(it.key()))
                              .arg(std::get<1>(it.key()))
                              .arg(items.value(it.key()))
                              .arg(exits.value(it.key()));
        }
        checks << Check{
            QStringLiteral("as saídas dos pedidos novos batem com os seus itens"), differ == 0,
            QStringLiteral("%1 linhas conferidas, %2 diferentes%3").arg(all.size()).arg(differ).arg(example)};
    }

    {
        const auto after = stockFigures(db);
        int differ = 0;
        QString example;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!before.stock.contains(it.key()))
                continue; // a product that began to keep stock during the run
            const StockFigures& a = before.stock[it.key()];
            const StockFigures& b = it.value();
            // Example: before, estoque 50000, entradas 100000 and saidas 50000; after, entradas
            // 120000 and saidas 80000, devolucoes unchanged. The expected stock is then 50000 +
            // 20000 - 30000 = 40000, shown as 4 once the message divides the raw value by 10000.
            const std::int64_t expected =
                a.estoque + (b.entradas - a.entradas) - (b.saidas - a.saidas) + (b.devolucoes - a.devolucoes);
            if (expected == b.estoque)
                continue;
            ++differ;
            if (example.isEmpty())
                example = QStringLiteral("; p.ex. produto %1: estoque %2, esperado %3")
                              .arg(it.key())
                              .arg(double(b.estoque) / 10000)
                              .arg(double(expected) / 10000);
        }
        checks << Check{QStringLiteral("estoque = inicial + entradas - saídas + devoluções"), differ == 0,
                        QStringLiteral("%1 produtos com estoque, %2 diferentes%3")
                            .arg(after.size())
                            .arg(differ)
                            .arg(example)};
    }
    return checks;
}

} // namespace varunda::carga
