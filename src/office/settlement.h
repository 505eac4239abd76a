#pragma once

#include "answer.h"
#include "money.h"
#include "payment.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>

namespace varunda {

namespace db {
class Database;
}

// A deliverer as the settling up lists them: inactive ones too, since they may still owe
// for orders they took out.
struct SettlementDeliverer {
    std::int64_t codigo = 0;
    QString nome;
    bool ativo = true;
    int pendentes = 0; // delivered orders not yet settled
};

// One delivered order of a settling up.
struct SettlementOrder {
    std::int32_t numero = 0;
    QDate data;
    QTime hora;
    QString cliente;
    std::optional<PaymentMethod> pagamento; // nullopt: "Não informado"
    Money total;
    Money taxa;
    Money troco; // the change carried out: cash orders whose note was above the total
};

// What the deliverer owes for a list of orders: the cash orders' totals to hand in, the
// change taken out, card and PIX orders (paid to the shop, nothing to hand in), the orders
// with no method stored, apart, and the fees.
struct SettlementSums {
    int pedidos = 0;
    int dinheiroPedidos = 0;
    Money dinheiro; // to hand in
    Money troco;
    int cartaoPedidos = 0;
    Money cartao;
    int pixPedidos = 0;
    Money pix;
    int naoInformadoPedidos = 0;
    Money naoInformado;
    Money taxas;
    Money total;

    static SettlementSums of(const QList<SettlementOrder>& orders);
};

// A settling up done earlier: the deliverer's orders stamped with one moment.
struct PastSettlement {
    QDateTime momento;
    int pedidos = 0;
};

// The settling up with the deliverers: which delivered orders each one has not yet settled
// for, what they add up to, and the settling itself, which stamps pedidos.acerto. Moments
// come in as arguments, so the window takes them from the clock and tests from fixed values.
class Settlement {
public:
    explicit Settlement(db::Database& db) : db_(db) {}

    // Every deliverer by name, with the orders each one has to settle. Throws db::Error.
    QList<SettlementDeliverer> deliverers();
    // The deliverer's delivered orders, not cancelled and not yet settled, of any day,
    // oldest first. Throws db::Error.
    QList<SettlementOrder> pending(std::int64_t codEnt);
    // The orders of one settling up done earlier. Throws db::Error.
    QList<SettlementOrder> settled(std::int64_t codEnt, const QDateTime& momento);
    // The deliverer's earlier settlings up, the latest first. Throws db::Error.
    QList<PastSettlement> history(std::int64_t codEnt);

    // The answer to "Acertar": the moment stamped, for printing the settling up.
    struct Result : Answer {
        Result(Answer answer, std::optional<QDateTime> momento = std::nullopt)
            : Answer(std::move(answer)), momento(std::move(momento)) {}
        std::optional<QDateTime> momento;
    };
    // Stamps `now` on exactly these orders of the deliverer, in one transaction. Refused,
    // with nothing changed, for an empty list or when any of them is no longer delivered and
    // unsettled (settled at another desk meanwhile, cancelled, sent back, deleted): the
    // figures the operator saw would no longer be the ones settled.
    Result settle(std::int64_t codEnt, const QList<std::int32_t>& numeros, const QDateTime& now);

private:
    db::Database& db_;
};

// "14/12/2026 00:41:03"
QString formatMoment(const QDateTime& momento);

} // namespace varunda
