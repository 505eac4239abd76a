/*
 * Lays out an order as a fixed-width ticket, a list of text lines no narrower than 22 columns, and
 * encodes the lines as Windows-1252 bytes for the printer. loadTicket gathers the shop lines, the
 * order with its customer, the PIX code and the items into a TicketData. layTicket lays that out:
 * it measures the item columns first, so the quantities, descriptions and amounts line up, and
 * then writes the totals and payment below them. It also records how many header lines there are
 * and where a QR code goes. ticketBytes joins the lines with CRLF after converting each character
 * through toWindows1252.
 */
#include "ticket.h"

#include "database.h"
#include "datetime.h"
#include "orderpayment.h"
#include "textwrap.h"

#include <algorithm>

namespace varunda {

namespace {

const QString Footer = QStringLiteral("Varunda - www.varunda.com.br");
const QString SecondCopy = QStringLiteral("2ª VIA");
const QString CancelledHeading = QStringLiteral("CANCELADO");
// Narrower than this, a description would break every other word: the amount then goes on a
// line of its own.
constexpr int NarrowestDescription = 10;

// Amounts share one format, so that their decimals stand in one column.
QString amount(Money m) {
    return formatAmount(m);
}

QString centred(const QString& text, int columns) {
    // A text wider than the line gets no padding. On 40 columns "2ª VIA", six characters, gets 17
    // spaces.
    return QString(std::max(0, int(columns - text.size()) / 2), QLatin1Char(' ')) + text;
}

// An amount with its caption, the amount's last character on the last column, right-aligned
// in a column `width` wide. A caption that leaves no room has the line above to itself.
QStringList amountLines(const QString& caption, const QString& value, int width, int columns) {
    const QString figure = value.rightJustified(width);
    // On 40 columns with an 8-wide figure, "Total:" is right-justified to 31 columns and followed
    // by one space and the figure, so the amounts end on the last column.
    if (caption.size() + 1 + figure.size() <= columns)
        return {caption.rightJustified(columns - figure.size() - 1) + QLatin1Char(' ') + figure};
    QStringList lines = wrapText(caption, columns);
    for (const QString& part : wrapText(value, columns))
        lines << part.rightJustified(columns);
    return lines;
}

// The item lines: quantity, description and amount, each in its column.
struct ItemColumns {
    // The minimums match the widths of the "Qtde" and "Valor" headings.
    int quantity = 4; // "Qtde"
    int amount = 5;   // "Valor"
    int description = 0;
    bool sideBySide = true;
};

ItemColumns itemColumns(const TicketData& t, Money subtotal, int columns) {
    ItemColumns c;
    // The amount column is as wide as the widest item, subtotal, fee or total. That way the totals
    // below line up with the items.
    for (const auto& item : t.items) {
        c.quantity = std::max(c.quantity, int(plainQuantity(item.qtde).size()));
        c.amount = std::max(c.amount, int(amount(item.valor_tot).size()));
    }
    for (Money m : {subtotal, t.taxa, t.total})
        c.amount = std::max(c.amount, int(amount(m).size()));
    // Two columns go to the spaces between the three fields. On 32 columns with widths 4 and 8,
    // the description gets 18.
    c.description = columns - c.quantity - c.amount - 2;
    c.sideBySide = c.description >= NarrowestDescription;
    if (!c.sideBySide)
        c.amount = std::min(c.amount, columns);
    return c;
}

QStringList itemLines(const TicketItem& item, const ItemColumns& c, int columns) {
    const QString quantity = plainQuantity(item.qtde);
    const QString value = amount(item.valor_tot);
    // Where the amount is not the price itself, the price it comes from, as it was sold.
    const QString unit =
        item.qtde == Money::fromUnits(1)
            ? QString()
            : quantity + QStringLiteral(" x ") + amount(unitPrice(item.preco, item.valor_tot, item.qtde));
    QStringList lines;
    // When the layout is narrow, quantity and description wrap together across the full width, and
    // the amount gets its own right-aligned line.
    if (!c.sideBySide) {
        lines = wrapText(quantity + QLatin1Char(' ') + item.desc_pro.trimmed(), columns);
        if (!unit.isEmpty())
            lines << wrapText(unit, columns);
        lines << value.rightJustified(columns);
        return lines;
    }
    const QStringList description = wrapText(item.desc_pro.trimmed(), c.description);
    lines << quantity.rightJustified(c.quantity) + QLatin1Char(' ') +
                 description.first().leftJustified(c.description) + QLatin1Char(' ') +
                 value.rightJustified(c.amount);
    // Continuation lines are indented past the quantity column, so they start under the
    // description.
    const QString under(c.quantity + 1, QLatin1Char(' '));
    for (qsizetype i = 1; i < description.size(); ++i)
        lines << under + description.at(i);
    if (!unit.isEmpty())
        for (const QString& part : wrapText(unit, c.description))
            lines << under + part;
    return lines;
}

QString itemHeading(const ItemColumns& c, int columns) {
    if (!c.sideBySide)
        return QStringLiteral("Qtde Descrição") + QStringLiteral("Valor").rightJustified(columns - 14);
    return QStringLiteral("Qtde").rightJustified(c.quantity) + QLatin1Char(' ') +
           QStringLiteral("Descrição").leftJustified(c.description) + QLatin1Char(' ') +
           QStringLiteral("Valor").rightJustified(c.amount);
}

} // namespace

QString plainQuantity(Money m) {
    const std::int64_t raw = m.raw();
    // The whole part is printed without its sign and the sign is added from `raw`. So a negative
    // value under one unit, whose whole part is 0, still shows its minus.
    const std::int64_t whole = raw / Money::Scale;
    std::int64_t frac = raw % Money::Scale;
    QString out = QString::number(whole < 0 ? -whole : whole);
    if (raw < 0)
        out.prepend(QLatin1Char('-'));
    if (frac != 0) {
        if (frac < 0)
            frac = -frac;
        // The fraction is padded to four digits and its trailing zeros are dropped: "0500" becomes
        // "05", and "1200" becomes "12".
        QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        out += QLatin1Char(',') + digits;
    }
    return out;
}

QStringList shopLines(db::Database& db) {
    // Always four entries, left empty when geral has no row; only its first row is read.
    QStringList lines(4);
    auto geral = db.query(QStringLiteral("select linha1,linha2,linha3,linha4 from geral"));
    if (geral.next()) {
        for (int i = 0; i < 4; ++i)
            lines[i] = geral.text(QStringLiteral("linha%1").arg(i + 1)).value_or(QString());
    }
    return lines;
}

std::optional<TicketData> loadTicket(db::Database& db, std::int32_t numero) {
    TicketData t;
    t.numero = numero;
    const QStringList shop = shopLines(db);
    t.linha1 = shop[0];
    t.linha2 = shop[1];
    t.linha3 = shop[2];
    t.linha4 = shop[3];
    // An order whose customer has gone still prints, with the customer lines blank.
    auto order =
        db.query(QStringLiteral("select nome,fone,endereco,complemento,bairro,data,hora,taxa,total,obs,"
                                "pagamento,troco_para,cancelado,motivo "
                                "from pedidos "
                                "left join clientes on pedidos.cod_cli=clientes.codigo "
                                "where numero=?"),
                 {numero});
    // An order number with no row gives no ticket.
    if (!order.next())
        return std::nullopt;
    t.nome = order.text(u"nome").value_or(QString());
    t.fone = order.text(u"fone").value_or(QString());
    t.endereco = order.text(u"endereco").value_or(QString());
    t.complemento = order.text(u"complemento").value_or(QString());
    t.bairro = order.text(u"bairro").value_or(QString());
    t.data = order.date(u"data").value_or(QDate());
    t.hora = order.time(u"hora").value_or(QTime());
    t.taxa = order.money(u"taxa").value_or(Money());
    t.total = order.money(u"total").value_or(Money());
    t.obs = order.text(u"obs").value_or(QString());
    t.pagamento = paymentFromCode(order.text(u"pagamento").value_or(QString()));
    t.troco_para = order.money(u"troco_para");
    t.cancelado = order.boolean(u"cancelado").value_or(false);
    t.motivo = order.text(u"motivo").value_or(QString()).trimmed();
    // For PIX, either the code and the receiver are filled in or the reason the code could not be
    // made is; layTicket prints whichever is present.
    if (t.pagamento == PaymentMethod::Pix) {
        const auto code = orderPixCode(db, numero, t.total);
        if (code.done()) {
            t.pix = code.text;
            t.recebedor = pixReceiver(db);
        } else {
            t.pixMissing = code.message;
        }
    }

    auto items = db.query(
        QStringLiteral("select cod_pro,qtde,desc_pro,valor_tot,preco from itens_pedido where numero=?"),
        {numero});
    while (items.next()) {
        TicketItem item;
        item.cod_pro = items.integer(u"cod_pro").value_or(0);
        item.qtde = items.money(u"qtde").value_or(Money());
        item.desc_pro = items.text(u"desc_pro").value_or(QString());
        item.valor_tot = items.money(u"valor_tot").value_or(Money());
        item.preco = items.money(u"preco");
        t.items.append(item);
    }
    return t;
}

QStringList ticketLines(const TicketData& t, int columns, PrintCopy copy) {
    return layTicket(t, columns, copy).lines;
}

TicketPrint layTicket(const TicketData& t, int columns, PrintCopy copy) {
    // Clamps the width to at least 22 columns. Even the narrowest item layout then leaves room for
    // its own fields.
    columns = std::max(columns, NarrowestDescription + 12);
    TicketPrint print;
    QStringList& lines = print.lines;
    const QString rule(columns, QLatin1Char('-'));
    auto add = [&](const QString& text) { lines << wrapText(text, columns); };
    // A copy printed again differs from the first by its one heading line alone.
    for (const QString& line : {t.linha1, t.linha2, t.linha3})
        add(line);
    if (copy == PrintCopy::Second)
        lines << centred(SecondCopy, columns);
    if (t.cancelado)
        lines << centred(CancelledHeading, columns);
    // headerLines counts the shop lines and any second-copy or cancelled heading. The reason for
    // cancelling comes after it.
    print.headerLines = int(lines.size());
    if (t.cancelado && !t.motivo.isEmpty())
        add(QStringLiteral("Motivo: ") + t.motivo);

    add(QStringLiteral("Pedido nº %1").arg(t.numero));
    add(QStringLiteral("Data: ") + formatDate(t.data) + QStringLiteral("  Hora: ") + formatTime(t.hora));
    lines << rule;
    add(QStringLiteral("Cliente: ") + t.nome.trimmed());
    add(QStringLiteral("Fone: ") + t.fone.trimmed());
    add(QStringLiteral("Endereço: ") + t.endereco.trimmed());
    if (!t.complemento.trimmed().isEmpty())
        add(QStringLiteral("Complemento: ") + t.complemento.trimmed());
    if (!t.bairro.trimmed().isEmpty())
        add(QStringLiteral("Bairro: ") + t.bairro.trimmed());

    Money subtotal;
    for (const auto& item : t.items)
        subtotal += item.valor_tot;
    // Measured over the subtotal, fee and total too, so that the three amount lines below share
    // the items' column.
    const ItemColumns c = itemColumns(t, subtotal, columns);
    lines << rule << itemHeading(c, columns) << rule;
    for (const auto& item : t.items)
        lines << itemLines(item, c, columns);
    lines << rule;
    lines << amountLines(QStringLiteral("Subtotal:"), amount(subtotal), c.amount, columns);
    lines << amountLines(QStringLiteral("Taxa:"), amount(t.taxa), c.amount, columns);
    lines << amountLines(QStringLiteral("Total:"), amount(t.total), c.amount, columns);
    if (t.pagamento) {
        const OrderPayment payment{t.pagamento, t.troco_para, t.total, t.pix, t.pixMissing};
        add(QStringLiteral("Pagamento: ") + paymentName(*t.pagamento));
        if (const QString note = changeNote(payment); !note.isEmpty())
            add(note);
        if (t.pagamento == PaymentMethod::Pix && !t.pix.isEmpty()) {
            // The code itself is of no use on paper: what a customer can type is the key.
            add(QStringLiteral("Chave PIX: ") + t.recebedor.key);
            add(QStringLiteral("Recebedor: ") + t.recebedor.name);
            lines << amountLines(QStringLiteral("Valor do PIX:"), amount(t.total), c.amount, columns);
            print.qr = t.pix;
            // The QR code goes after the last line of the PIX amount, which may have wrapped onto
            // several lines.
            print.qrAfter = int(lines.size() - 1);
        } else if (t.pagamento == PaymentMethod::Pix && !t.pixMissing.isEmpty()) {
            add(pixMissingLine(t.pixMissing));
        }
    }
    add(QStringLiteral("OBS.: ") + t.obs.trimmed());
    add(t.linha4);
    lines << rule;
    add(Footer);
    // Ten trailing lines holding only a carriage return; ticketBytes adds "\r\n" to each of them
    // as well.
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("\r");
    return print;
}

QString orderSituation(PrintCopy copy, bool cancelado, const QString& motivo) {
    QStringList parts;
    if (copy == PrintCopy::Second)
        parts << SecondCopy;
    if (cancelado)
        parts << (motivo.trimmed().isEmpty()
                      ? CancelledHeading
                      : CancelledHeading + QStringLiteral(" - Motivo: ") + motivo.trimmed());
    // Second copy and cancelled with reason "x" gives "2ª VIA - CANCELADO - Motivo: x". Neither
    // gives an empty string.
    return parts.join(QStringLiteral(" - "));
}

QStringList testTicketLines(const QString& protocolName, const QString& portName, int columns) {
    // The same minimum width as a real ticket, so the test prints at the width orders will use.
    columns = std::max(columns, NarrowestDescription + 12);
    const QString rule(columns, QLatin1Char('-'));
    QStringList lines;
    auto add = [&](const QString& text) { lines << wrapText(text, columns); };
    add(QStringLiteral("Varunda - Cupom de teste"));
    add(QStringLiteral("Protocolo: ") + protocolName);
    add(QStringLiteral("Porta: ") + portName);
    lines << rule;
    add(QStringLiteral("Largura: %1 colunas").arg(columns));
    add(QStringLiteral("Minúsculas: á à â ã é ê í ó ô õ ú ü ç"));
    add(QStringLiteral("Maiúsculas: Á À Â Ã É Ê Í Ó Ô Õ Ú Ü Ç"));
    add(QStringLiteral("Frase: João pôs açúcar no café à noite."));
    lines << rule;
    add(QStringLiteral("Se as letras acima saíram com acento e os tracejados ocupam uma linha inteira, "
                       "a página de código e a largura estão certas."));
    lines << rule;
    add(Footer);
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("\r");
    return lines;
}

QByteArray toWindows1252(const QString& text) {
    // The code page's 0x80..0x9F; the rest of its upper half is Latin-1.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII and U+00A0..U+00FF map to the same byte value. U+0080..U+009F are not in the
        // table, so they fall through to '?'.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i) {
            if (high[i] != 0 && high[i] == u) {
                mapped = char(0x80 + i);
                break;
            }
        }
        out.append(mapped);
    }
    return out;
}

QByteArray ticketBytes(const QStringList& lines) {
    QByteArray out;
    for (const auto& line : lines)
        out += toWindows1252(line) + QByteArrayLiteral("\r\n");
    return out;
}

} // namespace varunda
