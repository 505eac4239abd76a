#pragma once

#include "orderstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace varunda {

class CustomerRegisterLauncher;
class MaskedEdit;

// The caller on the desk: the customer key fon, "Dados do Cliente" and "Pedidos Anteriores
// do Cliente". The window places the controls; the panel looks the caller up and browses
// their earlier orders.
class CustomerPanel : public QObject {
    Q_OBJECT
public:
    // `window` is the desk: the controls' parent and the owner of the panel's messages.
    explicit CustomerPanel(QWidget* window);

    // Where an unregistered number is sent; without one the desk only says so.
    void setCustomerRegisterLauncher(CustomerRegisterLauncher* launcher);
    // "Fone:" or "Número:".
    void setKeyCaption(const QString& caption);

    // Looks up the number in fon: the customer and their history, or the notice that nobody
    // has it and the customer register, opened with the number.
    void procura_cliente();
    // A number taken from a call, searched as if typed.
    void procuraNumero(const QString& digits);
    // The code of the customer the order is for, as cod_cli holds it (empty for none), after
    // the search that leaving fon still owes.
    QString clienteDoPedido();
    // True while the number typed has no customer and no search is still owed.
    bool aguardaCadastro() const;
    // The number of the customer's latest order; nullopt with no customer or no order.
    std::optional<std::int32_t> ultimoPedido() const;
    // An order brought back: its customer, telephone and history, or nobody (fon empty too)
    // when the customer is gone.
    void mostraCliente(const std::optional<Customer>& customer);
    // Empties fon and takes the customer and their history off the window.
    void limpa();
    // The history read again after an order of the customer on screen was stored, showing
    // that order.
    void pedidoGravado(std::int32_t numero);

    void atualiza_setas();
    void mostra_itens();
    void zera_grid2();

    // The operator has no right to the desk: key and frames stay shut.
    void shut();
    bool keyOpen() const;
    void focusKey();

    QLabel* Label1 = nullptr; // "Fone:" or "Número:"
    MaskedEdit* fon = nullptr;

    // "Dados do Cliente"
    QGroupBox* Frame1 = nullptr;
    QLineEdit* nom = nullptr;
    QLineEdit* ende = nullptr;
    QLineEdit* comp = nullptr; // "Complemento:", the point of reference
    QLineEdit* bai = nullptr;
    QLineEdit* cep = nullptr;
    QLineEdit* cid = nullptr;
    QLineEdit* dat = nullptr;
    QLineEdit* cod_cli = nullptr; // hidden: code of the customer on screen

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
    QLabel* lab_pag_atu = nullptr; // "Pagamento: PIX", with the note for cash
    QLabel* lab_ped_atu = nullptr; // the number of the order shown
    QLabel* lab_pos = nullptr;     // "Pedido 3 de 5"
    QPushButton* ante = nullptr;   // "Anterior"
    QPushButton* prox = nullptr;   // "Próximo"

signals:
    // A registered caller is on screen: the order goes on with the quantity.
    void customerFound();
    // The number typed has no customer: the order on screen must not go on for anybody.
    void unknownCaller();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCustomer();
    void buildHistory();
    void mostra_cliente(const Customer& customer);
    void limpa_cliente();
    // Shows the most recent order, or the one numbered `mostrar` when it is among them.
    void carrega_historico(std::int64_t cod_cli, std::optional<std::int32_t> mostrar = std::nullopt);

    QWidget* window_;
    CustomerRegisterLauncher* customerRegister_ = nullptr;
    QString foneHolder_;            // the unregistered number handed to the customer register
    QList<HistoryOrder> historico_; // the customer's orders, oldest first
    int historicoPos_ = -1;         // the one shown
    bool searchPending_ = false;    // fon was left; its search has not run yet
};

} // namespace varunda
