#pragma once

#include "reportengine.h"

#include <QString>
#include <optional>

namespace varunda {

// The report window's rules: which form, title, selection and formulas each choice runs
// with, and the checks of its dates, in the order the operator meets them.
class ReportRequests {
public:
    enum class Report { Vendas, ListaPrecos, Estoque, Clientes };
    enum class Focus { None, Dat1, Dat2, Dia1, Dia2 };

    // Either a run to start or a refusal to show (and where the focus goes).
    struct Outcome {
        std::optional<ReportRun> run;
        QString message;
        Focus focus = Focus::None;
    };

    // "Gerar Relatório". The dates are the masked boxes' texts, separators included.
    static Outcome relatorio(Report report, const QString& dat1, const QString& dat2);
    // "Gerar Etiquetas": all customers, or those whose birthday falls between two days.
    static Outcome etiquetas(bool aniversariantes, const QString& dia1, const QString& dia2);
};

} // namespace varunda
