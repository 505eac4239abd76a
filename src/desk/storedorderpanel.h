#pragma once

#include <QObject>
#include <cstdint>

class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace varunda {

struct AccessRights;
class CustomerPanel;
class OrderPanel;
class OrderPrinter;

// The stored order on the desk, brought back (order maintenance, the caller's history) or just
// stored: "Reimprimir" prints it again as a second copy, "Cancelar Pedido" cancels it (with
// the right to delete orders), and a cancelled one shows "CANCELADO" with its reason above
// its lines. The caller's history brings the order it shows back with Enter or a double click.
class StoredOrderPanel : public QObject {
    Q_OBJECT
public:
    StoredOrderPanel(QWidget* window, OrderPanel* order, CustomerPanel* customer);

    void setOrderPrinter(OrderPrinter* printer);
    void applyRights(const AccessRights& rights);
    // Menu items beside the desk's keys.
    void addMenuItems(QMenu* menu);

    // The order on screen was brought back: shows whether it is cancelled.
    void mostra(std::int32_t numero);
    // The order on screen changed (a new one, one just stored): the buttons follow it.
    void atualiza();
    // A new order: no banner.
    void limpa();

    // Prints the order again as the print option says, headed "2ª VIA".
    void reimprime(std::int32_t numero, QWidget* parent);
    // "Reimprimir": an order changed on screen is stored (and printed) first, as "Gravar e
    // Imprimir" does; otherwise the stored one is printed again.
    void reimprimir_Click();
    // F12 on an order brought back, which can't be stored from there: prints it again. False
    // when the order on screen is one F12 stores.
    bool atalhoGravar();
    void cancelar_Click();
    // Whether the order on screen is a cancelled one.
    bool mostraCancelado() const { return cancelado_; }

    QLabel* cancelado = nullptr;       // "CANCELADO", with the reason
    QPushButton* reimprimir = nullptr; // "Reimprimir"
    QPushButton* cancelar = nullptr;   // "Cancelar Pedido"

signals:
    // The order on screen was cancelled here: the desk shows it again, as now stored.
    void pedidoCancelado(std::int32_t numero);
    // The caller's history asks for the order it shows.
    void retornoPedido(std::int32_t numero);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void historicoEscolhido();

    QWidget* window_;
    OrderPanel* order_;
    CustomerPanel* customer_;
    OrderPrinter* printer_ = nullptr;
    bool deskAllowed_ = true;
    bool cancelAllowed_ = true;
    bool cancelado_ = false;
};

} // namespace varunda
