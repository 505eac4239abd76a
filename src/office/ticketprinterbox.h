#pragma once

#include "session.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varunda {

// The settings window's group "Impressora de Cupom" (Frame6): the protocol, the port, the
// width of the paper in columns, the paper cut and the cash drawer, and the button that
// prints a test ticket with what the group shows.
class TicketPrinterBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TicketPrinterBox(QWidget* parent = nullptr);

    QRadioButton* Option12 = nullptr; // "Texto simples"
    QRadioButton* Option13 = nullptr; // "ESC/POS Epson"
    QRadioButton* Option14 = nullptr; // "ESC/POS Bematech"
    QLineEdit* cup_porta = nullptr;
    QComboBox* cup_col = nullptr;    // "Colunas do cupom:" 48, 42 or 32
    QCheckBox* Check1 = nullptr;     // "Cortar o papel"
    QCheckBox* Check2 = nullptr;     // "Abrir a gaveta"
    QPushButton* Command3 = nullptr; // "Imprimir teste"
    QGridLayout* grid = nullptr;     // labels in its first column

    void showSettings(const TicketSettings& settings);
    TicketSettings settings() const;
    // The fields in the order the tab key visits them.
    QList<QWidget*> tabOrder() const;

private:
    void protocolChosen();
};

} // namespace varunda
