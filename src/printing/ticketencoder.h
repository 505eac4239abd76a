#pragma once

#include <QByteArray>
#include <QChar>
#include <QStringList>

namespace varunda {

struct TicketPrint;
struct TicketSettings;

// The language the ticket printer speaks; the numbers are those stored in geral.cupom_protocolo.
enum class TicketProtocol {
    PlainText = 0, // the text alone, in Windows-1252, as any printer or file takes it
    Epson = 1,     // ESC/POS with Epson's cut and drawer commands
    Bematech = 2,  // ESC/POS with Bematech's cut and drawer commands
};

// Turns the ticket's lines into the bytes its printer takes. In plain text the bytes are those of
// ticketBytes(). In ESC/POS the printer is initialised and set to code page 850, the header lines
// print in double height, and after the last line come the paper cut and the drawer pulse when
// they are asked for. A QR code asked for after a line prints there, centred, on ESC/POS
// printers only.
class TicketEncoder {
public:
    TicketEncoder(TicketProtocol protocol, bool cut, bool drawer);
    // An unknown protocol number prints plain text.
    explicit TicketEncoder(const TicketSettings& settings);

    TicketProtocol protocol() const { return protocol_; }

    // headerLines: how many of the first lines are the header; qr: the text of a QR code
    // printed after the line qrAfter.
    QByteArray encode(const QStringList& lines, int headerLines = 3, const QByteArray& qr = {},
                      int qrAfter = -1) const;
    // An order's ticket, its heading and its PIX code's QR.
    QByteArray encode(const TicketPrint& ticket) const;

    // Code page 850 bytes of a text, one byte per character (combining accents join their letter
    // first; one that cannot is dropped). A letter the code page lacks
    // becomes its letter without the accent, typographic quotes and dashes their plain forms,
    // control characters other than carriage return and anything else "?": never another
    // code page's symbol, and never a printer command.
    static QByteArray toCodePage850(const QString& text);
    static char codePage850(QChar c);

private:
    TicketProtocol protocol_;
    bool cut_;
    bool drawer_;
};

} // namespace varunda
