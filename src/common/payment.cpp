#include "payment.h"

namespace varunda {

QString paymentCode(PaymentMethod method) {
    switch (method) {
    case PaymentMethod::Card:
        return QStringLiteral("C");
    case PaymentMethod::Pix:
        return QStringLiteral("P");
    case PaymentMethod::Cash:
        break;
    }
    return QStringLiteral("D");
}

std::optional<PaymentMethod> paymentFromCode(const QString& code) {
    const QString c = code.trimmed().toUpper();
    if (c == QLatin1String("D"))
        return PaymentMethod::Cash;
    if (c == QLatin1String("C"))
        return PaymentMethod::Card;
    if (c == QLatin1String("P"))
        return PaymentMethod::Pix;
    return std::nullopt;
}

QString paymentName(PaymentMethod method) {
    switch (method) {
    case PaymentMethod::Card:
        return QStringLiteral("Cartão");
    case PaymentMethod::Pix:
        return QStringLiteral("PIX");
    case PaymentMethod::Cash:
        break;
    }
    return QStringLiteral("Dinheiro");
}

QString paymentName(const std::optional<PaymentMethod>& method) {
    return method ? paymentName(*method) : QStringLiteral("Não informado");
}

QStringList paymentNames() {
    return {paymentName(PaymentMethod::Cash), paymentName(PaymentMethod::Card),
            paymentName(PaymentMethod::Pix)};
}

Money changeToCarry(const std::optional<Money>& trocoPara, Money total) {
    if (!trocoPara || *trocoPara < total)
        return Money();
    return *trocoPara - total;
}

QString trocoParaText(const std::optional<Money>& trocoPara) {
    return trocoPara ? QStringLiteral("Troco para: ") + formatAmount(*trocoPara) : QString();
}

QString levarText(Money change) {
    return QStringLiteral("Levar: ") + formatAmount(change);
}

QString paymentSummary(const std::optional<PaymentMethod>& method, const std::optional<Money>& trocoPara) {
    QString text = QStringLiteral("Pagamento: ") + paymentName(method);
    if (trocoPara)
        text += QStringLiteral("  ") + trocoParaText(trocoPara);
    return text;
}

} // namespace varunda
