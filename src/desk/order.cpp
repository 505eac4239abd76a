/*
 * Keeps the lines of the order on screen and checks what the operator typed, first when a line is
 * added and then when the order is saved. insere turns a typed quantity and a picked product into
 * a line whose amount is rounded to cents once. confereGravacao runs the save checks in a fixed
 * order and fills an OrderHeader only when all of them pass. Money arithmetic that could overflow
 * goes through checkedTimes and checkedPlus, and the result must also stay within
 * Money::largest(). The free functions read the typed fee, time and change note, and they write
 * quantities back as text.
 */
#include "order.h"

#include "datetime.h"
#include "keyfilter.h"

#include <QUuid>

namespace varunda {

Answer Order::insere(QStringView quantidade, const std::optional<Product>& produto, int moeda,
                     Money cotacao) {
    const QStringView typed = quantidade.trimmed();
    if (typed.isEmpty())
        return Answer::refused(QStringLiteral("Digite a quantidade."), QStringLiteral("qua"));
    // Nothing, or less than nothing, is no line: a pasted "-2" would raise the stock.
    const std::optional<Money> qtde = Money::parse(typed);
    if (!qtde || *qtde <= Money())
        return Answer::refused(QStringLiteral("Quantidade inválida."), QStringLiteral("qua"));
    if (!produto)
        return Answer::refused(QStringLiteral("Escolha o produto a inserir no pedido."),
                               QStringLiteral("cod_pro"));
    // Always refused, whatever the amounts: two lines of one product would share one stock
    // exit, so the second would never move the stock.
    for (const OrderLine& line : lines_)
        if (line.cod_pro == produto->codigo)
            return Answer::refused(QStringLiteral("Este produto já foi inserido no pedido."),
                                   QStringLiteral("cod_pro"));

    OrderLine line;
    line.quantidade = *qtde;
    line.cod_pro = produto->codigo;
    line.descricao = produto->produto;
    // Only moeda 1 multiplies the price by the rate; any other value charges the register price as
    // it stands. Example: price 10,00 at rate 5,20 gives a unit price of 52,00, and a quantity of
    // 1,5 makes 78,00.
    const std::optional<Money> unitario = moeda == 1 ? produto->valor.checkedTimes(cotacao) : produto->valor;
    const std::optional<Money> amount = unitario ? unitario->checkedTimes(*qtde) : std::nullopt;
    // A line, and the lines together, stay within what an order may come to.
    const std::optional<Money> lines =
        amount ? subtotal().checkedPlus(amount->roundedToCents()) : std::nullopt;
    // When lines is set, amount and unitario are set too, so the dereference holds. Both the unit
    // price and the running total of the existing lines plus this one must stay within the limit.
    if (!lines || !unitario->withinLimit() || !lines->withinLimit())
        return Answer::refused(limiteDoTotal(), QStringLiteral("qua"));
    line.unitario = *unitario;
    // Rounded once, with the same figure that the limit check above added, so the subtotal always
    // matches what was checked.
    line.total = amount->roundedToCents();
    lines_.append(line);
    return Answer::ok();
}

QString limiteDoTotal() {
    return QStringLiteral("O total do pedido não pode passar de %1.")
        .arg(Money::largest().format(u"#,##0.00"));
}

// A random UUID written without braces: 36 characters of hexadecimal digits and hyphens.
QString novaChaveDeGravacao() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void Order::novaChave() {
    chave_ = novaChaveDeGravacao();
}

// An index outside 0..size-1, such as -1, leaves the lines unchanged.
void Order::remove(int i) {
    if (i >= 0 && i < lines_.size())
        lines_.removeAt(i);
}

void Order::clearLines() {
    lines_.clear();
}

// The lines are taken as given, with none of insere's checks for quantity, duplicate product or
// limit.
void Order::setLines(const QList<OrderLine>& lines) {
    lines_ = lines;
}

// This uses plain addition, unlike totalWith; the lines added through insere were already kept
// within the limit.
Money Order::subtotal() const {
    Money sum;
    for (const OrderLine& line : lines_)
        sum += line.total;
    return sum;
}

// The sum starts from the fee, and once one addition overflows it stays nullopt for the rest of
// the loop. The finished sum must also be within Money::largest().
std::optional<Money> Order::totalWith(Money fee) const {
    std::optional<Money> sum = fee;
    for (const OrderLine& line : lines_)
        sum = sum ? sum->checkedPlus(line.total) : std::nullopt;
    if (!sum || !sum->withinLimit())
        return std::nullopt;
    return sum;
}

Answer Order::confereGravacao(const SaveInput& input, OrderHeader& header) const {
    bool isCode = false;
    // The trimmed customer key must read as an integer, so a blank or "abc" is refused with the
    // cursor sent to "fon".
    const qlonglong cliente = input.cod_cli.trimmed().toLongLong(&isCode);
    if (!isCode)
        return Answer::refused(QStringLiteral("Escolha o cliente."), QStringLiteral("fon"));
    if (lines_.isEmpty())
        return Answer::refused(QStringLiteral("Pedido sem itens."), QStringLiteral("qua"));
    // A free delivery is a fee of nothing; a negative fee would lower the total.
    const std::optional<Money> taxa = readTypedAmount(input.taxa);
    if (!taxa || *taxa < Money())
        return Answer::refused(QStringLiteral("Taxa inválida."), QStringLiteral("tax"));
    // A fee past every real one would carry the total beyond what can be stored.
    const std::optional<Money> total = totalWith(taxa->roundedToCents());
    // A fee too large is refused on "tax", the field that caused it, even though the limit is on
    // the whole total.
    if (!total)
        return Answer::refused(limiteDoTotal(), QStringLiteral("tax"));
    const std::optional<QDate> data = parseDate(input.data);
    if (!data)
        return Answer::refused(QStringLiteral("Data inválida."), QStringLiteral("dat_ped"));
    // valida_hora is the rule; the stricter reading only turns what it passed into a time.
    const std::optional<QTime> hora = valida_hora(input.hora) ? parseTime(input.hora) : std::nullopt;
    if (!hora)
        return Answer::refused(QStringLiteral("hora inválida."), QStringLiteral("hor"));

    // A note below what is owed would send the deliverer out short; other methods need none.
    std::optional<Money> troco;
    // Only cash reads the change field. For any other method, or for nullopt, troco stays nullopt
    // and anything typed there is ignored.
    if (input.pagamento == PaymentMethod::Cash) {
        // The outer nullopt means the field could not be read; the inner nullopt means it was left
        // blank, which passes.
        const auto typed = trocoParaValue(input.troco_para);
        if (!typed)
            return Answer::refused(QStringLiteral("Troco inválido."), QStringLiteral("troco_para"));
        troco = *typed;
        // Example: a total of 58,00 with a note of 50,00 is refused, while a note of 100,00 or a
        // blank field passes.
        if (troco && *troco < *total)
            return Answer::refused(QStringLiteral("Troco menor que o total do pedido."),
                                   QStringLiteral("troco_para"));
    }

    // header is written only after every check has passed, so a refusal leaves the caller's header
    // as it was.
    header.cod_cli = cliente;
    header.taxa = taxa->roundedToCents();
    header.data = *data;
    header.hora = *hora;
    header.obs = input.obs;
    header.pagamento = input.pagamento;
    header.troco_para = troco;
    return Answer::ok();
}

bool valida_hora(QStringView s) {
    if (s.size() < 2)
        return false;
    // The parts are the first two characters, the fourth and fifth, and the last two. "23:59:59"
    // gives 23, 59 and 59, all below their limits, so it is accepted; "24:00:00" fails on the
    // hour.
    const QStringView parts[] = {s.left(2), s.size() >= 5 ? s.mid(3, 2) : QStringView(), s.right(2)};
    const int limits[] = {24, 60, 60};
    for (int i = 0; i < 3; ++i) {
        const std::optional<Money> value = Money::parse(parts[i]);
        if (!value || *value >= Money::fromUnits(limits[i]))
            return false;
    }
    return true;
}

QString normalizaTaxa(QStringView text) {
    const std::optional<Money> fee = readTypedAmount(text);
    // A fee that cannot be read shows as "0,00" instead of keeping the typed text.
    return fee ? formatAmount(*fee) : QStringLiteral("0,00");
}

Money feeValue(QStringView text) {
    // Unreadable text counts as a fee of zero, and the value is rounded to cents as the save
    // rounds it.
    return readTypedAmount(text).value_or(Money()).roundedToCents();
}

std::optional<std::optional<Money>> trocoParaValue(QStringView text) {
    const QStringView typed = text.trimmed();
    if (typed.isEmpty())
        return std::optional<Money>();
    const std::optional<Money> value = readTypedAmount(typed);
    // The value is compared after rounding to cents, so an amount that rounds down to 0,00 is
    // refused just like a negative one.
    if (!value || value->roundedToCents() <= Money())
        return std::nullopt;
    return std::optional<Money>(value->roundedToCents());
}

QString quantityText(Money quantity) {
    const std::int64_t raw = quantity.raw();
    // Writing it as -(raw+1)+1 in unsigned arithmetic avoids negating the most negative int64,
    // which would overflow.
    const std::uint64_t magnitude = raw < 0 ? std::uint64_t(-(raw + 1)) + 1 : std::uint64_t(raw);
    QString text = QString::number(magnitude / Money::Scale);
    if (const auto fraction = magnitude % Money::Scale) {
        // The fraction is padded to four digits and then trimmed of trailing zeros. For example, a
        // fraction of 250 becomes "0250", then "025", and the result ends in ",025".
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char(',') + decimals;
    }
    return raw < 0 ? QLatin1Char('-') + text : text;
}

} // namespace varunda
