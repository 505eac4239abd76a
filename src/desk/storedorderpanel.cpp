/*
 * Keeps the reprint and cancel buttons and the cancelled banner in step with the order on the
 * desk. The constructor places the banner in the order's frame, builds both buttons, hooks the
 * customer's history grid through an event filter and double clicks, and recalculates the buttons
 * whenever an order is stored or an unknown caller comes in. atualiza is the one place that
 * enables the buttons, from the desk right, the cancel right, whether the order is stored and the
 * cancelled flag. applyRights, limpa and mostra set their state before ending with it. Cancelling
 * and bringing an order back are only announced by signals, and the desk acts on them.
 */
#include "storedorderpanel.h"

#include "cancelquestion.h"
#include "customerpanel.h"
#include "database.h"
#include "maskededit.h"
#include "ordercancel.h"
#include "orderpanel.h"
#include "services.h"
#include "session.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace varunda {

StoredOrderPanel::StoredOrderPanel(QWidget* window, OrderPanel* order, CustomerPanel* customer)
    : QObject(window), window_(window), order_(order), customer_(customer) {
    cancelado = named<QLabel>("cancelado", order->Frame2);
    cancelado->setAlignment(Qt::AlignCenter);
    cancelado->setWordWrap(true);
    cancelado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        QFont big = cancelado->font();
        big.setBold(true);
        // The size is scaled rather than set, so it follows whatever font the label had: a 10 pt
        // font becomes 13 pt.
        big.setPointSizeF(big.pointSizeF() * 1.3);
        cancelado->setFont(big);
        cancelado->setStyleSheet(QStringLiteral(
            "QLabel { color: white; background: #b00020; border-radius: 4px; padding: 4px 8px; }"));
    }
    cancelado->hide();
    // Above the order's lines, where the operator looks first.
    if (auto* frame = qobject_cast<QBoxLayout*>(order->Frame2->layout()))
        frame->insertWidget(0, cancelado);

    reimprimir = named<QPushButton>("reimprimir", QStringLiteral("R&eimprimir"));
    reimprimir->setToolTip(QStringLiteral("Imprime de novo o pedido gravado, como 2ª via (F12 num pedido "
                                          "retornado)"));
    cancelar = named<QPushButton>("cancelar", QStringLiteral("Cance&lar Pedido"));
    cancelar->setToolTip(QStringLiteral("Cancela o pedido gravado e devolve o estoque dos seus itens"));
    // Without auto-default, Enter does not press them when they take focus, and their height
    // matches customer->fon so they sit level with the customer's row.
    for (QPushButton* button : {reimprimir, cancelar}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(110);
        button->setMinimumHeight(customer->fon->sizeHint().height());
    }
    connect(reimprimir, &QPushButton::clicked, this, &StoredOrderPanel::reimprimir_Click);
    connect(cancelar, &QPushButton::clicked, this, &StoredOrderPanel::cancelar_Click);

    customer->grid2->setToolTip(QStringLiteral("Enter ou duplo clique: traz este pedido para a tela"));
    // The filter sees Enter on the grid before the table handles it; see eventFilter.
    customer->grid2->installEventFilter(this);
    connect(customer->grid2, &QTableWidget::cellDoubleClicked, this, &StoredOrderPanel::historicoEscolhido);
    // Both signals only recalculate the buttons; the banner stays as mostra or limpa last left it.
    connect(order, &OrderPanel::stored, this, &StoredOrderPanel::atualiza);
    connect(customer, &CustomerPanel::unknownCaller, this, &StoredOrderPanel::atualiza);
    // Both right fields start true, so before applyRights only stored() decides the buttons.
    atualiza();
}

void StoredOrderPanel::setOrderPrinter(OrderPrinter* printer) {
    printer_ = printer;
}

void StoredOrderPanel::applyRights(const AccessRights& rights) {
    deskAllowed_ = rights.deskAllowed();
    // Cancelling needs both rights; without the desk right neither button can be enabled.
    cancelAllowed_ = deskAllowed_ && rights.deletionAllowed();
    // Only those who may delete orders see the way to cancel one.
    if (cancelar->parentWidget())
        cancelar->setVisible(cancelAllowed_);
    atualiza();
}

void StoredOrderPanel::addMenuItems(QMenu* menu) {
    QAction* again = menu->addAction(QStringLiteral("Re&imprimir pedido"));
    again->setObjectName(QStringLiteral("menuReimprimir"));
    // The items go through the buttons' click(), so each handler runs with its own checks, and a
    // disabled button ignores the click.
    connect(again, &QAction::triggered, reimprimir, &QPushButton::click);
    QAction* cancel = menu->addAction(QStringLiteral("&Cancelar pedido..."));
    cancel->setObjectName(QStringLiteral("menuCancelar"));
    connect(cancel, &QAction::triggered, cancelar, &QPushButton::click);
    // An item acts only when its button would.
    connect(menu, &QMenu::aboutToShow, this, [this, again, cancel] {
        again->setEnabled(reimprimir->isEnabled());
        cancel->setEnabled(cancelar->isEnabled());
        // isVisibleTo(window_) follows applyRights hiding the button even while the window itself
        // is not shown.
        cancel->setVisible(cancelar->isVisibleTo(window_));
    });
}

