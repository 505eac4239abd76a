#include "orderpanel.h"

#include "database.h"
#include "datetime.h"
#include "deskgrid.h"
#include "keyfilter.h"
#include "maskededit.h"
#include "ordercancel.h"
#include "productpicker.h"
#include "services.h"
#include "session.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>

namespace varunda {

namespace {

const QString Placeholder = QStringLiteral("SELECIONE O PRODUTO...");

} // namespace

OrderPanel::OrderPanel(QWidget* window) : QObject(window), window_(window) {
    build();
    arrange();

    NumericKeyFilter::install(qua);
    NumericKeyFilter::install(tax, NumericKeyFilter::Point::Grouping);
    NumericKeyFilter::install(troco_para, NumericKeyFilter::Point::Grouping);
    for (QObject* watched : std::initializer_list<QObject*>{qua, cod_pro, tax, troco_para, grid1})
        watched->installEventFilter(this);
    connect(pro, &QComboBox::currentIndexChanged, this, [this](int index) { selectProduct(index); });
    connect(cod, &QComboBox::currentIndexChanged, this, [this](int index) { selectProduct(index); });
    connect(Command1, &QPushButton::clicked, this, &OrderPanel::insere);
    connect(Command2, &QPushButton::clicked, this, &OrderPanel::remove);
    connect(Command3, &QPushButton::clicked, this, &OrderPanel::grava);
    connect(grid1, &QTableWidget::cellClicked, this, [this](int row, int) { gridClicked(row); });
    connect(pagamento, &QComboBox::currentIndexChanged, this, &OrderPanel::pagamentoChanged);
    connect(troco_para, &QLineEdit::textChanged, this, &OrderPanel::mostra_troco);
    Command3->setToolTip(QStringLiteral("Gravar e Imprimir (F12)"));

    zera_grid();
    showNow();
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &OrderPanel::followClock);
    clock_->start();
}

void OrderPanel::setOrderPrinter(OrderPrinter* printer) {
    printer_ = printer;
}

void OrderPanel::setCustomerSource(std::function<QString()> source) {
    customer_ = std::move(source);
}

// ---- Catalogue and settings ---------------------------------------------------------------

void OrderPanel::carrega_produtos() {
    syncingPickers_ = true;
    valor->clear();
    cod->clear();
    pro->clear();
    valor->addItem(QStringLiteral("0"), QVariant::fromValue<qlonglong>(0));
    cod->addItem(QStringLiteral("0"));
    pro->addItem(Placeholder);
    if (const auto& db = session().base_dados) {
        auto rows = db->query(QStringLiteral(
            "select codigo,produto,valor from produtos order by produto_ordem, produto, codigo"));
        while (rows.next()) {
            const Money price = rows.money(u"valor").value_or(Money());
            cod->addItem(QString::number(rows.integer(u"codigo").value_or(0)));
            pro->addItem(rows.text(u"produto").value_or(QString()));
            valor->addItem(quantityText(price), QVariant::fromValue<qlonglong>(price.raw()));
        }
    }
    syncingPickers_ = false;
    selectProduct(0);
}

void OrderPanel::releProdutos() {
    const QString picked = cod->currentText();
    // A name being typed is looked for again in the new catalogue.
    const QString typed = picker_->typedText();
    carrega_produtos();
    const int again = cod->findText(picked);
    if (again > 0)
        selectProduct(again);
    if (!typed.isNull())
        picker_->find(typed);
}

int OrderPanel::printOption() const {
    return qMax(0, printOptions_->checkedId());
}

