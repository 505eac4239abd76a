#pragma once

#include "registerpattern.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace varunda {

namespace db {
class Database;
}

// The rules of the city register, without the window.
class CityRules {
public:
    static inline const QString Title = QStringLiteral("Cidade/Estado");
    static inline const QString Empty = QStringLiteral("Cidade/Estado deve ser preenchido.");
    static inline const QString Duplicate = QStringLiteral("Cidade/estado já cadastrado.");
    static inline const QString NothingSelected = QStringLiteral("Selecione uma cidade/estado para remover.");
    static inline const QString ConfirmRemoval = QStringLiteral("Confirma a exclusão desta cidade?");
    static inline const QString UsedByCustomers =
        QStringLiteral("Esta cidade está sendo usada por cliente(s). Não pode ser excluída.");
    static inline const QString UsedBySuppliers =
        QStringLiteral("Esta cidade está sendo usada por fornecedor(es). Não pode ser excluída.");
    static inline const QString UsedBySalespeople =
        QStringLiteral("Esta cidade está sendo usada por vendedor(es). Não pode ser excluída.");

    explicit CityRules(db::Database& db) : db_(db) {}

    // The stored cities in alphabetical order.
    QStringList cities() const;
    // Stores a new city, exactly as typed, unless one differing only in letter case is stored.
    Answer add(const QString& cidade) const;
    // Removes a city unless customers (or, in files that have them, suppliers or
    // salespeople) use it.
    Removal remove(const QString& cidade) const;

private:
    db::Database& db_;
};

// The city register "cad_cid". Closing it runs closed, which rebuilds the customer
// register's city list.
class CityRegister : public QDialog {
    Q_OBJECT
public:
    explicit CityRegister(std::function<void()> closed = {}, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Command1 = nullptr; // "Adicionar"
    QPushButton* Command2 = nullptr; // "Remover"
    QPushButton* Command3 = nullptr; // "Fechar"

    void done(int result) override;

private:
    void adiciona();
    void remove();

    std::function<void()> closed_;
};

} // namespace varunda
