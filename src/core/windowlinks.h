#pragma once

#include <QList>
#include <QString>
#include <cstdint>

namespace varunda {

// How the windows of different subsystems reach one another. Each side knows only these
// small interfaces; the program wires the real windows together at start.

// The order desk's product pickers (codes, descriptions, prices). The product register
// rebuilds them after every save and deletion so that the desk offers the changed
// catalogue at once.
class ProductPickers {
public:
    virtual ~ProductPickers() = default;
    virtual void carrega_produtos() = 0;
};

// Opens the customer register modally. With a key, the register shows it in its key field
// (the order desk does this for a number that no customer has). Returns when the register
// has closed.
class CustomerRegisterLauncher {
public:
    virtual ~CustomerRegisterLauncher() = default;
    virtual void openCustomerRegister(const QString& fone = {}) = 0;
};

// What the settings window carries into the open order desk when it saves.
class DeskSettings {
public:
    virtual ~DeskSettings() = default;
    // The default fee, as the settings window shows it, into the desk's fee field.
    virtual void setFeeText(const QString& text) = 0;
    // Selects print option 1..4; any other value leaves none selected.
    virtual void selectPrintOption(int option) = 0;
    // "Fone:" or "Número:" beside the desk's customer key.
    virtual void setKeyCaption(const QString& caption) = 0;
    // The caller-ID settings changed: the desk reopens its source.
    virtual void callerIdChanged() {}
};

// The order desk as order maintenance sees it: brings a stored order back onto the desk
// (customer, history, lines with unit price and total, fee, date, time and remark) with
// inserting, removing and saving shut until "Novo Pedido". False when no order has that
// number.
class DeskOrders {
public:
    virtual ~DeskOrders() = default;
    virtual bool retorna_pedido(std::int32_t numero) = 0;
};

// The stored order on the desk as the printing reads it: the number, the customer and
// order fields and the lines of the order grid, all as the window shows them.
struct DeskOrderLine {
    QString qtde, codigo, descricao, unitario, total;
};
struct DeskOrder {
    std::int32_t numero = 0;
    QString nome, endereco, data, hora, obs;
    QList<DeskOrderLine> lines;
};

// Prints the order just stored on the desk in print option 1 ("Bobina 48 colunas"),
// 2 ("Papel Ofício / A4") or 3 ("Papel  Tamanho Personalizado"); its own messages go
// through the messages service.
class OrderPrinter {
public:
    virtual ~OrderPrinter() = default;
    virtual void imprime_pedido(int option, const DeskOrder& order) = 0;
};

} // namespace varunda
