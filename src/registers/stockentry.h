#pragma once

#include "answer.h"
#include "money.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varunda {

namespace db {
class Database;
}

class MaskedEdit;

// The rules of a stock entry: goods received for one stock-controlled product, stored as an
// "entradas" row that raises the product's current stock.
class StockEntryRules {
public:
    explicit StockEntryRules(db::Database& db) : db_(db) {}

    struct Product {
        std::int64_t codigo = 0;
        QString produto;
    };
    // The catalogue in description order, for the product lists.
    QList<Product> products() const;

    // Checks in order, then stores the entry and the raised stock together. codigo 0 means
    // no product chosen; a product gone meanwhile is refused without a word. The entry is
    // stored with `chave` (none when empty): when a row with that key is there already (an
    // earlier save whose answer was lost), the entry is done without storing it again; when
    // the answer to the confirmation is lost, the key is looked up on a new connection.
    Answer grava(const QString& dateText, const QString& quantityText, std::int64_t codigo,
                 const QString& chave = {});

private:
    Answer gravaUmaVez(QDate data, Money quantidade, std::int64_t codigo, const QString& chave);
    bool chaveGravada(const QString& chave);
    db::Database& db_;
};

class ChangeGuard;

// The stock entry window "ent" ("Entrada de Produtos").
class StockEntry : public QDialog {
    Q_OBJECT
public:
    explicit StockEntry(QWidget* parent = nullptr);

    // Width of the code field: the whole of a product code.
    static constexpr int CodeWidth = 8;

    MaskedEdit* dat = nullptr;
    MaskedEdit* cod_pro = nullptr;
    QComboBox* pro = nullptr;
    QComboBox* cod = nullptr; // hidden, entry i is the code of pro's entry i
    QLineEdit* qua = nullptr;
    QPushButton* Command1 = nullptr; // "Gravar"
    QPushButton* Command2 = nullptr; // "Fechar"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void pro_Click(int index);
    void cod_Click(int index);
    void cod_pro_LostFocus();
    void Command1_Click();
    // The key of the entry on screen, kept until it is stored while what is typed stays
    // the same: pressing "Gravar" again after a lost answer cannot store it twice.
    QString chave_;
    QString chaveDe_;
    ChangeGuard* changes_ = nullptr;
};

} // namespace varunda
