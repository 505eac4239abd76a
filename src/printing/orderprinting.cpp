/*
 * Sends a stored order to the ticket printer or to a report form, and every failure message tells
 * the operator the order is already stored. imprime chooses the path by option; imprimeCupom reads
 * the ticket, lays it out for the configured columns, encodes it for the configured protocol and
 * writes it to the port; imprimeFormulario picks a report file by sheet size and currency and
 * passes the situation and payment as formulas. Both paths read the order from
 * session().base_dados and show a notice when a PIX order is printed without its code.
 */
#include "orderprinting.h"

#include "database.h"
#include "orderpayment.h"
#include "reportengine.h"
#include "services.h"
#include "session.h"
#include "ticket.h"
#include "ticketencoder.h"
#include "ticketport.h"
#include "widgets.h"

namespace varunda {

namespace {

const QString FullTitle = QStringLiteral("Varunda - Pedido(Papel Ofício/A4)");
const QString HalfTitle = QStringLiteral("Varunda - Pedido(Metade Papel A4)");

// PlainText, and any protocol not named above, is labelled as plain text.
QString protocolName(TicketProtocol protocol) {
    switch (protocol) {
    case TicketProtocol::Epson:
        return QStringLiteral("ESC/POS Epson");
    case TicketProtocol::Bematech:
        return QStringLiteral("ESC/POS Bematech");
    case TicketProtocol::PlainText:
        break;
    }
    return QStringLiteral("Texto simples");
}

// Said after every printing problem: the order was stored before printing began.
QString storedNote(std::int32_t numero) {
    return QStringLiteral(" O pedido nº %1 está gravado.").arg(numero);
}

// A PIX order printed without its code: the operator learns why, and can mend the settings
// before the deliverer leaves.
void tellPixMissing(QWidget* parent, std::int32_t numero, const QString& why) {
    Services::messages().information(
        parent, QStringLiteral("O pedido nº %1 foi impresso sem o código PIX. %2").arg(numero).arg(why));
}

} // namespace

// True when the system lists any printer or the configured ticket port exists.
bool OrderPrinting::printerInstalled() {
    return !Services::printers().printers().isEmpty() ||
           ticketPort(session().settings.cupom.cupom_porta).exists();
}

void OrderPrinting::imprime(std::int32_t numero, int option, QWidget* parent, PrintCopy copy) {
    // 1 prints the ticket, 2 the full-sheet form, 3 the half-sheet form; any other option prints
    // nothing and says nothing.
    switch (option) {
    case 1:
        if (!printerInstalled()) {
            Services::messages().exclamation(parent, QStringLiteral("Não há impressora instalada.") +
                                                         storedNote(numero));
            return;
        }
        imprimeCupom(numero, parent, copy);
        return;
    case 2:
        imprimeFormulario(numero, false, parent, copy);
        return;
    case 3:
        imprimeFormulario(numero, true, parent, copy);
        return;
    default:
        return;
    }
}

void OrderPrinting::imprimeCupom(std::int32_t numero, QWidget* parent, PrintCopy copy) {
    auto& messages = Services::messages();
    std::optional<TicketData> ticket;
    // With no database, or when reading throws, ticket stays empty and the operator gets the same
    // message as for an order that is not found.
    try {
        if (auto db = session().base_dados)
            ticket = loadTicket(*db, numero);
    } catch (const db::Error& e) {
        qWarning("ticket of order %d: %s", numero, qPrintable(e.message()));
    }
    if (!ticket) {
        messages.exclamation(
            parent, QStringLiteral("Não foi possível ler o pedido %1 para imprimir o cupom.").arg(numero) +
                        storedNote(numero));
        return;
    }
    const TicketSettings& settings = session().settings.cupom;
    // The ticket is laid out for the column count in the settings, then encoded by the protocol
    // they name.
    const QByteArray bytes =
        TicketEncoder(settings).encode(layTicket(*ticket, ticketColumns(settings.cupom_colunas), copy));
    // error holds the port's failure text; the PIX notice further on follows only a successful
    // write, so one ticket brings at most one message.
    std::optional<QString> error;
    {
        // The wait cursor lasts only for the write, so it is gone before any message box opens.
        WaitCursor wait;
        error = ticketPort(settings.cupom_porta, limits_).write(bytes);
    }
    // A copy printed again is tried again with the button that printed it.
    if (error)
        messages.exclamation(
            parent, *error + QStringLiteral(" O pedido nº %1 está gravado; verifique a impressora e "
                                            "clique em \"%2\" de novo.")
                                 .arg(numero)
                                 .arg(copy == PrintCopy::Second ? QStringLiteral("Reimprimir")
                                                                : QStringLiteral("Gravar e Imprimir")));
    else if (ticket->pagamento == PaymentMethod::Pix && ticket->pix.isEmpty())
        tellPixMissing(parent, numero, ticket->pixMissing);
}

// Uses the settings it is given, not the session's, so values not yet saved can be tried; the
// result comes back as an Answer instead of being shown.
Answer OrderPrinting::imprimeTeste(const TicketSettings& settings) {
    const TicketEncoder encoder(settings);
    TicketPort& port = ticketPort(settings.cupom_porta, limits_);
    const QString portName = port.name();
    const QByteArray bytes = encoder.encode(
        testTicketLines(protocolName(encoder.protocol()), portName, ticketColumns(settings.cupom_colunas)));
    std::optional<QString> error;
    {
        WaitCursor wait;
        error = port.write(bytes);
    }
    if (error)
        return Answer::failed(*error + QStringLiteral(" Verifique a impressora, a porta e o protocolo."));
    return Answer::ok(QStringLiteral("Cupom de teste enviado para %1.").arg(portName));
}

void OrderPrinting::imprimeFormulario(std::int32_t numero, bool halfSheet, QWidget* parent, PrintCopy copy) {
    // In the dollar mode the stored amounts are already converted by the rate; both forms
    // read the order being printed, and only it, by its number.
    const int moeda = session().settings.moeda;
    // Any moeda other than 0 or 1 prints no form and shows no message.
    if (moeda != 0 && moeda != 1)
        return;
    const bool dollar = moeda == 1;
    // For example, a half sheet with moeda 1 gives pedido_metade_dolar.rpt, and a full sheet in
    // reais gives pedido.rpt.
    const QString file =
        halfSheet ? (dollar ? QStringLiteral("pedido_metade_dolar.rpt") : QStringLiteral("pedido_metade.rpt"))
                  : (dollar ? QStringLiteral("pedido_dolar.rpt") : QStringLiteral("pedido.rpt"));
    if (!reports::formExists(file)) {
        Services::messages().information(parent, reports::missingFormMessage(file) + storedNote(numero));
        return;
    }
    // The payment line and the PIX code come from the same reading as the ticket's; a form
    // that does not name them leaves them out. So does the heading of a copy printed again or
    // of a cancelled order.
    QStringList formulas;
    QString pixMissing;
    try {
        // Without a database no formulas are added and the form still runs.
        if (auto db = session().base_dados) {
            bool cancelado = false;
            QString motivo;
            {
                auto order = db->query(QStringLiteral("select cancelado, motivo from pedidos where numero=?"),
                                       {numero});
                if (order.next()) {
                    cancelado = order.boolean(u"cancelado").value_or(false);
                    motivo = order.text(u"motivo").value_or(QString());
                }
            }
            // The heading formula is added only when orderSituation returns text.
            if (const QString situacao = orderSituation(copy, cancelado, motivo); !situacao.isEmpty())
                formulas << QStringLiteral("situacao='%1'").arg(situacao);
            if (const auto payment = loadOrderPayment(*db, numero)) {
                formulas << QStringLiteral("pagamento='%1'").arg(printedPayment(*payment));
                // The code's bytes are read as Latin-1 into the pix formula.
                if (!payment->pix.isEmpty())
                    formulas << QStringLiteral("pix='%1'").arg(QString::fromLatin1(payment->pix));
                pixMissing = payment->pixMissing;
            }
        }
    } catch (const db::Error& e) {
        // A database error is only logged: the form still runs, without the formulas not yet read
        // when it was thrown.
        qWarning("payment of order %d: %s", numero, qPrintable(e.message()));
    }
    // The PIX notice is shown before the report runs.
    if (!pixMissing.isEmpty())
        tellPixMissing(parent, numero, pixMissing);
    // The record selection names this order alone, order 57 giving "{pedidos.numero}=57", and the
    // run is given the same stored-order note as the other messages.
    reports::run({file, halfSheet ? HalfTitle : FullTitle,
                  QStringLiteral("{pedidos.numero}=") + QString::number(numero), formulas},
                 parent, storedNote(numero));
}

} // namespace varunda