void OrderPanel::selectPrintOption(int option) {
    if (QAbstractButton* button = printOptions_->button(option)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last button.
    printOptions_->setExclusive(false);
    for (QAbstractButton* button : printOptions_->buttons())
        button->setChecked(false);
    printOptions_->setExclusive(true);
}

void OrderPanel::setFeeText(const QString& text) {
    // A stored order, or one brought back, keeps the fee it was stored with; the next one
    // takes the new fee.
    if (pedido.stored() || !aberto())
        return;
    tax->setText(text);
    pedido.setFee(feeValue(text));
    if (!pedido.isEmpty())
        mostra_total();
}

// The drop-down holds the methods in the enum's order, and after them, for an order stored
// without one, "Não informado".
std::optional<PaymentMethod> OrderPanel::paymentMethod() const {
    const int index = pagamento->currentIndex();
    if (index >= int(paymentNames().size()))
        return std::nullopt;
    return index > 0 ? static_cast<PaymentMethod>(index) : PaymentMethod::Cash;
}

void OrderPanel::selectPayment(std::optional<PaymentMethod> method) {
    const int unknown = int(paymentNames().size());
    if (!method) {
        if (pagamento->count() == unknown)
            pagamento->addItem(paymentName(std::nullopt));
        pagamento->setCurrentIndex(unknown);
        return;
    }
    pagamento->setCurrentIndex(static_cast<int>(*method));
    // Not a choice for an order being taken.
    if (pagamento->count() > unknown)
        pagamento->removeItem(unknown);
}

// ---- The order's state --------------------------------------------------------------------

void OrderPanel::showNow() {
    const QDateTime moment = Services::clock().moment();
    clockDate_ = formatDate(moment.date());
    clockTime_ = formatTime(moment.time());
    dat_ped->setText(clockDate_);
    hor->setText(clockTime_);
}

// An order not stored yet takes the date and time it is stored at: each field that still
// shows what the clock put there, and that the operator is not in, follows the clock.
void OrderPanel::followClock() {
    if (pedido.stored() || !aberto())
        return;
    // One reading for both fields: two could fall either side of midnight.
    const QDateTime moment = Services::clock().moment();
    if (dat_ped->text() == clockDate_ && !dat_ped->hasFocus()) {
        clockDate_ = formatDate(moment.date());
        dat_ped->setText(clockDate_);
    }
    if (hor->text() == clockTime_ && !hor->hasFocus()) {
        clockTime_ = formatTime(moment.time());
        hor->setText(clockTime_);
    }
}

void OrderPanel::zera_grid() {
    resetGrid(grid1,
              {QStringLiteral("Qtde."), QStringLiteral("Cód."), QStringLiteral("Descrição"),
               QStringLiteral("Unit."), QStringLiteral("Total")},
              {500, 600, 2720, 1000, 1000}, 2);
    pedido.clearLines();
    linhasPendentes_ = false;
}

void OrderPanel::limpa() {
    qua->clear();
    selectProduct(0);
    showNow();
    tax->setText(formatAmount(session().settings.taxa));
    // The lines go with the grid (zera_grid); the total shows again with the next line.
    total->clear();
    num->clear();
    obs->clear();
    pedido.setNumero(0);
    pedido.novaChave();
    selectPayment(PaymentMethod::Cash);
    troco_para->clear();
    mostra_troco();
}

void OrderPanel::abre() {
    Command1->setEnabled(true);
    Command2->setEnabled(true);
    Command3->setEnabled(true);
}

bool OrderPanel::aberto() const {
    return Command1->isEnabled();
}

void OrderPanel::esquece() {
    zera_grid();
    pedido.setNumero(0);
    pedido.novaChave();
    num->clear();
    total->clear();
    selectPayment(PaymentMethod::Cash);
    troco_para->clear();
    mostra_troco();
}

void OrderPanel::shut() {
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, Command2, Command3, Frame2})
        w->setEnabled(false);
}

bool OrderPanel::emAndamento() const {
    return linhasPendentes_ && !pedido.isEmpty();
}

void OrderPanel::focusQuantity() {
    qua->setFocus(Qt::OtherFocusReason);
}

void OrderPanel::gravaPeloAtalho() {
    if (!Command3->isEnabled())
        return;
    Command3->setFocus(Qt::ShortcutFocusReason);
    Command3->click();
}

// ---- Field events -------------------------------------------------------------------------

bool OrderPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut) {
        // Another window or a popup taking the focus is not the operator leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        if (watched == cod_pro)
            codProLeft(false);
        else if (watched == tax)
            taxLeft();
        else if (watched == troco_para)
            trocoLeft();
        return false;
    }
    if (type == QEvent::FocusIn) {
        if (watched == cod_pro) {
            cod_pro->selectAll();
        } else if (watched == qua) {
            qua->selectAll();
            emit quantityEntered();
        } else if (watched == troco_para) {
            // Sent back after a refusal, the operator types the note anew.
            troco_para->selectAll();
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == cod_pro && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            if (!codProLeft(true)) {
                // A code no product has is said so and stays for correction.
                Services::messages().information(window_, UnknownProduct);
                cod_pro->setFocus(Qt::OtherFocusReason);
                cod_pro->selectAll();
                return true;
            }
            return QApplication::focusWidget() == Command1;
        }
        if (watched == grid1 && key->key() == Qt::Key_Delete && Command2->isEnabled()) {
            const int line = qMax(0, grid1->currentRow()) + 1;
            remove();
            grid1->setCurrentCell(line >= 2 ? line - 2 : 0, 0);
            return true;
        }
    }
    return false;
}

// ---- Composing ----------------------------------------------------------------------------

