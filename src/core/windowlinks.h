#pragma once

#include "answer.h"

#include <QList>
#include <QString>
#include <cstdint>

class QWidget;

namespace varunda {

// The notice every change of orders sends on a server (stored, sent out, delivered, deleted):
// the deliveries boards open at every desk read their lists again.
inline QString ordersChannel() {
    return QStringLiteral("pedidos");
}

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
    // Prints a stored order again, ticket or form as the desk's print option says, headed
    // "2ª VIA"; nothing is stored and no stock moves. Anything but a printout is told there.
    virtual void reimprime(std::int32_t numero, QWidget* parent) = 0;
    // An order was cancelled elsewhere: the desk shows it so when it is the one on screen.
    virtual void pedidoCancelado(std::int32_t numero) = 0;
};

// The order desk as the backup window sees it. A restore has put other data in place of the
// database's: the desk reads again what it keeps of it (the product pickers, the settings of
// the run), takes the operator's rights and the key caption as the session now holds them, and
// starts a new order, since the one on screen belonged to the data replaced.
class DeskData {
public:
    virtual ~DeskData() = default;
    virtual void releBase() = 0;
};

// Opens the settling up with the deliverers modally, from the desk's Movimento menu.
// Returns when the window has closed.
class SettlementLauncher {
public:
    virtual ~SettlementLauncher() = default;
    virtual void openSettlement() = 0;
};

// Prints an order just stored, the way the desk's print option asks: 1 the delivery ticket
// on the receipt printer, 2 the full-sheet form, 3 the half-sheet form (each in reais or
// dollars after the run's currency mode). The printing reads the order from the database,
// so what is printed is what was stored. Every outcome other than a printout is told to the
// operator there; the order stays stored whatever happens.
// A copy printed again of an order brought back (Second) is headed "2ª VIA"; nothing is
// stored for it.
enum class PrintCopy { First, Second };

class OrderPrinter {
public:
    virtual ~OrderPrinter() = default;
    virtual void imprime(std::int32_t numero, int option, QWidget* parent = nullptr,
                         PrintCopy copy = PrintCopy::First) = 0;
};

struct TicketSettings;

// Prints the settings window's test ticket with the ticket printer's settings as the window
// shows them, saved or not, so that the operator sees at once whether port and code page are
// right. Done with a notice naming the port, or failed with the reason, in Portuguese.
class TestTicketPrinter {
public:
    virtual ~TestTicketPrinter() = default;
    virtual Answer imprimeTeste(const TicketSettings& settings) = 0;
};

} // namespace varunda
