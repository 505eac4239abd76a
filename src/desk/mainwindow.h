#pragma once

#include "callspanel.h"
#include "deskwindow.h"
#include "windowlinks.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;

namespace varunda {

namespace backups {
class BackupReminderLabel;
}
class CustomerPanel;
class DeliveryBoard;
class OrderPanel;
class StoredOrderPanel;

// The order desk "a": the one non-modal window of the run. It is made of three panels,
// the caller (CustomerPanel), the order (OrderPanel) and the waiting calls (CallsPanel);
// the window holds the toolbar, the keys that work anywhere on it and what passes between
// the panels, and it is what the other windows of the program reach, through the
// interfaces it implements.
class MainWindow : public QMainWindow,
                   public DeskWindow,
                   public ProductPickers,
                   public DeskSettings,
                   public DeskOrders,
                   public DeskData {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window of the run; nullptr before the login builds it, and while it is being built.
    static MainWindow* instance();

    // DeskWindow
    void applyRights(const AccessRights& rights) override;
    void setKeyCaption(const QString& caption) override;
    void showDesk() override;

    // DeskSettings
    void setFeeText(const QString& text) override;
    void selectPrintOption(int option) override;
    void callerIdChanged() override;

    // ProductPickers: the product register calls it after every change.
    void carrega_produtos() override;

    // DeskOrders
    bool retorna_pedido(std::int32_t numero) override;
    void reimprime(std::int32_t numero, QWidget* parent) override;
    void pedidoCancelado(std::int32_t numero) override;

    // DeskData
    void releBase() override;

    // Toolbar position 1..8; nullptr outside that range.
    QAction* toolbarButton(int position) const;
    // The menu item that does what toolbar position 1..8 does; nullptr outside that range.
    QAction* menuItem(int position) const;
    // What positions 1..7 open. The windows they open live in libraries that write back
    // into this one, so the program wires them in from outside. A position without a
    // handler does nothing.
    void setToolbarHandler(int position, std::function<void()> handler);
    // What "Consulta" opens (the order lookup), wired in the same way.
    void setConsultaHandler(std::function<void()> handler);
    // What Cadastros → Bairros opens (the district register), wired in the same way.
    void setBairrosHandler(std::function<void()> handler);
    // What Cadastros → Entregadores opens (the deliverers register), wired in the same way.
    void setEntregadoresHandler(std::function<void()> handler);
    void setCustomerRegisterLauncher(CustomerRegisterLauncher* launcher);
    // What Movimento → Acerto de entregadores opens, with the deliveries right.
    void setSettlementLauncher(SettlementLauncher* launcher);
    void setOrderPrinter(OrderPrinter* printer);
    using CallerIdFactory = CallsPanel::CallerIdFactory;
    void setCallerIdFactory(CallerIdFactory factory);

    // Print option 1..4 or 0 when none is selected.
    int printOption() const;
    // Empties the window for the next order; the lines go with the grid.
    void limpa_pedido();
    // F3 and a double click on the list: the oldest waiting call into fon, searched as if
    // typed. While the order on screen has lines not stored, the call waits.
    void atende_chamada();
    // F4: the lines of the customer's last order, at today's prices.
    void repete_ultimo_pedido();
    // A call as the caller-ID source reported it.
    void chegaChamada(const QString& raw, const QString& identity = QString());
    void expira_chamadas();
    const CallQueue& filaChamadas() const;

    // F6: the deliveries board, non-modal, made on first use and kept up to date.
    void abreEntregas();

    // Utilitários → "Trocar de usuário": back to the login without ending the program, once
    // an order being composed may be let go. The desk stays hidden until someone logs in.
    void switchOperator();

    // Ajuda → Sobre: version, database level, where the data and the log are.
    void sobre();
    QString textoSobre() const;

    QToolBar* Toolbar1 = nullptr;
    // The menu bar: every toolbar window and every key of the desk, for the keyboard.
    QMenu* menuCadastros = nullptr;
    QMenu* menuMovimento = nullptr;
    QMenu* menuRelatorios = nullptr;
    QMenu* menuUtilitarios = nullptr;
    QMenu* menuAjuda = nullptr;
    QAction* menuNovoPedido = nullptr; // F2
    QAction* menuAtender = nullptr;    // F3
    QAction* menuRepetir = nullptr;    // F4
    QAction* menuGravar = nullptr;     // F12
    QAction* menuConsulta = nullptr;   // "Consulta"
    QAction* menuEntregas = nullptr;   // F6, the deliveries board
    QAction* toolbarEntregas = nullptr;
    QAction* menuAcerto = nullptr;     // the settling up with the deliverers, with the board's right
    DeliveryBoard* entregas = nullptr; // once opened
    QAction* menuBairros = nullptr;    // the district register, with the settings' right
    // The deliverers register, with the deliveries' right.
    QAction* menuEntregadores = nullptr;
    QAction* menuSobre = nullptr;
    QAction* menuTrocarUsuario = nullptr; // Ctrl+Shift+L
    // Who is logged in, at the foot of the window (and in its title).
    QLabel* operador = nullptr;
    // The desk's keys, always in sight at the foot of the window.
    QLabel* atalhos = nullptr;
    // "Último backup há N dias" when the last backup is older than the settings allow.
    backups::BackupReminderLabel* ultimoBackup = nullptr;
    QPushButton* Command5 = nullptr; // "Consulta"
    QPushButton* Command4 = nullptr; // "Novo Pedido"

    CustomerPanel* const customer;
    OrderPanel* const order;
    CallsPanel* const calls;
    // The stored order on screen: reprint, cancel, "CANCELADO".
    StoredOrderPanel* const storedOrder;

    // geral.linha1..linha4, each exactly 48 characters.
    std::array<QString, 4> linhas;

signals:
    // An order was stored or changed here or at another desk (or what was said meanwhile
    // is lost): the deliveries board reads its list again.
    void pedidosMudaram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildMenus();
    void arrange();
    void connectPanels();
    void load();
    void readSettings();
    // Another desk changed the catalogue, announced or took a call, or restored the
    // database; or the connection was made again and what was said meanwhile is lost.
    void hearOtherDesks();
    // The catalogue and the settings, read again without touching the order on screen.
    void releCatalogoEConfiguracoes();
    // The settings and the fee shown, read again; the caller-ID source reopened if it changed.
    void readSettingsAgain();
    void toolbarClick(int position);
    // Whether what the desk holds may go: nothing typed would be lost, or the operator says
    // to discard the order being composed.
    bool mayLeaveOrder();
    // The operator's name in the title and the status bar.
    void showOperator(const AccessRights& rights);
    void novoPedido();
    // A customer found: the order takes their district's fee.
    void taxaDoBairro();

    std::array<QAction*, 8> toolbarButtons_{};
    std::array<QAction*, 8> menuItems_{};
    std::array<std::function<void()>, 8> toolbarHandlers_;
    std::function<void()> consultaHandler_;
    std::function<void()> bairrosHandler_;
    std::function<void()> entregadoresHandler_;
    SettlementLauncher* settlementLauncher_ = nullptr;
    // The order (its save key) and the customer the fee on screen was set for.
    QString feeSetFor_;
    QTimer* otherDesks_ = nullptr;
};

} // namespace varunda
