#pragma once

#include "answer.h"
#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace varunda {

namespace db {
class Database;
}

// An order not yet delivered, of whatever day, as the deliveries board shows it.
struct PendingDelivery {
    std::int32_t numero = 0;
    QDateTime gravado; // when the order was stored (its data and hora)
    QString hora;      // "23:58"; "12/12 23:58" for an order of an earlier or later day
    QString cliente;
    QString bairro;
    Money total;
    QString pagamento;   // "Dinheiro", "Cartão", "PIX" or "Não informado"
    bool emRota = false; // out with a deliverer ("R"); otherwise waiting ("A")
    QString situacao;    // "Aguardando" or "Em rota"
    QString entregador;  // empty while waiting
    qint64 minutos = 0;  // since the order was stored, across midnight
    bool atrasado = false;
};

struct Deliverer {
    std::int64_t codigo = 0;
    QString nome;
};

// What the board does to the picked orders.
enum class DeliveryAction {
    Dispatch,      // "S": out with a deliverer
    Deliver,       // "E": arrived
    BackToWaiting, // "V": the dispatch undone
};

// What an action needs before it is made: a refusal, or the question to ask first (default
// "Não"; empty: none) and whether the deliverer is then picked.
struct DeliveryPlan {
    Answer answer;
    QString question;
    bool asksDeliverer = false;
    // Handing orders over: the deliverer they are all out with (not offered first); 0 otherwise.
    std::int64_t withDeliverer = 0;
};

// Where the orders are: waiting, out with a deliverer, delivered. Times come in as arguments
// so that the board takes them from the clock and tests from fixed values. Every change is
// made in one transaction, checked again inside it, and tells every desk's board.
class Deliveries {
public:
    explicit Deliveries(db::Database& db) : db_(db) {}

    // Every order waiting or out, not cancelled, whatever its day, oldest first; late once
    // more than limitMinutes have passed since it was stored. Throws db::Error.
    QList<PendingDelivery> pending(const QDateTime& now, int limitMinutes);
    // The deliverers that may be sent out, by name. Throws db::Error.
    QList<Deliverer> activeDeliverers();

    // Reads where the picked orders are and says what the action needs: refused for an empty
    // pick or an order delivered, cancelled or gone (and, going back to waiting, one waiting);
    // a question for orders already out (Dispatch), still waiting (Deliver) or any
    // (BackToWaiting).
    DeliveryPlan plan(DeliveryAction action, const QList<int>& numeros);

    // The orders leave with the deliverer at `now`. An order already out is refused unless
    // handOver (the operator agreed to give it to another deliverer): then it takes the
    // deliverer and `now` as its departure. Refused, with nothing changed, for an empty pick,
    // a deliverer unknown or inactive, or an order delivered, cancelled or gone.
    Answer dispatch(const QList<int>& numeros, std::int64_t codigo, const QDateTime& now,
                    bool handOver = false);
    // The orders arrived at `now`. An order still waiting is refused unless a deliverer is
    // given (the operator agreed it left and named who took it): it leaves with them and
    // arrives at the same moment. Orders out keep their deliverer and departure.
    Answer deliver(const QList<int>& numeros, const QDateTime& now, std::int64_t codigo = 0);
    // The orders out come back to waiting, with no deliverer and no departure. Refused for an
    // order waiting, delivered, cancelled or gone.
    Answer backToWaiting(const QList<int>& numeros);

    // What the board is told on, by every desk that stores or changes an order.
    static QString channel();

private:
    struct Stored;
    // The picked orders as stored now; a refusal for an empty pick or an order delivered,
    // cancelled or gone.
    Answer read(const QList<int>& numeros, QList<Stored>& out);
    Answer checkDeliverer(std::int64_t codigo);
    // One change of the picked orders in one transaction: `first` (may refuse before any order
    // is read), then `each` for every order as read, its refusal undoing the whole change;
    // every desk is told once it is stored. `failure` is what the operator reads when the
    // database fails.
    Answer change(const QList<int>& numeros, const QString& failure, const std::function<Answer()>& first,
                  const std::function<Answer(const Stored&)>& each);
    db::Database& db_;
};

} // namespace varunda
