/*
 * Checks and carries out the cancelling of an order. `status()` reads the order's row; `confere()`
 * refuses or words the question before the operator is asked. `cancela()` changes the row, returns
 * stock and notifies every desk in one transaction handed to `retryingConflicts`. The texts below
 * are shared with the desk's own messages.
 */
#include "ordercancel.h"

#include "database.h"
#include "failedanswer.h"
#include "money.h"
#include "windowlinks.h"

#include <QList>
#include <utility>

namespace varunda {

QString OrderCancel::alreadyCancelled(std::int32_t numero) {
    return QStringLiteral("O pedido nº %1 já está cancelado.").arg(numero);
}

QString OrderCancel::cannotChange(std::int32_t numero) {
    return QStringLiteral("O pedido nº %1 está cancelado e não pode ser alterado nem gravado de novo.")
        .arg(numero);
}

QString OrderCancel::notFound(std::int32_t numero) {
    return QStringLiteral("O pedido nº %1 não existe mais.").arg(numero);
}

// A missing row gives nullopt; a null cancelado reads false and a null motivo reads empty.
std::optional<OrderCancel::Status> OrderCancel::status(std::int32_t numero) {
    auto row = db_.query(QStringLiteral("select cancelado, motivo from pedidos where numero=?"), {numero});
    if (!row.next())
        return std::nullopt;
    return Status{row.boolean(u"cancelado").value_or(false), row.text(u"motivo").value_or(QString())};
}

// Read outside any transaction, so the answer can be stale; `cancela` checks again as it writes.
OrderCancel::Plan OrderCancel::confere(std::int32_t numero) {
    const auto now = status(numero);
    if (!now)
        return Answer::refused(notFound(numero));
    if (now->cancelado)
        return Answer::refused(alreadyCancelled(numero));
    Plan plan = Answer::ok();
    plan.question = QStringLiteral("Cancelar o pedido nº %1? Os itens com controle de estoque voltam ao "
                                   "estoque e o pedido sai das vendas.")
                        .arg(numero);
    return plan;
}

Answer OrderCancel::cancela(std::int32_t numero, const QString& motivo, const QDateTime& now) {
    // A reason of 70 characters keeps its first 60; one of blanks alone becomes empty and is
    // stored as null.
    const QString reason = motivo.trimmed().left(ReasonWidth);
    try {
        // The transaction is made inside the lambda, so each call of it starts its own.
        return db::retryingConflicts(db_, [&] {
            db::Transaction tx(db_);
            // Only an order not cancelled yet changes: a second desk cancelling it at the same
            // moment waits for this one's row and then finds nothing to change.
            if (db_.exec(QStringLiteral("update pedidos set cancelado=?, motivo=? where numero=? "
                                        "and (cancelado is null or cancelado=?)"),
                         {true, reason.isEmpty() ? db::Param(nullptr) : db::Param(reason), numero, false}) ==
                0) {
                // Nothing changed: reading the row again tells "already cancelled" from "gone",
                // and the lambda returns before any commit.
                const bool exists = status(numero).has_value();
                return Answer::refused(exists ? alreadyCancelled(numero) : notFound(numero));
            }
            struct Line {
                qlonglong cod_pro;
                Money qtde;
            };
            QList<Line> returned;
            // In product order, as a save takes the same rows: the two never wait crosswise.
            {
                // The exists test drops lines whose product no longer exists or has no stock
                // control.
                auto lines = db_.query(QStringLiteral("select i.cod_pro, i.qtde from itens_pedido i "
                                                      "where i.numero=? and exists (select 1 from produtos p "
                                                      "where p.codigo=i.cod_pro and p.controle_estoque=?) "
                                                      "order by i.cod_pro"),
                                       {numero, true});
                // The rows are all read and the query's block closed before any update runs on the
                // same connection.
                while (lines.next())
                    returned.append(
                        {lines.integer(u"cod_pro").value_or(0), lines.money(u"qtde").value_or(Money())});
            }
            // A line of 3 units of product 12 adds 3 to that product's estoque_atual and writes
            // one devolucoes row (numero, 12, 3, now).
            for (const Line& line : returned) {
                db_.exec(QStringLiteral("update produtos set estoque_atual=estoque_atual+? "
                                        "where codigo=? and controle_estoque=?"),
                         {line.qtde, line.cod_pro, true});
                db_.exec(QStringLiteral("insert into devolucoes (numero, cod_pro, quantidade, data) "
                                        "values (?,?,?,?)"),
                         {numero, line.cod_pro, line.qtde, now});
            }
            // The board at every desk drops it at once.
            db_.notify(ordersChannel());
            tx.commit();
            return Answer::ok(QStringLiteral("Pedido nº %1 cancelado.").arg(numero));
        });
    } catch (const db::Error& e) {
        // An engine error, after any retries, becomes a failed answer that tells the operator
        // nothing was changed.
        return failedWriteAnswer(
            e, QStringLiteral("Não foi possível cancelar o pedido nº %1. Nada foi alterado.").arg(numero));
    }
}

} // namespace varunda
