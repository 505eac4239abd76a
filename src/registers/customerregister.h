#pragma once

#include "registerpattern.h"
#include "windowlinks.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varunda {

class DistrictCompleter;
class MaskedEdit;

namespace db {
class Database;
}

// What the customer register's fields hold, as shown (masked fields with their blanks).
struct CustomerRecord {
    QString cod; // empty for a customer not stored yet
    QString fon;
    QString nom;
    QString ende;
    QString bai;
    QString cep;
    QString cid;
    QString dia;
    QString comp; // the address's complement, its point of reference
};

struct StoredCustomer {
    std::int64_t codigo = 0;
    QString fone;
    QString nome;
    QString endereco;
    QString bairro;
    std::optional<QString> cep;
    std::optional<QString> cidade;
    std::optional<QDate> data_aniv;
    QString complemento;
};

// The rules of the customer register, without the window.
class CustomerRules {
public:
    static inline const QString InvalidBirthday = QStringLiteral("Dia/mês Aniv. inválido.");
    static inline const QString MissingFields = QStringLiteral("Campos obrigatórios: Fone e Nome.");
    static inline const QString DuplicatePhone = QStringLiteral("Fone já existente.");
    static inline const QString NothingToDelete = QStringLiteral("Escolha o cliente a excluir.");
    static inline const QString HasOrders =
        QStringLiteral("Há pedido(s) com este cliente. Este cliente não pode ser excluído.");
    // The masked fields' texts when nothing is typed.
    static inline const QString BlankPhone = QStringLiteral("           ");
    static inline const QString BlankPostalCode = QStringLiteral("     -   ");
    static inline const QString BlankBirthday = QStringLiteral("  /  ");

    // dddLocal: the business's own area code (RunSettings::ddd_local), which the desk's search
    // puts in front of a local number or takes off a number.
    explicit CustomerRules(db::Database& db, QString dddLocal = {})
        : db_(db), dddLocal_(std::move(dddLocal)) {}

    std::int64_t nextCode() const;
    // Checks in order and stores; a new customer's code is written into the record.
    Answer save(CustomerRecord& record) const;
    Answer deletionRefusal(const QString& cod) const;
    // Deletes unless the customer has orders.
    Removal remove(const QString& cod) const;
    std::optional<StoredCustomer> find(std::int64_t codigo) const;
    // The city list: a single blank first, then the stored cities.
    QStringList cityList() const;
    // The registered districts, in alphabetical order.
    QStringList districtList() const;

private:
    db::Database& db_;
    QString dddLocal_;
};

// The customer register "cad_cli".
class CustomerRegister : public RegisterWindow {
    Q_OBJECT
public:
    explicit CustomerRegister(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // "Fone:" or "Número:", as the login set it
    MaskedEdit* fon = nullptr;
    QLineEdit* cod = nullptr;
    QLineEdit* nom = nullptr;
    QLineEdit* ende = nullptr;
    QLineEdit* comp = nullptr; // "Complemento:"
    QLineEdit* bai = nullptr;
    MaskedEdit* cep = nullptr;
    QComboBox* cid = nullptr;
    MaskedEdit* dia = nullptr;
    QPushButton* Command6 = nullptr;      // "Cidades"
    DistrictCompleter* bairros = nullptr; // offers the registered districts in bai

    void limpa_campos() override;
    // Fills the city list afresh, the blank entry first; nothing is chosen afterwards.
    void carrega_cidades();
    // Writes a stored customer into the fields, as the lookup dialog does.
    void mostra(const StoredCustomer& customer);

protected:
    QWidget* firstField() const override;
    void grava() override;
    void exclui() override;
    void consulta() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CustomerRecord record() const;
    // Chooses the city in the list, adding it when the list lacks it.
    void mostraCidade(const QString& cidade);
    void cidades();
    // An operator sent here by the order desk for an unknown number types the name at once.
    void focusOnArrival();
};

// Opens the customer register for the order desk and the toolbar.
class CustomerRegisterOpener : public CustomerRegisterLauncher {
public:
    explicit CustomerRegisterOpener(QWidget* parent = nullptr) : parent_(parent) {}
    void openCustomerRegister(const QString& fone = {}) override;

private:
    QWidget* parent_;
};

} // namespace varunda
