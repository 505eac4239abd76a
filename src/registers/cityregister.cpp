/*
 * Keeps the cities table behind a small dialog. CityRules does the database work: it lists the
 * cities sorted with the ptbr collation and adds a city inside a transaction after comparing it
 * with every stored one. It removes a city through registerpattern::removeRecord, which gets one
 * check for users of the city and one delete. CityRegister builds the text field, the list and
 * three buttons, loads the list once on construction, and hands each add or remove to a fresh
 * CityRules on the session's database. Whatever way the dialog closes, the closed callback runs
 * last.
 */
#include "cityregister.h"

#include "changeguard.h"
#include "database.h"
#include "failedanswer.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace varunda {

namespace {

// Whether a table other than the program's own uses the city. Files made by other programs
// of the same family have suppliers and salespeople; a file without such a table has none.
bool usedIn(db::Database& db, const QString& table, const QString& cidade) {
    // When the table is absent, the answer is false without querying, so a file from this program
    // alone never queries a table it lacks.
    if (!db.tables().contains(table, Qt::CaseInsensitive))
        return false;
    // The name is one of two fixed ones, never typed.
    auto row =
        db.query(QStringLiteral("select cidade from ") + table + QStringLiteral(" where cidade=?"), {cidade});
    // The first matching row is enough; no count is taken.
    return row.next();
}

} // namespace

QStringList CityRules::cities() const {
    QStringList out;
    auto rows = db_.query(QStringLiteral("select cidade from cidades order by cidade collate ptbr"));
    while (rows.next())
        out << rows.text(u"cidade").value_or(QString());
    return out;
}

// Checks run in order: empty text first, outside any transaction, then the comparison with the
// stored names, then the insert.
Answer CityRules::add(const QString& cidade) const {
    if (cidade.isEmpty())
        return Answer::refused(Empty, QStringLiteral("Text1"));
    try {
        db::Transaction tx(db_);
        {
            // Each stored city is compared through registerpattern::sameButCase, so this reads the
            // whole table on every add rather than filtering in SQL.
            auto stored = db_.query(QStringLiteral("select cidade from cidades"));
            while (stored.next()) {
                if (registerpattern::sameButCase(stored.text(u"cidade").value_or(QString()), cidade))
                    return Answer::refused(Duplicate, QStringLiteral("Text1"));
            }
        }
        // Stored untrimmed, exactly as passed. A refusal returned above leaves the transaction
        // uncommitted with nothing inserted.
        db_.exec(QStringLiteral("insert into cidades (cidade) values (?)"), {cidade});
        tx.commit();
    } catch (const db::Error& e) {
        // A database error becomes a SaveFailed answer instead of leaving the dialog through an
        // exception.
        return failedAnswer(e, registerpattern::SaveFailed);
    }
    return Answer::ok();
}

Removal CityRules::remove(const QString& cidade) const {
    // The check lambda returns the refusal text, or an empty string when nothing uses the city.
    // The delete lambda's row count comes back from removeRecord.
    return registerpattern::removeRecord(
        db_,
        [&] {
            // Customers live in the program's own table, so it is queried directly without
            // usedIn's existence check.
            if (db_.query(QStringLiteral("select cidade from clientes where cidade=?"), {cidade}).next())
                return UsedByCustomers;
            if (usedIn(db_, QStringLiteral("fornecedores"), cidade))
                return UsedBySuppliers;
            if (usedIn(db_, QStringLiteral("vendedores"), cidade))
                return UsedBySalespeople;
            return QString();
        },
        [&] { return db_.exec(QStringLiteral("delete from cidades where cidade=?"), {cidade}); });
}

CityRegister::CityRegister(std::function<void()> closed, QWidget* parent)
    : QDialog(parent), closed_(std::move(closed)) {
    setObjectName(QStringLiteral("cad_cid"));
    setWindowTitle(QStringLiteral("Cidade/Estado"));

    Label1 = new QLabel(QStringLiteral("Cidade/Estado: "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    // Twenty characters, the same width the customer register gives its city combo.
    limitTyping(Text1, 20);
    Label1->setBuddy(Text1);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Cidades cadastradas"));
    // Every button has autoDefault off, so Enter in Text1 runs adiciona through returnPressed
    // without also clicking a button.
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
        return b;
    };
    Command1 = button("Command1", QStringLiteral("&Adicionar"));
    Command2 = button("Command2", QStringLiteral("&Remover"));
    Command3 = button("Command3", QStringLiteral("&Fechar"));

    auto* entry = new QHBoxLayout;
    entry->addWidget(Label1);
    entry->addWidget(Text1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    buttons->addWidget(Command3);
    auto* body = new QHBoxLayout;
    body->addWidget(List1, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addLayout(body, 1);
    setMinimumSize(400, 320);

    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, List1);

    // Loaded only here: later adds append to the list instead of reloading it.
    List1->addItems(CityRules(*session().base_dados).cities());

    connect(Text1, &QLineEdit::returnPressed, this, &CityRegister::adiciona);
    connect(Command1, &QPushButton::clicked, this, &CityRegister::adiciona);
    connect(Command2, &QPushButton::clicked, this, &CityRegister::remove);
    // Fechar closes through QDialog, which passes through done and so runs the closed callback.
    connect(Command3, &QPushButton::clicked, this, &QDialog::close);
    // A city typed and not added yet is asked about before the window closes.
    new ChangeGuard(this);
    Text1->setFocus();
}

void CityRegister::adiciona() {
    const QString cidade = Text1->text();
    const Answer answer = CityRules(*session().base_dados).add(cidade);
    // A city that cannot be added is told with the register's own title.
    if (!present(this, answer, {AnswerBoxes::Box::Exclamation, AnswerBoxes::Box::Error, CityRules::Title})) {
        // Only a refusal (empty or duplicate) selects the text for retyping; a database failure
        // leaves the field as it was.
        if (answer.refused())
            Text1->selectAll();
        return;
    }
    // Sorted only when the list is loaded: the new city goes last.
    List1->addItem(cidade);
    Text1->clear();
    Text1->setFocus();
}

void CityRegister::remove() {
    auto& messages = Services::messages();
    // With no selected item, nothing is removed and the user is told to choose one.
    QListWidgetItem* selected = List1->selectedItems().isEmpty() ? nullptr : List1->selectedItems().first();
    if (!selected) {
        messages.information(this, CityRules::NothingSelected);
        return;
    }
    if (!messages.destructiveQuestion(this, CityRules::ConfirmRemoval))
        return;
    // The item's text is passed as stored, so the delete matches the exact row.
    const Removal removal = CityRules(*session().base_dados).remove(selected->text());
    // The row leaves the list only when the database row was actually deleted. takeItem gives up
    // ownership, so the item is deleted here.
    if (present(this, removal) && removal.removed)
        delete List1->takeItem(List1->row(selected));
}

// The callback runs after QDialog::done, so the dialog has already finished when the caller
// rebuilds its lists.
void CityRegister::done(int result) {
    QDialog::done(result);
    if (closed_)
        closed_();
}

} // namespace varunda
