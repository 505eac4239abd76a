/*
 * Builds and drives the customer half of the order window: the phone key field, the customer's
 * details, and a browsable history of their earlier orders with each order's items. Leaving the
 * key field queues a search; procura_cliente looks the number up through OrderStore, fills the
 * details, loads the history and emits customerFound, or else clears the window, emits
 * unknownCaller and may open the customer register. searchPending_ links the focus filter, the
 * queued search and clienteDoPedido, which first runs a search still waiting. historico_ and
 * historicoPos_ hold the loaded orders and the one shown; atualiza_setas and mostra_itens redraw
 * the detail and the item grid from them.
 */
#include "customerpanel.h"

#include "database.h"
#include "datetime.h"
#include "deskgrid.h"
#include "maskededit.h"
#include "order.h"
#include "services.h"
#include "session.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

namespace varunda {

namespace {

// A label that shows a value of the history, framed like a field.
QLabel* valueLabel(const char* name, QWidget* parent) {
    auto* label = named<QLabel>(name, parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(90);
    // Selectable but not editable, so the operator can copy a value out of the history without
    // changing it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

CustomerPanel::CustomerPanel(QWidget* window) : QObject(window), window_(window) {
    // Area code and a nine-digit mobile number.
    fon = named<MaskedEdit>("fon", QStringLiteral("###########"), QLatin1Char(' '), window);
    QFont keyFont = fon->font();
    keyFont.setPointSizeF(keyFont.pointSizeF() * 1.4);
    keyFont.setBold(true);
    fon->setFont(keyFont);
    // One character wider than the eleven mask positions.
    fon->setFixedWidth(charsWide(fon, 12));
    Label1 = named<QLabel>("Label1", QStringLiteral("Fone:"), window);
    Label1->setFont(keyFont);
    Label1->setBuddy(fon);
    // The panel watches fon's focus in eventFilter: its text is selected on entry and a search is
    // queued on exit.
    fon->installEventFilter(this);
    buildCustomer();
    buildHistory();
    // Gives grid2 its headers before any customer is shown.
    zera_grid2();
}

void CustomerPanel::buildCustomer() {
    Frame1 = named<QGroupBox>("Frame1", QStringLiteral("Dados do Cliente"), window_);
    nom = named<QLineEdit>("nom", Frame1);
    ende = named<QLineEdit>("ende", Frame1);
    comp = named<QLineEdit>("comp", Frame1);
    bai = named<QLineEdit>("bai", Frame1);
    cep = named<QLineEdit>("cep", Frame1);
    cid = named<QLineEdit>("cid", Frame1);
    dat = named<QLineEdit>("dat", Frame1);
    for (QLineEdit* field : {nom, ende, comp, bai, cep, cid, dat})
        makeDisplay(field);
    cep->setFixedWidth(charsWide(cep, 10));
    dat->setFixedWidth(charsWide(dat, 6));
    cod_cli = named<QLineEdit>("cod_cli", Frame1);
    // Hidden holder of the shown customer's code; clienteDoPedido, ultimoPedido and pedidoGravado
    // read it back, and empty text means no customer is shown.
    cod_cli->setEnabled(false);
    cod_cli->setVisible(false);

    auto* grid = new QGridLayout(Frame1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(buddyLabel(QStringLiteral("Nome:"), nom, Frame1), 0, 0);
    grid->addWidget(nom, 0, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("Endereço:"), ende, Frame1), 1, 0);
    grid->addWidget(ende, 1, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("Complemento:"), comp, Frame1), 2, 0);
    grid->addWidget(comp, 2, 1, 1, 3);
    grid->addWidget(buddyLabel(QStringLiteral("Bairro:"), bai, Frame1), 3, 0);
    grid->addWidget(bai, 3, 1);
    grid->addWidget(buddyLabel(QStringLiteral("CEP:"), cep, Frame1), 3, 2, Qt::AlignRight);
    grid->addWidget(cep, 3, 3);
    grid->addWidget(buddyLabel(QStringLiteral("Cidade/Est.:"), cid, Frame1), 4, 0);
    grid->addWidget(cid, 4, 1);
    grid->addWidget(buddyLabel(QStringLiteral("Dia/mês aniv.:"), dat, Frame1), 4, 2, Qt::AlignRight);
    grid->addWidget(dat, 4, 3, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
}

void CustomerPanel::buildHistory() {
    Frame3 = named<QGroupBox>("Frame3", QStringLiteral("Pedidos Anteriores do Cliente"), window_);
    lab_num = valueLabel("lab_num", Frame3);
    lab_dat = valueLabel("lab_dat", Frame3);
    lab_tot = valueLabel("lab_tot", Frame3);
    grid2 = makeGrid("grid2", {0, 3}, Frame3);
    lab_dat_atu = valueLabel("lab_dat_atu", Frame3);
    lab_tax_atu = valueLabel("lab_tax_atu", Frame3);
    lab_tot_atu = valueLabel("lab_tot_atu", Frame3);
    lab_obs_atu = valueLabel("lab_obs_atu", Frame3);
    lab_pag_atu = named<QLabel>("lab_pag_atu", Frame3);
    lab_pag_atu->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lab_ped_atu = valueLabel("lab_ped_atu", Frame3);
    lab_ped_atu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lab_pos = named<QLabel>("lab_pos", Frame3);
    lab_obs_atu->setWordWrap(true);
    lab_obs_atu->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for two lines of observations; the Ignored horizontal policy keeps a long note from
    // widening the frame, so it wraps instead.
    lab_obs_atu->setMinimumHeight(2 * lab_obs_atu->fontMetrics().lineSpacing() + 8);
    lab_obs_atu->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QLabel* amount : {lab_tot, lab_tax_atu, lab_tot_atu})
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ante = named<QPushButton>("ante", QStringLiteral("&Anterior"), Frame3);
    prox = named<QPushButton>("prox", QStringLiteral("Pró&ximo"), Frame3);
    for (QPushButton* arrowButton : {ante, prox}) {
        arrowButton->setAutoDefault(false);
        // Both stay off until a history is loaded; atualiza_setas then enables each by the
        // position shown.
        arrowButton->setEnabled(false);
    }
    ante->setIcon(window_->style()->standardIcon(QStyle::SP_ArrowLeft));
    prox->setIcon(window_->style()->standardIcon(QStyle::SP_ArrowRight));
    prox->setLayoutDirection(Qt::RightToLeft); // arrow after the text
    connect(ante, &QPushButton::clicked, this, [this] {
        // historicoPos_ is -1 with no history, so this test also keeps the button from doing
        // anything then.
        if (historicoPos_ > 0) {
            --historicoPos_;
            atualiza_setas();
        }
    });
    connect(prox, &QPushButton::clicked, this, [this] {
        // The >= 0 test stops a click from moving to index 0 when no history is loaded.
        if (historicoPos_ >= 0 && historicoPos_ + 1 < historico_.size()) {
            ++historicoPos_;
            atualiza_setas();
        }
    });

    auto* frame = new QVBoxLayout(Frame3);
    frame->setSpacing(8);
    auto* summary = new QGridLayout;
    summary->setHorizontalSpacing(8);
    summary->setVerticalSpacing(4);
    summary->addWidget(new QLabel(QStringLiteral("Nº de Pedidos Realizados:"), Frame3), 0, 0);
    summary->addWidget(lab_num, 0, 1);
    summary->addWidget(new QLabel(QStringLiteral("Data do Último Pedido:"), Frame3), 1, 0);
    summary->addWidget(lab_dat, 1, 1);
    summary->addWidget(new QLabel(QStringLiteral("Total do Último Pedido:"), Frame3), 2, 0);
    summary->addWidget(lab_tot, 2, 1);
    summary->setColumnStretch(1, 1);
    frame->addLayout(summary);
    // Stretch 1 gives the item grid the spare height of the frame.
    frame->addWidget(grid2, 1);

    auto* detail = new QGridLayout;
    detail->setHorizontalSpacing(8);
    detail->setVerticalSpacing(4);
    detail->addWidget(new QLabel(QStringLiteral("Data:"), Frame3), 0, 0);
    detail->addWidget(lab_dat_atu, 0, 1);
    detail->addWidget(new QLabel(QStringLiteral("Taxa:"), Frame3), 0, 2);
    detail->addWidget(lab_tax_atu, 0, 3);
    detail->addWidget(buddyLabel(QStringLiteral("Nº Pedido:"), lab_ped_atu, Frame3), 1, 0);
    detail->addWidget(lab_ped_atu, 1, 1);
    detail->addWidget(new QLabel(QStringLiteral("Total:"), Frame3), 1, 2);
    detail->addWidget(lab_tot_atu, 1, 3);
    detail->addWidget(new QLabel(QStringLiteral("Obs.:"), Frame3), 2, 0, Qt::AlignTop);
    detail->addWidget(lab_obs_atu, 2, 1, 1, 3);
    detail->addWidget(lab_pag_atu, 3, 0, 1, 4);
    detail->setColumnStretch(1, 1);
    detail->setColumnStretch(3, 1);
    frame->addLayout(detail);

    auto* browse = new QHBoxLayout;
    browse->addWidget(lab_pos);
    browse->addStretch(1);
    browse->addWidget(ante);
    browse->addWidget(prox);
    frame->addLayout(browse);
}

void CustomerPanel::setCustomerRegisterLauncher(CustomerRegisterLauncher* launcher) {
    // Not owned by the panel; while it is null an unknown number only clears the window.
    customerRegister_ = launcher;
}

void CustomerPanel::setKeyCaption(const QString& caption) {
    Label1->setText(caption);
}

bool CustomerPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only fon's events matter here, and the filter returns false on every path so the field still
    // gets each event.
    if (watched != fon)
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Selecting everything on entry lets a new number replace the old one as it is typed.
        fon->selectAll();
    } else if (event->type() == QEvent::FocusOut) {
        // Another window or a popup taking the focus is not the operator leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        // Searched once the focus has settled, so that the message and the customer
        // register never open in the middle of a focus change.
        searchPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A search run directly before this (clienteDoPedido, procuraNumero) has cleared
                // searchPending_, so the queued call then does nothing and the number is not
                // searched twice.
                if (searchPending_)
                    procura_cliente();
            },
            Qt::QueuedConnection);
    }
    return false;
}

