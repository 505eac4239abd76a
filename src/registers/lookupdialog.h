#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varunda {

namespace db {
class Database;
}

// What sets the two lookup dialogs apart.
struct LookupKind {
    QString objectName;
    QString caption;
    QString listQuery; // codigo and the name column, in the order the list shows them
    QString nameColumn;
    QString noSelection;
    QString notFound;
};

// Picks a record of a register by the first letters of its name: "cons_pro" for products,
// "cons_cli" for customers. On confirmation it hands the chosen code to its register, which
// reads the record and fills its fields; a record no longer stored keeps the dialog open.
class LookupDialog : public QDialog {
    Q_OBJECT
public:
    // Fills the register from the stored record; false when no record has that code.
    using Fill = std::function<bool(std::int64_t codigo)>;

    static const LookupKind& products();
    static const LookupKind& customers();

    LookupDialog(const LookupKind& kind, db::Database& db, Fill fill, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;    // hidden: entry i is the code of List1's entry i
    QLineEdit* cod = nullptr;        // hidden: the code of the selected entry, empty when none
    QPushButton* Command1 = nullptr; // "OK"
    QPushButton* Command2 = nullptr; // "Fechar"

    // Index of the selected entry of List1, -1 when none.
    int selectedIndex() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(int index);
    void search(const QString& text);
    void selectionChanged();
    void confirm();

    LookupKind kind_;
    Fill fill_;
};

} // namespace varunda