void StoredOrderPanel::atualiza() {
    // Example: a stored, uncancelled order on a desk with both rights enables both buttons; once
    // mostra flags it cancelled, only reimprimir stays enabled.
    const bool stored = deskAllowed_ && order_->pedido.stored();
    reimprimir->setEnabled(stored);
    cancelar->setEnabled(stored && cancelAllowed_ && !cancelado_);
}

void StoredOrderPanel::limpa() {
    cancelado_ = false;
    cancelado->clear();
    cancelado->hide();
    atualiza();
}

void StoredOrderPanel::mostra(std::int32_t numero) {
    std::optional<OrderCancel::Status> status;
    if (const auto& db = session().base_dados) {
        try {
            // A database error, or no database at all, leaves status empty, so the order is shown
            // as not cancelled.
            status = OrderCancel(*db).status(numero);
        } catch (const db::Error& e) {
            qWarning("Situação do pedido: %s", qPrintable(e.message()));
        }
    }
    cancelado_ = status && status->cancelado;
    if (cancelado_) {
        // An empty reason gives just "CANCELADO"; otherwise the reason follows it.
        cancelado->setText(status->motivo.isEmpty()
                               ? QStringLiteral("CANCELADO")
                               : QStringLiteral("CANCELADO - Motivo: ") + status->motivo);
        cancelado->show();
    } else {
        cancelado->clear();
        cancelado->hide();
    }
    atualiza();
}

void StoredOrderPanel::reimprime(std::int32_t numero, QWidget* parent) {
    const int option = order_->printOption();
    // Any option outside 1 to 3 only tells the operator what to pick and prints nothing.
    if (option < 1 || option > 3) {
        Services::messages().information(
            parent, QStringLiteral("Escolha a impressão em bobina ou em papel para reimprimir o pedido."));
        return;
    }
    // Until setOrderPrinter gives a printer, this does nothing and says nothing.
    if (printer_)
        printer_->imprime(numero, option, parent, PrintCopy::Second);
}

void StoredOrderPanel::reimprimir_Click() {
    // atalhoGravar calls this directly, so the enabled state is checked here as well.
    if (!reimprimir->isEnabled() || !order_->pedido.stored())
        return;
    // Only an open order with work in progress goes to Command3; an open one with nothing in
    // progress reprints the stored copy.
    if (order_->aberto() && order_->emAndamento()) {
        order_->Command3->click();
        return;
    }
    reimprime(order_->pedido.numero(), window_);
}

bool StoredOrderPanel::atalhoGravar() {
    // False lets the caller's own F12 handling run for an open order or one never stored.
    if (order_->aberto() || !order_->pedido.stored())
        return false;
    reimprimir_Click();
    return true;
}

void StoredOrderPanel::cancelar_Click() {
    if (!cancelar->isEnabled() || !cancelAllowed_ || !order_->pedido.stored())
        return;
    const std::int32_t numero = order_->pedido.numero();
    // A true result from cancelaPedido is announced at once; a false one is checked against the
    // database before giving up.
    if (cancelaPedido(window_, numero)) {
        emit pedidoCancelado(numero);
        return;
    }
    // Refused because another desk cancelled it meanwhile: shown as it now stands.
    const auto& db = session().base_dados;
    try {
        // With no database, or on an error, nothing is emitted and the desk keeps the order as it
        // was shown.
        if (const auto status = db ? OrderCancel(*db).status(numero) : std::nullopt;
            status && status->cancelado)
            emit pedidoCancelado(numero);
    } catch (const db::Error& e) {
        qWarning("Situação do pedido: %s", qPrintable(e.message()));
    }
}

void StoredOrderPanel::historicoEscolhido() {
    bool ok = false;
    // The number comes from the history's label, not from the cell that was clicked; text that is
    // not a positive integer does nothing.
    const int numero = customer_->lab_ped_atu->text().toInt(&ok);
    if (!ok || numero <= 0 || !deskAllowed_)
        return;
    // Lines typed and not stored would be lost without a word.
    if (order_->emAndamento() &&
        !Services::messages().destructiveQuestion(
            window_,
            QStringLiteral("O pedido em andamento não foi gravado e será descartado. Trazer o pedido "
                           "nº %1 para a tela assim mesmo?")
                .arg(numero)))
        return;
    emit retornoPedido(numero);
}

bool StoredOrderPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only Enter and Return on the grid are consumed; every other event and every other object
    // passes through.
    if (watched == customer_->grid2 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            historicoEscolhido();
            return true;
        }
    }
    return false;
}

} // namespace varunda
