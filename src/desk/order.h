#pragma once

#include "answer.h"
#include "money.h"
#include "payment.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <cstdint>
#include <optional>

namespace varunda {

// A product as the desk's pickers offer it.
struct Product {
    std::int64_t codigo = 0;
    QString produto;
    Money valor; // unit price in reais
};

// One line of the order on screen.
struct OrderLine {
    Money quantidade;
    std::int64_t cod_pro = 0;
    QString descricao;
    Money unitario; // unit price charged, converted in the dollar mode
    // The line amount, rounded to cents once when the line is made: the one figure the
    // grid shows, the item row keeps, the subtotal adds up and every printout shows.
    Money total;
};

// What the order row is stored with, read from the window once the checks have passed.
struct OrderHeader {
    std::int64_t cod_cli = 0;
    Money taxa;
    QDate data;
    QTime hora;
    QString obs;
    // nullopt: not told, as an order stored before payments were kept stays when saved again
    std::optional<PaymentMethod> pagamento = PaymentMethod::Cash;
    std::optional<Money> troco_para; // only for cash; nullopt: no change asked for
};

// What the save checks read from the window, as typed.
struct SaveInput {
    QString cod_cli;
    QString taxa;
    QString data;
    QString hora;
    QString obs;
    std::optional<PaymentMethod> pagamento = PaymentMethod::Cash; // nullopt: "Não informado"
    QString troco_para; // looked at only for cash; blank: exact or no change
};

// A key no other save will have (a UUID without braces, 36 characters).
QString novaChaveDeGravacao();

// The order on screen: its lines, the fee, the amounts and the number it was stored under.
// The subtotal is always the sum of the lines, so it cannot drift from them.
class Order {
public:
    // The insertion checks in order, then the line; one that would carry the lines past
    // Money::largest() is refused. `produto` is nullopt while the pickers
    // show the placeholder. In the dollar mode (moeda 1) prices are multiplied by the rate.
    // A refusal sends the operator back to the desk's field "qua" or "cod_pro".
    Answer insere(QStringView quantidade, const std::optional<Product>& produto, int moeda, Money cotacao);
    // Takes line i (from 0) out; the following lines move up.
    void remove(int i);
    void clearLines();
    void setLines(const QList<OrderLine>& lines);
    const QList<OrderLine>& lines() const { return lines_; }
    bool isEmpty() const { return lines_.isEmpty(); }

    Money subtotal() const;
    Money fee() const { return fee_; }
    void setFee(Money fee) { fee_ = fee; }
    // Saturates rather than wraps for a fee typed past every limit; the save refuses it.
    Money total() const { return subtotal() + fee_; }
    // The lines and the fee added with every sum checked; nullopt past Money::largest().
    std::optional<Money> totalWith(Money fee) const;

    // 0 while the order has never been stored.
    std::int32_t numero() const { return numero_; }
    void setNumero(std::int32_t numero) { numero_ = numero; }
    bool stored() const { return numero_ != 0; }

    // The key the order is stored with, made with the order and kept until it is stored: a
    // save whose answer was lost is found by it, and a second save of it finds the first.
    const QString& chave() const { return chave_; }
    // A new order on screen gets a key of its own.
    void novaChave();

    // The checks of "Gravar e Imprimir" in order; on success fills `header`. A refusal
    // names the desk's field to put it right in: the customer's key "fon", the quantity
    // "qua" for the first line, "tax", "dat_ped", "hor" or "troco_para".
    Answer confereGravacao(const SaveInput& input, OrderHeader& header) const;

private:
    QList<OrderLine> lines_;
    Money fee_;
    std::int32_t numero_ = 0;
    QString chave_ = novaChaveDeGravacao();
};

// Why a line or a fee that would carry the order past Money::largest() is refused.
QString limiteDoTotal();

// True when the text is a time of day "hh:mm:ss": the first two, the fourth and fifth and
// the last two characters must each be numeric, below 24, 60 and 60. The characters in
// between are not looked at.
bool valida_hora(QStringView s);

// The fee as the field shows it after the operator leaves it: "1.234,50" (formatAmount), or
// "0,00" for text that is not an amount. The fee and the note are read by readTypedAmount.
QString normalizaTaxa(QStringView text);
// The money value of the fee field; 0 for text that is not a number.
Money feeValue(QStringView text);

// The change note as typed, read for the save: blank is none (nullopt inside), text that is
// not an amount of at least one cent is nothing (outer nullopt).
std::optional<std::optional<Money>> trocoParaValue(QStringView text);

// A quantity with a decimal comma and no trailing zeros: 2, 1,5, 0,25.
QString quantityText(Money quantity);

} // namespace varunda
