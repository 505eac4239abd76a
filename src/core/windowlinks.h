#pragma once

#include <QString>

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

} // namespace varunda
