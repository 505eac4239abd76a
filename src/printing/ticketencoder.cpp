#include "ticketencoder.h"

#include "pixcode.h"
#include "session.h"
#include "ticket.h"

#include <QHash>
#include <QString>

namespace varunda {

namespace {

// Code page 850, bytes 0x80 to 0xFF; below that it is ASCII.
const char16_t Upper850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // F8
};

const QHash<char16_t, char>& upper850() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 128; ++i)
            t.insert(Upper850[i], char(0x80 + i));
        return t;
    }();
    return table;
}

// Characters with no accent to drop that still have a plain stand-in of one character, so
// that the columns stay where they are.
char standIn(char16_t u) {
    switch (u) {
    case 0x2018: // ‘ ’ ‚ ‛ ′
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
        return '\'';
    case 0x201C: // “ ” „ ‟ ″
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
        return '"';
    case 0x2010: // hyphens, dashes and the minus sign
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
        return '-';
    case 0x2022: // bullet
        return '*';
    case 0x0110: // Đ, Ł, Œ, Ħ: letters with a stroke or joined, whose closest is the plain letter
        return 'D';
    case 0x0111:
        return 'd';
    case 0x0141:
        return 'L';
    case 0x0142:
        return 'l';
    case 0x0152:
        return 'O';
    case 0x0153:
        return 'o';
    case 0x0126:
        return 'H';
    case 0x0127:
        return 'h';
    default:
        return 0;
    }
}

// ESC/POS commands, as the makers' manuals give them.
const QByteArray Initialise = QByteArrayLiteral("\x1b\x40");              // ESC @
const QByteArray CodePage850 = QByteArrayLiteral("\x1b\x74\x02");         // ESC t 2: page 850 on both
const QByteArray DoubleHeight = QByteArrayLiteral("\x1b\x21\x10");        // ESC ! 16: double height
const QByteArray NormalSize = QByteArrayLiteral("\x1b\x21\x00");          // ESC ! 0
const QByteArray AlignCentre = QByteArrayLiteral("\x1b\x61\x01");         // ESC a 1
const QByteArray AlignLeft = QByteArrayLiteral("\x1b\x61\x00");           // ESC a 0
const QByteArray EpsonCut = QByteArrayLiteral("\x1d\x56\x00");            // GS V 0: full cut
const QByteArray EpsonDrawer = QByteArrayLiteral("\x1b\x70\x00\x19\xfa"); // ESC p 0 25 250: pin 2, 50 ms on
const QByteArray BematechCut = QByteArrayLiteral("\x1b\x77");             // ESC w: full cut
const QByteArray BematechDrawer = QByteArrayLiteral("\x1b\x76\x78");      // ESC v 120: drawer for 120 ms

} // namespace

TicketEncoder::TicketEncoder(TicketProtocol protocol, bool cut, bool drawer)
    : protocol_(protocol), cut_(cut), drawer_(drawer) {}

TicketEncoder::TicketEncoder(const TicketSettings& settings)
    : TicketEncoder(settings.cupom_protocolo == 1   ? TicketProtocol::Epson
                    : settings.cupom_protocolo == 2 ? TicketProtocol::Bematech
                                                    : TicketProtocol::PlainText,
                    settings.cupom_corte, settings.cupom_gaveta) {}

char TicketEncoder::codePage850(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\r' || (u >= 0x20 && u < 0x7F))
        return char(u);
    if (u < 0xA0) // the other control characters, which a printer would take as commands
        return '?';
    const auto& table = upper850();
    if (const auto found = table.constFind(u); found != table.constEnd())
        return *found;
    // The letter without its accents: the first character of the canonical decomposition.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    if (!decomposed.isEmpty() && decomposed.at(0) != c) {
        const char16_t base = decomposed.at(0).unicode();
        if (base >= 0x20 && base < 0x7F)
            return char(base);
        if (const auto found = table.constFind(base); found != table.constEnd())
            return *found;
    }
    if (const char plain = standIn(u))
        return plain;
    return '?';
}

QByteArray TicketEncoder::toCodePage850(const QString& text) {
    // A letter typed as base and combining accent is the one letter; an accent left over after
    // that takes no column of its own, and none of the page's accents stands alone.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray out;
    out.reserve(composed.size());
    for (const QChar c : composed) {
        if (c.isMark())
            continue;
        out.append(codePage850(c));
    }
    return out;
}

QByteArray TicketEncoder::encode(const TicketPrint& ticket) const {
    return encode(ticket.lines, ticket.headerLines, ticket.qr, ticket.qrAfter);
}

QByteArray TicketEncoder::encode(const QStringList& lines, int headerLines, const QByteArray& qr,
                                 int qrAfter) const {
    if (protocol_ == TicketProtocol::PlainText)
        return ticketBytes(lines);

    QByteArray out = Initialise + CodePage850;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0 && headerLines > 0)
            out += DoubleHeight;
        out += toCodePage850(lines.at(i)) + QByteArrayLiteral("\r\n");
        if (i + 1 == headerLines)
            out += NormalSize;
        if (i == qrAfter && !qr.isEmpty())
            out += AlignCentre + PixCode::escPosQr(qr) + AlignLeft;
    }
    if (headerLines > lines.size() && !lines.isEmpty())
        out += NormalSize;
    const bool epson = protocol_ == TicketProtocol::Epson;
    if (cut_)
        out += epson ? EpsonCut : BematechCut;
    if (drawer_)
        out += epson ? EpsonDrawer : BematechDrawer;
    return out;
}

} // namespace varunda
