#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace varunda {

// Prints a stored order the way the desk's print option asks, right after "Gravar e
// Imprimir" has stored it: 1 the delivery ticket on the receipt printer, 2 the full-sheet
// form, 3 the half-sheet form (each in reais or dollars after the run's currency mode),
// 4 nothing. Every outcome other than a printout is told to the operator here; with option
// 4 the caller tells the operator that the data was stored. The order stays stored
// whatever happens.
class OrderPrinter {
public:
    virtual ~OrderPrinter() = default;
    virtual void imprime(std::int32_t numero, int option, QWidget* parent = nullptr) = 0;
};

class OrderPrinting final : public OrderPrinter {
public:
    void imprime(std::int32_t numero, int option, QWidget* parent = nullptr) override;

    // True when the run can reach a printer: Qt knows one or the ticket port exists.
    static bool printerInstalled();
    // Empties impressao_pedido and fills it with the order's lines, all at once. False (and
    // the table as it was) when the database refuses.
    static bool fillPrintLines(std::int32_t numero);

private:
    void imprimeCupom(std::int32_t numero, QWidget* parent);
    void imprimeFormulario(std::int32_t numero, bool halfSheet, QWidget* parent);
};

} // namespace varunda
