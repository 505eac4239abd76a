#pragma once

#include "answer.h"
#include "money.h"
#include "payment.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace varunda {

namespace db {
class Database;
}

class DeskOrders;
class MaskedEdit;

// The rules of order maintenance: the list of stored orders, finding one to bring back and
// deleting one order or a range of them. Deleting removes orders and their items only; stock
// exits and stock levels stay as they are.
class OrderMaintenanceRules {
public:
    explicit OrderMaintenanceRules(db::Database& db) : db_(db) {}

    struct Order {
        std::int64_t numero = 0;
        std::optional<QDate> data;
        Money total;
        QString nome;                           // the customer's; empty when the customer is gone
        std::optional<PaymentMethod> pagamento; // nullopt for orders stored before it was kept
        std::optional<Money> troco_para;
        bool cancelado = false; // a null one is not
        QString motivo;
    };
    // Which orders the list shows: those of a period (either end open) and of the customers
    // whose name holds a text or whose telephone holds its digits. Empty: all of them.
    struct Filter {
        std::optional<QDate> de;
        std::optional<QDate> ate;
        QString cliente;
        bool isEmpty() const { return !de && !ate && cliente.trimmed().isEmpty(); }
    };
    // Newest first.
    QList<Order> orders() const;
    // Newest first, at most count of them, starting after the order numbered before (from the
    // newest when nullopt).
    QList<Order> ordersBefore(std::optional<std::int64_t> before, int count, const Filter& filter = {}) const;

    // The order number a number field names: its digits without surrounding blanks, within
    // the range order numbers have. nullopt for anything else.
    static std::optional<std::int32_t> orderNumber(const QString& text);

    // Bringing an order back: done with the number of a stored order, or the refusal.
    struct Lookup : Answer {
        Lookup(Answer answer, std::optional<std::int32_t> numero = std::nullopt)
            : Answer(std::move(answer)), numero(numero) {}
        std::optional<std::int32_t> numero;
    };
    Lookup findOrder(const QString& numText) const;
    // The refusal when no order has the number typed, back to the number.
    static Answer notFound(const QString& numText);

    // Deleting: either a refusal or, when done, the question to ask and the range to delete.
    struct Deletion : Answer {
        Deletion(Answer answer) : Answer(std::move(answer)) {}
        QString question; // the confirmation
        std::int64_t first = 0;
        std::int64_t last = 0;
    };
    Deletion planDeletion(const QString& num1Text, const QString& num2Text) const;

    // Deletes the orders numbered first to last and their items, all or nothing.
    Answer exclui(std::int64_t first, std::int64_t last);

private:
    bool exists(std::int64_t first, std::int64_t last) const;
    db::Database& db_;
};

// The stored orders, newest first: number, date, customer, payment and total. The rows are read a page at a
// time as the grid is scrolled down to them (a file may hold millions of orders), each page
// continuing from the last number read. With no order at all it shows one empty row.
class OrderListModel : public QAbstractTableModel {
public:
    static constexpr int PageSize = 200;
    enum Column { Numero, Data, Cliente, Pagamento, Total, Columns };

    explicit OrderListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Reads the first page again from the database (none: an empty list).
    void reload(db::Database* db);
    // The orders shown from now on; the list is read again from the first page.
    void setFilter(const OrderMaintenanceRules::Filter& filter);
    const OrderMaintenanceRules::Filter& filter() const { return filter_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The text shown in a cell; empty outside the rows read.
    QString text(int row, int column) const;
    // Orders read so far.
    int ordersRead() const { return int(rows_.size()); }

private:
    QList<OrderMaintenanceRules::Order> page(std::optional<std::int64_t> before) const;
    db::Database* db_ = nullptr;
    OrderMaintenanceRules::Filter filter_;
    QList<QStringList> rows_;
    QStringList notes_;     // per row, the change note as the payment cell's tooltip
    QStringList cancelled_; // per row, "Cancelado" with the reason; empty for an order that stands
    std::int64_t last_ = 0;
    bool atEnd_ = true;
};

// The order lookup window "cons_ped" ("Consulta Pedidos"): lists the stored orders, brings
// one back onto the order desk, prints one again, cancels one and deletes orders.
class OrderMaintenance : public QDialog {
    Q_OBJECT
public:
    explicit OrderMaintenance(DeskOrders* desk, QWidget* parent = nullptr);

    static constexpr int NumberWidth = 9;

    void preenche_grid();
    // The list narrowed to the period and the customer typed; false, with the refusal shown,
    // when a date is not one.
    bool filtra();

    QGroupBox* Frame1 = nullptr; // "Consulta"
    QLabel* Label6 = nullptr;    // "De:"
    MaskedEdit* dat_ini = nullptr;
    QLabel* Label7 = nullptr; // "Até:"
    MaskedEdit* dat_fim = nullptr;
    QLabel* Label8 = nullptr;        // "Cliente:"
    QLineEdit* cli = nullptr;        // a part of the name or the telephone
    QPushButton* Command4 = nullptr; // "Filtrar"
    QLabel* Label1 = nullptr;
    QTableView* grid1 = nullptr;
    OrderListModel* orders = nullptr; // what grid1 shows
    QLabel* Label2 = nullptr;
    MaskedEdit* num = nullptr;
    QPushButton* Command1 = nullptr;   // "Retornar"
    QPushButton* reimprimir = nullptr; // "Reimprimir", a second copy as the desk prints
    QPushButton* cancelar = nullptr;   // "Cancelar Pedido", with the right to delete orders
    QGroupBox* Frame2 = nullptr;       // "Exclusão"
    QLabel* Label5 = nullptr;
    MaskedEdit* num1 = nullptr;
    QLabel* Label4 = nullptr;
    MaskedEdit* num2 = nullptr;
    QPushButton* Command2 = nullptr; // "Excluir"
    QPushButton* Command3 = nullptr; // "Fechar"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyRights();
    void grid1_Click(int row);
    void Command1_Click();
    void Command2_Click();
    void reimprimir_Click();
    void cancelar_Click();
    // The order whose number is in num, told when there is none.
    std::optional<std::int32_t> pedidoEscolhido();

    DeskOrders* desk_;
};

} // namespace varunda
