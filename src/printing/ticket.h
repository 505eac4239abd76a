#pragma once

#include "money.h"
#include "payment.h"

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

// What the 48-column delivery ticket prints of one stored order.
struct TicketItem {
    std::int64_t cod_pro = 0;
    Money qtde;
    QString desc_pro;
    Money valor_tot;
};

struct TicketData {
    QString linha1, linha2, linha3, linha4;
    QString nome, endereco;
    QDate data;
    QTime hora;
    Money taxa, total;
    QString obs;
    QList<TicketItem> items;
    std::optional<PaymentMethod> pagamento; // none: stored before payments were kept
    std::optional<Money> troco_para;
    QByteArray pix; // the PIX code for the total, empty without a key
};

// The ticket as it goes to the printer: its lines and, for a PIX order, the code that an
// ESC/POS printer also draws as a QR code after the line `qrAfter`.
struct TicketPrint {
    QStringList lines;
    QByteArray qr;
    int qrAfter = -1;
};

// The settings' four ticket lines (geral.linha1 to linha4), the shop's own words; empty ones
// when the settings have none.
QStringList shopLines(db::Database& db);

// Reads the settings lines, the order, its customer, its items and its payment with the PIX
// code the settings make for it. nullopt when no order has that number.
std::optional<TicketData> loadTicket(db::Database& db, std::int32_t numero);

// The ticket's lines, without line ends. Fields are cut or padded to their widths, except
// that figures (code, quantity, value, fee, total) are never cut: the description, or the
// blanks before a fee or total, give up the room a longer figure needs.
// After the total come the payment, the cash note with the change to take along, or the PIX
// code's text cut into lines of 48.
QStringList ticketLines(const TicketData& t);
TicketPrint layTicket(const TicketData& t);

// The settings window's test ticket, laid out like a ticket: three header lines naming it, the
// protocol and the port, then every accented letter of Portuguese, small and capital, so that
// a wrong code page shows at once; then the footer and the paper feed.
QStringList testTicketLines(const QString& protocolName, const QString& portName);

// The lines as the printer receives them: Windows-1252, each line ended by CR LF.
QByteArray ticketBytes(const QStringList& lines);

// A quantity as plain text: whole numbers without decimals ("2"), others with a comma
// and no trailing zeros ("1,5").
QString plainQuantity(Money m);

// Windows-1252 bytes of a text; characters the code page lacks become "?".
QByteArray toWindows1252(const QString& text);

} // namespace varunda
