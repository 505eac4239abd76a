#pragma once

#include "windowlinks.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace varunda {

// The desk's printer: the ticket or a report form after "Gravar e Imprimir". With option 4
// it prints nothing and says nothing; the desk tells the operator that the data was stored.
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
