#include "settlement.h"

#include "database.h"
#include "datetime.h"
#include "failedanswer.h"
#include "windowlinks.h"

#include <QStringList>

namespace varunda {

namespace {

// What every list of a settling up reads; the condition picks the orders.
const QString OrderColumns = QStringLiteral(
    "select p.numero, p.data, p.hora, p.total, p.taxa, p.pagamento, p.troco_para, c.nome as cliente "
    "from pedidos p left join clientes c on c.codigo = p.cod_cli where ");

// Delivered, not cancelled (null reads as not cancelled) and not yet settled.
const QString Unsettled =
    QStringLiteral("p.situacao = 'E' and (p.cancelado is null or p.cancelado = ?) and p.acerto is null");

QList<SettlementOrder> readOrders(db::Statement rows) {
    QList<SettlementOrder> out;
    while (rows.next()) {
        SettlementOrder o;
        o.numero = std::int32_t(rows.integer(u"numero").value_or(0));
        o.data = rows.date(u"data").value_or(QDate());
        o.hora = rows.time(u"hora").value_or(QTime());
        o.cliente = rows.text(u"cliente").value_or(QString());
        o.pagamento = paymentFromCode(rows.text(u"pagamento").value_or(QString()));
        o.total = rows.money(u"total").value_or(Money());
        o.taxa = rows.money(u"taxa").value_or(Money());
        if (o.pagamento == PaymentMethod::Cash)
            o.troco = changeToCarry(rows.money(u"troco_para"), o.total);
        out.append(o);
    }
    return out;
}

QString numberList(const QList<std::int32_t>& numeros) {
    QStringList out;
    for (std::int32_t n : numeros)
        out << QString::number(n);
    return out.join(QStringLiteral(", "));
}

} // namespace

SettlementSums SettlementSums::of(const QList<SettlementOrder>& orders) {
    SettlementSums s;
    for (const auto& o : orders) {
        ++s.pedidos;
        s.taxas += o.taxa;
        s.total += o.total;
        s.troco += o.troco;
        if (!o.pagamento) {
            ++s.naoInformadoPedidos;
            s.naoInformado += o.total;
            continue;
        }
        switch (*o.pagamento) {
        case PaymentMethod::Cash:
            ++s.dinheiroPedidos;
            s.dinheiro += o.total;
            break;
        case PaymentMethod::Card:
            ++s.cartaoPedidos;
            s.cartao += o.total;
            break;
        case PaymentMethod::Pix:
            ++s.pixPedidos;
            s.pix += o.total;
            break;
        }
    }
    return s;
}

QList<SettlementDeliverer> Settlement::deliverers() {
    QList<SettlementDeliverer> out;
    auto rows = db_.query(QStringLiteral("select e.codigo, e.nome, e.ativo, "
                                         "(select count(*) from pedidos p where p.cod_ent = e.codigo and ") +
                              Unsettled +
                              QStringLiteral(") as pendentes from entregadores e "
                                             "order by e.nome collate ptbr, e.codigo"),
                          {false});
    while (rows.next())
        out.append({rows.integer(u"codigo").value_or(0), rows.text(u"nome").value_or(QString()),
                    rows.boolean(u"ativo").value_or(false), int(rows.integer(u"pendentes").value_or(0))});
    return out;
}

QList<SettlementOrder> Settlement::pending(std::int64_t codEnt) {
    return readOrders(db_.query(OrderColumns + QStringLiteral("p.cod_ent = ? and ") + Unsettled +
                                    QStringLiteral(" order by p.data, p.hora, p.numero"),
                                {qlonglong(codEnt), false}));
}

QList<SettlementOrder> Settlement::settled(std::int64_t codEnt, const QDateTime& momento) {
    return readOrders(db_.query(OrderColumns + QStringLiteral("p.cod_ent = ? and p.acerto = ? "
                                                              "order by p.data, p.hora, p.numero"),
                                {qlonglong(codEnt), momento}));
}

QList<PastSettlement> Settlement::history(std::int64_t codEnt) {
    QList<PastSettlement> out;
    auto rows = db_.query(QStringLiteral("select acerto, count(*) as pedidos from pedidos "
                                         "where cod_ent = ? and acerto is not null "
                                         "group by acerto order by acerto desc"),
                          {qlonglong(codEnt)});
    while (rows.next())
        out.append(
            {rows.dateTime(u"acerto").value_or(QDateTime()), int(rows.integer(u"pedidos").value_or(0))});
    return out;
}

Settlement::Result Settlement::settle(std::int64_t codEnt, const QList<std::int32_t>& numeros,
                                      const QDateTime& now) {
    if (numeros.isEmpty())
        return Result(Answer::refused(QStringLiteral("Não há pedidos a acertar para este entregador.")));
    try {
        return db::retryingConflicts(db_, [&]() -> Result {
            db::Transaction tx(db_);
            // Stored to the second, so the moment answered is the one the orders carry. A
            // settling up is known by its deliverer and moment: a second one within the same
            // second goes a second later, so that the two never read as one.
            const QTime t = now.time();
            QDateTime momento(now.date(), QTime(t.hour(), t.minute(), t.second()));
            for (;;) {
                auto taken = db_.query(
                    QStringLiteral("select count(*) as n from pedidos where cod_ent = ? and acerto = ?"),
                    {qlonglong(codEnt), momento});
                if (!taken.next() || taken.integer(u"n").value_or(0) == 0)
                    break;
                momento = momento.addSecs(1);
            }
            // Each row is checked by the update itself, so an order another desk settled or
            // changed meanwhile is never stamped twice.
            QList<std::int32_t> gone;
            for (std::int32_t numero : numeros) {
                const int changed = db_.exec(
                    QStringLiteral(
                        "update pedidos set acerto = ? where numero = ? and cod_ent = ? and "
                        "situacao = 'E' and (cancelado is null or cancelado = ?) and acerto is null"),
                    {momento, numero, qlonglong(codEnt), false});
                if (changed != 1)
                    gone << numero;
            }
            if (!gone.isEmpty()) {
                const QString which =
                    gone.size() == 1 ? QStringLiteral("O pedido nº %1 já foi acertado em outra estação ou "
                                                      "mudou de situação.")
                                           .arg(gone.first())
                                     : QStringLiteral("Os pedidos nº %1 já foram acertados em outra estação "
                                                      "ou mudaram de situação.")
                                           .arg(numberList(gone));
                return Result(Answer::refused(
                    which + QStringLiteral(" Nada foi acertado; confira a lista, lida de novo.")));
            }
            db_.notify(ordersChannel());
            tx.commit();
            const QString count = numeros.size() == 1 ? QStringLiteral("1 pedido")
                                                      : QStringLiteral("%1 pedidos").arg(numeros.size());
            return Result(
                Answer::ok(QStringLiteral("Acerto gravado em %1: %2.").arg(formatMoment(momento), count)),
                momento);
        });
    } catch (const db::Error& e) {
        return Result(
            failedWriteAnswer(e, QStringLiteral("Não foi possível gravar o acerto. Nada foi alterado.")));
    }
}

QString formatMoment(const QDateTime& momento) {
    return formatDate(momento.date()) + QLatin1Char(' ') + formatTime(momento.time());
}

} // namespace varunda
