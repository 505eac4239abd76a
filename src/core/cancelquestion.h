#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varunda {

// "Cancelar Pedido": the question whether to cancel an order, with the reason the operator may
// give (up to 60 characters). "Não" is the default, so that Enter never cancels an order.
class CancelQuestion : public QDialog {
    Q_OBJECT
public:
    CancelQuestion(const QString& question, QWidget* parent = nullptr);

    QLabel* pergunta = nullptr;
    QLabel* Label1 = nullptr; // "Motivo (opcional):"
    QLineEdit* motivo = nullptr;
    QPushButton* sim = nullptr;
    QPushButton* nao = nullptr;
};

// Cancelling the order as the desk and order maintenance offer it: the operator's right to
// delete orders, the checks, the question and the cancel itself, each outcome told. True when
// the order was cancelled.
bool cancelaPedido(QWidget* parent, std::int32_t numero);

} // namespace varunda
