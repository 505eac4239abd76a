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
class QTableView;

namespace varunda {

namespace db {
class Database;
class Param;
} // namespace db

// A column the list shows beside the name.
struct LookupColumn {
    enum Form { Text, Amount };
    QString column; // as the table names it
    QString heading;
    Form form = Text;
    int chars = 12; // the column's width, in digits
};

// What sets the two lookup dialogs apart.
struct LookupKind {
    QString objectName;
    QString caption;
    QString table;
    QString nameColumn;
    QString keyColumn; // the name's sort key (sortkey.h), the list's first order
    QString nameHeading;
    bool showsCode = false;   // the code as a column of its own, after the name
    QList<LookupColumn> more; // after the name (and the code)
    QString noSelection;
    QString notFound;

    // The columns read for the list: codigo, the name and the others shown.
    QString selectList() const;
    // The list's order: by the key, names alike by the name itself and then by code.
    QString orderBy() const;
    // The whole register as the list shows it.
    QString listQuery() const;
};

// The list of a lookup dialog: column 0 the names, column 1 the codes, then the kind's other
// columns. With no search text it holds the whole register by name: only the number of rows is
// read at opening and the rows a page at a time as they are shown (a register may hold
// hundreds of thousands), walking the index that keeps the names in reading order. With a
// search text it holds the names that contain it anywhere, whatever the case and accents:
// first those that begin with it (a stretch of that index), then the others, each by name; a
// page at a time again, the next one read as the list is scrolled down to it.
class LookupListModel : public QAbstractTableModel {
public:
    static constexpr int PageSize = 200;
    static constexpr int NameColumn = 0;
    static constexpr int CodeColumn = 1;

    LookupListModel(const LookupKind& kind, db::Database& db, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The names that contain text; the whole register when it is empty.
    void setSearch(const QString& text);
    QString search() const { return search_; }

    QString name(int row) const;
    std::int64_t code(int row) const;
    // The text shown in a cell.
    QString text(int row, int column) const;
    // Pages read so far (the rest of the list has not been touched).
    int pagesRead() const { return pagesRead_; }

private:
    struct Entry {
        QStringList texts; // one per column
        std::int64_t codigo = 0;
    };
    const Entry& entry(int row) const;
    QList<Entry> read(const QString& where, const QList<db::Param>& params, int count, int offset) const;

    LookupKind kind_;
    db::Database& db_;
    int pagesRead_ = 0;
    // The whole register.
    int count_ = 0;
    mutable QHash<int, QList<Entry>> pages_;
    // A search: the rows read so far, how many of them begin with the text and how many
    // contain it elsewhere, and whether both stretches are read to their end.
    QString search_;
    QList<Entry> found_;
    int prefixRows_ = 0;
    int elsewhereRows_ = 0;
    bool prefixDone_ = false;
    bool searchDone_ = true;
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
    QTableView* List1 = nullptr;      // the names, with the kind's other columns beside them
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
    // The entry below the selected one; the next page is read when the list ends there.
    void selectNext();
    void selectionChanged();
    void confirm();

    LookupKind kind_;
    Fill fill_;
};

} // namespace varunda
