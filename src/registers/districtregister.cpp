/*
 * Keeps the delivery-fee districts: DistrictRules lists, finds, checks, saves and removes them in
 * the database, and DistrictRegister is the window around those rules. The fields and the list
 * work through two members. shown_ holds the stored name the fields show: grava passes it to save
 * so an edit updates that row, and exclui removes by it. loading_ is raised while the list is
 * rebuilt or cleared, so the selection changes this causes never reload the fields through
 * escolhe. After each save or removal the list is read again from the database.
 */
#include "districtregister.h"

#include "database.h"
#include "districtfees.h"
#include "failedanswer.h"
#include "keyfilter.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace varunda {

namespace {

// As long as a customer's district may be: a longer name would never match a caller.
constexpr int NameLimit = 20;
// How many characters the fee field takes. limitTyping applies it, and limpa_campos and showInFull
// keep to it as well.
constexpr int FeeLimit = 8;

} // namespace

// Names come back in the ptbr collation's order. A null column reads as an empty name or a zero
// fee, not as a skipped row.
QList<StoredDistrict> DistrictRules::districts() const {
    QList<StoredDistrict> out;
    auto rows = db_.query(QStringLiteral("select bairro, taxa from bairros order by bairro collate ptbr"));
    while (rows.next())
        out.append({rows.text(u"bairro").value_or(QString()), rows.money(u"taxa").value_or(Money())});
    return out;
}

// Looks up the exact stored name, as the list shows it. An empty result means another desk removed
// the district after the list was read.
std::optional<StoredDistrict> DistrictRules::find(const QString& bairro) const {
    auto row = db_.query(QStringLiteral("select bairro, taxa from bairros where bairro=?"), {bairro});
    if (!row.next())
        return std::nullopt;
    return StoredDistrict{row.text(u"bairro").value_or(QString()), row.money(u"taxa").value_or(Money())};
}

// The checks run in order and stop at the first refusal, so a blank name is reported before a
// blank or bad fee. The name is simplified: "  Vila   Nova " is kept as "Vila Nova".
Answer DistrictRules::save(DistrictRecord& r) const {
    const QString name = r.bairro.simplified();
    if (name.isEmpty())
        return Answer::refused(Empty, QStringLiteral("bairro"));
    if (r.taxa.trimmed().isEmpty())
        return Answer::refused(MissingFee, QStringLiteral("taxa"));
    // An unparsable fee and a negative one both get the same refusal. A fee of zero passes.
    const auto fee = Money::parse(r.taxa);
    if (!fee || *fee < Money())
        return Answer::refused(InvalidFee, QStringLiteral("taxa"));
    // Kept to the cent, as the order stores the fee it takes.
    const Money taxa = fee->roundedToCents();
    // Any database error from here on becomes the failed-save answer, and the record is left as
    // typed.
    try {
        db::Transaction tx(db_);
        // The lock is taken inside the transaction, before the stored names are read for the
        // duplicate check.
        registerpattern::lockForSaving(db_, QStringLiteral("bairros"));
        {
            // Two names the desk would take for one district would leave the fee to chance.
            const QString key = DistrictFees::key(name);
            auto stored = db_.query(QStringLiteral("select bairro from bairros"));
            while (stored.next()) {
                const QString other = stored.text(u"bairro").value_or(QString());
                // The district being edited is skipped, so a stored "Centro" can be saved again as
                // "CENTRO" even though both have the same key.
                if (r.stored && other == *r.stored)
                    continue;
                if (DistrictFees::key(other) == key)
                    return Answer::refused(Duplicate, QStringLiteral("bairro"));
            }
        }
        // A district another desk removed meanwhile is stored again.
        const int updated =
            r.stored ? db_.exec(QStringLiteral("update bairros set bairro=?, taxa=? where bairro=?"),
                                {name, taxa, *r.stored})
                     : 0;
        // Zero rows touched means a new district, or an edited one that no longer exists, and both
        // are inserted.
        if (updated == 0)
            db_.exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"), {name, taxa});
        tx.commit();
    } catch (const db::Error& e) {
        return failedWriteAnswer(e, registerpattern::SaveFailed);
    }
    // The record is rewritten only after the commit, so the window copies back only values that
    // were stored.
    r.bairro = name;
    r.taxa = taxa.format(u"#,##0.00");
    r.stored = name;
    return Answer::ok(registerpattern::Saved);
}

