#pragma once

#include "money.h"
#include "order.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace varunda {

namespace db {
class Database;
}

struct Customer {
    std::int64_t codigo = 0;
    QString fone, nome, endereco, bairro, cep, cidade;
    std::optional<QDate> data_aniv;
    QString complemento; // the address's point of reference
};

// An earlier order of a customer, as the history shows it.
struct HistoryOrder {
    std::int32_t numero = 0;
    std::optional<QDate> data;
    Money taxa;
    Money total;
    QString obs;
    std::optional<PaymentMethod> pagamento; // nullopt for orders stored before it was kept
    std::optional<Money> troco_para;
    bool cancelado = false; // a null mark reads as not cancelled
    QString motivo;
};

struct StoredItem {
    Money qtde;
    std::int64_t cod_pro = 0;
    QString desc_pro;
    Money valor_tot;
    std::optional<Money> preco; // the unit price sold at; none in rows stored before it was kept
    Money unitario() const { return unitPrice(preco, valor_tot, qtde); }
};

struct StoredOrder {
    std::int32_t numero = 0;
    std::int64_t cod_cli = 0;
    Money taxa;
    Money total;
    std::optional<QDate> data;
    std::optional<QTime> hora;
    QString obs;
    std::optional<PaymentMethod> pagamento;
    std::optional<Money> troco_para;
};

// The order to be saved again no longer exists (deleted through order maintenance).
class OrderGone : public std::runtime_error {
public:
    explicit OrderGone(std::int32_t numero)
        : std::runtime_error("order deleted meanwhile"), numero_(numero) {}
    std::int32_t numero() const { return numero_; }

private:
    std::int32_t numero_;
};

// The order to be saved again, or changed, was cancelled meanwhile (at another desk or in
// order maintenance): a cancelled order is never stored again.
class OrderCancelled : public std::runtime_error {
public:
    explicit OrderCancelled(std::int32_t numero)
        : std::runtime_error("order cancelled meanwhile"), numero_(numero) {}
    std::int32_t numero() const { return numero_; }

private:
    std::int32_t numero_;
};

// What is never stored, whoever asks: an order without lines, or one whose total passes
// Money::largest(). The message is for the operator; nothing was changed.
class OrderRefused : public std::runtime_error {
public:
    explicit OrderRefused(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Why the last line of a stored order stays: an order without lines is undone by cancelling.
QString ultimoItemGravado();

// The connection broke after the order was sent for confirmation, and the server could not
// be asked afterwards whether it was stored. Saving the same order again stores it once.
class SaveUnconfirmed : public std::runtime_error {
public:
    explicit SaveUnconfirmed(std::int32_t numero)
        : std::runtime_error("order save unconfirmed"), numero_(numero) {}
    // The stored order's number when it was saved again; 0 for a new order.
    std::int32_t numero() const { return numero_; }

private:
    std::int32_t numero_;
};

// Orders, their items and their stock exits in the database. Every line stored has exactly
// one exit row (numero, cod_pro, quantidade), made the first time the line is stored; it
// lowers the stock of a stock-controlled product once. Each write below is one transaction:
// it is stored whole or not at all.
class OrderStore {
public:
    explicit OrderStore(db::Database& db) : db_(db) {}

    // Stores the order (a new row when it has no number yet) and returns its number.
    // A new order is stored with its key; when a row with that key is there already (an
    // earlier save whose answer was lost), the order is saved again as that one, with no new
    // row and no stock moved twice. When the answer to the confirmation is lost, the key is
    // looked up on a new connection: found, the save succeeded. Throws OrderGone when the
    // stored order's row has gone, OrderCancelled when it was cancelled, OrderRefused for an
    // order without lines or past the limit, db::Error on an engine error (either
    // way nothing is changed), SaveUnconfirmed when whether it was stored could not be found out.
    std::int32_t grava(const Order& order, const OrderHeader& header);
    // The order stored with this key, if any.
    std::optional<std::int32_t> numeroPorChave(const QString& chave);

    // Takes a stored line back: its exit row, its stock and its item row, and the order's
    // total becomes the remaining lines plus the fee. Nothing happens
    // when the line has no exit (it was added after the last save). Returns whether an exit
    // was found. Throws OrderRefused for the last stored line (ultimoItemGravado),
    // OrderCancelled for a cancelled order, db::Error, changing nothing.
    bool removeLine(std::int32_t numero, const OrderLine& line);

    // Exactly this key.
    std::optional<Customer> customerByFone(const QString& fone);
    // The desk's search: the keys of chavesDeBusca in order, the first match wins.
    std::optional<Customer> procuraCliente(const QString& typed, const QString& dddLocal);
    std::optional<Customer> customerByCode(std::int64_t codigo);
    // The product as the catalogue holds it today.
    std::optional<Product> product(std::int64_t codigo);
    // The customer's orders by date, then number: the last is the most recent.
    QList<HistoryOrder> history(std::int64_t cod_cli);
    QList<StoredItem> items(std::int32_t numero);
    std::optional<StoredOrder> order(std::int32_t numero);

private:
    std::int32_t gravaUmaVez(const Order& order, const OrderHeader& header);
    bool removeLineOnce(std::int32_t numero, const OrderLine& line);
    db::Database& db_;
};

} // namespace varunda
