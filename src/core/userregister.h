#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varunda {

namespace db {
class Database;
}

class MaskedEdit;

// The nine rights of a user, in the order of the window's check boxes: ped, pro, cli, rel,
// usu, con, ent, bac, exc.
using UserRights = std::array<bool, 9>;

// The rules of the users register, without widgets. Passwords go in as salted hashes and
// never come back out: a loaded user carries no password at all.
class UserAccounts {
public:
    explicit UserAccounts(db::Database& db);

    struct Entry {
        std::int32_t codigo;
        QString usuario;
    };
    // Every user, by name.
    QList<Entry> list();

    struct User {
        std::int32_t codigo = 0;
        QString usuario;
        QDate data_cadastro; // invalid when none is stored
        UserRights rights{}; // a null right reads as not granted
    };
    std::optional<User> load(std::int32_t codigo);

    // One more than the highest code stored; 1 for an empty table.
    std::int32_t nextCode();

    struct Form {
        QString cod; // empty for a new user
        QString usu;
        QString sen; // empty keeps the stored password of an existing user
        QString cad; // "dd/mm/yyyy", or day, month and a two-digit year
        UserRights rights{};
    };
    enum class Outcome { Saved, MissingNameOrPassword, InvalidDate, Failed };
    struct SaveResult {
        Outcome outcome = Outcome::Saved;
        std::int32_t codigo = 0;
        bool added = false; // a new row (the window lists it)
        QString cad;        // the date as it should now read in the field
    };
    // Checks and stores; nothing is written unless the outcome is Saved.
    SaveResult save(const Form& form);

    // Deletes the user(s) with that code; false when the engine refused.
    bool remove(std::int32_t codigo);

    // The registration date typed in the field: "dd/mm/yyyy", or a two-digit year
    // (14/03/26) read as 1930..2029. nullopt for an empty or impossible date.
    static std::optional<QDate> registrationDate(const QString& text);

private:
    db::Database& db_;
};

// The users register "cad_usu".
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
    std::array<QCheckBox*, 9> checks() const;
};

} // namespace varunda
