/*
 * Reads and changes where orders stand in pedidos.situacao: 'A' waiting, 'R' out with a deliverer,
 * 'E' delivered. pending builds the board rows with their display texts and minutes since storing.
 * plan reads the picked orders and turns their situations into a refusal or a question for the
 * operator. dispatch, deliver and backToWaiting all go through change, which runs a check, reads
 * the orders again inside one transaction, and runs one guarded update per order. Each update
 * matches on the situation it read, so a row altered by another desk meanwhile updates nothing and
 * the whole change returns before notify and commit.
 */
#include "deliveries.h"

#include "database.h"
#include "datetime.h"
#include "failedanswer.h"
#include "payment.h"
#include "windowlinks.h"

#include <QTimeZone>

namespace varunda {

namespace {

const QString NothingPicked = QStringLiteral("Marque os pedidos (Espaço) antes.");
const QString NoDeliverer = QStringLiteral("Entregador não cadastrado ou inativo.");

// The situation codes as stored in pedidos.situacao; the update statements below write the same
// letters literally.
const QLatin1String Waiting("A"), Out("R"), Delivered("E");

// Used by read when no row has the number.
QString orderGone(int numero) {
    return QStringLiteral("O pedido nº %1 não está mais na lista: foi excluído.").arg(numero);
}

// Used when a guarded update touches other than one row: the situation matched on is no longer the
// stored one.
QString changedElsewhere(int numero) {
    return QStringLiteral("O pedido nº %1 mudou em outra estação. Confira a lista e tente de novo.")
        .arg(numero);
}

// "nº 12", "nº 12 e 14", "nº 12, 14 e 15"; past five, the first five and how many more.
QString numbersText(const QList<int>& numeros) {
    // Needs a non-empty list, since shown.last() is taken; every caller in plan passes one.
    // Tracing {12, 14, 15}: shown is "12", "14", "15", text starts as "15", and the rest joins to
    // "12, 14" + " e 15", giving "nº 12, 14 e 15". With seven numbers, shown holds five numbers
    // plus "mais 2", so the last word becomes "e mais 2".
    constexpr int Named = 5;
    QStringList shown;
    for (int i = 0; i < numeros.size() && i < Named; ++i)
        shown << QString::number(numeros[i]);
    if (numeros.size() > Named)
        shown << QStringLiteral("mais %1").arg(numeros.size() - Named);
    QString text = shown.last();
    if (shown.size() > 1)
        text = QStringList(shown.mid(0, shown.size() - 1)).join(QStringLiteral(", ")) +
               QStringLiteral(" e ") + text;
    return QStringLiteral("nº ") + text;
}

// The subject of a sentence about the orders: "O pedido nº 12" or "Os pedidos nº 12 e 14".
QString subject(const QList<int>& numeros) {
    return (numeros.size() == 1 ? QStringLiteral("O pedido ") : QStringLiteral("Os pedidos ")) +
           numbersText(numeros);
}

// The moment an order was stored, read as wall-clock time so that minutes are counted the
// same whatever the machine's time zone does at night.
QDateTime wallClock(const QDate& date, const QTime& time) {
    return QDateTime(date, time, QTimeZone::utc());
}

// Today's orders show only "HH:mm". Other days of the same year show formatDayMonth before the
// time. A different year shows "dd/MM/yy" before the time.
QString shownTime(const QDateTime& stored, const QDate& today) {
    const QString hora = stored.time().toString(QStringLiteral("HH:mm"));
    if (stored.date() == today)
        return hora;
    const QString day = stored.date().year() == today.year()
                            ? formatDayMonth(stored.date())
                            : stored.date().toString(QStringLiteral("dd/MM/yy"));
    return day + QLatin1Char(' ') + hora;
}

} // namespace

// One picked order as read inside read: its situation code, the deliverer's name (empty when the
// left join finds none) and cod_ent (0 when null).
struct Deliveries::Stored {
    int numero = 0;
    QString situacao;
    QString entregador;
    std::int64_t codEnt = 0;
};

QString Deliveries::channel() {
    return ordersChannel();
}

// Cancelled means cancelado is true; null or false stays listed. Rows come oldest first, so the
// board keeps that order.
QList<PendingDelivery> Deliveries::pending(const QDateTime& now, int limitMinutes) {
    QList<PendingDelivery> out;
    const QDateTime wallNow = wallClock(now.date(), now.time());
    auto rows =
        db_.query(QStringLiteral(
                      "select p.numero, p.data, p.hora, p.total, p.pagamento, p.situacao, c.nome as cliente, "
                      "c.bairro, e.nome as entregador from pedidos p "
                      "left join clientes c on c.codigo = p.cod_cli "
                      "left join entregadores e on e.codigo = p.cod_ent "
                      "where (p.cancelado is null or p.cancelado = ?) "
                      "and p.situacao in ('A', 'R') order by p.data, p.hora, p.numero"),
                  {false});
    while (rows.next()) {
        PendingDelivery d;
        // Null columns fall back to empty or zero values, so a row without a customer still shows.
        d.numero = std::int32_t(rows.integer(u"numero").value_or(0));
        d.cliente = rows.text(u"cliente").value_or(QString());
        d.bairro = rows.text(u"bairro").value_or(QString());
        d.total = rows.money(u"total").value_or(Money());
        d.pagamento = paymentName(paymentFromCode(rows.text(u"pagamento").value_or(QString())));
        d.emRota = rows.text(u"situacao").value_or(QString()) == Out;
        d.situacao = d.emRota ? QStringLiteral("Em rota") : QStringLiteral("Aguardando");
        // Only orders out show a deliverer. A waiting order keeps this field empty even when its
        // cod_ent is set.
        if (d.emRota)
            d.entregador = rows.text(u"entregador").value_or(QString());
        // A missing date is taken as today and a missing time as midnight.
        d.gravado =
            QDateTime(rows.date(u"data").value_or(now.date()), rows.time(u"hora").value_or(QTime(0, 0)));
        d.hora = shownTime(d.gravado, now.date());
        // Both ends are read as wall-clock time. Stored at 23:50 and now 00:20 the next day gives
        // 1800 s / 60 = 30 minutes. A stored moment later than now gives 0, not a negative count.
        d.minutos = qMax<qint64>(0, wallClock(d.gravado.date(), d.gravado.time()).secsTo(wallNow) / 60);
        // Strictly greater: with a limit of 40, an order at 40 minutes is not yet late, and one at
        // 41 is.
        d.atrasado = d.minutos > limitMinutes;
        out.append(d);
    }
    return out;
}

QList<Deliverer> Deliveries::activeDeliverers() {
    QList<Deliverer> out;
    // Ties on the collated name fall back to the code, so the order stays fixed between reads.
    auto rows = db_.query(
        QStringLiteral(
            "select codigo, nome from entregadores where ativo = ? order by nome collate ptbr, codigo"),
        {true});
    while (rows.next())
        out.append({rows.integer(u"codigo").value_or(0), rows.text(u"nome").value_or(QString())});
    return out;
}

// Stops at the first order that fails, checking in this order: gone, cancelled, delivered, unknown
// situation. `out` may then hold the orders before it. Both callers drop `out` on a refusal.
Answer Deliveries::read(const QList<int>& numeros, QList<Stored>& out) {
    if (numeros.isEmpty())
        return Answer::refused(NothingPicked);
    for (int numero : numeros) {
        auto row =
            db_.query(QStringLiteral("select p.situacao, p.cancelado, p.cod_ent, e.nome from pedidos p "
                                     "left join entregadores e on e.codigo = p.cod_ent "
                                     "where p.numero = ?"),
                      {numero});
        if (!row.next())
            return Answer::refused(orderGone(numero));
        if (row.boolean(u"cancelado").value_or(false))
            return Answer::refused(
                QStringLiteral("O pedido nº %1 foi cancelado e não pode mais ser alterado.").arg(numero));
        const QString situacao = row.text(u"situacao").value_or(QString());
        if (situacao == Delivered)
            return Answer::refused(QStringLiteral("O pedido nº %1 já foi entregue.").arg(numero));
        // Orders stored before the board kept no situation: they never were on it.
        if (situacao != Waiting && situacao != Out)
            return Answer::refused(
                QStringLiteral("O pedido nº %1 é anterior ao controle de entregas.").arg(numero));
        out.append(
            {numero, situacao, row.text(u"nome").value_or(QString()), row.integer(u"cod_ent").value_or(0)});
    }
    return Answer::ok();
}

// An unknown code and an ativo that is false or null get the same refusal.
Answer Deliveries::checkDeliverer(std::int64_t codigo) {
    auto deliverer =
        db_.query(QStringLiteral("select ativo from entregadores where codigo = ?"), {qlonglong(codigo)});
    if (!deliverer.next() || !deliverer.boolean(u"ativo").value_or(false))
        return Answer::refused(NoDeliverer);
    return Answer::ok();
}

// A database failure while reading becomes a refused answer through failedAnswer instead of an
// exception.
DeliveryPlan Deliveries::plan(DeliveryAction action, const QList<int>& numeros) {
    DeliveryPlan plan;
    QList<Stored> stored;
    try {
        plan.answer = read(numeros, stored);
    } catch (const db::Error& e) {
        plan.answer = failedAnswer(e, QStringLiteral("Não foi possível ler os pedidos."));
    }
    if (!plan.answer.done())
        return plan;
    // After read, every order is 'A' or 'R', so anything that is not waiting is out.
    QList<int> waiting, out;
    for (const Stored& s : stored)
        (s.situacao == Waiting ? waiting : out) << s.numero;
    const auto with = [&] {
        // The deliverer named when the one order picked is out with one.
        return stored.size() == 1 && !stored.first().entregador.isEmpty()
                   ? QStringLiteral(" com ") + stored.first().entregador
                   : QString();
    };
    // Dispatch always asks for a deliverer. Deliver asks only for orders still waiting.
    // BackToWaiting never does.
    switch (action) {
    case DeliveryAction::Dispatch:
        plan.asksDeliverer = true;
        // When every picked order is out with the same cod_ent, that code goes to the picker so it
        // is not offered first. Any mismatch or any waiting order leaves 0.
        if (out.size() == stored.size()) {
            plan.withDeliverer = stored.first().codEnt;
            for (const Stored& s : stored)
                if (s.codEnt != plan.withDeliverer)
                    plan.withDeliverer = 0;
        }
        // A mixed pick names only the orders already out. The deliverer's name is added only when
        // every pick is out, and with() adds it only for a single order.
        if (!out.isEmpty())
            plan.question = subject(out) +
                            (out.size() == 1 ? QStringLiteral(" já saiu para entrega")
                                             : QStringLiteral(" já saíram para entrega")) +
                            (out.size() == stored.size() ? with() : QString()) +
                            QStringLiteral(". Passar para outro entregador, com nova hora de saída?");
        break;
    case DeliveryAction::Deliver:
        if (!waiting.isEmpty()) {
            plan.asksDeliverer = true;
            plan.question = waiting.size() == 1
                                ? subject(waiting) + QStringLiteral(" não saiu para entrega. Marcar como "
                                                                    "entregue assim mesmo?")
                                : subject(waiting) + QStringLiteral(" não saíram para entrega. Marcar como "
                                                                    "entregues assim mesmo?");
        }
        break;
    case DeliveryAction::BackToWaiting:
        // One waiting order refuses the whole pick. Otherwise all orders are out, so out is
        // non-empty and the question is always asked.
        if (!waiting.isEmpty()) {
            plan.answer = Answer::refused(
                subject(waiting) +
                (waiting.size() == 1 ? QStringLiteral(" está aguardando: ainda não saiu para entrega.")
                                     : QStringLiteral(" estão aguardando: ainda não saíram para entrega.")));
            break;
        }
        plan.question = subject(out) +
                        (out.size() == 1 ? QStringLiteral(" saiu para entrega")
                                         : QStringLiteral(" saíram para entrega")) +
                        with() +
                        QStringLiteral(". Voltar para Aguardando, sem entregador nem hora de saída?");
        break;
    }
    return plan;
}

// `first` runs inside the transaction before the orders are re-read. The situations that `each`
// sees are therefore the ones stored at this moment, not the ones plan saw. The lambda may run
// more than once under db::retryingConflicts, so `first` must reset any state it keeps. Only an
// attempt that reaches the end sends notify and commits.
Answer Deliveries::change(const QList<int>& numeros, const QString& failure,
                          const std::function<Answer()>& first,
                          const std::function<Answer(const Stored&)>& each) {
    try {
        return db::retryingConflicts(db_, [&] {
            db::Transaction tx(db_);
            if (Answer checked = first(); !checked.done())
                return checked;
            QList<Stored> stored;
            if (Answer checked = read(numeros, stored); !checked.done())
                return checked;
            for (const Stored& s : stored) {
                if (Answer changed = each(s); !changed.done())
                    return changed;
            }
            db_.notify(channel());
            tx.commit();
            return Answer::ok();
        });
    } catch (const db::Error& e) {
        return failedWriteAnswer(e, failure);
    }
}

// The situation read is the one changed: another desk's change in between refuses.
Answer Deliveries::dispatch(const QList<int>& numeros, std::int64_t codigo, const QDateTime& now,
                            bool handOver) {
    // The deliverer is checked before any order is read, so an inactive one refuses even an
    // empty-looking change.
    return change(
        numeros, QStringLiteral("Não foi possível registrar a saída dos pedidos."),
        [&] { return checkDeliverer(codigo); },
        [&](const Stored& s) {
            // A hand-over rewrites cod_ent and saida of an order already out; the match on
            // s.situacao still guards it.
            if (s.situacao == Out && !handOver)
                return Answer::refused(QStringLiteral("O pedido nº %1 já saiu para entrega.").arg(s.numero));
            if (db_.exec(QStringLiteral("update pedidos set situacao = 'R', cod_ent = ?, saida = ? "
                                        "where numero = ? and situacao = ?"),
                         {qlonglong(codigo), now, s.numero, s.situacao}) != 1)
                return Answer::refused(changedElsewhere(s.numero));
            return Answer::ok();
        });
}

// The deliverer is checked at most once per attempt, and only when a waiting order needs it.
// Orders already out never use `codigo`.
Answer Deliveries::deliver(const QList<int>& numeros, const QDateTime& now, std::int64_t codigo) {
    bool delivererChecked = false;
    return change(
        numeros, QStringLiteral("Não foi possível registrar a entrega dos pedidos."),
        [&] {
            // Reset because change's lambda, and this `first` with it, runs again from the start
            // on a retry.
            delivererChecked = false; // again on a retry
            return Answer::ok();
        },
        [&](const Stored& s) {
            int changed = 0;
            // An order already out keeps its cod_ent and saida; only entrega is set.
            if (s.situacao == Out) {
                changed = db_.exec(QStringLiteral("update pedidos set situacao = 'E', entrega = ? "
                                                  "where numero = ? and situacao = 'R'"),
                                   {now, s.numero});
            } else {
                // A waiting order cannot be delivered without naming who took it. The board
                // supplies the code only when plan asked for one.
                if (codigo == 0)
                    return Answer::refused(
                        QStringLiteral("O pedido nº %1 não saiu para entrega: escolha quem o levou.")
                            .arg(s.numero));
                if (!delivererChecked) {
                    if (Answer checked = checkDeliverer(codigo); !checked.done())
                        return checked;
                    delivererChecked = true;
                }
                // It left and arrived at the same moment.
                changed =
                    db_.exec(QStringLiteral("update pedidos set situacao = 'E', cod_ent = ?, "
                                            "saida = ?, entrega = ? where numero = ? and situacao = 'A'"),
                             {qlonglong(codigo), now, now, s.numero});
            }
            if (changed != 1)
                return Answer::refused(changedElsewhere(s.numero));
            return Answer::ok();
        });
}

// No deliverer check is needed: `first` only lets the change go on.
Answer Deliveries::backToWaiting(const QList<int>& numeros) {
    return change(
        numeros, QStringLiteral("Não foi possível voltar os pedidos para Aguardando."),
        [] { return Answer::ok(); },
        [&](const Stored& s) {
            if (s.situacao != Out)
                return Answer::refused(
                    QStringLiteral("O pedido nº %1 está aguardando: ainda não saiu para entrega.")
                        .arg(s.numero));
            // Clearing cod_ent and saida makes the order look as it did before dispatch.
            if (db_.exec(QStringLiteral("update pedidos set situacao = 'A', cod_ent = null, saida = null "
                                        "where numero = ? and situacao = 'R'"),
                         {s.numero}) != 1)
                return Answer::refused(changedElsewhere(s.numero));
            return Answer::ok();
        });
}

} // namespace varunda
