#pragma once

#include "settlement.h"
#include "windowlinks.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace varunda {

class MaskedEdit;

// "Acerto de Entregadores" (acerto_ent): what a deliverer hands in for the orders delivered
// since the last settling up, the settling itself, its printout with the deliverer's
// signature, and the report of the settlings up of a period.
class SettlementWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettlementWindow(QWidget* parent = nullptr);

    QListWidget* entregadores = nullptr; // every deliverer, inactive ones too
    QComboBox* ver = nullptr;            // the open orders, or a settling up done earlier
    QTableWidget* pedidos = nullptr;
    QLineEdit* dinheiro = nullptr; // to hand in
    QLineEdit* troco = nullptr;    // change carried out
    QLineEdit* cartao = nullptr;
    QLineEdit* pix = nullptr;
    QLineEdit* naoInformado = nullptr;
    QLineEdit* taxas = nullptr;
    QLineEdit* total = nullptr;
    QLabel* situacao = nullptr; // what the list shows, in words
    MaskedEdit* dat1 = nullptr; // the report's period
    MaskedEdit* dat2 = nullptr;
    QPushButton* acertar = nullptr;
    QPushButton* imprimir = nullptr;
    QPushButton* relatorio = nullptr;
    QPushButton* fechar = nullptr;

    // What the window shows now, as the sums were computed for it.
    const QList<SettlementOrder>& lista() const { return list_; }
    const SettlementSums& somas() const { return sums_; }

    void acertar_click();
    void imprimir_click();
    void relatorio_click();

private:
    enum Column { Numero, Data, Cliente, Pagamento, Total, Taxa, Troco, Columns };
    std::int64_t codigo() const;
    // The deliverers read again, keeping the one chosen.
    void leEntregadores(std::int64_t keep = 0);
    // The chosen deliverer's open orders and earlier settlings up; `show` picks one of them.
    void leAcertos(const std::optional<QDateTime>& show = std::nullopt);
    // The list of what `ver` names, with its sums.
    void mostra();
    std::optional<QDateTime> acertoMostrado() const;

    QList<SettlementOrder> list_;
    SettlementSums sums_;
};

// Opens the settlement window over the desk.
class SettlementOpener : public SettlementLauncher {
public:
    explicit SettlementOpener(QWidget* parent = nullptr) : parent_(parent) {}
    void openSettlement() override;

private:
    QWidget* parent_;
};

} // namespace varunda
