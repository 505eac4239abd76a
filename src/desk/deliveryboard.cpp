/*
 * DelivererPicker is a modal list of active deliverers that returns the chosen code, or 0.
 * DeliveryBoard lists pending deliveries from Deliveries::pending. It rereads them every 30
 * seconds and after every message, and keeps check marks, selection and current row by order
 * number across rereads. Each action gathers the picked numbers with marcados and asks
 * Deliveries::plan. Through agreed, it either shows the refusal or gets the operator's yes. It
 * picks a deliverer when needed, makes the change, then presents the answer, which rereads the
 * list. Marks are cleared only when a change succeeds.
 */
#include "deliveryboard.h"

#include "database.h"
#include "progress.h"
#include "schema.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QAction>
#include <QBrush>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace varunda {

namespace {

const QColor LateText(170, 0, 0);
const QColor LateBackground(255, 225, 225);

// Reads the first geral row. A missing row, a null value or a value of zero or less falls back to
// schema::DefaultDeliveryLimit.
int deliveryLimit(db::Database& db) {
    auto row = db.query(QStringLiteral("select entrega_limite from geral"));
    if (row.next())
        if (const auto limit = row.integer(u"entrega_limite"); limit && *limit > 0)
            return int(*limit);
    return schema::DefaultDeliveryLimit;
}

// Every moment the board uses, for minutes and for stored departures and deliveries, comes from
// Services::clock().
QDateTime clockNow() {
    return Services::clock().moment();
}

} // namespace

// The list starts on its second row when there are at least two deliverers and the first has code
// notFirst. So, for orders all out with deliverer 7 sorted first, the hand-over starts on someone
// else. With one deliverer it starts on that one.
DelivererPicker::DelivererPicker(const QList<Deliverer>& deliverers, QWidget* parent, const QString& label,
                                 std::int64_t notFirst)
    : QDialog(parent) {
    setObjectName(QStringLiteral("entregador"));
    setWindowTitle(QStringLiteral("Entregador"));
    entregadores = named<QListWidget>("entregadores", this);
    for (const Deliverer& d : deliverers) {
        auto* item = new QListWidgetItem(d.nome, entregadores);
        // The code rides in Qt::UserRole and is read back by codigo().
        item->setData(Qt::UserRole, qlonglong(d.codigo));
    }
    if (entregadores->count() > 0)
        entregadores->setCurrentRow(
            entregadores->count() > 1 && !deliverers.isEmpty() && deliverers.first().codigo == notFirst ? 1
                                                                                                        : 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating a row, by Enter or double click, accepts at once.
    connect(entregadores, &QListWidget::itemActivated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buddyLabel(label, entregadores, this));
    layout->addWidget(entregadores);
    layout->addWidget(buttons);
    resize(280, 300);
    entregadores->setFocus();
}

// Returns 0 with no current item. Callers treat 0 as no deliverer chosen.
std::int64_t DelivererPicker::codigo() const {
    const QListWidgetItem* item = entregadores->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

DeliveryBoard::DeliveryBoard(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("entregas"));
    setWindowTitle(QStringLiteral("Entregas"));

    grid = named<QTableWidget>("grid", 0, int(Columns), this);
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Pedido"), QStringLiteral("Hora"), QStringLiteral("Cliente"),
         QStringLiteral("Bairro"), QStringLiteral("Total"), QStringLiteral("Pagamento"),
         QStringLiteral("Situação"), QStringLiteral("Entregador"), QStringLiteral("Minutos")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setSectionResizeMode(Cliente, QHeaderView::Stretch);
    grid->installEventFilter(this);
    // Fires for mouse clicks and for toggleMark alike, so marks_ follows the check boxes. atualiza
    // blocks the grid's signals while it sets check states, so rebuilding does not reach here.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // A click on the check box marks as Space does.
        if (item->column() != Pedido)
            return;
        const int numero = item->data(Qt::UserRole).toInt();
        if (item->checkState() == Qt::Checked)
            marks_.insert(numero);
        else
            marks_.remove(numero);
    });

    saiu = named<QPushButton>("saiu", QStringLiteral("Saiu para entrega (S / F5)"), this);
    entregueBotao = named<QPushButton>("entregue", QStringLiteral("Entregue (E / F8)"), this);
    voltar = named<QPushButton>("voltar", QStringLiteral("Voltar para Aguardando (V)"), this);
    fechar = named<QPushButton>("fechar", QStringLiteral("Fechar (Esc)"), this);
    // Buttons never take focus, so the grid keeps it and Space stays in eventFilter's reach.
    for (QPushButton* b : {saiu, entregueBotao, voltar, fechar}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus); // the keys work from the list
    }
    documentKey(saiu, QKeySequence(Qt::Key_S));
    documentKey(entregueBotao, QKeySequence(Qt::Key_E));
    documentKey(voltar, QKeySequence(Qt::Key_V));
    documentKey(fechar, QKeySequence(Qt::Key_Escape));
    homeEndReachRows(grid);
    resumo = named<QLabel>("resumo", this);
    auto* dica =
        named<QLabel>("dica",
                      QStringLiteral("Setas e Espaço marcam os pedidos · S ou F5 saiu · E ou F8 entregue · "
                                     "V volta para Aguardando · Esc fecha"),
                      this);

    // WidgetWithChildrenShortcut lets the single-letter keys fire while focus is anywhere inside
    // the board, including the grid.
    auto action = [this](const char* name, QList<QKeySequence> keys, auto slot) {
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    action("acaoSaiu", {QKeySequence(Qt::Key_S), QKeySequence(Qt::Key_F5)}, &DeliveryBoard::saiuParaEntrega);
    action("acaoEntregue", {QKeySequence(Qt::Key_E), QKeySequence(Qt::Key_F8)}, &DeliveryBoard::entregue);
    action("acaoVoltar", {QKeySequence(Qt::Key_V)}, &DeliveryBoard::voltarParaAguardando);
    action("acaoFechar", {QKeySequence(Qt::Key_Escape)}, &QWidget::close);
    connect(saiu, &QPushButton::clicked, this, &DeliveryBoard::saiuParaEntrega);
    connect(entregueBotao, &QPushButton::clicked, this, &DeliveryBoard::entregue);
    connect(voltar, &QPushButton::clicked, this, &DeliveryBoard::voltarParaAguardando);
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saiu);
    buttons->addWidget(entregueBotao);
    buttons->addWidget(voltar);
    buttons->addStretch(1);
    buttons->addWidget(resumo);
    buttons->addSpacing(12);
    buttons->addWidget(fechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(dica);
    layout->addLayout(buttons);

    // The minutes go on while nothing changes.
    relogio = new QTimer(this);
    // Every 30 seconds the list is reread, so minutes and lateness advance with no change made.
    relogio->setInterval(30000);
    connect(relogio, &QTimer::timeout, this, &DeliveryBoard::atualiza);
    relogio->start();

    resize(900, 520);
    atualiza();
}

void DeliveryBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    grid->setFocus();
}

// Row indexes map to list_, so the current order and the selected orders are noted by number
// before list_ is replaced.
void DeliveryBoard::atualiza() {
    const auto& db = session().base_dados;
    // Long work may have the database closed or inside its own transaction: the board is
    // read again at the next refresh.
    if (!db || longWorkRunning())
        return;
    QList<PendingDelivery> list;
    try {
        list = Deliveries(*db).pending(clockNow(), deliveryLimit(*db));
    } catch (const db::Error& e) {
        qWarning("Entregas não relidas: %s", qPrintable(e.message()));
        return;
    }
    const int currentNumero =
        grid->currentRow() >= 0 && grid->currentRow() < list_.size() ? list_[grid->currentRow()].numero : 0;
    QSet<int> selected;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows())
        if (index.row() < list_.size())
            selected.insert(list_[index.row()].numero);

    // Marks on orders no longer pending are dropped, so a delivered order cannot stay marked.
    list_ = list;
    QSet<int> still;
    for (const auto& d : list_)
        if (marks_.contains(d.numero))
            still.insert(d.numero);
    marks_ = still;

    // Without the blocker, setCheckState on the new items would run the itemChanged handler during
    // the rebuild.
    const QSignalBlocker block(grid);
    grid->clearSelection();
    grid->setRowCount(int(list_.size()));
    int late = 0;
    // When the former current order is gone, the first row becomes current.
    int currentRow = list_.isEmpty() ? -1 : 0;
    for (int r = 0; r < list_.size(); ++r) {
        const PendingDelivery& d = list_[r];
        const QStringList texts{QString::number(d.numero), d.hora,      d.cliente,  d.bairro,
                                formatAmount(d.total),     d.pagamento, d.situacao, d.entregador,
                                QString::number(d.minutos)};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Selectable and enabled but not editable.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (c == Pedido || c == Hora || c == Total || c == Minutos)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (d.atrasado) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setForeground(LateText);
                item->setBackground(LateBackground);
                item->setToolTip(QStringLiteral("Atrasado"));
            }
            // Only the Pedido cell is checkable, and it carries the number the itemChanged handler
            // reads.
            if (c == Pedido) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(marks_.contains(d.numero) ? Qt::Checked : Qt::Unchecked);
                item->setData(Qt::UserRole, d.numero);
            }
            grid->setItem(r, c, item);
        }
        if (d.atrasado)
            ++late;
        if (d.numero == currentNumero)
            currentRow = r;
    }
    // The row the operator is on stays picked when nothing else was.
    if (currentRow >= 0)
        grid->setCurrentCell(currentRow, qMax(0, grid->currentColumn()),
                             selected.isEmpty()
                                 ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                 : QItemSelectionModel::NoUpdate);
    // Former selections are restored by number, so they follow their orders to new rows.
    for (int r = 0; r < list_.size(); ++r)
        if (selected.contains(list_[r].numero))
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    resumo->setText(QStringLiteral("%1 pedido(s) pendente(s), %2 atrasado(s)").arg(list_.size()).arg(late));
}