Removal DistrictRules::remove(const QString& bairro) const {
    // Customers name their district as free text: none holds on to a stored one.
    return registerpattern::removeRecord(
        db_, [] { return QString(); },
        [&] { return db_.exec(QStringLiteral("delete from bairros where bairro=?"), {bairro}); });
}

// Builds the fields and the two-column list, lays them out with the buttons in tab order, and
// loads the stored districts.
DistrictRegister::DistrictRegister(QWidget* parent)
    : RegisterWindow(QStringLiteral("cad_bai"), QStringLiteral("Cadastro de Bairros"), parent) {
    bairro = named<QLineEdit>("bairro", this);
    limitTyping(bairro, NameLimit);
    // Two thirds of a full-length name, so the grid does not grow wider than it needs.
    bairro->setMinimumWidth(charsWide(bairro, NameLimit) * 2 / 3);
    taxa = named<QLineEdit>("taxa", this);
    limitTyping(taxa, FeeLimit);
    taxa->setAlignment(Qt::AlignRight);
    // Wide enough to show "0.000.000,00" in the field's font, plus 16 pixels of padding.
    taxa->setFixedWidth(taxa->fontMetrics().horizontalAdvance(QStringLiteral("0.000.000,00")) + 16);
    NumericKeyFilter::install(taxa);
    // Lets eventFilter reformat the fee when the field loses focus.
    taxa->installEventFilter(this);

    lista = named<QTableWidget>("lista", 0, 2, this);
    homeEndReachRows(lista);
    lista->setHorizontalHeaderLabels({QStringLiteral("Bairro"), QStringLiteral("Taxa")});
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    lista->setTabKeyNavigation(false);
    lista->verticalHeader()->hide();
    lista->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Room for a fee in the thousands, so the column never squeezes its own heading.
    lista->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    lista->horizontalHeader()->resizeSection(
        1, lista->fontMetrics().horizontalAdvance(QStringLiteral("0.000,00")) + 24);
    lista->verticalHeader()->setDefaultSectionSize(lista->fontMetrics().height() + 6);
    // About a dozen districts in sight.
    lista->setMinimumHeight(lista->verticalHeader()->defaultSectionSize() * 12 +
                            lista->horizontalHeader()->sizeHint().height() + 4);

    auto* fields = new QGridLayout;
    fields->addWidget(buddyLabel(QStringLiteral("Bairro:"), bairro, this), 0, 0, Qt::AlignRight);
    fields->addWidget(bairro, 0, 1);
    fields->addWidget(buddyLabel(QStringLiteral("Taxa de entrega:"), taxa, this), 1, 0, Qt::AlignRight);
    fields->addWidget(taxa, 1, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Bairros cadastrados:"), lista, this), 2, 0,
                      Qt::AlignRight | Qt::AlignTop);
    fields->addWidget(lista, 2, 1);
    fields->setColumnStretch(1, 1);

    const QList<QWidget*> order{bairro,   taxa,     Command1,  Command2, Command3,
                                Command4, Command5, Command10, lista};
    arrange(fields, order);
    resize(560, sizeHint().height());

    // Only the current row matters, and escolhe compares it with the row being left.
    connect(lista, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow) { escolhe(row, previousRow); });

    carrega_lista();
    bairro->setFocus();
}

QWidget* DistrictRegister::firstField() const {
    return bairro;
}

// Reads the districts before setting loading_, then rebuilds every row. Each setItem and
// setCurrentCell call can signal currentCellChanged, which escolhe ignores while loading_ is set.
void DistrictRegister::carrega_lista() {
    const QList<StoredDistrict> districts = DistrictRules(*session().base_dados).districts();
    loading_ = true;
    lista->clearContents();
    lista->setRowCount(int(districts.size()));
    for (int row = 0; row < districts.size(); ++row) {
        const StoredDistrict& d = districts[row];
        lista->setItem(row, 0, new QTableWidgetItem(d.bairro));
        auto* fee = new QTableWidgetItem(d.taxa.format(u"#,##0.00"));
        fee->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lista->setItem(row, 1, fee);
    }
    lista->setCurrentCell(-1, -1);
    // What the fields show stays chosen in the list.
    if (shown_) {
        // Selecting the shown row again after a save means a renamed district stays chosen under
        // its new name.
        for (int row = 0; row < lista->rowCount(); ++row) {
            if (lista->item(row, 0)->text() == *shown_)
                lista->setCurrentCell(row, 0);
        }
    }
    loading_ = false;
}

