#pragma once

#include "money.h"
#include "registerpattern.h"

#include <QList>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace varunda {

namespace db {
class Database;
}

// What the district register's fields hold.
struct DistrictRecord {
    QString bairro;
    QString taxa;
    // The stored name of the district the fields show; none for a district not stored yet.
    std::optional<QString> stored;
};

struct StoredDistrict {
    QString bairro;
    Money taxa;
};

// The rules of the district register, without the window.
class DistrictRules {
public:
    static inline const QString Empty = QStringLiteral("Bairro deve ser preenchido.");
    static inline const QString MissingFee = QStringLiteral("Taxa de entrega deve ser preenchida.");
    static inline const QString InvalidFee = QStringLiteral("Taxa de entrega inválida.");
    static inline const QString Duplicate = QStringLiteral("Bairro já cadastrado.");
    static inline const QString NothingSelected = QStringLiteral("Selecione um bairro para excluir.");
    static inline const QString ConfirmRemoval = QStringLiteral("Confirma a exclusão deste bairro?");

    explicit DistrictRules(db::Database& db) : db_(db) {}

    // The stored districts in alphabetical order.
    QList<StoredDistrict> districts() const;
    std::optional<StoredDistrict> find(const QString& bairro) const;
    // Checks in order and stores: a new district, or the one the record shows, renamed or with
    // a new fee. The name is kept without surrounding blanks and the fee to the cent; a name
    // that matches another district as the desk matches customers' districts is refused. The
    // record then shows what was stored.
    Answer save(DistrictRecord& record) const;
    Removal remove(const QString& bairro) const;

private:
    db::Database& db_;
};

// The district register "cad_bai": the districts with a delivery fee of their own, listed
// beside the fields; a district picked in the list shows in the fields.
class DistrictRegister : public RegisterWindow {
    Q_OBJECT
public:
    explicit DistrictRegister(QWidget* parent = nullptr);

    QLineEdit* bairro = nullptr;
    QLineEdit* taxa = nullptr;
    QTableWidget* lista = nullptr;

    void limpa_campos() override;
    void mostra(const StoredDistrict& district);

protected:
    QWidget* firstField() const override;
    void grava() override;
    void exclui() override;
    // Into the list, at the first district whose name begins as the one typed.
    void consulta() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void carrega_lista();
    void escolhe(int row, int previousRow);

    std::optional<QString> shown_; // the stored district the fields show
    bool loading_ = false;
};

} // namespace varunda
