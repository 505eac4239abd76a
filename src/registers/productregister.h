#pragma once

#include "money.h"
#include "registerpattern.h"

#include <QString>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace varunda {

class MaskedEdit;
class ProductPickers;

namespace db {
class Database;
}

// What the product register's fields hold.
struct ProductRecord {
    QString cod; // eight-character code text; blank for a product not stored yet
    QString pro;
    QString val_ven;
    bool controle_estoque = false;
};

struct StoredProduct {
    std::int64_t codigo = 0;
    QString produto;
    Money valor;
    bool controle_estoque = false;
    std::optional<Money> estoque_atual;
};

// The rules of the product register, without the window.
class ProductRules {
public:
    static inline const QString MissingFields =
        QStringLiteral("Os campos descrição e valor devem ser preenchidos.");
    static inline const QString InvalidPrice = QStringLiteral("Valor inválido.");
    static inline const QString DuplicateNew =
        QStringLiteral("Descrição do Produto já cadastrada. Não pode ser gravado.");
    static inline const QString DuplicateExisting =
        QStringLiteral("Descrição do produto já cadastrada. Não pode ser gravado.");
    static inline const QString NothingToDelete = QStringLiteral("Escolha o produto a excluir.");
    static inline const QString UsedInOrders =
        QStringLiteral("Produto usado em pedido(s). Não pode ser excluído.");

    explicit ProductRules(db::Database& db) : db_(db) {}

    // The code text a new product receives.
    QString nextCode() const;
    // Checks in order and stores. A blank code gets the next code, which the record keeps even
    // when the save is refused afterwards; a failed store leaves the record as it came.
    Answer save(ProductRecord& record) const;
    // Refuses a blank code and a product that order lines use, before the operator is asked.
    Answer deletionRefusal(const QString& cod) const;
    // Deletes, unless order lines use the product.
    Removal remove(const QString& cod) const;
    std::optional<StoredProduct> find(std::int64_t codigo) const;

private:
    bool usedInOrders(std::int64_t codigo) const;

    db::Database& db_;
};

// The product register "cad_pro".
class ProductRegister : public RegisterWindow {
    Q_OBJECT
public:
    // The pickers are rebuilt after every save and deletion; may be null.
    explicit ProductRegister(ProductPickers* pickers, QWidget* parent = nullptr);

    // Opens the register modally over parent.
    static void open(ProductPickers* pickers, QWidget* parent);

    MaskedEdit* cod = nullptr;
    QLineEdit* pro = nullptr;
    QLineEdit* val_ven = nullptr;
    QCheckBox* Check1 = nullptr;
    QLineEdit* est_atu = nullptr;

    void limpa_campos() override;
    // Writes a stored product into the fields, as the lookup dialog does.
    void mostra(const StoredProduct& product);

protected:
    QWidget* firstField() const override;
    void grava() override;
    void exclui() override;
    void consulta() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProductRecord record() const;
    void rebuildPickers();
    // A code typed and left with Tab or Enter loads its product.
    void codigoDigitado();

    ProductPickers* pickers_;
    QString shownCode_; // the code of what the fields show
};

} // namespace varunda
