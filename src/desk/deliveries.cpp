#include "deliveries.h"

#include "database.h"
#include "failedanswer.h"
#include "payment.h"
#include "windowlinks.h"

namespace varunda {

namespace {

const QString NothingPicked = QStringLiteral("Marque os pedidos (Espaço) antes.");
const QString NoDeliverer = QStringLiteral("Entregador não cadastrado ou inativo.");

QString orderGone(int numero) {
    return QStringLiteral("O pedido %1 não está mais na lista: foi entregue, cancelado ou excluído.")
        .arg(numero);
}

} // namespace

QString Deliveries::channel() {
    return ordersChannel();
}

QList<PendingDelivery> Deliveries::pending(const QDate& today, const QDateTime& now, int limitMinutes) {
    QList<PendingDelivery> out;
    auto rows =
        db_.query(QStringLiteral(
                      "select p.numero, p.data, p.hora, p.total, p.pagamento, p.situacao, c.nome as cliente, "
                      "c.bairro, e.nome as entregador from pedidos p "
                      "left join clientes c on c.codigo = p.cod_cli "
                      "left join entregadores e on e.codigo = p.cod_ent "
                      "where p.data = ? and (p.cancelado is null or p.cancelado = ?) "
                      "and p.situacao in ('A', 'R') order by p.data, p.hora, p.numero"),
                  {today, false});
    while (rows.next()) {
        PendingDelivery d;
        d.numero = std::int32_t(rows.integer(u"numero").value_or(0));
        d.cliente = rows.text(u"cliente").value_or(QString());
        d.bairro = rows.text(u"bairro").value_or(QString());
        d.total = rows.money(u"total").value_or(Money());
        d.pagamento = paymentName(paymentFromCode(rows.text(u"pagamento").value_or(QString())));
        d.emRota = rows.text(u"situacao").value_or(QString()) == QLatin1String("R");
        d.situacao = d.emRota ? QStringLiteral("Em rota") : QStringLiteral("Aguardando");
        if (d.emRota)
            d.entregador = rows.text(u"entregador").value_or(QString());
        const QDate data = rows.date(u"data").value_or(today);
        const QTime hora = rows.time(u"hora").value_or(QTime(0, 0));
        const QDateTime stored(data, hora);
        d.minutos = qMax<qint64>(0, stored.secsTo(now) / 60);
        d.atrasado = d.minutos > limitMinutes;
        out.append(d);
    }
    return out;
}

QList<Deliverer> Deliveries::activeDeliverers() {
    QList<Deliverer> out;
    auto rows = db_.query(
        QStringLiteral(
            "select codigo, nome from entregadores where ativo = ? order by nome collate ptbr, codigo"),
        {true});
    while (rows.next())
        out.append({rows.integer(u"codigo").value_or(0), rows.text(u"nome").value_or(QString())});
    return out;
}

Answer Deliveries::checkOrders(const QList<int>& numeros) {
    if (numeros.isEmpty())
        return Answer::refused(NothingPicked);
    for (int numero : numeros) {
        auto row =
            db_.query(QStringLiteral("select situacao, cancelado from pedidos where numero = ?"), {numero});
        if (!row.next() || row.boolean(u"cancelado").value_or(false) ||
            row.text(u"situacao").value_or(QString()) == QLatin1String("E"))
            return Answer::refused(orderGone(numero));
    }
    return Answer::ok();
}

Answer Deliveries::dispatch(const QList<int>& numeros, std::int64_t codigo, const QDateTime& now) {
    try {
        return db::retryingConflicts(db_, [&] {
            db::Transaction tx(db_);
            auto deliverer = db_.query(QStringLiteral("select ativo from entregadores where codigo = ?"),
                                       {qlonglong(codigo)});
            if (!deliverer.next() || !deliverer.boolean(u"ativo").value_or(false))
                return Answer::refused(NoDeliverer);
            if (Answer checked = checkOrders(numeros); !checked.done())
                return checked;
            for (int numero : numeros)
                db_.exec(QStringLiteral(
                             "update pedidos set situacao = 'R', cod_ent = ?, saida = ? where numero = ?"),
                         {qlonglong(codigo), now, numero});
            db_.notify(channel());
            tx.commit();
            return Answer::ok();
        });
    } catch (const db::Error& e) {
        return failedWriteAnswer(e, QStringLiteral("Não foi possível registrar a saída dos pedidos."));
    }
}

Answer Deliveries::deliver(const QList<int>& numeros, const QDateTime& now) {
    try {
        return db::retryingConflicts(db_, [&] {
            db::Transaction tx(db_);
            if (Answer checked = checkOrders(numeros); !checked.done())
                return checked;
            for (int numero : numeros)
                db_.exec(
                    QStringLiteral("update pedidos set situacao = 'E', entrega = ?, "
                                   "saida = case when situacao = 'A' then ? else saida end where numero = ?"),
                    {now, now, numero});
            db_.notify(channel());
            tx.commit();
            return Answer::ok();
        });
    } catch (const db::Error& e) {
        return failedWriteAnswer(e, QStringLiteral("Não foi possível registrar a entrega dos pedidos."));
    }
}

} // namespace varunda