// Keeps the pickers on one product: entry i of cod, pro and valor, and its code in cod_pro.
void OrderPanel::selectProduct(int index) {
    if (syncingPickers_ || index < 0 || index >= cod->count())
        return;
    syncingPickers_ = true;
    cod->setCurrentIndex(index);
    pro->setCurrentIndex(index);
    valor->setCurrentIndex(index);
    syncingPickers_ = false;
    const QString code = index > 0 ? cod->itemText(index) : QString();
    cod_pro->setText(code.leftJustified(8, QLatin1Char(' ')));
}

// The code typed picks its product; compared as text, so 0012 is not 12.
bool OrderPanel::codProLeft(bool toInsert) {
    const QString typed = cod_pro->text().trimmed();
    const int index = typed.isEmpty() ? -1 : cod->findText(typed, Qt::MatchExactly);
    if (index > 0) {
        selectProduct(index);
        if (toInsert)
            Command1->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (toInsert && !typed.isEmpty()) {
        // The pickers go back to none, the typed code stays to be corrected.
        const QString kept = cod_pro->text();
        selectProduct(0);
        cod_pro->setText(kept);
        return false;
    }
    selectProduct(0);
    return true;
}

std::optional<Product> OrderPanel::chosenProduct() const {
    const int index = cod->currentIndex();
    if (index <= 0)
        return std::nullopt;
    return Product{cod->itemText(index).toLongLong(), pro->itemText(index),
                   Money::fromRaw(valor->itemData(index).toLongLong())};
}

void OrderPanel::insere() {
    // The search that leaving the key still owes runs first.
    if (customer_)
        customer_();
    pedido.setFee(feeValue(tax->text()));
    const RunSettings& settings = session().settings;
    if (!present(window_, pedido.insere(qua->text(), chosenProduct(), settings.moeda, settings.cotacao)))
        return;
    insere_item();
    qua->setText(QStringLiteral("  "));
    selectProduct(0);
    qua->setFocus(Qt::OtherFocusReason);
}

// Writes the line just added into the first free row of grid1, adding a row only when
// none is free, and shows the new total.
void OrderPanel::insere_item() {
    linhasPendentes_ = true;
    mostra_linhas();
    const int row = int(pedido.lines().size()) - 1;
    grid1->setCurrentCell(row, 0);
    grid1->scrollToItem(grid1->item(row, 0), QAbstractItemView::PositionAtTop);
    mostra_total();
}

void OrderPanel::remove() {
    const int row = qMax(0, grid1->currentRow());
    if (row >= pedido.lines().size()) {
        Services::messages().information(window_, QStringLiteral("Item em branco."));
        return;
    }
    if (pedido.stored()) {
        if (pedido.lines().size() == 1) {
            Services::messages().exclamation(window_, ultimoItemGravado());
            return;
        }
        if (const auto& db = session().base_dados) {
            try {
                OrderStore(*db).removeLine(pedido.numero(), pedido.lines()[row]);
            } catch (const OrderRefused& refused) {
                Services::messages().exclamation(window_, refused.message());
                return;
            } catch (const OrderCancelled& cancelled) {
                Services::messages().exclamation(window_, OrderCancel::cannotChange(cancelled.numero()));
                return;
            } catch (const db::Error& e) {
                qWarning("Remoção do item: %s", qPrintable(e.message()));
                Services::messages().exclamation(
                    window_,
                    QStringLiteral("Não foi possível remover o item do pedido gravado. Nada foi alterado."));
                return;
            }
        }
    }
    pedido.remove(row);
    // A stored order changed on screen is in progress again until it is stored once more.
    if (pedido.stored())
        linhasPendentes_ = true;
    pedido.setFee(feeValue(tax->text()));
    mostra_linhas();
    mostra_total();
    grid1->scrollToTop();
}

void OrderPanel::gridClicked(int row) {
    if (row < 0 || row >= pedido.lines().size())
        return;
    const OrderLine& line = pedido.lines()[row];
    cod_pro->setText(QString::number(line.cod_pro).leftJustified(8, QLatin1Char(' ')));
    qua->setText(quantityText(line.quantidade));
}

void OrderPanel::taxLeft() {
    tax->setText(normalizaTaxa(tax->text()));
    pedido.setFee(feeValue(tax->text()));
    mostra_total();
}

// grid1 shows the lines from its first row; rows left free by removals stay, empty, for the
// next insertions.
void OrderPanel::mostra_linhas() {
    const QList<OrderLine>& lines = pedido.lines();
    grid1->setRowCount(qMax(grid1->rowCount(), qMax(int(lines.size()), 1)));
    for (int r = 0; r < grid1->rowCount(); ++r) {
        QStringList texts(5);
        if (r < lines.size()) {
            const OrderLine& line = lines[r];
            texts = {quantityText(line.quantidade), QString::number(line.cod_pro), line.descricao,
                     formatAmount(line.unitario), formatAmount(line.total)};
        }
        for (int c = 0; c < 5; ++c)
            grid1->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

void OrderPanel::mostra_total() {
    total->setText(formatAmount(pedido.total()));
    mostra_troco();
}

// What the deliverer takes along, from the note as typed and the total on screen.
void OrderPanel::mostra_troco() {
    const auto note = trocoParaValue(troco_para->text());
    const Money change = note && !pedido.isEmpty() && paymentMethod() == PaymentMethod::Cash
                             ? changeToCarry(*note, pedido.total())
                             : Money();
    levar->setText(change > Money() ? levarText(change) : QString());
}

// Only cash brings a note; a note left in the field for a card or PIX would be stored by
// nobody and misread by everybody.
void OrderPanel::pagamentoChanged() {
    const bool cash = paymentMethod() == PaymentMethod::Cash;
    if (!cash)
        troco_para->clear();
    troco_para->setEnabled(cash);
    mostra_troco();
}

void OrderPanel::trocoLeft() {
    const auto note = trocoParaValue(troco_para->text());
    if (note && *note)
        troco_para->setText(formatAmount(**note));
}

// ---- Saving -------------------------------------------------------------------------------

void OrderPanel::grava() {
    OrderHeader header;
    const QString cliente = customer_ ? customer_() : QString();
    followClock();
    SaveInput input;
    input.cod_cli = cliente;
    input.taxa = tax->text();
    input.data = dat_ped->text();
    input.hora = hor->text();
    input.obs = obs->text();
    input.pagamento = paymentMethod();
    input.troco_para = troco_para->text();
    if (!present(window_, pedido.confereGravacao(input, header)))
        return;
    const auto& db = session().base_dados;
    if (!db)
        return;
    std::int32_t numero = 0;
    // Each refusal sends the operator where it can be put right: the field at fault, the
    // button again when trying again is the answer, "Novo Pedido" when this order is over.
    QWidget* anew = window_->findChild<QWidget*>(QStringLiteral("Command4"));
    try {
        numero = OrderStore(*db).grava(pedido, header);
    } catch (const OrderGone& gone) {
        refuse(QStringLiteral("O pedido nº %1 foi excluído e não existe mais. Nada foi gravado.")
                   .arg(gone.numero()),
               anew);
        return;
    } catch (const OrderCancelled& cancelled) {
        refuse(OrderCancel::cannotChange(cancelled.numero()), anew);
        return;
    } catch (const OrderRefused& refused) {
        refuse(refused.message(), refused.message() == limiteDoTotal() ? static_cast<QWidget*>(tax) : qua);
        return;
    } catch (const SaveUnconfirmed& unconfirmed) {
        // The order keeps its number or its key: pressing again cannot store it twice.
        refuse(
            unconfirmed.numero() != 0
                ? QStringLiteral("A conexão com o servidor caiu ao gravar e não foi possível confirmar se as "
                                 "alterações do pedido nº %1 foram gravadas. Tente gravar de novo: nada será "
                                 "gravado duas vezes.")
                      .arg(unconfirmed.numero())
                : QStringLiteral("A conexão com o servidor caiu ao gravar e não foi possível confirmar se o "
                                 "pedido foi gravado. Tente gravar de novo: o pedido não será gravado duas "
                                 "vezes."),
            Command3);
        return;
    } catch (const db::Error& e) {
        qWarning("Gravação do pedido: %s", qPrintable(e.message()));
        refuse(QStringLiteral("Não foi possível gravar o pedido. Nada foi gravado."), Command3);
        return;
    }
    pedido.setFee(header.taxa);
    pedido.setNumero(numero);
    linhasPendentes_ = false;
    mostra_total();
    num->setText(QString::number(numero));
    emit stored(numero);
    imprime();
}

void OrderPanel::refuse(const QString& message, QWidget* field) {
    Services::messages().exclamation(window_, message);
    if (field && field->isEnabled())
        field->setFocus(Qt::OtherFocusReason);
}

void OrderPanel::imprime() {
    const int option = printOption();
    if (option >= 1 && option <= 3) {
        if (printer_)
            printer_->imprime(pedido.numero(), option, window_);
        return;
    }
    Services::messages().information(window_, QStringLiteral("Dados gravados com sucesso."));
}

} // namespace varunda
