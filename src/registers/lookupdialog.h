#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace varunda {

namespace db {
class Database;
}

// What sets the two lookup dialogs apart.
struct LookupKind {
    QString objectName;
    QString caption;
    QString table;
    QString listQuery; // codigo and the name column, in the order the list shows them
    QString nameColumn;
    QString keyColumn; // the name's sort key (sortkey.h), the list's first order
    QString noSelection;
    QString notFound;
};

// The list of a lookup dialog: column 0 the names, column 1 the codes, in the order of the
// kind's list query. Only the number of rows is read at opening; the rows themselves are read
// a page at a time as they are shown (a register may hold hundreds of thousands), walking the
// index that keeps the names in reading order.
class LookupListModel : public QAbstractTableModel {
public:
    static constexpr int PageSize = 200;

    LookupListModel(const LookupKind& kind, db::Database& db, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString name(int row) const;
    std::int64_t code(int row) const;
    // The first row from the top whose name begins with text, whatever the letter case; -1
    // when none does or text is empty.
    int findPrefix(const QString& text) const;
    // Pages read so far (the rest of the list has not been touched).
    int pagesRead() const { return int(pages_.size()); }

private:
    struct Entry {
        QString name;
        std::int64_t codigo;
    };
    const Entry& entry(int row) const;

    LookupKind kind_;
    db::Database& db_;
    int count_ = 0;
    mutable QHash<int, QList<Entry>> pages_;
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
    QListView* List1 = nullptr;
    QListView* List2 = nullptr;       // hidden: entry i is the code of List1's entry i
    LookupListModel* model = nullptr; // what List1 and List2 show
    QLineEdit* cod = nullptr;         // hidden: the code of the selected entry, empty when none
    QPushButton* Command1 = nullptr;  // "OK"
    QPushButton* Command2 = nullptr;  // "Fechar"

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
