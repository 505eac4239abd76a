#pragma once

#include "money.h"
#include "orderpayment.h"
#include "payment.h"
#include "windowlinks.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>

namespace varunda {
namespace db {
class Database;
}

// What the delivery ticket prints of one stored order.
struct TicketItem {
    std::int64_t cod_pro = 0;
    Money qtde;
    QString desc_pro;
    Money valor_tot;
    std::optional<Money> preco; // the unit price sold at; none in rows older than it
};

struct TicketData {
    std::int32_t numero = 0;
    QString linha1, linha2, linha3, linha4;
    QString nome, fone, endereco, complemento, bairro;
    QDate data;
    QTime hora;
    Money taxa, total;
    QString obs;
    QList<TicketItem> items;
    std::optional<PaymentMethod> pagamento; // none: stored before payments were kept
    std::optional<Money> troco_para;
    QByteArray pix;        // the PIX code for the total, empty without a key
    PixReceiver recebedor; // whom the PIX code pays, read with the code
    QString pixMissing;    // for a PIX order without its code, why there is none
    bool cancelado = false;
    QString motivo; // why it was cancelled, when told
};

// The ticket as it goes to the printer: its lines, how many of the first ones are the
// heading (drawn taller on ESC/POS) and, for a PIX order, the code that an ESC/POS printer
// also draws as a QR code after the line `qrAfter`.
struct TicketPrint {
    QStringList lines;
    int headerLines = 0;
    QByteArray qr;
    int qrAfter = -1;
};

// The settings' four ticket lines (geral.linha1 to linha4), the shop's own words; empty ones
// when the settings have none.
QStringList shopLines(db::Database& db);

// Reads the settings lines, the order, its customer, its items and its payment with the PIX
// code the settings make for it. nullopt when no order has that number.
std::optional<TicketData> loadTicket(db::Database& db, std::int32_t numero);

// The ticket's lines, without line ends, none longer than `columns`: long texts wrap at a
// blank and nothing is cut. The heading is the shop's three lines, then "2ª VIA" on a copy
// printed again and "CANCELADO" on a cancelled order; the order's number and moment, the
// customer with telephone, address, complement and district; the items, quantity on the
// left, the description wrapping under itself (then, for a quantity other than 1, the
// quantity times the unit price sold at) and the amount on the right edge, in one column
// with the subtotal, fee and total; the payment (for PIX the key, receiver and amount, which
// can be typed, instead of the code, or a line saying why there is no code); the remark, the closing line and
// the paper feed.
TicketPrint layTicket(const TicketData& t, int columns = 48, PrintCopy copy = PrintCopy::First);
QStringList ticketLines(const TicketData& t, int columns = 48, PrintCopy copy = PrintCopy::First);

// The heading the order forms print under their title: "2ª VIA" on a copy printed again,
// "CANCELADO" with the reason on a cancelled order, both joined by " - "; empty otherwise.
QString orderSituation(PrintCopy copy, bool cancelado, const QString& motivo);

// The settings window's test ticket, laid out like a ticket at the width chosen: three
// header lines naming it, the protocol and the port, then the width and every accented
// letter of Portuguese, small and capital, so that a wrong code page shows at once; then the
// footer and the paper feed.
QStringList testTicketLines(const QString& protocolName, const QString& portName, int columns = 48);

// The lines as the printer receives them: Windows-1252, each line ended by CR LF.
QByteArray ticketBytes(const QStringList& lines);

// A quantity as plain text: whole numbers without decimals ("2"), others with a comma
// and no trailing zeros ("1,5").
QString plainQuantity(Money m);

// Windows-1252 bytes of a text; characters the code page lacks become "?".
QByteArray toWindows1252(const QString& text);

} // namespace varunda
