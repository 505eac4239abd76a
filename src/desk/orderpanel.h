#pragma once

#include "order.h"
#include "orderstore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QWidget;

namespace varunda {

class MaskedEdit;
class OrderPrinter;
class ProductPicker;

// "Pedido": the order on screen. Lines are typed as quantity, code (or the product picked
// from the list), "Inserir"; the panel keeps the grid, the fee and the total in step with
// the order and stores it with "Gravar e Imprimir".
//
// grid1 keeps its headings in the header: line r of the order (r from 1) is table row r - 1.
class OrderPanel : public QObject {
    Q_OBJECT
public:
    static inline const QString UnknownProduct = QStringLiteral("Produto não cadastrado.");

    // `window` is the desk: the controls' parent and the owner of the panel's messages.
    explicit OrderPanel(QWidget* window);

    // Prints a stored order in print options 1 to 3; without one those options print nothing.
    void setOrderPrinter(OrderPrinter* printer);
    // The customer the order is for: the code as the customer panel holds it, empty for none.
    void setCustomerSource(std::function<QString()> source);

    // Empties and refills cod, pro and valor from the catalogue, placeholder first and
    // selected.
    void carrega_produtos();
    // The catalogue read again after another desk changed it, keeping the product picked.
    void releProdutos();

    // Print option 1..4 (Option1..Option4) or 0 when none is selected.
    int printOption() const;
    // Selects Option1..Option4; any other value leaves none selected.
    void selectPrintOption(int option);
    void setFeeText(const QString& text);

    // How the customer pays and the note to bring change for, as the drop-down and the
    // field show them; the note only counts for cash. nullopt is "Não informado", an entry the
    // drop-down holds only while it shows an order stored before payments were kept.
    std::optional<PaymentMethod> paymentMethod() const;
    void selectPayment(std::optional<PaymentMethod> method);

    // Resets grid1 and takes every line out of the order on screen.
    void zera_grid();
    // Empties the fields for the next order: no number, today's date and time, the
    // default fee.
    void limpa();
    // Inserting, removing and saving open again.
    void abre();
    bool aberto() const;
    // The caller has no customer: no line, number or total may go on with the new one.
    void esquece();
    // The operator has no right to the desk: the frame stays shut.
    void shut();

    // The lines of a stored order at today's prices, into an empty order.
    void repete_pedido(std::int32_t numero);
    // A stored order brought back for viewing only, until the next order.
    void mostraPedido(const StoredOrder& stored, const QList<StoredItem>& items);

    // Lines added or changed since the order was last stored.
    bool emAndamento() const;
    void focusQuantity();
    // F12: leaves the field in use (which runs what leaving it does) and stores.
    void gravaPeloAtalho();

    QGroupBox* Frame2 = nullptr;
    MaskedEdit* cod_pro = nullptr;
    QComboBox* pro = nullptr;   // a ProductPicker: found by the name typed into it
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
    QComboBox* pagamento = nullptr;  // paymentNames(), in PaymentMethod's order; "Não informado"
    QLineEdit* troco_para = nullptr; // the note the customer pays cash with; empty: none
    QLabel* levar = nullptr;         // "Levar: 12,00", the change the deliverer takes along
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QPushButton* Command3 = nullptr; // "Gravar e Imprimir"

    // The order on screen; grid1, num and total show it.
    Order pedido;

signals:
    // The operator came to the quantity: the window sends them back to the key while the
    // caller has no customer.
    void quantityEntered();
    // The order on screen was stored under this number.
    void stored(std::int32_t numero);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void arrange();
    void showNow();
    void followClock();
    void selectProduct(int index);
    // False when a code typed and left by Tab (toInsert) names no product.
    bool codProLeft(bool toInsert);
    std::optional<Product> chosenProduct() const;
    void insere();
    void insere_item();
    void remove();
    void gridClicked(int row);
    void taxLeft();
    void mostra_linhas();
    void mostra_total();
    void mostra_troco();
    void pagamentoChanged();
    void trocoLeft();
    void grava();
    // A save the database would not take: the message, then the focus to `field`.
    void refuse(const QString& message, QWidget* field);
    void imprime();

    QWidget* window_;
    ProductPicker* picker_ = nullptr; // pro
    QButtonGroup* printOptions_ = nullptr;
    OrderPrinter* printer_ = nullptr;
    std::function<QString()> customer_;
    QTimer* clock_ = nullptr;
    QString clockDate_, clockTime_; // what the clock last put in dat_ped and hor
    bool syncingPickers_ = false;
    bool linhasPendentes_ = false; // lines added or changed since the order was last stored
};

} // namespace varunda
