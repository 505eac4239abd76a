#pragma once

#include "answer.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QBoxLayout;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace varunda {

class ChangeGuard;
struct LookupKind;

namespace db {
class Database;
}

// The register window pattern, shared by the product and customer registers (the users
// register keeps its button captions):
// - there are no modes: nothing is ever enabled or disabled, and what an operation does
//   follows from the code field alone (blank: a record not stored yet; filled: that record);
// - "&Novo" clears the fields and goes to the first field, "C&ancelar" only clears them;
// - "&Gravar" checks, gives a new record the next code, stores and says so; the fields keep
//   their values, so a second "&Gravar" updates the same record;
// - "&Excluir" refuses a blank code, asks, refuses a record that orders use, deletes;
// - "&Consultar" opens the register's lookup dialog, which fills the fields itself;
// - next code: one more than the highest stored code, 1 for an empty table; past
//   HighestCode a new record is refused, never given a code the field would cut.
// The rules of each register live in a plain class that answers with an Answer; the window
// maps its fields to a record and shows the answer.

// What a register's rules answer to a deletion: done also when the record had already gone,
// which removed tells apart.
struct Removal : Answer {
    Removal(Answer answer, bool removed = false) : Answer(std::move(answer)), removed(removed) {}
    bool removed; // a row went
};

namespace registerpattern {

inline const QString Saved = QStringLiteral("Dados gravados com sucesso.");
inline const QString ConfirmDeletion = QStringLiteral("Você confirma a exclusão?");
inline const QString SaveFailed =
    QStringLiteral("Não foi possível gravar os dados no banco de dados. Nada foi alterado.");
inline const QString DeleteFailed =
    QStringLiteral("Não foi possível excluir do banco de dados. Nada foi alterado.");
inline const QString InvalidCode = QStringLiteral("Código inválido.");
inline const QString NoCodeLeft =
    QStringLiteral("Não há mais códigos livres neste cadastro. Nada foi gravado.");

// Width of a code held as text in the registers.
constexpr int CodeWidth = 8;
// The highest code the code fields show in full.
constexpr std::int64_t HighestCode = 99999999;

// Code 1 is "1" followed by seven blanks.
QString codeText(std::int64_t code);
// The code a code text holds; nullopt for a blank text or one that is not a whole number.
std::optional<std::int64_t> parseCode(const QString& text);
// One more than the highest codigo of the table (produtos, clientes, entregadores), 1 when it
// is empty.
std::int64_t nextCode(db::Database& db, const QString& table);
// Whether two texts are the same but for letter case, accented letters included (the
// engines' lower() and upper() fold plain ASCII letters only). Descriptions and cities
// that differ only so are the same to the operator.
bool sameButCase(const QString& a, const QString& b);
// The first statement of a register's save transaction: another desk saving in the same
// register waits until this transaction ends, so that the next code and the duplicate checks
// read here see what that desk stored, and its own see what this one stores. Throws
// db::Error (Busy) when the other desk holds it past the lock limit.
void lockForSaving(db::Database& db, const QString& table);
// The code a new record of the table receives: the next code, or nullopt when that would no
// longer fit the code field.
std::optional<std::int64_t> newCode(db::Database& db, const QString& table);
// Deletes a record in one transaction, unless `refusal` names a reason to keep it (the
// orders that use it); `deletion` deletes and counts the rows that went.
Removal removeRecord(db::Database& db, const std::function<QString()>& refusal,
                     const std::function<int()>& deletion);

} // namespace registerpattern

// The window half of the pattern: the six buttons with their captions and the handlers that
// are the same in every register. Esc, "&Fechar" and the window's close ask before typed
// fields are thrown away (ChangeGuard); each register marks what it loads, stores or clears
// as unchanged.
class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    QPushButton* Command1 = nullptr;  // "&Novo"
    QPushButton* Command2 = nullptr;  // "&Gravar"
    QPushButton* Command3 = nullptr;  // "C&ancelar"
    QPushButton* Command4 = nullptr;  // "&Excluir"
    QPushButton* Command5 = nullptr;  // "&Consultar"
    QPushButton* Command10 = nullptr; // "&Fechar"

    virtual void limpa_campos() = 0;

protected:
    RegisterWindow(const QString& name, const QString& caption, QWidget* parent);

    // The field "&Novo" goes to.
    virtual QWidget* firstField() const = 0;
    virtual void grava() = 0;
    virtual void exclui() = 0;
    virtual void consulta() = 0;

    // Lays the window out, the same in every register: the fields above, the buttons in a row
    // below; Tab goes through `order`.
    void arrange(QGridLayout* fields, const QList<QWidget*>& order);
    // Asks before a deletion; true for "Sim".
    bool confirmDeletion();
    // What the fields show now is stored, loaded or cleared: closing throws nothing away.
    void markUnchanged();
    // A list whose row shows its record in the fields: a row chosen over typed fields asks
    // what a close asks, and "Não" keeps them and the row before (with `loading` set while
    // it is put back).
    bool mayShowRow(QTableWidget* list, int previousRow, bool& loading);
    // "&Consultar": opens the register's lookup dialog over the run's database. `fill` reads
    // the chosen record into the window; false when it is no longer stored.
    void openLookup(const LookupKind& kind, const std::function<bool(db::Database&, std::int64_t)>& fill);

private:
    QBoxLayout* buttons_ = nullptr;
    ChangeGuard* changes_ = nullptr;
};

namespace registerpattern {

// Sets a field's text in full: a limit on typing must not cut a value the program shows.
void showInFull(QLineEdit* field, const QString& text, int typingLimit);

} // namespace registerpattern

} // namespace varunda
