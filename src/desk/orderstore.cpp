#include "orderstore.h"

#include "database.h"
#include "deliveries.h"
#include "phonenumbers.h"

#include <algorithm>

namespace varunda {

namespace {

Customer customerFrom(const db::Statement& row) {
    Customer c;
    c.codigo = row.integer(u"codigo").value_or(0);
    c.fone = row.text(u"fone").value_or(QString());
    c.nome = row.text(u"nome").value_or(QString());
    c.endereco = row.text(u"endereco").value_or(QString());
    c.bairro = row.text(u"bairro").value_or(QString());
    c.complemento = row.text(u"complemento").value_or(QString());
    c.cep = row.text(u"cep").value_or(QString());
    c.cidade = row.text(u"cidade").value_or(QString());
    c.data_aniv = row.date(u"data_aniv");
    return c;
}

// Whether the query finds a row; the statement is done with before anything is written.
bool found(db::Database& db, const QString& sql, std::initializer_list<db::Param> params) {
    auto st = db.query(sql, params);
    return st.next();
}

} // namespace

QString ultimoItemGravado() {
    return QStringLiteral(
        "Um pedido gravado não pode ficar sem itens. Para desfazê-lo, use \"Cancelar Pedido\".");
}

std::int32_t OrderStore::grava(const Order& order, const OrderHeader& header) {
    // A fee-only order would stand on the board and in every sum with nothing to deliver.
    if (order.isEmpty())
        throw OrderRefused(QStringLiteral("Pedido sem itens."));
    if (!order.totalWith(header.taxa))
        throw OrderRefused(limiteDoTotal());
    try {
        // Another desk storing an order for the same products may make the server give up on
        // this one (a deadlock): the whole save is then made again.
        return db::retryingConflicts(db_, [&] { return gravaUmaVez(order, header); });
    } catch (const db::Error& e) {
        if (e.kind() != db::Error::Kind::OutcomeUnknown)
            throw;
        // Saving a stored order again is harmless, but whether this one took is not known.
        if (order.stored() || order.chave().isEmpty())
            throw SaveUnconfirmed(order.numero());
        std::optional<std::int32_t> numero;
        try {
            numero = numeroPorChave(order.chave());
        } catch (const db::Error& lookup) {
            qWarning("Gravação do pedido sem confirmação: %s", qPrintable(lookup.message()));
            throw SaveUnconfirmed(0);
        }
        if (numero)
            return *numero;
        throw db::Error(db::Error::Kind::CannotOpen,
                        QStringLiteral("a conexão caiu antes da confirmação; o pedido não foi gravado"),
                        e.sql(), {});
    }
}

std::optional<std::int32_t> OrderStore::numeroPorChave(const QString& chave) {
    auto row = db_.query(QStringLiteral("select numero from pedidos where chave=?"), {chave});
    if (!row.next())
        return std::nullopt;
    return std::int32_t(row.integer(u"numero").value_or(0));
}

std::int32_t OrderStore::gravaUmaVez(const Order& order, const OrderHeader& header) {
    db::Transaction tx(db_);
    const Money total = *order.totalWith(header.taxa);
    const db::Param troco = header.troco_para ? db::Param(*header.troco_para) : db::Param(nullptr);
    const db::Param pagamento =
        header.pagamento ? db::Param(paymentCode(*header.pagamento)) : db::Param(nullptr);
    std::int32_t numero = order.numero();
    // Stored by an earlier save whose answer was lost: this one saves it again.
    if (!order.stored() && !order.chave().isEmpty())
        numero = numeroPorChave(order.chave()).value_or(0);
    if (numero != 0) {
        // Only an order not cancelled is rewritten: a cancel at another desk in the meantime
        // has given its stock back, and storing it would take the order up again without it.
        if (db_.exec(QStringLiteral("update pedidos set cod_cli=?, total=?, taxa=?, data=?, hora=?, obs=?, "
                                    "cancelado=?, pagamento=?, troco_para=? where numero=? "
                                    "and (cancelado is null or cancelado=?)"),
                     {qlonglong(header.cod_cli), total, header.taxa, header.data, header.hora, header.obs,
                      false, pagamento, troco, numero, false}) == 0) {
            if (found(db_, QStringLiteral("select numero from pedidos where numero=?"), {numero}))
                throw OrderCancelled(numero);
            throw OrderGone(numero);
        }
        // The earlier items go; their exits stay and are matched below.
        db_.exec(QStringLiteral("delete from itens_pedido where numero=?"), {numero});
    } else {
        db_.exec(
            QStringLiteral("insert into pedidos (cod_cli, total, taxa, data, hora, obs, cancelado, chave, "
                           "pagamento, troco_para, situacao) values (?,?,?,?,?,?,?,?,?,?,'A')"),
            {qlonglong(header.cod_cli), total, header.taxa, header.data, header.hora, header.obs, false,
             order.chave().isEmpty() ? db::Param(nullptr) : db::Param(order.chave()), pagamento, troco});
        numero = std::int32_t(db_.lastInsertId());
    }

    struct StockExit {
        qlonglong code;
        Money quantidade;
    };
    QList<StockExit> exits;
    for (const OrderLine& line : order.lines()) {
        const qlonglong code = line.cod_pro;
        // The unit price as sold: read back from the amount, 0,5 x 33,33 would be 33,34.
        db_.exec(
            QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot, preco) "
                           "values (?,?,?,?,?,?)"),
            {numero, code, line.quantidade, line.descricao, line.total, line.unitario});
        if (found(db_,
                  QStringLiteral("select numero from saidas where numero=? and cod_pro=? and quantidade=?"),
                  {numero, code, line.quantidade}))
            continue; // stored before: its stock has already moved
        db_.exec(QStringLiteral("insert into saidas (numero, cod_pro, quantidade) values (?,?,?)"),
                 {numero, code, line.quantidade});
        exits.append({code, line.quantidade});
    }
    // The stock rows are taken in product order, whatever the lines' order: two desks saving
    // orders of the same products never wait for each other crosswise (a deadlock, which the
    // server only ends after a second).
    std::stable_sort(exits.begin(), exits.end(),
                     [](const StockExit& a, const StockExit& b) { return a.code < b.code; });
    for (const StockExit& exit : exits) {
        // A product whose stock is kept must take the exit: a row replaced under the save
        // (a restore at another desk) would otherwise lose it without a word. Read afterwards,
        // the row shows the replacement the update could not reach.
        if (db_.exec(QStringLiteral("update produtos set estoque_atual=estoque_atual-? "
                                    "where codigo=? and controle_estoque=?"),
                     {exit.quantidade, exit.code, true}) == 0 &&
            found(db_, QStringLiteral("select codigo from produtos where codigo=? and controle_estoque=?"),
                  {exit.code, true}))
            throw db::Error(
                db::Error::Kind::Other,
                QStringLiteral("o produto %1 foi excluído ou substituído durante a gravação").arg(exit.code),
                {}, {});
    }
    // Every deliveries board open on the server reads its list again.
    db_.notify(Deliveries::channel());
    tx.commit();
    return numero;
}

