#pragma once

#include "deliveries.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

namespace varunda {

// The small list the deliverer is picked from when orders leave (or are found to have left):
// Enter takes the one highlighted, the first but for the one the orders are out with.
class DelivererPicker : public QDialog {
    Q_OBJECT
public:
    DelivererPicker(const QList<Deliverer>& deliverers, QWidget* parent = nullptr,
                    const QString& label = QStringLiteral("&Quem leva os pedidos?"),
                    std::int64_t notFirst = 0);
    // The deliverer highlighted; 0 when none.
    std::int64_t codigo() const;

    QListWidget* entregadores = nullptr;
};

// The "Entregas" board: every order waiting or out, of whatever day, the late ones standing
// out, and the keys that send them out, mark them delivered and bring them back to waiting.
// It reads its list again every half minute (the minutes go on), after its own changes, and
// when told that an order changed.
class DeliveryBoard : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryBoard(QWidget* parent = nullptr);

    // Reads the list again, keeping the marks and the row the operator is on.
    void atualiza();
    // The orders the keys act on: those marked with Space, else the rows selected.
    QList<int> marcados() const;
    // "S" / F5: asks the deliverer and sends the picked orders out with them; orders already
    // out change hands only once the operator agrees.
    void saiuParaEntrega();
    // "E" / F8: the picked orders arrived; one that never left only once the operator agrees
    // and names who took it.
    void entregue();
    // "V": the picked orders out come back to waiting, once the operator agrees.
    void voltarParaAguardando();

    QTableWidget* grid = nullptr;
    QPushButton* saiu = nullptr;
    QPushButton* entregueBotao = nullptr;
    QPushButton* voltar = nullptr;
    QPushButton* fechar = nullptr;
    QLabel* resumo = nullptr;
    QTimer* relogio = nullptr;

    enum Column { Pedido, Hora, Cliente, Bairro, Total, Pagamento, Situacao, Entregador, Minutos, Columns };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void toggleMark(int row);
    void present(const Answer& answer);
    // The plan's refusal shown or its question asked; true when the action may go on.
    bool agreed(const DeliveryPlan& plan);
    // The deliverer picked from the active ones, asked with `label`, notFirst not highlighted
    // at first; 0 when the operator gave up.
    std::int64_t pickDeliverer(const QString& label, std::int64_t notFirst = 0);
    QList<PendingDelivery> list_;
    QSet<int> marks_;
};

} // namespace varunda
