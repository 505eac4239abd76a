#pragma once

#include "registerpattern.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace varunda {

namespace db {
class Database;
}

// What the deliverers register's fields hold.
struct DelivererRecord {
    QString nome;
    bool ativo = true;
    // The code of the deliverer the fields show; none for one not stored yet.
    std::optional<std::int64_t> codigo;
};

struct StoredDeliverer {
    std::int64_t codigo = 0;
    QString nome;
    bool ativo = true;
};

// The rules of the deliverers register, without the window.
class DelivererRules {
public:
    static inline const QString Empty = QStringLiteral("Nome deve ser preenchido.");
    static inline const QString Duplicate = QStringLiteral("Entregador já cadastrado.");
    static inline const QString NothingSelected = QStringLiteral("Selecione um entregador para excluir.");
    static inline const QString ConfirmRemoval = QStringLiteral("Confirma a exclusão deste entregador?");
    static inline const QString UsedInOrders =
        QStringLiteral("Há pedido(s) com este entregador. Ele não pode ser excluído: desmarque "
                       "\"Ativo\" para que não seja mais oferecido.");

    explicit DelivererRules(db::Database& db) : db_(db) {}

    // The stored deliverers in alphabetical order, inactive ones included.
    QList<StoredDeliverer> deliverers() const;
    std::optional<StoredDeliverer> find(std::int64_t codigo) const;
    // The code a deliverer saved now would most likely receive.
    std::int64_t nextCode() const;
    // Checks and stores: a new deliverer with the next code, or the one the record shows. The
    // name is kept without blanks around or doubled inside; one that another deliverer's name
    // matches but for case, accents and blanks is refused. The record then shows what was
    // stored.
    Answer save(DelivererRecord& record) const;
    // Refused while any order names the deliverer: it stays, and can be made inactive.
    Removal remove(std::int64_t codigo) const;

private:
    db::Database& db_;
};

// The deliverers register "cad_ent": who takes orders out, listed beside the fields; a
// deliverer picked in the list shows in the fields.
class DelivererRegister : public RegisterWindow {
    Q_OBJECT
public:
    explicit DelivererRegister(QWidget* parent = nullptr);

    QLineEdit* codigo = nullptr; // given by the register, never typed
    QLineEdit* nome = nullptr;
    QCheckBox* ativo = nullptr;
    QTableWidget* lista = nullptr;

    void limpa_campos() override;
    void mostra(const StoredDeliverer& deliverer);

protected:
    QWidget* firstField() const override;
    void grava() override;
    void exclui() override;
    // Into the list, at the first deliverer whose name begins as the one typed.
    void consulta() override;

private:
    void carrega_lista();
    void escolhe(int row, int previousRow);

    std::optional<std::int64_t> shown_; // the stored deliverer the fields show
    bool loading_ = false;
};

} // namespace varunda