// Marks win, in list order. Without marks, the selected rows are used top to bottom. Without
// either, the current row is used. For example, marks on orders 14 and 12 with order 12 listed
// first give {12, 14}, whatever is selected.
QList<int> DeliveryBoard::marcados() const {
    QList<int> out;
    for (const auto& d : list_)
        if (marks_.contains(d.numero))
            out << d.numero;
    if (!out.isEmpty())
        return out;
    QList<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        if (r < list_.size())
            out << list_[r].numero;
    if (out.isEmpty() && grid->currentRow() >= 0 && grid->currentRow() < list_.size())
        out << list_[grid->currentRow()].numero;
    return out;
}

// Flipping the check state triggers itemChanged, which updates marks_.
void DeliveryBoard::toggleMark(int row) {
    if (row < 0 || row >= list_.size())
        return;
    QTableWidgetItem* item = grid->item(row, Pedido);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

bool DeliveryBoard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Space is taken over, and consumed, so it does not also move the
        // selection. Shift+Space and the like reach the grid.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleMark(grid->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Every answer, refused or done, rereads the list so it shows the stored state.
void DeliveryBoard::present(const Answer& answer) {
    varunda::present(this, answer);
    atualiza();
}

// A refusal is shown and stops the action. An empty question goes ahead. Otherwise the operator
// must confirm through destructiveQuestion.
bool DeliveryBoard::agreed(const DeliveryPlan& plan) {
    if (!plan.answer.done()) {
        present(plan.answer);
        return false;
    }
    return plan.question.isEmpty() || Services::messages().destructiveQuestion(this, plan.question);
}

// Returns 0 when the read fails (only warned), when no deliverer is active, or when the dialog is
// cancelled. Callers stop on 0.
std::int64_t DeliveryBoard::pickDeliverer(const QString& label, std::int64_t notFirst) {
    QList<Deliverer> deliverers;
    try {
        deliverers = Deliveries(*session().base_dados).activeDeliverers();
    } catch (const db::Error& e) {
        qWarning("Entregadores não lidos: %s", qPrintable(e.message()));
        return 0;
    }
    if (deliverers.isEmpty()) {
        present(Answer::refused(QStringLiteral("Nenhum entregador ativo cadastrado.")));
        return 0;
    }
    DelivererPicker picker(deliverers, this, label, notFirst);
    if (Services::opener().openModal(&picker) != QDialog::Accepted)
        return 0;
    return picker.codigo();
}

// The picked numbers are fixed once and used for both plan and dispatch. A non-empty question
// means the operator agreed to hand over orders already out, which dispatch receives as handOver.
void DeliveryBoard::saiuParaEntrega() {
    const auto& db = session().base_dados;
    if (!db)
        return;
    const QList<int> picked = marcados();
    const DeliveryPlan plan = Deliveries(*db).plan(DeliveryAction::Dispatch, picked);
    if (!agreed(plan))
        return;
    const std::int64_t codigo = pickDeliverer(QStringLiteral("&Quem leva os pedidos?"), plan.withDeliverer);
    if (codigo == 0)
        return;
    // dispatch re-reads inside its transaction, so an order that changed after plan is still
    // refused there.
    const Answer answer = Deliveries(*db).dispatch(picked, codigo, clockNow(), !plan.question.isEmpty());
    if (answer.done())
        marks_.clear();
    present(answer);
}

void DeliveryBoard::entregue() {
    const auto& db = session().base_dados;
    if (!db)
        return;
    const QList<int> picked = marcados();
    const DeliveryPlan plan = Deliveries(*db).plan(DeliveryAction::Deliver, picked);
    if (!agreed(plan))
        return;
    // A deliverer is asked for only when waiting orders are picked; for orders out codigo stays 0.
    std::int64_t codigo = 0;
    if (plan.asksDeliverer && (codigo = pickDeliverer(QStringLiteral("&Quem levou os pedidos?"))) == 0)
        return;
    const Answer answer = Deliveries(*db).deliver(picked, clockNow(), codigo);
    if (answer.done())
        marks_.clear();
    present(answer);
}

void DeliveryBoard::voltarParaAguardando() {
    const auto& db = session().base_dados;
    if (!db)
        return;
    const QList<int> picked = marcados();
    // BackToWaiting never asks for a deliverer, so the plan is only checked and confirmed.
    if (!agreed(Deliveries(*db).plan(DeliveryAction::BackToWaiting, picked)))
        return;
    const Answer answer = Deliveries(*db).backToWaiting(picked);
    if (answer.done())
        marks_.clear();
    present(answer);
}

} // namespace varunda
