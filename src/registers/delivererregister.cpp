/*
 * Registers deliverers in the entregadores table. DelivererRules lists and finds deliverers and
 * removes one only when no order names it. It saves under the register's lock in a transaction,
 * refusing a name whose folded key matches another deliverer's. DelivererRegister shows the code,
 * name and active flag above a table of all deliverers; choosing a row fetches that deliverer
 * fresh from the database into the fields. shown_ holds the code of the deliverer in the fields,
 * and grava, exclui and carrega_lista all rely on it. loading_ is set while the window changes the
 * table's current cell itself, so escolhe ignores those changes.
 */
#include "delivererregister.h"

#include "database.h"
#include "failedanswer.h"
#include "services.h"
#include "session.h"
#include "sortkey.h"
#include "widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace varunda {

namespace {

// Used for the typing limit, the field's width and showInFull.
constexpr int NameLimit = 30;
const QString Table = QStringLiteral("entregadores");

// Names are typed by hand: "José  Silva" and "jose silva" are the one person.
QString nameKey(const QString& nome) {
    // simplified trims the ends and collapses inner runs of spaces to one before sortkey::fold, so
    // "José  Silva " and "José Silva" give one key.
    return sortkey::fold(nome.simplified());
}

// A null ativo counts as active.
StoredDeliverer readDeliverer(const db::Statement& row) {
    // Only a deliverer made inactive is kept from the board's choices.
    return {row.integer(u"codigo").value_or(0), row.text(u"nome").value_or(QString()),
            row.boolean(u"ativo").value_or(true)};
}

QString yesNo(bool value) {
    return value ? QStringLiteral("Sim") : QStringLiteral("Não");
}

} // namespace

QList<StoredDeliverer> DelivererRules::deliverers() const {
    QList<StoredDeliverer> out;
    // Ordered by code within equal names, so two deliverers with the same name keep a fixed order.
    auto rows = db_.query(
        QStringLiteral("select codigo, nome, ativo from entregadores order by nome collate ptbr, codigo"));
    while (rows.next())
        out.append(readDeliverer(rows));
    return out;
}

std::optional<StoredDeliverer> DelivererRules::find(std::int64_t codigo) const {
    auto row =
        db_.query(QStringLiteral("select codigo, nome, ativo from entregadores where codigo=?"), {codigo});
    if (!row.next())
        return std::nullopt;
    return readDeliverer(row);
}

std::int64_t DelivererRules::nextCode() const {
    return registerpattern::nextCode(db_, Table);
}

Answer DelivererRules::save(DelivererRecord& r) const {
    // The name saved is the simplified one; "  Ana   Souza " is stored as "Ana Souza".
    const QString name = r.nome.simplified();
    if (name.isEmpty())
        return Answer::refused(Empty, QStringLiteral("nome"));
    std::int64_t codigo = 0;
    try {
        db::Transaction tx(db_);
        // Taken before the duplicate scan, so two desks cannot both pass the check for one name.
        registerpattern::lockForSaving(db_, Table);
        {
            // Two entries for one person would split their orders on the board and the report.
            const QString key = nameKey(name);
            // Every stored name is folded here, because the comparison cannot be done in SQL.
            auto stored = db_.query(QStringLiteral("select codigo, nome from entregadores"));
            while (stored.next()) {
                // The deliverer being edited is skipped, so saving an unchanged name is not a
                // duplicate.
                if (r.codigo && stored.integer(u"codigo") == r.codigo)
                    continue;
                if (nameKey(stored.text(u"nome").value_or(QString())) == key)
                    return Answer::refused(Duplicate, QStringLiteral("nome"));
            }
        }
        // A deliverer another desk removed meanwhile is stored again, under a new code: the
        // old one may have been given since.
        const int updated =
            r.codigo ? db_.exec(QStringLiteral("update entregadores set nome=?, ativo=? where codigo=?"),
                                {name, r.ativo, *r.codigo})
                     : 0;
        if (updated > 0) {
            codigo = *r.codigo;
        } else {
            const auto fresh = registerpattern::newCode(db_, Table);
            // No free code refuses the save, and nothing has been written.
            if (!fresh)
                return Answer::refused(registerpattern::NoCodeLeft);
            codigo = *fresh;
            db_.exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (?, ?, ?)"),
                     {codigo, name, r.ativo});
        }
        tx.commit();
    } catch (const db::Error& e) {
        return failedWriteAnswer(e, registerpattern::SaveFailed);
    }
    // The record is changed only after the commit, so a refusal leaves the typed name as it was.
    r.nome = name;
    r.codigo = codigo;
    return Answer::ok(registerpattern::Saved);
}

