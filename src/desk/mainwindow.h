#pragma once

#include "callqueue.h"
#include "deskwindow.h"
#include "money.h"
#include "order.h"
#include "orderstore.h"
#include "windowlinks.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolBar;

namespace varunda {

class CallerIdSource;
class MaskedEdit;
struct RunSettings;

// The order desk "a": the one non-modal window of the run. Other windows of the program
// write straight into its controls, so the controls are public members under the names
// those windows use.
//
// The grids keep their headings in the header: line r of an order (r from 1) is table
// row r - 1.
class MainWindow : public QMainWindow,
                   public DeskWindow,
                   public ProductPickers,
                   public DeskSettings,
                   public DeskOrders {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window of the run, reached by the windows that write into it; nullptr before
    // the login builds it, and while it is being built.
    static MainWindow* instance();

    // DeskWindow
    void applyRights(const AccessRights& rights) override;
    void setKeyCaption(const QString& caption) override;
    void showDesk() override;

    // DeskSettings
    void setFeeText(const QString& text) override;
    // Opens the caller-ID source the run's settings now name, closing the one before.
    void callerIdChanged() override;

    // Toolbar position 1..8; nullptr outside that range.
    QAction* toolbarButton(int position) const;
    // What positions 1..7 open. The windows they open live in libraries that write back
    // into this one, so the program wires them in from outside. A position without a
    // handler does nothing.
    void setToolbarHandler(int position, std::function<void()> handler);
    // What "Consulta" opens (the order lookup), wired in the same way.
    void setConsultaHandler(std::function<void()> handler);
    // Where an unregistered number is sent; without one the desk only says so.
    void setCustomerRegisterLauncher(CustomerRegisterLauncher* launcher);
    // Prints a stored order in print options 1 to 3; without one those options print nothing.
    void setOrderPrinter(OrderPrinter* printer);

    // Makes the caller-ID source from the settings (nullptr for none); the desk owns what it
    // makes and starts it at once. Without a factory calls are typed by hand.
    using CallerIdFactory = std::function<std::unique_ptr<CallerIdSource>(const RunSettings&)>;
    void setCallerIdFactory(CallerIdFactory factory);
    // A call as the source reported it: normalised and put on the calls list.
    void chegaChamada(const QString& raw);
    // F3 and a double click on the list: the oldest waiting call into fon, searched as if
    // typed. While the order on screen has lines not stored, the call waits.
    void atende_chamada();
    // Drops the calls that have waited too long (run every few seconds).
    void expira_chamadas();
    // F4: the lines of the customer's last order, at today's prices.
    void repete_ultimo_pedido();
    const CallQueue& filaChamadas() const { return filaChamadas_; }

    // DeskOrders
    bool retorna_pedido(std::int32_t numero) override;

    // Empties and refills cod, pro and valor from the catalogue, placeholder first and
    // selected. The product register calls it after every change.
    void carrega_produtos() override;

    // Print option 1..4 (Option1..Option4) or 0 when none is selected.
    int printOption() const;
    // Selects Option1..Option4; any other value leaves none selected.
    void selectPrintOption(int option) override;

    // Resets grid1 and takes every line out of the order on screen.
    void zera_grid();
    void zera_grid2();
    void limpa_pedido();

    // Customer lookup and history.
    void atualiza_setas();
    void mostra_itens();

    // Toolbar
    QToolBar* Toolbar1 = nullptr;

    // Top row
    QPushButton* Command5 = nullptr; // "Consulta"
    QPushButton* Command4 = nullptr; // "Novo Pedido"
    QLabel* Label1 = nullptr;        // "Fone:" or "Número:"
    MaskedEdit* fon = nullptr;

    // "Dados do Cliente"
    QGroupBox* Frame1 = nullptr;
    QLineEdit* nom = nullptr;
    QLineEdit* ende = nullptr;
    QLineEdit* bai = nullptr;
    QLineEdit* cep = nullptr;
    QLineEdit* cid = nullptr;
    QLineEdit* dat = nullptr;
    QLineEdit* cod_cli = nullptr; // hidden: code of the customer on screen

    // "Pedido"
    QGroupBox* Frame2 = nullptr;
    MaskedEdit* cod_pro = nullptr;
    QComboBox* pro = nullptr;
    QComboBox* cod = nullptr;   // hidden, entry i is the code of pro's entry i
    QComboBox* valor = nullptr; // hidden, entry i is the unit price of pro's entry i
    QLineEdit* qua = nullptr;
    QPushButton* Command1 = nullptr; // "Inserir"
    QPushButton* Command2 = nullptr; // "Remover"
    QTableWidget* grid1 = nullptr;
    QLineEdit* tax = nullptr;
    MaskedEdit* dat_ped = nullptr;
    MaskedEdit* hor = nullptr;
    QLineEdit* num = nullptr;
    QLineEdit* obs = nullptr;
    QLineEdit* total = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QPushButton* Command3 = nullptr; // "Gravar e Imprimir"

    // "Pedidos Anteriores do Cliente"
    QGroupBox* Frame3 = nullptr;
    QLabel* lab_num = nullptr;
    QLabel* lab_dat = nullptr;
    QLabel* lab_tot = nullptr;
    QTableWidget* grid2 = nullptr;
    QLabel* lab_dat_atu = nullptr;
    QLabel* lab_tax_atu = nullptr;
    QLabel* lab_tot_atu = nullptr;
    QLabel* lab_obs_atu = nullptr;
    QPushButton* ante = nullptr; // "Anterior"
    QPushButton* prox = nullptr; // "Próximo"

    // "Chamadas": the incoming calls and, under them, the caller-ID source's state.
    QGroupBox* Frame4 = nullptr;
    QListWidget* chamadas = nullptr;
    QLabel* lab_bina = nullptr;

    // The order on screen; grid1, num and total show it.
    Order pedido;

    // geral.linha1..linha4, each exactly 48 characters.
    std::array<QString, 4> linhas;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildControls();
    void connectControls();
    void arrangeTabOrder();
    void load();
    void readSettings();
    // Another desk changed the catalogue: the pickers are read again, keeping the product
    // picked on this one.
    void hearOtherDesks();
    // A call put on the list, from this desk's line or another desk's; the customer is looked
    // up here.
    void recebeChamada(const QString& raw, const QDateTime& arrived, const QString& id);
    // Tells the desks sharing the server; a failure only costs them the news.
    void avisaOutrasEstacoes(const QString& news);
    void toolbarClick(int position);
    void novoPedido();
    void consulta();
    void showNow();

    // Customer lookup and history.
    void procura_cliente();
    void mostra_cliente(const Customer& customer);
    void limpa_cliente();
    void carrega_historico(std::int64_t cod_cli);

    // Order composition.
    void selectProduct(int index);
    void codProLeft(bool toInsert);
    std::optional<Product> chosenProduct() const;
    void insere();
    void insere_item();
    void remove();
    void gridClicked(int row);
    void taxLeft();
    void mostra_linhas();
    void mostra_total();
    void focusField(DeskField field);

    // Calls.
    void mostra_chamadas();
    bool pedidoEmAndamento() const;

    // Saving.
    void grava();
    void imprime();

    std::array<QAction*, 8> toolbarButtons_{};
    std::array<std::function<void()>, 8> toolbarHandlers_;
    std::function<void()> consultaHandler_;
    QButtonGroup* printOptions_ = nullptr;
    CustomerRegisterLauncher* customerRegister_ = nullptr;
    OrderPrinter* printer_ = nullptr;
    QString foneHolder_;            // the unregistered number handed to the customer register
    QList<HistoryOrder> historico_; // the customer's orders, oldest first
    int historicoPos_ = -1;         // the one shown
    bool searchPending_ = false;    // fon was left; its search has not run yet
    bool syncingPickers_ = false;
    bool linhasPendentes_ = false; // lines added or changed since the order was last stored
    CallQueue filaChamadas_;
    CallerIdFactory callerIdFactory_;
    std::unique_ptr<CallerIdSource> bina_;
    QTimer* expiraChamadas_ = nullptr;
    QTimer* otherDesks_ = nullptr;
};

} // namespace varunda
