#include "mainwindow.h"

#include "backupreminder.h"
#include "customerpanel.h"
#include "database.h"
#include "deliveryboard.h"
#include "districtfees.h"
#include "loginwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "orderstore.h"
#include "programlog.h"
#include "progress.h"
#include "schema.h"
#include "services.h"
#include "session.h"
#include "storedorderpanel.h"
#include "toolbaricons.h"
#include "widgets.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <initializer_list>

namespace varunda {

namespace {

MainWindow* current = nullptr;

QString ticketLine(const std::optional<QString>& text) {
    return text.value_or(QString()).leftJustified(48, ' ', true);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), customer(new CustomerPanel(this)), order(new OrderPanel(this)),
      calls(new CallsPanel(this)), storedOrder(new StoredOrderPanel(this, order, customer)) {
    setObjectName(QStringLiteral("a"));
    setWindowTitle(QStringLiteral("Varunda - Sistema de Controle de Tele Entrega"));
    buildToolbar();
    buildMenus();
    arrange();
    connectPanels();
    // Published only once fully built: a load that throws must not leave a pointer to a
    // window that is never finished.
    load();
    current = this;
}

MainWindow::~MainWindow() {
    if (current == this)
        current = nullptr;
}

MainWindow* MainWindow::instance() {
    return current;
}

void MainWindow::connectPanels() {
    connect(Command4, &QPushButton::clicked, this, &MainWindow::novoPedido);
    connect(Command5, &QPushButton::clicked, this, [this] {
        if (consultaHandler_)
            consultaHandler_();
    });

    // The order is for the customer on screen, once the search the key owes has run.
    order->setCustomerSource([this] { return customer->clienteDoPedido(); });
    connect(customer, &CustomerPanel::customerFound, this, &MainWindow::taxaDoBairro);
    connect(customer, &CustomerPanel::customerFound, order, &OrderPanel::focusQuantity);
    connect(customer, &CustomerPanel::unknownCaller, order, &OrderPanel::esquece);
    // The caller's history includes the order just stored.
    connect(order, &OrderPanel::stored, customer, &CustomerPanel::pedidoGravado);
    // A number nobody has: the order waits for the customer.
    connect(order, &OrderPanel::quantityEntered, this, [this] {
        if (customer->aguardaCadastro())
            customer->focusKey();
    });
    connect(calls, &CallsPanel::answerRequested, this, &MainWindow::atende_chamada);
    connect(order, &OrderPanel::stored, this, &MainWindow::pedidosMudaram);

    // From anywhere in the window (the menu items carry the keys), so that a caller's order
    // needs no mouse.
    connect(menuNovoPedido, &QAction::triggered, Command4, &QPushButton::click);
    connect(menuAtender, &QAction::triggered, this, &MainWindow::atende_chamada);
    connect(menuRepetir, &QAction::triggered, this, &MainWindow::repete_ultimo_pedido);
    connect(menuGravar, &QAction::triggered, this, [this] {
        if (!storedOrder->atalhoGravar())
            order->gravaPeloAtalho();
    });
    connect(menuConsulta, &QAction::triggered, Command5, &QPushButton::click);
    connect(menuTrocarUsuario, &QAction::triggered, this, &MainWindow::switchOperator);

    // A stored order brought back or cancelled here shows as it is now stored.
    storedOrder->addMenuItems(menuMovimento);
    connect(storedOrder, &StoredOrderPanel::pedidoCancelado, this, &MainWindow::pedidoCancelado);
    connect(storedOrder, &StoredOrderPanel::retornoPedido, this, &MainWindow::retorna_pedido);
}

void MainWindow::load() {
    order->carrega_produtos();
    // Desks sharing a database hear of each other's catalogue changes within half a second.
    if (const auto& db = session().base_dados; db && db->isShared()) {
        try {
            db->listen(QStringLiteral("produtos"));
            db->listen(QStringLiteral("chamadas"));
            db->listen(QStringLiteral("base")); // a restore at another desk
            db->listen(Deliveries::channel());
            otherDesks_ = new QTimer(this);
            connect(otherDesks_, &QTimer::timeout, this, &MainWindow::hearOtherDesks);
            otherDesks_->start(500);
        } catch (const db::Error& e) {
            qWarning("Avisos das outras estações: %s", e.what());
        }
    }
    readSettings();
    order->setFeeText(formatAmount(session().settings.taxa));
    customer->setKeyCaption(session().keyCaption);
}

void MainWindow::readSettings() {
    RunSettings& settings = session().settings;
    const auto& db = session().base_dados;
    if (!db)
        return;
    auto row = db->query(QStringLiteral("select * from geral"));
    if (!row.next())
        return;
    linhas = {ticketLine(row.text(u"linha1")), ticketLine(row.text(u"linha2")),
              ticketLine(row.text(u"linha3")), ticketLine(row.text(u"linha4"))};
    settings.impressora = int(row.integer(u"impressora").value_or(0));
    selectPrintOption(settings.impressora);
    settings.taxa = row.money(u"taxa").value_or(Money());
    settings.moeda = int(row.integer(u"moeda").value_or(0));
    settings.cotacao = row.money(u"cotacao").value_or(Money());
    settings.ddd_local = row.text(u"ddd_local").value_or(QString());
    settings.bina_fonte = row.text(u"bina_fonte").value_or(QString());
    settings.bina_endereco = row.text(u"bina_endereco").value_or(QString());
    settings.bina_inicio = row.text(u"bina_inicio").value_or(QString());
    settings.cupom.cupom_protocolo = int(row.integer(u"cupom_protocolo").value_or(0));
    settings.cupom.cupom_porta = row.text(u"cupom_porta").value_or(QString());
    settings.cupom.cupom_corte = row.boolean(u"cupom_corte").value_or(false);
    settings.cupom.cupom_gaveta = row.boolean(u"cupom_gaveta").value_or(false);
    settings.cupom.cupom_colunas = ticketColumns(row.integer(u"cupom_colunas"));
}

void MainWindow::hearOtherDesks() {
    const auto& db = session().base_dados;
    // A backup or restore going on may hold the connection in a transaction of its own, or
    // closed: the notices wait for the next turn after it.
    if (!db || longWorkRunning())
        return;
    bool catalogue = false;
    bool everything = false;
    bool restored = false;
    bool orders = false;
    const QList<db::Database::Notice> notices = db->notifications();
    for (const auto& notice : notices) {
        if (notice.reconnected()) {
            everything = true;
        } else if (notice.channel == QLatin1String("base")) {
            // This desk's own restore has already shown its data here.
            if (!notice.own)
                everything = restored = true;
        } else if (notice.channel == QLatin1String("produtos")) {
            catalogue = true;
        } else if (notice.channel == QLatin1String("chamadas")) {
            calls->ouveAviso(notice.payload);
        } else if (notice.channel == Deliveries::channel()) {
            orders = true;
        }
    }
    if (orders)
        emit pedidosMudaram();
    if (everything) {
        releCatalogoEConfiguracoes();
        emit pedidosMudaram();
        if (restored)
            statusBar()->showMessage(QStringLiteral("A base de dados foi restaurada por outra estação."),
                                     15000);
        return;
    }
    if (!catalogue)
        return;
    try {
        order->releProdutos();
    } catch (const db::Error& e) {
        qWarning("Produtos não relidos: %s", e.what());
    }
}

void MainWindow::releCatalogoEConfiguracoes() {
    try {
        order->releProdutos();
        readSettingsAgain();
    } catch (const db::Error& e) {
        qWarning("Produtos e configurações não relidos: %s", e.what());
    }
}

// ---- What other windows reach --------------------------------------------------------------

// Applied at every login, a change of operator included: each control is set both ways, so
// that nothing of the operator before stays.
void MainWindow::applyRights(const AccessRights& rights) {
    for (int position = 1; position <= 7; ++position)
        toolbarButtons_[position - 1]->setEnabled(rights.toolbarEnabled(position));
    toolbarButtons_[7]->setEnabled(true);
    const bool board = !rights.noUsers && rights.etg.value_or(false);
    toolbarEntregas->setEnabled(board);
    if (!board && entregas)
        entregas->close();
    const bool desk = !rights.noUsers && rights.deskAllowed();
    Command4->setEnabled(desk);
    Command5->setEnabled(desk);
    for (QAction* action : {menuNovoPedido, menuAtender, menuRepetir, menuGravar, menuConsulta})
        action->setEnabled(desk);
    if (desk) {
        for (QWidget* w : std::initializer_list<QWidget*>{customer->fon, customer->Frame1, customer->Frame3,
                                                          order->Frame2})
            w->setEnabled(true);
        order->abre();
    } else {
        customer->shut();
        order->shut();
    }
    storedOrder->applyRights(rights);
    // The backup reminder is for whoever may make backups.
    ultimoBackup->refresh();
    showOperator(rights);
}

void MainWindow::showOperator(const AccessRights& rights) {
    const QString caption = QStringLiteral("Varunda - Sistema de Controle de Tele Entrega");
    const QString name = rights.noUsers ? QString() : session().usuario;
    if (name.isEmpty()) {
        setWindowTitle(caption);
        operador->setText(rights.noUsers ? QStringLiteral("Nenhum usuário cadastrado") : QString());
        return;
    }
    setWindowTitle(caption + QStringLiteral(" - Operador: ") + name);
    operador->setText(QStringLiteral("Operador: ") + name);
}

void MainWindow::setKeyCaption(const QString& caption) {
    customer->setKeyCaption(caption);
}

void MainWindow::setFeeText(const QString& text) {
    // The settings' fee is the fee of callers whose district has none of its own: a caller
    // on screen from a district with its own fee keeps it.
    const auto geral = Money::parse(text);
    const auto& db = session().base_dados;
    if (!geral || !db || customer->cod_cli->text().trimmed().isEmpty()) {
        order->setFeeText(text);
        return;
    }
    Money taxa = *geral;
    try {
        taxa = DistrictFees(*db).taxa(customer->bai->text(), *geral);
    } catch (const db::Error& e) {
        qWarning("Taxa do bairro: %s", qPrintable(e.message()));
    }
    order->setFeeText(taxa == *geral ? text : formatAmount(taxa));
}

void MainWindow::selectPrintOption(int option) {
    order->selectPrintOption(option);
}

int MainWindow::printOption() const {
    return order->printOption();
}

void MainWindow::callerIdChanged() {
    calls->callerIdChanged();
}

void MainWindow::setCallerIdFactory(CallerIdFactory factory) {
    calls->setCallerIdFactory(std::move(factory));
}

void MainWindow::carrega_produtos() {
    order->carrega_produtos();
}

void MainWindow::setCustomerRegisterLauncher(CustomerRegisterLauncher* launcher) {
    customer->setCustomerRegisterLauncher(launcher);
}

void MainWindow::setOrderPrinter(OrderPrinter* printer) {
    order->setOrderPrinter(printer);
    storedOrder->setOrderPrinter(printer);
}

bool MainWindow::retorna_pedido(std::int32_t numero) {
    const auto& db = session().base_dados;
    if (!db)
        return false;
    OrderStore store(*db);
    const std::optional<StoredOrder> stored = store.order(numero);
    if (!stored)
        return false;
    order->mostraPedido(*stored, store.items(numero));
    customer->mostraCliente(store.customerByCode(stored->cod_cli));
    storedOrder->mostra(numero);
    return true;
}

void MainWindow::reimprime(std::int32_t numero, QWidget* parent) {
    storedOrder->reimprime(numero, parent);
}

void MainWindow::pedidoCancelado(std::int32_t numero) {
    if (order->pedido.numero() == numero)
        retorna_pedido(numero);
    // Every board of this desk drops it now; the other desks hear of it from the server.
    emit pedidosMudaram();
}

void MainWindow::releBase() {
    // Nothing on screen belongs to the data now in place. The new order and the rights come
    // before any read, so that a read that fails leaves no rights of the data replaced.
    limpa_pedido();
    order->zera_grid();
    order->abre();
    customer->setKeyCaption(session().keyCaption);
    applyRights(session().rights);
    order->carrega_produtos();
    readSettingsAgain();
    emit pedidosMudaram();
}

void MainWindow::readSettingsAgain() {
    const RunSettings before = session().settings;
    readSettings();
    setFeeText(formatAmount(session().settings.taxa));
    // Reopening the source might lose a call coming in: only when what names it changed.
    const RunSettings& now = session().settings;
    if (before.bina_fonte != now.bina_fonte || before.bina_endereco != now.bina_endereco ||
        before.bina_inicio != now.bina_inicio)
        calls->callerIdChanged();
}

QAction* MainWindow::toolbarButton(int position) const {
    if (position < 1 || position > 8)
        return nullptr;
    return toolbarButtons_[position - 1];
}

QAction* MainWindow::menuItem(int position) const {
    if (position < 1 || position > 8)
        return nullptr;
    return menuItems_[position - 1];
}

QString MainWindow::textoSobre() const {
    const auto& db = session().base_dados;
    const QString dados =
        db ? QDir::toNativeSeparators(db->location()) : QStringLiteral("(nenhuma base aberta)");
    const QString registro = programlog::currentPath();
    return QStringLiteral("Varunda - Sistema de Controle de Tele Entrega\n"
                          "Versão %1\n"
                          "Nível da base de dados: %2\n"
                          "Dados: %3\n"
                          "Registro (log): %4")
        .arg(schema::versionLabel())
        .arg(schema::Level)
        .arg(dados, registro.isEmpty() ? QStringLiteral("(nenhum)") : QDir::toNativeSeparators(registro));
}

void MainWindow::abreEntregas() {
    if (!toolbarEntregas->isEnabled())
        return;
    if (!entregas) {
        entregas = new DeliveryBoard(this);
        connect(this, &MainWindow::pedidosMudaram, entregas, &DeliveryBoard::atualiza);
    } else {
        entregas->atualiza();
    }
    entregas->show();
    entregas->raise();
    entregas->activateWindow();
}

void MainWindow::sobre() {
    Services::messages().information(this, textoSobre());
}

void MainWindow::setToolbarHandler(int position, std::function<void()> handler) {
    if (position >= 1 && position <= 7)
        toolbarHandlers_[position - 1] = std::move(handler);
}

void MainWindow::setConsultaHandler(std::function<void()> handler) {
    consultaHandler_ = std::move(handler);
}

void MainWindow::setSettlementLauncher(SettlementLauncher* launcher) {
    settlementLauncher_ = launcher;
}

void MainWindow::setBairrosHandler(std::function<void()> handler) {
    bairrosHandler_ = std::move(handler);
}

void MainWindow::setEntregadoresHandler(std::function<void()> handler) {
    entregadoresHandler_ = std::move(handler);
}

void MainWindow::toolbarClick(int position) {
    if (position == 8) {
        if (mayLeaveOrder())
            Services::programEnd().end();
        return;
    }
    if (const auto& handler = toolbarHandlers_[position - 1])
        handler();
}

void MainWindow::showDesk() {
    const QScreen* screen = this->screen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    if (room.width() <= 1024 || room.height() <= 768) {
        showMaximized();
    } else {
        resize(qMin(1180, room.width()), qMin(820, room.height()));
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An end already decided (and asked about) closes every window, this one too.
    if (Services::programEnd().ended()) {
        event->accept();
        return;
    }
    if (!mayLeaveOrder()) {
        event->ignore();
        return;
    }
    // The desk is the last window of the run: closing it ends the program.
    event->accept();
    Services::programEnd().end();
}

bool MainWindow::mayLeaveOrder() {
    // A stored order, or one without lines, loses nothing.
    if (!order->emAndamento())
        return true;
    return Services::messages().destructiveQuestion(this, QStringLiteral("Descartar as alterações?"));
}

void MainWindow::switchOperator() {
    if (!mayLeaveOrder())
        return;
    // Nothing of the caller on screen is left for the next operator.
    if (entregas)
        entregas->close();
    limpa_pedido();
    order->zera_grid();
    order->obs->clear();
    statusBar()->clearMessage();
    hide();
    LoginWindow acesso([this]() -> DeskWindow* { return this; });
    // A login applies the new operator's rights and shows the desk again; anything else has
    // ended the program, and the desk stays hidden.
    if (acesso.changeOperator() && customer->keyOpen())
        customer->focusKey();
}

// ---- Between the panels -------------------------------------------------------------------

void MainWindow::limpa_pedido() {
    customer->limpa();
    order->limpa();
    storedOrder->limpa();
}

void MainWindow::novoPedido() {
    limpa_pedido();
    order->zera_grid();
    order->abre();
    customer->focusKey();
}

void MainWindow::taxaDoBairro() {
    // The save looks a typed-over number up again: the same caller for the same order keeps
    // the fee on screen, which the operator may have changed since.
    const QString feeFor = order->pedido.chave() + QLatin1Char('/') + customer->cod_cli->text();
    if (feeFor == feeSetFor_)
        return;
    feeSetFor_ = feeFor;
    const Money geral = session().settings.taxa;
    Money taxa = geral;
    if (const auto& db = session().base_dados) {
        try {
            taxa = DistrictFees(*db).taxa(customer->bai->text(), geral);
        } catch (const db::Error& e) {
            // The general fee stands; the operator may still correct it.
            qWarning("Taxa do bairro: %s", qPrintable(e.message()));
        }
    }
    order->setFeeText(formatAmount(taxa));
}

void MainWindow::atende_chamada() {
    calls->expira_chamadas();
    if (calls->filaChamadas().isEmpty() || !customer->keyOpen())
        return;
    if (order->emAndamento()) {
        statusBar()->showMessage(
            QStringLiteral("A chamada aguarda: grave o pedido em andamento ou comece um novo (F2)."), 8000);
        return;
    }
    const WaitingCall call = *calls->atende();
    statusBar()->clearMessage();
    limpa_pedido();
    order->zera_grid();
    order->abre();
    if (call.number.restricted) {
        // Nothing to search by: the operator asks and types the number.
        customer->focusKey();
        return;
    }
    customer->procuraNumero(call.number.digits);
}

void MainWindow::repete_ultimo_pedido() {
    if (const auto numero = customer->ultimoPedido())
        order->repete_pedido(*numero);
}

void MainWindow::chegaChamada(const QString& raw, const QString& identity) {
    calls->chegaChamada(raw, identity);
}

void MainWindow::expira_chamadas() {
    calls->expira_chamadas();
}

const CallQueue& MainWindow::filaChamadas() const {
    return calls->filaChamadas();
}

} // namespace varunda