bool OrderStore::removeLine(std::int32_t numero, const OrderLine& line) {
    return db::retryingConflicts(db_, [&] { return removeLineOnce(numero, line); });
}

bool OrderStore::removeLineOnce(std::int32_t numero, const OrderLine& line) {
    db::Transaction tx(db_);
    const qlonglong code = line.cod_pro;
    // The order's row is taken first, as a cancel takes it, so that the two never return the
    // same line's stock; a cancelled order keeps its lines.
    if (db_.exec(QStringLiteral("update pedidos set total=total where numero=? and (cancelado is null or "
                                "cancelado=?)"),
                 {numero, false}) == 0 &&
        found(db_, QStringLiteral("select numero from pedidos where numero=?"), {numero}))
        throw OrderCancelled(numero);
    if (!found(db_, QStringLiteral("select numero from saidas where numero=? and cod_pro=? and quantidade=?"),
               {numero, code, line.quantidade}))
        return false;
    // The stored order keeps at least one line: without any it would be a fee alone, still
    // on the board and in every sum.
    if (!found(db_, QStringLiteral("select cod_pro from itens_pedido where numero=? and cod_pro<>?"),
               {numero, code}))
        throw OrderRefused(ultimoItemGravado());
    db_.exec(QStringLiteral("delete from saidas where numero=? and cod_pro=? and quantidade=?"),
             {numero, code, line.quantidade});
    db_.exec(QStringLiteral("update produtos set estoque_atual=estoque_atual+? "
                            "where codigo=? and controle_estoque=?"),
             {line.quantidade, code, true});
    db_.exec(QStringLiteral("delete from itens_pedido where cod_pro=? and numero=?"), {code, numero});
    // The stored total follows its lines: the remaining ones and the fee.
    db_.exec(QStringLiteral("update pedidos set total=taxa+coalesce((select sum(valor_tot) from itens_pedido "
                            "where itens_pedido.numero=pedidos.numero),0) where numero=?"),
             {numero});
    tx.commit();
    return true;
}

