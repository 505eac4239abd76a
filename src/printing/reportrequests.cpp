/*
 * Turns the report window's choices and typed dates into report runs or refusals. Each public
 * function first refuses if its form file is missing, then checks its dates, then returns a done
 * Answer that carries a ReportRun with the form, window title, record selection and formulas. Each
 * date refusal names the box the operator is sent back to. Selections are built as text, with
 * dates written by formatSlashDate, while the titles printed on a report use formatDate.
 */
#include "reportrequests.h"

#include "database.h"
#include "datetime.h"

#include <variant>

namespace varunda {

namespace {

using Request = ReportRequests::Request;

// Every returned Request that carries a run is built here; refusals convert from an Answer with no
// run.
Request start(ReportRun run) {
    return {Answer::ok(), std::move(run)};
}

// The form must be there before anything else is checked.
std::optional<Request> missing(const QString& file) {
    // Present forms yield nothing, so callers write `if (auto m = missing(file)) return *m;`. A
    // missing form's refusal names no box.
    if (reports::formExists(file))
        return std::nullopt;
    return Answer::refused(reports::missingFormMessage(file));
}

// A period of two dates, each refusal back at the box at fault.
struct Period {
    QDate first, last;
};
// Checks the first date, then the last, then their order; equal dates pass, and an inverted period
// sends the operator back to the first box.
std::variant<Period, Request> period(const QString& dat1, const QString& dat2, const QString& box1,
                                     const QString& box2) {
    const auto first = parseDate(dat1);
    if (!first)
        return Answer::refused(QStringLiteral("Data inicial inválida."), box1);
    const auto last = parseDate(dat2);
    if (!last)
        return Answer::refused(QStringLiteral("Data final inválida."), box2);
    if (*last < *first)
        return Answer::refused(QStringLiteral("Data inicial maior que data final."), box1);
    return Period{*first, *last};
}

// Both ends are inclusive, so a one-day period selects that day's orders.
QString periodSelection(const Period& p) {
    return QStringLiteral("{pedidos.data}>=#") + formatSlashDate(p.first) +
           QStringLiteral("# and {pedidos.data}<=#") + formatSlashDate(p.last) + QStringLiteral("#");
}

} // namespace

// Only Vendas checks dates; the other three reports ignore dat1 and dat2. Vendas puts the typed
// text, trimmed, into its title rather than reformatting the parsed dates.
Request ReportRequests::relatorio(Report report, const QString& dat1, const QString& dat2) {
    switch (report) {
    case Report::Vendas: {
        const QString file = QStringLiteral("rel_ven.rpt");
        if (auto m = missing(file))
            return *m;
        const auto checked = period(dat1, dat2, QStringLiteral("dat1"), QStringLiteral("dat2"));
        if (const auto* refusal = std::get_if<Request>(&checked))
            return *refusal;
        ReportRun run;
        run.file = file;
        run.formulas << QStringLiteral("titulo='Pedidos realizados entre ") + dat1.trimmed() +
                            QStringLiteral(" e ") + dat2.trimmed() + QStringLiteral(".'");
        run.title = QStringLiteral("Varunda - Relatório de Vendas");
        // The form leaves the cancelled orders out itself, a null cancelado counting as not.
        run.selection = periodSelection(std::get<Period>(checked));
        return start(run);
    }
    case Report::ListaPrecos:
        if (auto m = missing(QStringLiteral("rel_lis.rpt")))
            return *m;
        // The runs are brace-built in the order file, title, selection, formulas.
        return start({QStringLiteral("rel_lis.rpt"), QStringLiteral("Varunda - Lista de Preços"), {}, {}});
    case Report::Estoque:
        if (auto m = missing(QStringLiteral("rel_est.rpt")))
            return *m;
        return start({QStringLiteral("rel_est.rpt"),
                      QStringLiteral("Varunda - Relatório de Estoque"),
                      QStringLiteral("{produtos.controle_estoque}=TRUE"),
                      {}});
    case Report::Clientes:
        if (auto m = missing(QStringLiteral("rel_cli.rpt")))
            return *m;
        return start(
            {QStringLiteral("rel_cli.rpt"), QStringLiteral("Varunda - Relatório de Clientes"), {}, {}});
    }
    // Reached only for a value outside the enum's four; the refusal carries no message.
    return Answer::refused({});
}

Request ReportRequests::etiquetas(bool aniversariantes, const QString& dia1, const QString& dia2) {
    const QString file = QStringLiteral("mal_cli.rpt");
    if (auto m = missing(file))
        return *m;
    // All customers: the two days are not checked at all.
    if (!aniversariantes)
        return start({file, QStringLiteral("Varunda - Mala Direta(Todos Clientes)"), {}, {}});
    // Birthdays are kept as days of the year 2000, a leap year, so 29/02 is a day too.
    const auto first = parseDate(dia1 + QStringLiteral("/2000"));
    if (!first)
        return Answer::refused(QStringLiteral("Dia/mês inicial inválido."), QStringLiteral("dia1"));
    const auto last = parseDate(dia2 + QStringLiteral("/2000"));
    if (!last)
        return Answer::refused(QStringLiteral("Dia/mês final inválido."), QStringLiteral("dia2"));
    // A range cannot wrap the year's end: 20/12 to 10/01 is refused, because 10/01/2000 comes
    // before 20/12/2000.
    if (*last < *first)
        return Answer::refused(QStringLiteral("Dia/mês inicial maior que dia/mês final."),
                               QStringLiteral("dia1"));
    return start({file,
                  QStringLiteral("Varunda - Mala Direta(Aniversariantes)"),
                  QStringLiteral("{clientes.data_aniv}>=#") + formatSlashDate(*first) +
                      QStringLiteral("# and {clientes.data_aniv}<=#") + formatSlashDate(*last) +
                      QStringLiteral("#"),
                  {}});
}

Request ReportRequests::fechamento(const QString& dia) {
    const QString file = QStringLiteral("fechamento.rpt");
    if (auto m = missing(file))
        return *m;
    // A single day, refused back to dat3; its selection matches the day exactly.
    const auto day = parseDate(dia);
    if (!day)
        return Answer::refused(QStringLiteral("Data inválida."), QStringLiteral("dat3"));
    return start({file,
                  QStringLiteral("Varunda - Fechamento do dia"),
                  QStringLiteral("{pedidos.data}=#") + formatSlashDate(*day) + QStringLiteral("#"),
                  {QStringLiteral("titulo='Pedidos do dia ") + formatDate(*day) + QStringLiteral(".'")}});
}

Request ReportRequests::entregas(const QString& dat4, const QString& dat5) {
    const QString file = QStringLiteral("entregas.rpt");
    if (auto m = missing(file))
        return *m;
    // The same checks as Vendas, but the title's dates are rewritten from the parsed dates with
    // formatDate.
    const auto checked = period(dat4, dat5, QStringLiteral("dat4"), QStringLiteral("dat5"));
    if (const auto* refusal = std::get_if<Request>(&checked))
        return *refusal;
    const Period& p = std::get<Period>(checked);
    return start({file,
                  QStringLiteral("Varunda - Entregas por entregador"),
                  periodSelection(p),
                  {QStringLiteral("titulo='Pedidos entregues entre ") + formatDate(p.first) +
                   QStringLiteral(" e ") + formatDate(p.last) + QStringLiteral(".'")}});
}

Request ReportRequests::acertos(const QString& first, const QString& last, const QString& firstBox,
                                const QString& lastBox) {
    const QString file = QStringLiteral("acertos.rpt");
    if (auto m = missing(file))
        return *m;
    // The caller names the boxes, so refusals go back wherever it says.
    const auto checked = period(first, last, firstBox, lastBox);
    if (const auto* refusal = std::get_if<Request>(&checked))
        return *refusal;
    const Period& p = std::get<Period>(checked);
    // The settling up's day, as a date the selection can compare.
    return start({file,
                  QStringLiteral("Varunda - Acertos de entregadores"),
                  QStringLiteral("{acertos.dia}>=#") + formatSlashDate(p.first) +
                      QStringLiteral("# and {acertos.dia}<=#") + formatSlashDate(p.last) +
                      QStringLiteral("#"),
                  {QStringLiteral("titulo='Acertos feitos entre ") + formatDate(p.first) +
                   QStringLiteral(" e ") + formatDate(p.last) + QStringLiteral(".'")}});
}

Request ReportRequests::acerto(std::int64_t codEnt, const std::optional<QDateTime>& momento,
                               const QDateTime& now) {
    const QString file = QStringLiteral("acerto.rpt");
    if (auto m = missing(file))
        return *m;
    // The moment as stored (digits, blanks, dashes, colons); the orders still open have none.
    const QString selection = QStringLiteral("{acerto.cod_ent}=%1 and {acerto.momento}='%2'")
                                  .arg(codEnt)
                                  .arg(momento ? db::storedDateTime(*momento) : QString());
    // Without a moment the title says the orders were still open at `now`, which the caller
    // supplies.
    const QString titulo = momento ? QStringLiteral("Acerto de ") + formatDate(momento->date()) +
                                         QLatin1Char(' ') + formatTime(momento->time())
                                   : QStringLiteral("Pedidos em aberto em ") + formatDate(now.date()) +
                                         QLatin1Char(' ') + formatTime(now.time()) +
                                         QStringLiteral(" (ainda não acertados)");
    return start({file,
                  QStringLiteral("Varunda - Acerto de entregador"),
                  selection,
                  {QStringLiteral("titulo='") + titulo + QLatin1Char('\'')}});
}

} // namespace varunda
