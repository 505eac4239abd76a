#pragma once

#include "deskwindow.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace varunda {

// The login window "acesso": opens the database while it loads, then identifies the
// operator and hands over to the main window with the operator's rights applied.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(DeskFactory deskFactory, QWidget* parent = nullptr);

    // Opens (or, on consent, creates) the database and prepares the window. False when the
    // program has been ended meanwhile (refused creation, a file that cannot be opened).
    bool load();

    // The entry procedure: loads the window and shows it modally. Returns the program's exit
    // code when the run has ended (creation refused, a file that cannot be used, "Cancelar",
    // too many wrong passwords), or nothing when the main window is up and the event loop
    // is to run.
    std::optional<int> run();

    // The login again, at a change of operator: the database stays as it is open, and a login
    // hands the desk the factory returns to the new operator. True once someone logged in.
    // Anything else ("Cancelar", closing the window, the third wrong password) ends the
    // program, so that a desk left unattended never gets the earlier operator's rights back.
    bool changeOperator();

    // The main window, once a login has succeeded.
    DeskWindow* desk() const { return desk_; }
    int wrongPasswords() const { return erros_senha; }

    QLabel* Label9;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label1;
    QLineEdit* usu;
    QLabel* Label2;
    QLineEdit* sen;
    QPushButton* Command1;
    QPushButton* Command2;
    QLabel* Label6;
    QFrame* Line1;

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Command1_Click();
    void usu_KeyReturn();
    // usuario: the name as stored, empty when nobody is registered.
    void enter(const AccessRights& rights, const QString& usuario);
    // The version and the fields, for a database that is open.
    void prepare();

    DeskFactory deskFactory_;
    DeskWindow* desk_ = nullptr;
    qint16 erros_senha = 0;
    bool changing_ = false; // a change of operator, not the program's start
};

} // namespace varunda
