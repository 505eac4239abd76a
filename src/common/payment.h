#pragma once

#include "money.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace varunda {

// How the customer pays at the door, in the order the desk's drop-down offers them.
enum class PaymentMethod { Cash, Card, Pix };

// The letter an order is stored with: "D", "C" or "P".
QString paymentCode(PaymentMethod method);
// The method of a stored letter; nullopt for orders stored before payments were kept (null)
// and for letters this program does not know.
std::optional<PaymentMethod> paymentFromCode(const QString& code);
// "Dinheiro", "Cartão", "PIX".
QString paymentName(PaymentMethod method);
// The name, or "Não informado" for an order stored without one.
QString paymentName(const std::optional<PaymentMethod>& method);
// The drop-down's entries, in the enum's order.
QStringList paymentNames();

// What the deliverer takes along as change: the note the customer pays with less the total.
// Nothing when no note was given or it is below the total.
Money changeToCarry(const std::optional<Money>& trocoPara, Money total);

// "Troco para: 50,00", or nothing when no note was given.
QString trocoParaText(const std::optional<Money>& trocoPara);
// "Levar: 12,00", the change the deliverer takes along, as the desk and the printouts show it.
QString levarText(Money change);
// An order's payment in a line: "Pagamento: PIX", "Pagamento: Dinheiro  Troco para: 50,00".
QString paymentSummary(const std::optional<PaymentMethod>& method, const std::optional<Money>& trocoPara);

} // namespace varunda