QString CustomerPanel::clienteDoPedido() {
    // An order started before the queued search ran still gets the customer of the number now in
    // fon.
    if (searchPending_)
        procura_cliente();
    return cod_cli->text();
}

bool CustomerPanel::aguardaCadastro() const {
    // While a search is pending, cliente_novo may describe the previous number, so a pending
    // search answers false.
    return session().cliente_novo && !searchPending_;
}

std::optional<std::int32_t> CustomerPanel::ultimoPedido() const {
    // historico_ ends with the latest order (the summary shows its last entry as the last order),
    // so its last number is the customer's newest order.
    if (cod_cli->text().isEmpty() || historico_.isEmpty())
        return std::nullopt;
    return historico_.last().numero;
}

bool CustomerPanel::keyOpen() const {
    // shut disables fon, so this tells whether a number can still be typed.
    return fon->isEnabled();
}

void CustomerPanel::focusKey() {
    fon->setFocus(Qt::OtherFocusReason);
}

void CustomerPanel::shut() {
    for (QWidget* w : std::initializer_list<QWidget*>{fon, Frame1, Frame3})
        w->setEnabled(false);
}

void CustomerPanel::procuraNumero(const QString& digits) {
    // Put into fon first so the search reads the number through fon->digits() as if it had been
    // typed.
    fon->setText(digits);
    procura_cliente();
}

