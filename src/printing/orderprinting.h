#pragma once

#include "ticketport.h"
#include "windowlinks.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace varunda {

// The desk's printer: the ticket or a report form after "Gravar e Imprimir". With option 4
// it prints nothing and says nothing; the desk tells the operator that the data was stored.
// The ticket goes out in the protocol and to the port of the run's settings; it also prints
// the settings window's test ticket.
class OrderPrinting final : public OrderPrinter, public TestTicketPrinter {
public:
    // limits: how long a network printer may take.
    explicit OrderPrinting(NetworkLimits limits = {}) : limits_(limits) {}

    void imprime(std::int32_t numero, int option, QWidget* parent = nullptr,
                 PrintCopy copy = PrintCopy::First) override;
    Answer imprimeTeste(const TicketSettings& settings) override;

    // True when the run can reach a printer: Qt knows one or the ticket port exists.
    static bool printerInstalled();

private:
    void imprimeCupom(std::int32_t numero, QWidget* parent, PrintCopy copy);
    void imprimeFormulario(std::int32_t numero, bool halfSheet, QWidget* parent, PrintCopy copy);

    NetworkLimits limits_;
};

} // namespace varunda
