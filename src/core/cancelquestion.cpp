/*
 * Builds the order-cancel question and runs the whole cancel. An open database and the deletion
 * right are checked first. OrderCancel::confere then gives the plan, and present shows it; a false
 * result from present ends the flow. The dialog asks next, and OrderCancel::cancela does the
 * cancel with the typed reason and the clock's moment.
 */
#include "cancelquestion.h"

#include "database.h"
#include "ordercancel.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varunda {

CancelQuestion::CancelQuestion(const QString& question, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("cancela_pedido"));
    setWindowTitle(QStringLiteral("Cancelar Pedido"));
    pergunta = named<QLabel>("pergunta", question, this);
    pergunta->setWordWrap(true);
    motivo = named<QLineEdit>("motivo", this);
    limitTyping(motivo, OrderCancel::ReasonWidth);
    // Wide enough to show fifty characters of the reason at once.
    motivo->setMinimumWidth(charsWide(motivo, 50));
    Label1 = buddyLabel(QStringLiteral("&Motivo (opcional):"), motivo, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    sim = named<QPushButton>("sim", QStringLiteral("&Sim"), this);
    nao = named<QPushButton>("nao", QStringLiteral("&Não"), this);
    // Because Sim is not an auto-default, it never takes Enter even when it has focus; Não stays
    // the default button.
    sim->setAutoDefault(false);
    nao->setDefault(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(10);
    outer->addWidget(pergunta);
    auto* reason = new QHBoxLayout;
    reason->addWidget(Label1);
    reason->addWidget(motivo, 1);
    outer->addLayout(reason);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sim);
    buttons->addWidget(nao);
    outer->addLayout(buttons);

    connect(sim, &QPushButton::clicked, this, &QDialog::accept);
    connect(nao, &QPushButton::clicked, this, &QDialog::reject);
    motivo->setFocus();
}

bool cancelaPedido(QWidget* parent, std::int32_t numero) {
    const auto& db = session().base_dados;
    // With no database open nothing is shown, and the call simply reports that nothing was
    // cancelled.
    if (!db)
        return false;
    if (!session().rights.deletionAllowed()) {
        Services::messages().information(parent,
                                         QStringLiteral("Você não tem permissão para cancelar pedidos."));
        return false;
    }
    OrderCancel rules(*db);
    // The plan needs a value before the try. It then holds either confere's answer or, on a
    // database error, a failed answer naming the order.
    OrderCancel::Plan plan = Answer::ok();
    try {
        plan = rules.confere(numero);
    } catch (const db::Error& e) {
        qWarning("Cancelamento: %s", qPrintable(e.message()));
        plan = Answer::failed(QStringLiteral("Não foi possível ler o pedido nº %1.").arg(numero));
    }
    if (!present(parent, plan))
        return false;
    CancelQuestion question(plan.question, parent);
    if (Services::opener().openModal(&question) != QDialog::Accepted)
        return false;
    const QDateTime now = Services::clock().moment();
    // The reason is read from the dialog, which is still alive here. Cancela's outcome is shown,
    // and the result of present is returned.
    return present(parent, rules.cancela(numero, question.motivo->text(), now));
}

} // namespace varunda