void CustomerPanel::procura_cliente() {
    // Cleared first so a search queued by the focus filter does not repeat this one.
    searchPending_ = false;
    const QString fone = fon->digits();
    // An empty key searches nothing and leaves the window as it is.
    if (fone.isEmpty())
        return;
    const auto& db = session().base_dados;
    if (!db)
        return;
    OrderStore store(*db);
    std::optional<Customer> customer = store.procuraCliente(fone, session().settings.ddd_local);
    if (!customer) {
        Services::messages().information(window_,
                                         QStringLiteral("Cliente não cadastrado. Cadastre-o agora."));
        // cliente_novo and foneHolder_ mark this number as waiting to be registered;
        // aguardaCadastro reads the flag.
        session().cliente_novo = true;
        foneHolder_ = fone;
        // A fresh order for the new caller: neither the earlier customer nor an order
        // stored for them may go on with it.
        limpa_cliente();
        emit unknownCaller();
        if (customerRegister_) {
            try {
                customerRegister_->openCustomerRegister(foneHolder_);
                // Registered just now: the order goes on with them at once.
                customer = store.procuraCliente(fone, session().settings.ddd_local);
            } catch (const std::exception& e) {
                qWarning("Cadastro de clientes: %s", e.what());
            }
        }
        // Still unknown (no launcher, an exception from it, or the register closed without this
        // number): the focus goes back to the key so another number can be typed.
        if (!customer) {
            fon->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A customer was found, either at once or right after registering, so the number no longer
    // waits for the register.
    session().cliente_novo = false;
    mostra_cliente(*customer);
    carrega_historico(customer->codigo);
    emit customerFound();
    // Leaving fon for the order just now (a call answered while fon had the focus) is no
    // new search.
    searchPending_ = false;
}

void CustomerPanel::mostraCliente(const std::optional<Customer>& customer) {
    // Unlike limpa_cliente, limpa also empties the key field.
    if (!customer) {
        limpa();
        return;
    }
    // The order's own caller, not whoever was typed before.
    fon->setText(customer->fone);
    mostra_cliente(*customer);
    carrega_historico(customer->codigo);
}

void CustomerPanel::pedidoGravado(std::int32_t numero) {
    bool ok = false;
    // An empty cod_cli, meaning no customer is shown, fails the parse and nothing is reloaded.
    const std::int64_t codigo = cod_cli->text().toLongLong(&ok);
    if (!ok)
        return;
    try {
        // The stored order becomes the one shown, rather than simply the newest.
        carrega_historico(codigo, numero);
    } catch (const db::Error& e) {
        // The order is stored; the history shows it at the next search.
        qWarning("Histórico do cliente: %s", qPrintable(e.message()));
    }
}

void CustomerPanel::mostra_cliente(const Customer& customer) {
    cod_cli->setText(QString::number(customer.codigo));
    nom->setText(customer.nome);
    ende->setText(customer.endereco);
    comp->setText(customer.complemento);
    bai->setText(customer.bairro);
    cep->setText(customer.cep);
    cid->setText(customer.cidade);
    // A customer without a birthday gets an empty field rather than a placeholder date.
    dat->setText(customer.data_aniv ? formatDayMonth(*customer.data_aniv) : QString());
}

void CustomerPanel::limpa() {
    fon->clear();
    limpa_cliente();
}

// Takes the customer and their history off the window.
void CustomerPanel::limpa_cliente() {
    for (QLineEdit* field : {cod_cli, nom, ende, comp, bai, cep, cid, dat})
        field->clear();
    historico_.clear();
    // -1 means no order is shown; the arrow handlers, atualiza_setas and mostra_itens all test for
    // it.
    historicoPos_ = -1;
    for (QLabel* label : {lab_num, lab_dat, lab_tot, lab_dat_atu, lab_tax_atu, lab_tot_atu, lab_obs_atu,
                          lab_pag_atu, lab_ped_atu, lab_pos})
        label->clear();
    zera_grid2();
    ante->setEnabled(false);
    prox->setEnabled(false);
}

// The one routine that shows a customer's earlier orders, for the search and for an order
// brought back by order maintenance alike.
void CustomerPanel::carrega_historico(std::int64_t codigo, std::optional<std::int32_t> mostrar) {
    const auto& db = session().base_dados;
    // Without a database the history is taken as empty and the window shows zero orders.
    historico_ = db ? OrderStore(*db).history(codigo) : QList<HistoryOrder>();
    if (historico_.isEmpty()) {
        historicoPos_ = -1;
        lab_num->setText(QStringLiteral("0"));
        for (QLabel* label : {lab_dat, lab_tot, lab_dat_atu, lab_tax_atu, lab_tot_atu, lab_obs_atu,
                              lab_pag_atu, lab_ped_atu, lab_pos})
            label->clear();
        zera_grid2();
        ante->setEnabled(false);
        prox->setEnabled(false);
        return;
    }
    // Starts on the newest order; mostrar moves it to the order with that number, and a number not
    // found leaves the newest. With orders 101, 105 and 120 and mostrar 105, historicoPos_ becomes
    // 1, shown as order 2 of 3.
    historicoPos_ = int(historico_.size()) - 1;
    for (int i = 0; mostrar && i < historico_.size(); ++i) {
        if (historico_[i].numero == *mostrar)
            historicoPos_ = i;
    }
    // The summary always describes the newest order, whichever order the arrows show below it.
    const HistoryOrder& last = historico_.last();
    lab_num->setText(QString::number(historico_.size()));
    lab_dat->setText(last.data ? formatDate(*last.data) : QString());
    lab_tot->setText(formatAmount(last.total));
    atualiza_setas();
}

void CustomerPanel::atualiza_setas() {
    // Nothing to show for -1 or a position past the end, so the labels keep what they had.
    if (historicoPos_ < 0 || historicoPos_ >= historico_.size())
        return;
    // p is the 1-based position: with 3 orders and historicoPos_ 0, p is 1, so ante is off and
    // prox on; with a single order both are off.
    const int p = historicoPos_ + 1;
    const int n = int(historico_.size());
    prox->setEnabled(p != n);
    ante->setEnabled(p != 1);
    const HistoryOrder& shown = historico_[historicoPos_];
    lab_dat_atu->setText(shown.data ? formatDate(*shown.data) : QString());
    lab_tax_atu->setText(formatAmount(shown.taxa));
    lab_tot_atu->setText(formatAmount(shown.total));
    lab_obs_atu->setText(shown.obs);
    // A cancelled order stays in the history, marked so that nobody repeats it by mistake.
    QString pagamento = paymentSummary(shown.pagamento, shown.troco_para);
    if (shown.cancelado)
        pagamento += QStringLiteral("  CANCELADO") +
                     (shown.motivo.isEmpty() ? QString() : QStringLiteral(" - Motivo: ") + shown.motivo);
    lab_pag_atu->setText(pagamento);
    // The style is set or cleared on every move, so stepping from a cancelled order to another
    // drops the red.
    lab_pag_atu->setStyleSheet(shown.cancelado ? QStringLiteral("color: #a00000; font-weight: bold")
                                               : QString());
    lab_ped_atu->setText(QString::number(shown.numero));
    lab_pos->setText(QStringLiteral("Pedido %1 de %2").arg(p).arg(n));
    mostra_itens();
}

void CustomerPanel::mostra_itens() {
    // Cleared first, so an empty or failed lookup leaves no rows from the order shown before.
    zera_grid2();
    const auto& db = session().base_dados;
    if (!db || historicoPos_ < 0 || historicoPos_ >= historico_.size())
        return;
    const QList<StoredItem> items = OrderStore(*db).items(historico_[historicoPos_].numero);
    if (items.isEmpty())
        return;
    // Rows are sized once to the item count before the cells are filled.
    grid2->setRowCount(int(items.size()));
    for (int r = 0; r < items.size(); ++r) {
        const StoredItem& item = items[r];
        // Quantity, product code, description and line total, in the order of zera_grid2's
        // headers.
        const QString texts[] = {quantityText(item.qtde), QString::number(item.cod_pro), item.desc_pro,
                                 formatAmount(item.valor_tot)};
        for (int c = 0; c < 4; ++c)
            grid2->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

void CustomerPanel::zera_grid2() {
    // Four columns whose headers match the cells mostra_itens fills; also used to empty the grid
    // between orders.
    resetGrid(grid2,
              {QStringLiteral("Quantidade"), QStringLiteral("Código"), QStringLiteral("Descrição"),
               QStringLiteral("Valor Total")},
              {1000, 800, 3020, 1000}, 2);
}

} // namespace varunda
