#pragma once

#include "money.h"
#include "payment.h"
#include "pixcode.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace varunda {
namespace db {
class Database;
}

// How a stored order is paid, as the ticket and the order forms print it.
struct OrderPayment {
    std::optional<PaymentMethod> method; // none for orders stored before payments were kept
    std::optional<Money> trocoPara;      // the note a cash customer pays with
    Money total;
    QByteArray pix;     // the PIX code for the total; empty unless paid by PIX with a key set
    QString pixMissing; // for a PIX order without its code, why there is none
};

// The shop's PIX receiver as the settings hold it (geral.pix_chave, pix_nome, pix_cidade).
struct PixReceiver {
    QString key, name, city;
};
PixReceiver pixReceiver(db::Database& db);

// The PIX code charging `total` for the order, its number as the transaction id. Refused, with
// a sentence saying why, when the settings have no key, when the amounts are in dollars (a PIX
// is in reais) or when the code cannot be made.
PixCode::Payload orderPixCode(db::Database& db, std::int32_t numero, Money total);

// The line printed instead of the code: "Sem código PIX: Chave PIX inválida."
QString pixMissingLine(const QString& why);

// The order's payment with its PIX code; nullopt when no order has that number.
std::optional<OrderPayment> loadOrderPayment(db::Database& db, std::int32_t numero);

// "Troco para: 50,00  Levar: 12,00" for a cash order with a note; empty otherwise.
QString changeNote(const OrderPayment& payment);

// The method's name followed by the change note, as the order forms print it:
// "Dinheiro  Troco para: 50,00  Levar: 12,00", "PIX", "Não informado"; for a PIX order
// without its code, why: "PIX  Sem código PIX: Chave PIX inválida.".
QString printedPayment(const OrderPayment& payment);

} // namespace varunda
