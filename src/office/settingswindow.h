#pragma once

#include "answer.h"
#include "session.h"
#include "ticketprinterbox.h"

#include <QDialog>
#include <QString>
#include <array>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace varunda {

namespace db {
class Database;
}

class ChangeGuard;
class DeskSettings;
class TestTicketPrinter;

// What the settings window shows and saves, as text the way the operator sees it.
struct SettingsForm {
    QString tax;                // default delivery fee
    std::array<QString, 4> lin; // ticket lines 1 to 3 and the closing line
    int impressora = 0;         // print option 1..4, 0 when none is selected
    int moeda = 0;              // 0 R$, 1 US$
    QString cot;                // exchange rate, used only with US$
    bool fone = true;           // the customer key is a telephone number (else a number)
    QString ddd;                // the business's own area code
    QString binaFonte;          // caller ID: "" none, "S" serial modem, "N" network (NCID)
    QString binaEndereco;       // serial device or host:port
    QString binaInicio;         // the modem's start command
    TicketSettings cupom;       // the ticket printer
    QString pixChave;           // the shop's PIX key, empty when it takes none
    QString pixNome, pixCidade; // the receiver the PIX code names
    QString entregaLimite;      // minutes before an undelivered order stands out on the board
    // Days after the last backup before the desk says so; 0: never.
    QString avisoBackup = QStringLiteral("1");
};

// The rules of the settings: the one "geral" row and the settings shared by the run.
class SettingsRules {
public:
    explicit SettingsRules(db::Database& db) : db_(db) {}

    // The form as the window opens: lines and key mode from "geral", the rest from the
    // settings the run holds.
    SettingsForm load(const RunSettings& shared) const;

    // The fee as it is left: "0,00" unless numeric, else with two decimals.
    static QString normaliseFee(const QString& text);

    // The answer to a save; when done, it carries what the run and the open desk take over.
    struct SaveAnswer : Answer {
        SaveAnswer(Answer answer) : Answer(std::move(answer)) {}
        RunSettings settings;
        QString feeText;
        QString keyCaption;
    };
    // Writes the "geral" row; the caller hands the answer on to the run and the desk.
    SaveAnswer grava(const SettingsForm& form);

private:
    db::Database& db_;
};

// The settings window "con" ("Configurações"). A save takes effect at once: in the run's
// settings, and through DeskSettings in the open order desk. "Imprimir teste" prints through
// the TestTicketPrinter; without one the button stays disabled.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(DeskSettings* desk, TestTicketPrinter* printer = nullptr,
                            QWidget* parent = nullptr);

    QLineEdit* tax = nullptr;
    QLineEdit* ent_lim = nullptr; // "Atraso na entrega após (min):"
    // "Aviso de backup após (dias):"
    QLineEdit* bak_dias = nullptr;
    QGroupBox* Frame1 = nullptr; // "Textos a ser colocado nos cupons"
    QLineEdit* lin1 = nullptr;
    QLineEdit* lin2 = nullptr;
    QLineEdit* lin3 = nullptr;
    QLineEdit* lin4 = nullptr;
    QGroupBox* Frame2 = nullptr; // "Impressora Padrão"
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QGroupBox* Frame3 = nullptr; // "Moeda"
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option6 = nullptr;
    QLineEdit* cot = nullptr;
    QGroupBox* Frame4 = nullptr; // "Utilizar Fone ou Número ?"
    QRadioButton* Option7 = nullptr;
    QRadioButton* Option8 = nullptr;
    QGroupBox* Frame5 = nullptr; // "Identificação de Chamadas (Bina)"
    QLineEdit* ddd = nullptr;
    QRadioButton* Option9 = nullptr;  // "Nenhuma"
    QRadioButton* Option10 = nullptr; // "Modem serial"
    QRadioButton* Option11 = nullptr; // "Rede (NCID)"
    QLineEdit* bin_end = nullptr;
    QLineEdit* bin_ini = nullptr;
    TicketPrinterBox* Frame6 = nullptr; // "Impressora de Cupom"
    QRadioButton* Option12 = nullptr;   // "Texto simples"
    QRadioButton* Option13 = nullptr;   // "ESC/POS Epson"
    QRadioButton* Option14 = nullptr;   // "ESC/POS Bematech"
    QLineEdit* cup_porta = nullptr;
    QComboBox* cup_col = nullptr;    // "Colunas do cupom:"
    QCheckBox* Check1 = nullptr;     // "Cortar o papel"
    QCheckBox* Check2 = nullptr;     // "Abrir a gaveta"
    QPushButton* Command3 = nullptr; // "Imprimir teste"
    QGroupBox* Frame7 = nullptr;     // "PIX"
    QLineEdit* pix_chave = nullptr;
    QLineEdit* pix_nome = nullptr;
    QLineEdit* pix_cidade = nullptr;
    QPushButton* Command1 = nullptr; // "Gravar"
    QPushButton* Command2 = nullptr; // "Fechar"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    SettingsForm form() const;
    void Command1_Click();
    void Command3_Click();
    void binaChosen();

    DeskSettings* desk_;
    TestTicketPrinter* printer_;
    SettingsForm shown_; // as the window opened or was last saved
    ChangeGuard* changes_ = nullptr;
};

} // namespace varunda
