#pragma once

#include "answer.h"
#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

namespace varunda {

namespace db {
class Database;
}

// One of today's orders not yet delivered, as the deliveries board shows it.
struct PendingDelivery {
    std::int32_t numero = 0;
    QString cliente;
    QString bairro;
    Money total;
    QString pagamento;   // "Dinheiro", "Cartão", "PIX" or "Não informado"
    bool emRota = false; // out with a deliverer ("R"); otherwise waiting ("A")
    QString situacao;    // "Aguardando" or "Em rota"
    QString entregador;  // empty while waiting
    qint64 minutos = 0;  // since the order was stored
    bool atrasado = false;
};

struct Deliverer {
    std::int64_t codigo = 0;
    QString nome;
};

// Where today's orders are: waiting, out with a deliverer, delivered. Times come in as
// arguments so that the board takes them from the clock and tests from fixed values.
class Deliveries {
public:
    explicit Deliveries(db::Database& db) : db_(db) {}

    // Today's orders, not cancelled, waiting or out, oldest first; late once more than
    // limitMinutes have passed since they were stored. Throws db::Error.
    QList<PendingDelivery> pending(const QDate& today, const QDateTime& now, int limitMinutes);
    // The deliverers that may be sent out, by name. Throws db::Error.
    QList<Deliverer> activeDeliverers();

    // The orders leave together with the deliverer, at `now`. Refused, with nothing changed,
    // for an empty pick, a deliverer unknown or inactive, or an order delivered, cancelled
    // or gone.
    Answer dispatch(const QList<int>& numeros, std::int64_t codigo, const QDateTime& now);
    // The orders arrived at `now`. One still waiting went out over the counter: it leaves
    // and arrives at the same time. Refused as dispatch is for the orders.
    Answer deliver(const QList<int>& numeros, const QDateTime& now);

    // What the board is told on, by every desk that stores or changes an order.
    static QString channel();

private:
    // Refuses the pick unless every order is there, not cancelled and not delivered.
    Answer checkOrders(const QList<int>& numeros);
    db::Database& db_;
};

} // namespace varunda
