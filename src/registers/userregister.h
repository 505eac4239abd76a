#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varunda {

class ChangeGuard;
class MaskedEdit;

// The users register "cad_usu", over the account rules of UserAccounts.
class UserRegister : public QDialog {
    Q_OBJECT
public:
    explicit UserRegister(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* cod;
    QLabel* Label2;
    QLineEdit* usu;
    QLabel* Label3;
    QLineEdit* sen;
    QLabel* Label4;
    MaskedEdit* cad;
    QLabel* Label5;
    QListWidget* List1;
    QListWidget* List2; // hidden: the codes of List1's entries, position by position
    QGroupBox* Frame1;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QCheckBox* Check4;
    QCheckBox* Check5;
    QCheckBox* Check6;
    QCheckBox* Check7;
    QCheckBox* Check8;
    QCheckBox* check9;
    QCheckBox* Check10; // the deliveries board
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command10;

private:
    void Form_Load();
    void List1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    void limpa_campos();
    // Every right unticked, or every one ticked while the file has no users.
    void clearRights();
    std::array<QCheckBox*, 10> checks() const;

    ChangeGuard* changes_ = nullptr;
};

} // namespace varunda
