#pragma once

#include "answer.h"
#include "reportengine.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace varunda {

// The report window's rules: which form, title, selection and formulas each choice runs
// with, and the checks of its dates, in the order the operator meets them.
class ReportRequests {
public:
    enum class Report { Vendas, ListaPrecos, Estoque, Clientes };

    // Either done with a run to start or a refusal to show, back to the date box at fault.
    struct Request : Answer {
        Request(Answer answer, std::optional<ReportRun> run = std::nullopt)
            : Answer(std::move(answer)), run(std::move(run)) {}
        std::optional<ReportRun> run;
    };

    // "Gerar Relatório". The dates are the masked boxes' texts, separators included.
    static Request relatorio(Report report, const QString& dat1, const QString& dat2);
    // "Gerar Etiquetas": all customers, or those whose birthday falls between two days.
    static Request etiquetas(bool aniversariantes, const QString& dia1, const QString& dia2);
    // "Fechamento do dia": the day's orders by how they were paid, the cancelled ones apart.
    static Request fechamento(const QString& dia);
    // "Entregas por entregador": the orders delivered in a period, by deliverer and by day.
    static Request entregas(const QString& dat4, const QString& dat5);
    // "Acertos de entregadores": the settlings up done in a period, one line each.
    static Request acertos(const QString& first, const QString& last, const QString& firstBox,
                           const QString& lastBox);
    // One deliverer's settling up done at `momento`, or, without one, the orders still to
    // settle as of `now`.
    static Request acerto(std::int64_t codEnt, const std::optional<QDateTime>& momento, const QDateTime& now);
};

} // namespace varunda