Removal DelivererRules::remove(std::int64_t codigo) const {
    return registerpattern::removeRecord(
        db_,
        // Checked inside the deletion: an order may have gone out with them since the question.
        [&] {
            // Any order with this deliverer blocks the deletion.
            auto orders = db_.query(QStringLiteral("select numero from pedidos where cod_ent=?"), {codigo});
            return orders.next() ? UsedInOrders : QString();
        },
        [&] { return db_.exec(QStringLiteral("delete from entregadores where codigo=?"), {codigo}); });
}

DelivererRegister::DelivererRegister(QWidget* parent)
    : RegisterWindow(QStringLiteral("cad_ent"), QStringLiteral("Cadastro de Entregadores"), parent) {
    codigo = named<QLineEdit>("codigo", this);
    makeDisplay(codigo);
    // Wide enough for registerpattern::CodeWidth characters; the code is shown, not typed.
    codigo->setFixedWidth(charsWide(codigo, registerpattern::CodeWidth));
    nome = named<QLineEdit>("nome", this);
    limitTyping(nome, NameLimit);
    nome->setMinimumWidth(charsWide(nome, NameLimit) * 2 / 3);
    ativo = named<QCheckBox>("ativo", QStringLiteral("Ativo"), this);

    // Starts empty; carrega_lista sets the row count.
    lista = named<QTableWidget>("lista", 0, 3, this);
    homeEndReachRows(lista);
    lista->setHorizontalHeaderLabels(
        {QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Ativo")});
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table instead of moving between its cells.
    lista->setTabKeyNavigation(false);
    lista->verticalHeader()->hide();
    QHeaderView* header = lista->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lista->verticalHeader()->setDefaultSectionSize(lista->fontMetrics().height() + 6);
    // About a dozen deliverers in sight.
    lista->setMinimumHeight(lista->verticalHeader()->defaultSectionSize() * 12 + header->sizeHint().height() +
                            4);

    auto* fields = new QGridLayout;
    fields->addWidget(buddyLabel(QStringLiteral("Código:"), codigo, this), 0, 0, Qt::AlignRight);
    fields->addWidget(codigo, 0, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Nome:"), nome, this), 1, 0, Qt::AlignRight);
    fields->addWidget(nome, 1, 1);
    fields->addWidget(ativo, 2, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Entregadores cadastrados:"), lista, this), 3, 0,
                      Qt::AlignRight | Qt::AlignTop);
    fields->addWidget(lista, 3, 1);
    fields->setColumnStretch(1, 1);

    const QList<QWidget*> order{nome,     ativo,    Command1,  Command2, Command3,
                                Command4, Command5, Command10, lista};
    arrange(fields, order);
    resize(600, sizeHint().height());

    // The previous row is passed so that escolhe can ignore a move within one row.
    connect(lista, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow) { escolhe(row, previousRow); });

    // Clearing first resets shown_, so the first load selects no row.
    limpa_campos();
    carrega_lista();
    nome->setFocus();
}

QWidget* DelivererRegister::firstField() const {
    return nome;
}

void DelivererRegister::carrega_lista() {
    const QList<StoredDeliverer> deliverers = DelivererRules(*session().base_dados).deliverers();
    // Rebuilding and reselecting change the current cell; with loading_ set, those changes do not
    // reload the fields.
    loading_ = true;
    lista->clearContents();
    lista->setRowCount(int(deliverers.size()));
    for (int row = 0; row < deliverers.size(); ++row) {
        const StoredDeliverer& d = deliverers[row];
        auto* code = new QTableWidgetItem(QString::number(d.codigo));
        code->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The code is kept as data in the first cell, so a chosen row is looked up without parsing
        // the cell's text.
        code->setData(Qt::UserRole, QVariant::fromValue<qint64>(d.codigo));
        lista->setItem(row, 0, code);
        lista->setItem(row, 1, new QTableWidgetItem(d.nome));
        auto* active = new QTableWidgetItem(yesNo(d.ativo));
        active->setTextAlignment(Qt::AlignCenter);
        lista->setItem(row, 2, active);
    }
    // Nothing stays selected unless the deliverer in the fields is found below.
    lista->setCurrentCell(-1, -1);
    // What the fields show stays chosen in the list.
    if (shown_) {
        for (int row = 0; row < lista->rowCount(); ++row) {
            // Column 1 is the name, the cell a chosen row shows as current.
            if (lista->item(row, 0)->data(Qt::UserRole).toLongLong() == *shown_)
                lista->setCurrentCell(row, 1);
        }
    }
    loading_ = false;
}

void DelivererRegister::escolhe(int row, int previousRow) {
    // A change while loading, an out-of-range row, or a move to another column of the same row
    // loads nothing.
    if (loading_ || row < 0 || row >= lista->rowCount() || row == previousRow)
        return;
    // When mayShowRow returns false, the fields keep what they show.
    if (!mayShowRow(lista, previousRow, loading_))
        return;
    const auto deliverer =
        DelivererRules(*session().base_dados).find(lista->item(row, 0)->data(Qt::UserRole).toLongLong());
    if (deliverer)
        mostra(*deliverer);
}

void DelivererRegister::mostra(const StoredDeliverer& d) {
    codigo->setText(QString::number(d.codigo));
    registerpattern::showInFull(nome, d.nome, NameLimit);
    ativo->setChecked(d.ativo);
    // From here on, saves update this deliverer and removals target it.
    shown_ = d.codigo;
    markUnchanged();
}

void DelivererRegister::limpa_campos() {
    // The code a new deliverer will most likely get; the save gives the one still free then.
    codigo->setText(QString::number(DelivererRules(*session().base_dados).nextCode()));
    nome->clear();
    // Sets the limit back after the field is cleared.
    nome->setMaxLength(NameLimit);
    ativo->setChecked(true);
    shown_.reset();
    // Clearing the selection must not reach escolhe.
    loading_ = true;
    lista->setCurrentCell(-1, -1);
    loading_ = false;
}

void DelivererRegister::grava() {
    // A missing shown_ means a new deliverer.
    DelivererRecord r{nome->text(), ativo->isChecked(), shown_};
    const Answer answer = DelivererRules(*session().base_dados).save(r);
    if (answer.done()) {
        registerpattern::showInFull(nome, r.nome, NameLimit);
        codigo->setText(QString::number(*r.codigo));
        shown_ = r.codigo;
        // Reloaded after shown_ is set, so the saved deliverer is the row chosen.
        carrega_lista();
        markUnchanged();
    }
    // Only a refusal aimed at the name selects it for retyping.
    if (!present(this, answer) && answer.refused() && answer.focus == QLatin1String("nome"))
        nome->selectAll();
}

void DelivererRegister::exclui() {
    auto& messages = Services::messages();
    // Without a deliverer in the fields there is nothing to remove.
    if (!shown_) {
        messages.information(this, DelivererRules::NothingSelected);
        return;
    }
    if (!messages.destructiveQuestion(this, DelivererRules::ConfirmRemoval))
        return;
    if (!present(this, DelivererRules(*session().base_dados).remove(*shown_)))
        return;
    // After a removal the fields are cleared and the list is reloaded without that row.
    limpa_campos();
    carrega_lista();
    markUnchanged();
    nome->setFocus();
}

void DelivererRegister::consulta() {
    if (lista->rowCount() > 0) {
        // The typed name is folded like the stored ones, so the search ignores what the key
        // ignores. An empty name matches the first row.
        const QString typed = nameKey(nome->text());
        int found = 0;
        for (int row = 0; row < lista->rowCount(); ++row) {
            if (nameKey(lista->item(row, 1)->text()).startsWith(typed)) {
                // The first row whose key starts with the typed one wins. With no match, found
                // stays 0, so the first row is chosen.
                found = row;
                break;
            }
        }
        // The name typed is what is looked for, not a change to keep: the record found
        // replaces it unasked.
        markUnchanged();
        // This moves the current cell, so escolhe loads the deliverer unless that row was already
        // current.
        lista->setCurrentCell(found, 1);
    }
    // Focus goes to the list even when it is empty.
    lista->setFocus();
}

} // namespace varunda
