/*
 * Reads how a stored order is paid and turns it into the text the ticket and the order forms
 * print, building a PIX code from the receiver in the geral settings row only when the order is
 * paid by PIX.
 */
#include "orderpayment.h"

#include "database.h"
#include "pixcode.h"

namespace varunda {

PixReceiver pixReceiver(db::Database& db) {
    PixReceiver r;
    auto geral = db.query(QStringLiteral("select pix_chave, pix_nome, pix_cidade from geral"));
    // Only the first geral row is read; with none, or with a key that is blank after trimming, the
    // key stays empty and orderPixCode refuses.
    if (geral.next()) {
        r.key = geral.text(u"pix_chave").value_or(QString()).trimmed();
        r.name = geral.text(u"pix_nome").value_or(QString()).trimmed();
        r.city = geral.text(u"pix_cidade").value_or(QString()).trimmed();
    }
    return r;
}

PixCode::Payload orderPixCode(db::Database& db, std::int32_t numero, Money total) {
    PixCode::Payload none;
    none.status = Answer::Status::Refused;
    // In the dollar mode the stored total is in dollars, which no PIX charge can carry.
    auto geral = db.query(QStringLiteral("select moeda from geral"));
    // A missing or null moeda counts as 0, reais.
    if (geral.next() && geral.integer(u"moeda").value_or(0) == 1) {
        none.message = QStringLiteral("Valores em dólar.");
        return none;
    }
    const PixReceiver receiver = pixReceiver(db);
    if (receiver.key.isEmpty()) {
        none.message = QStringLiteral("Chave PIX não configurada.");
        return none;
    }
    // The order number, as text, is the transaction id; a failed code is logged and returned as
    // is, so its message becomes the order's pixMissing.
    auto code =
        PixCode::payload({receiver.key, receiver.name, receiver.city, QString::number(numero), total});
    if (!code.done())
        qWarning("PIX code of order %d: %s", numero, qPrintable(code.message));
    return code;
}

QString pixMissingLine(const QString& why) {
    return QStringLiteral("Sem código PIX: ") + why;
}

std::optional<OrderPayment> loadOrderPayment(db::Database& db, std::int32_t numero) {
    auto order =
        db.query(QStringLiteral("select pagamento, troco_para, total from pedidos where numero=?"), {numero});
    if (!order.next())
        return std::nullopt;
    OrderPayment p;
    p.method = paymentFromCode(order.text(u"pagamento").value_or(QString()));
    p.trocoPara = order.money(u"troco_para");
    // A null total reads as Money(), and a null note stays nullopt, which changeNote treats as no
    // note.
    p.total = order.money(u"total").value_or(Money());
    if (p.method == PaymentMethod::Pix) {
        const auto code = orderPixCode(db, numero, p.total);
        if (code.done())
            p.pix = code.text;
        else
            p.pixMissing = code.message;
    }
    return p;
}

QString changeNote(const OrderPayment& payment) {
    // An order with no stored method is not Cash, so it gets no note.
    if (payment.method != PaymentMethod::Cash || !payment.trocoPara)
        return {};
    return trocoParaText(payment.trocoPara) + QStringLiteral("  ") +
           levarText(changeToCarry(payment.trocoPara, payment.total));
}

QString printedPayment(const OrderPayment& payment) {
    QString note = changeNote(payment);
    // changeNote is empty for any PIX order, so this line is the only note a PIX order without its
    // code carries.
    if (payment.method == PaymentMethod::Pix && payment.pix.isEmpty() && !payment.pixMissing.isEmpty())
        note = pixMissingLine(payment.pixMissing);
    return paymentName(payment.method) + (note.isEmpty() ? QString() : QStringLiteral("  ") + note);
}

} // namespace varunda