// Returns early while loading, for an invalid row, or when the current row did not really change.
void DistrictRegister::escolhe(int row, int previousRow) {
    if (loading_ || row < 0 || row >= lista->rowCount() || row == previousRow)
        return;
    // When mayShowRow refuses for the row being left, the fields keep what they show.
    if (!mayShowRow(lista, previousRow, loading_))
        return;
    // Reads the district again by its name rather than trusting the list text, so the fee shown is
    // the stored one. A district removed meanwhile shows nothing.
    const auto district = DistrictRules(*session().base_dados).find(lista->item(row, 0)->text());
    if (district)
        mostra(*district);
}

void DistrictRegister::mostra(const StoredDistrict& d) {
    registerpattern::showInFull(bairro, d.bairro, NameLimit);
    registerpattern::showInFull(taxa, d.taxa.format(u"#,##0.00"), FeeLimit);
    shown_ = d.bairro;
    markUnchanged();
}

// Brings each field's length limit back to its own value and forgets the shown district. The list
// loses its current row under loading_, so escolhe does not refill the fields.
void DistrictRegister::limpa_campos() {
    bairro->clear();
    bairro->setMaxLength(NameLimit);
    taxa->clear();
    taxa->setMaxLength(FeeLimit);
    shown_.reset();
    loading_ = true;
    lista->setCurrentCell(-1, -1);
    loading_ = false;
}

void DistrictRegister::grava() {
    // Passing shown_ makes the save an update of that district; with none, it inserts a new one.
    DistrictRecord r{bairro->text(), taxa->text(), shown_};
    const Answer answer = DistrictRules(*session().base_dados).save(r);
    if (answer.done()) {
        registerpattern::showInFull(bairro, r.bairro, NameLimit);
        registerpattern::showInFull(taxa, r.taxa, FeeLimit);
        // shown_ is set before the list is reloaded, so carrega_lista selects the row just saved.
        shown_ = r.stored;
        carrega_lista();
        markUnchanged();
    }
    if (!present(this, answer) && answer.refused() && answer.focus == QLatin1String("bairro"))
        bairro->selectAll();
}

// Removal works only on a district loaded into the fields, and only after the user confirms.
void DistrictRegister::exclui() {
    auto& messages = Services::messages();
    if (!shown_) {
        messages.information(this, DistrictRules::NothingSelected);
        return;
    }
    if (!messages.destructiveQuestion(this, DistrictRules::ConfirmRemoval))
        return;
    if (!present(this, DistrictRules(*session().base_dados).remove(*shown_)))
        return;
    limpa_campos();
    carrega_lista();
    markUnchanged();
    bairro->setFocus();
}

// found starts at 0, so a name matching no row, or an empty field, goes to the first row. Typing
// "sao" stops at "São João", because both are compared by their DistrictFees keys.
void DistrictRegister::consulta() {
    if (lista->rowCount() > 0) {
        const QString typed = DistrictFees::key(bairro->text());
        int found = 0;
        for (int row = 0; row < lista->rowCount(); ++row) {
            if (DistrictFees::key(lista->item(row, 0)->text()).startsWith(typed)) {
                found = row;
                break;
            }
        }
        // The name typed is what is looked for, not a change to keep: the record found
        // replaces it unasked.
        markUnchanged();
        lista->setCurrentCell(found, 0);
    }
    lista->setFocus();
}

bool DistrictRegister::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the fee shows it in money form; a text that is no number stays for the save to
    // refuse.
    if (watched == taxa && event->type() == QEvent::FocusOut) {
        if (const auto fee = Money::parse(taxa->text()))
            registerpattern::showInFull(taxa, fee->format(u"#,##0.00"), FeeLimit);
    }
    return RegisterWindow::eventFilter(watched, event);
}

} // namespace varunda
