#pragma once

#include "reportrequests.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace varunda {

class MaskedEdit;

// The report window "rel": the management reports and the mailing labels.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);

    QGroupBox* Frame1 = nullptr; // "Relatórios"
    QRadioButton* Option1 = nullptr;
    MaskedEdit* dat1 = nullptr;
    QLabel* Label1 = nullptr;
    MaskedEdit* dat2 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option7 = nullptr; // "Fechamento do dia"
    QLabel* Label3 = nullptr;        // "Data:"
    MaskedEdit* dat3 = nullptr;
    QRadioButton* Option8 = nullptr; // "Entregas por entregador"
    QLabel* Label4 = nullptr;        // "Entre:"
    MaskedEdit* dat4 = nullptr;
    QLabel* Label5 = nullptr; // "e"
    MaskedEdit* dat5 = nullptr;
    QRadioButton* Option12 = nullptr; // "Acertos de entregadores"
    QLabel* Label10 = nullptr;        // "Entre:"
    MaskedEdit* dat8 = nullptr;
    QLabel* Label11 = nullptr; // "e"
    MaskedEdit* dat9 = nullptr;
    QPushButton* Command1 = nullptr; // "Gerar Relatório"
    QPushButton* Command2 = nullptr; // "Fechar"

    QGroupBox* Frame2 = nullptr; // "Mala Direta"
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option6 = nullptr;
    MaskedEdit* dia1 = nullptr;
    QLabel* Label2 = nullptr;
    MaskedEdit* dia2 = nullptr;
    QPushButton* Command3 = nullptr; // "Gerar Etiquetas"
    QPushButton* Command4 = nullptr; // "Fechar"

    QGroupBox* Frame3 = nullptr;      // "Gráficos"
    QRadioButton* Option9 = nullptr;  // "Vendas por dia"
    QLabel* Label6 = nullptr;         // "Mês:"
    MaskedEdit* mes = nullptr;        // "##/####"
    QRadioButton* Option10 = nullptr; // "Vendas por mês"
    QLabel* Label7 = nullptr;         // "Ano:"
    MaskedEdit* ano = nullptr;        // "####"
    QRadioButton* Option11 = nullptr; // "Mais vendidos"
    QLabel* Label8 = nullptr;         // "Entre:"
    MaskedEdit* dat6 = nullptr;
    QLabel* Label9 = nullptr; // "e"
    MaskedEdit* dat7 = nullptr;
    QPushButton* Command5 = nullptr; // "Gerar Gráfico"
    QPushButton* Command6 = nullptr; // "Fechar"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Command1_Click();
    void Command3_Click();
    void Command5_Click();
    // Shows the request's refusal or starts its run.
    void carry(const ReportRequests::Request& request);
    // Only the chosen report's and chart's boxes take input.
    void enableDates();
    // Enter in a frame runs the frame's chosen report, labels or chart.
    void enterIn(QGroupBox* frame);
};

} // namespace varunda