std::optional<Customer> OrderStore::customerByFone(const QString& fone) {
    auto row = db_.query(QStringLiteral("select * from clientes where fone=?"), {fone});
    if (!row.next())
        return std::nullopt;
    return customerFrom(row);
}

std::optional<Customer> OrderStore::procuraCliente(const QString& typed, const QString& dddLocal) {
    for (const QString& key : chavesDeBusca(typed, dddLocal)) {
        if (auto customer = customerByFone(key))
            return customer;
    }
    return std::nullopt;
}

std::optional<Customer> OrderStore::customerByCode(std::int64_t codigo) {
    auto row = db_.query(QStringLiteral("select * from clientes where codigo=?"), {qlonglong(codigo)});
    if (!row.next())
        return std::nullopt;
    return customerFrom(row);
}

std::optional<Product> OrderStore::product(std::int64_t codigo) {
    auto row = db_.query(QStringLiteral("select codigo, produto, valor from produtos where codigo=?"),
                         {qlonglong(codigo)});
    if (!row.next())
        return std::nullopt;
    return Product{codigo, row.text(u"produto").value_or(QString()), row.money(u"valor").value_or(Money())};
}

QList<HistoryOrder> OrderStore::history(std::int64_t cod_cli) {
    QList<HistoryOrder> out;
    auto rows = db_.query(
        QStringLiteral("select numero, data, taxa, total, obs, pagamento, troco_para, cancelado, motivo "
                       "from pedidos where cod_cli=? order by data, numero"),
        {qlonglong(cod_cli)});
    while (rows.next()) {
        HistoryOrder o;
        o.numero = std::int32_t(rows.integer(u"numero").value_or(0));
        o.data = rows.date(u"data");
        o.taxa = rows.money(u"taxa").value_or(Money());
        o.total = rows.money(u"total").value_or(Money());
        o.obs = rows.text(u"obs").value_or(QString());
        o.pagamento = paymentFromCode(rows.text(u"pagamento").value_or(QString()));
        o.troco_para = rows.money(u"troco_para");
        o.cancelado = rows.boolean(u"cancelado").value_or(false);
        o.motivo = rows.text(u"motivo").value_or(QString());
        out.append(o);
    }
    return out;
}

QList<StoredItem> OrderStore::items(std::int32_t numero) {
    QList<StoredItem> out;
    auto rows = db_.query(
        QStringLiteral("select qtde, cod_pro, desc_pro, valor_tot, preco from itens_pedido where numero=?"),
        {numero});
    while (rows.next()) {
        StoredItem item;
        item.qtde = rows.money(u"qtde").value_or(Money());
        item.cod_pro = rows.integer(u"cod_pro").value_or(0);
        item.desc_pro = rows.text(u"desc_pro").value_or(QString());
        item.valor_tot = rows.money(u"valor_tot").value_or(Money());
        item.preco = rows.money(u"preco");
        out.append(item);
    }
    return out;
}

std::optional<StoredOrder> OrderStore::order(std::int32_t numero) {
    auto row = db_.query(QStringLiteral("select * from pedidos where numero=?"), {numero});
    if (!row.next())
        return std::nullopt;
    StoredOrder o;
    o.numero = numero;
    o.cod_cli = row.integer(u"cod_cli").value_or(0);
    o.taxa = row.money(u"taxa").value_or(Money());
    o.total = row.money(u"total").value_or(Money());
    o.data = row.date(u"data");
    o.hora = row.time(u"hora");
    o.obs = row.text(u"obs").value_or(QString());
    o.pagamento = paymentFromCode(row.text(u"pagamento").value_or(QString()));
    o.troco_para = row.money(u"troco_para");
    return o;
}

} // namespace varunda
