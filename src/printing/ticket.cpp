#include "ticket.h"

#include "database.h"
#include "datetime.h"
#include "orderpayment.h"

#include <algorithm>

namespace varunda {

namespace {

const QString Rule = QString(48, QLatin1Char('-'));
const QString Footer = QStringLiteral("Varunda - www.varunda.com.br");

// Left-aligned in a field of width n: padded with blanks, cut when longer.
QString field(const QString& value, int n) {
    return value.left(n).leftJustified(n, QLatin1Char(' '));
}

// A figure keeps every character; it is only padded up to its width.
QString figure(const QString& value, int n) {
    return value.leftJustified(n, QLatin1Char(' '));
}

// A caption line whose leading blanks give up the room a wide figure needs, so the line
// keeps its 51 characters whenever it can.
QString amountLine(const QString& caption, const QString& amount) {
    const QString value = figure(amount, 10);
    const int extra = value.size() - 10;
    QString head = caption;
    int drop = 0;
    while (drop < extra && drop < head.size() && head.at(drop) == QLatin1Char(' '))
        ++drop;
    return head.mid(drop) + value;
}

} // namespace

QString plainQuantity(Money m) {
    const std::int64_t raw = m.raw();
    const std::int64_t whole = raw / Money::Scale;
    std::int64_t frac = raw % Money::Scale;
    QString out = QString::number(whole < 0 ? -whole : whole);
    if (raw < 0)
        out.prepend(QLatin1Char('-'));
    if (frac != 0) {
        if (frac < 0)
            frac = -frac;
        QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        out += QLatin1Char(',') + digits;
    }
    return out;
}

QStringList shopLines(db::Database& db) {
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
    const QStringList shop = shopLines(db);
    t.linha1 = shop[0];
    t.linha2 = shop[1];
    t.linha3 = shop[2];
    t.linha4 = shop[3];
    // An order whose customer has gone still prints, with the customer lines blank.
    auto order = db.query(QStringLiteral("select nome,endereco,data,hora,taxa,total,obs,pagamento,troco_para "
                                         "from pedidos "
                                         "left join clientes on pedidos.cod_cli=clientes.codigo "
                                         "where numero=?"),
                          {numero});
    if (!order.next())
        return std::nullopt;
    t.nome = order.text(u"nome").value_or(QString());
    t.endereco = order.text(u"endereco").value_or(QString());
    t.data = order.date(u"data").value_or(QDate());
    t.hora = order.time(u"hora").value_or(QTime());
    t.taxa = order.money(u"taxa").value_or(Money());
    t.total = order.money(u"total").value_or(Money());
    t.obs = order.text(u"obs").value_or(QString());
    t.pagamento = paymentFromCode(order.text(u"pagamento").value_or(QString()));
    t.troco_para = order.money(u"troco_para");
    if (t.pagamento == PaymentMethod::Pix)
        t.pix = orderPixCode(db, numero, t.total);

    auto items = db.query(
        QStringLiteral("select cod_pro,qtde,desc_pro,valor_tot from itens_pedido where numero=?"), {numero});
    while (items.next()) {
        TicketItem item;
        item.cod_pro = items.integer(u"cod_pro").value_or(0);
        item.qtde = items.money(u"qtde").value_or(Money());
        item.desc_pro = items.text(u"desc_pro").value_or(QString());
        item.valor_tot = items.money(u"valor_tot").value_or(Money());
        t.items.append(item);
    }
    return t;
}

QStringList ticketLines(const TicketData& t) {
    return layTicket(t).lines;
}

TicketPrint layTicket(const TicketData& t) {
    TicketPrint print;
    QStringList& lines = print.lines;
    lines << field(t.linha1, 48) << field(t.linha2, 48) << field(t.linha3, 48);
    lines << QStringLiteral("Cliente  : ") + field(t.nome, 40);
    lines << QStringLiteral("Endereco : ") + field(t.endereco, 40);
    lines << QStringLiteral("Data : ") + field(formatDate(t.data), 10) + QStringLiteral("         Hora: ") +
                 field(formatTime(t.hora), 8);
    lines << Rule << QStringLiteral("Cod Qtde Descricao                       Valor  ") << Rule;

    Money subtotal;
    for (const auto& item : t.items) {
        subtotal += item.valor_tot;
        const QString code = figure(QString::number(item.cod_pro), 3);
        const QString quantity = figure(plainQuantity(item.qtde), 4);
        const QString value = figure(item.valor_tot.format(u"###0.00"), 7);
        const int room =
            std::max(0, int(30 - (code.size() - 3) - (quantity.size() - 4) - (value.size() - 7)));
        lines << code + QLatin1Char(' ') + quantity + QLatin1Char(' ') + field(item.desc_pro, room) +
                     QStringLiteral("  ") + value;
    }

    lines << Rule;
    lines << QStringLiteral("                              Subtotal : ") + subtotal.format(u"###0.00");
    lines << amountLine(QStringLiteral("                                  Taxa : "),
                        t.taxa.format(u"##0.00"));
    lines << amountLine(QStringLiteral("                                 Total : "),
                        t.total.format(u"#,##0.00"));
    if (t.pagamento) {
        const OrderPayment payment{t.pagamento, t.troco_para, t.total, t.pix};
        lines << QStringLiteral("Pagamento: ") + paymentName(*t.pagamento);
        if (const QString note = changeNote(payment); !note.isEmpty())
            lines << note;
        if (t.pagamento == PaymentMethod::Pix && !t.pix.isEmpty()) {
            // The code is one word: it is cut where the line ends, to be copied back whole.
            for (qsizetype i = 0; i < t.pix.size(); i += 48)
                lines << QString::fromLatin1(t.pix.mid(i, 48));
            print.qr = t.pix;
            print.qrAfter = int(lines.size() - 1);
        }
    }
    lines << QStringLiteral("OBS.: ") + t.obs;
    lines << field(t.linha4, 48) << Rule << Footer;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("\r");
    return print;
}

QStringList testTicketLines(const QString& protocolName, const QString& portName) {
    QStringList lines;
    lines << field(QStringLiteral("Varunda - Cupom de teste"), 48)
          << field(QStringLiteral("Protocolo: ") + protocolName, 48)
          << field(QStringLiteral("Porta: ") + portName, 48) << Rule;
    lines << QStringLiteral("Minúsculas: á à â ã é ê í ó ô õ ú ü ç")
          << QStringLiteral("Maiúsculas: Á À Â Ã É Ê Í Ó Ô Õ Ú Ü Ç")
          << QStringLiteral("Frase: João pôs açúcar no café à noite.") << Rule
          << QStringLiteral("Se as letras acima saíram com acento, a página")
          << QStringLiteral("de código está certa.") << Rule << Footer;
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
