/*
 * Registers customers of the clientes table. CustomerRules validates a CustomerRecord (the fields'
 * texts as shown) and stores it in one transaction under the register's save lock, refusing phone
 * numbers that the order desk's search would confuse with another customer. It also reads a
 * customer back, removes one without orders, and lists cities and districts. CustomerRegister
 * builds the form on RegisterWindow, turns its fields into a record for saving and writes stored
 * customers back into them. Its Cidades button opens CityRegister modally, and that dialog's close
 * callback reloads the city combo and reselects the customer's city. Focus moves to the name when
 * the session marks a new customer.
 */
#include "customerregister.h"

#include "cityregister.h"
#include "database.h"
#include "datetime.h"
#include "districtcompleter.h"
#include "failedanswer.h"
#include "lookupdialog.h"
#include "maskededit.h"
#include "phonenumbers.h"
#include "services.h"
#include "session.h"
#include "widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace varunda {

namespace {

// The city list shows the customer's city exactly as stored: another entry differing only
// in letter case would change it on the next save.
constexpr Qt::MatchFlags CityMatch = Qt::MatchExactly | Qt::MatchCaseSensitive;

} // namespace

// The code registerpattern computes for clientes at this moment; save may still give another.
std::int64_t CustomerRules::nextCode() const {
    return registerpattern::nextCode(db_, QStringLiteral("clientes"));
}

// Checks run in this order: birthday, phone, name, code; only then is the database touched. Each
// refusal names the field to focus.
Answer CustomerRules::save(CustomerRecord& r) const {
    std::optional<QDate> birthday;
    // The blank mask means no birthday, which is stored as null.
    if (r.dia != BlankBirthday) {
        birthday = parseDayMonth(r.dia);
        if (!birthday)
            return Answer::refused(InvalidBirthday, QStringLiteral("dia"));
    }
    // The key is kept as its digits alone, the form the order desk searches by.
    QString fone = r.fon;
    // The mask pads with spaces, so a number typed short, such as "4899912345 ", is stored as
    // "4899912345".
    fone.remove(QLatin1Char(' '));
    // The name is trimmed only for this check; it is stored as typed. A missing phone is reported
    // before a missing name.
    if (fone.isEmpty() || r.nom.trimmed().isEmpty())
        return Answer::refused(MissingFields, fone.isEmpty() ? QStringLiteral("fon") : QStringLiteral("nom"));
    std::optional<std::int64_t> codigo;
    // An empty code marks a new customer; anything else must parse as a code.
    if (!r.cod.isEmpty()) {
        codigo = registerpattern::parseCode(r.cod);
        if (!codigo)
            return Answer::refused(registerpattern::InvalidCode);
    }

    // The blank postal mask is stored as null rather than as its spaces and hyphen.
    const std::optional<QString> cep =
        r.cep == BlankPostalCode ? std::nullopt : std::optional<QString>(r.cep);
    try {
        db::Transaction tx(db_);
        // Before the phone is checked and the code read: another desk's save of a customer
        // waits for this one to end (registerpattern::lockForSaving).
        registerpattern::lockForSaving(db_, QStringLiteral("clientes"));
        // Taken when the desk's search for this number would find another customer: under
        // the digits as typed, or with the local area code put in front or taken off.
        for (const QString& key : chavesDeBusca(fone, dddLocal_)) {
            auto same =
                codigo ? db_.query(QStringLiteral("select fone from clientes where fone=? and codigo<>?"),
                                   {key, *codigo})
                       : db_.query(QStringLiteral("select fone from clientes where fone=?"), {key});
            if (same.next())
                return Answer::refused(DuplicatePhone, QStringLiteral("fon"));
        }
        int updated = 0;
        // The row count tells whether the customer still exists.
        if (codigo) {
            updated =
                db_.exec(QStringLiteral("update clientes set fone=?, nome=?, endereco=?, bairro=?, cep=?, "
                                        "cidade=?, data_aniv=?, complemento=? where codigo=?"),
                         {fone, r.nom, r.ende, r.bai, cep, r.cid, birthday, r.comp, *codigo});
        }
        // A customer removed meanwhile is stored again rather than lost.
        if (updated == 0) {
            // No free code left refuses the save; the transaction is never committed.
            codigo = registerpattern::newCode(db_, QStringLiteral("clientes"));
            if (!codigo)
                return Answer::refused(registerpattern::NoCodeLeft);
            db_.exec(
                QStringLiteral("insert into clientes (codigo,fone,nome,endereco,bairro,cep,cidade,data_aniv,"
                               "complemento) values (?,?,?,?,?,?,?,?,?)"),
                {*codigo, fone, r.nom, r.ende, r.bai, cep, r.cid, birthday, r.comp});
        }
        tx.commit();
    } catch (const db::Error& e) {
        // Any database error becomes the SaveFailed answer, and the record's code is left
        // untouched.
        return failedWriteAnswer(e, registerpattern::SaveFailed);
    }
    // Written back only on success, so a new customer's window learns the code it was given.
    r.cod = QString::number(*codigo);
    return Answer::ok(registerpattern::Saved);
}

// Only an empty code is refused; whether the customer can really go is decided by remove.
Answer CustomerRules::deletionRefusal(const QString& cod) const {
    if (cod.isEmpty())
        return Answer::refused(NothingToDelete);
    return Answer::ok();
}

// An unparsable code is refused before any query.
Removal CustomerRules::remove(const QString& cod) const {
    const auto codigo = registerpattern::parseCode(cod);
    if (!codigo)
        return Answer::refused(registerpattern::InvalidCode);
    return registerpattern::removeRecord(
        db_,
        [&] {
            // Any order naming the customer blocks the deletion; the check runs inside
            // removeRecord's deletion.
            auto orders = db_.query(QStringLiteral("select numero from pedidos where cod_cli=?"), {*codigo});
            return orders.next() ? HasOrders : QString();
        },
        [&] { return db_.exec(QStringLiteral("delete from clientes where codigo=?"), {*codigo}); });
}

// A missing customer yields nullopt. Null text columns fall back to empty strings, while postal
// code, city and birthday stay optional so mostra can show the masks' blanks.
std::optional<StoredCustomer> CustomerRules::find(std::int64_t codigo) const {
    auto row = db_.query(QStringLiteral("select * from clientes where codigo=?"), {codigo});
    if (!row.next())
        return std::nullopt;
    StoredCustomer c;
    c.codigo = row.integer(u"codigo").value_or(0);
    c.fone = row.text(u"fone").value_or(QString());
    c.nome = row.text(u"nome").value_or(QString());
    c.endereco = row.text(u"endereco").value_or(QString());
    c.bairro = row.text(u"bairro").value_or(QString());
    c.cep = row.text(u"cep");
    c.cidade = row.text(u"cidade");
    c.data_aniv = row.date(u"data_aniv");
    c.complemento = row.text(u"complemento").value_or(QString());
    return c;
}

QStringList CustomerRules::cityList() const {
    // The blank entry is a single space. limpa_campos chooses it at index 0, and saving with it
    // chosen stores that space as the city.
    QStringList out{QStringLiteral(" ")};
    auto rows = db_.query(QStringLiteral("select cidade from cidades order by cidade collate ptbr"));
    while (rows.next())
        out << rows.text(u"cidade").value_or(QString());
    return out;
}

QStringList CustomerRules::districtList() const {
    QStringList out;
    auto rows = db_.query(QStringLiteral("select bairro from bairros order by bairro collate ptbr"));
    while (rows.next())
        out << rows.text(u"bairro").value_or(QString());
    return out;
}

CustomerRegister::CustomerRegister(QWidget* parent)
    : RegisterWindow(QStringLiteral("cad_cli"), QStringLiteral("Cadastro de Clientes"), parent) {
    auto masked = [this](const char* name, const QString& mask) {
        auto* field = new MaskedEdit(mask, QLatin1Char(' '), this);
        field->setObjectName(QLatin1String(name));
        return field;
    };
    auto line = [this](const char* name, int limit) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        limitTyping(field, limit);
        return field;
    };
    // Area code and a nine-digit mobile number.
    fon = masked("fon", QStringLiteral("###########"));
    cod = line("cod", 10);
    // The code is shown but not typed; save gives it.
    makeDisplay(cod);
    cod->setFixedWidth(fon->sizeHint().width());
    nom = line("nom", 40);
    ende = line("ende", 40);
    comp = line("comp", 60);
    bai = line("bai", 20);
    // The district choices are read once, when the window is built.
    bairros = new DistrictCompleter(bai, CustomerRules(*session().base_dados).districtList());
    cep = masked("cep", QStringLiteral("#####-###"));
    cid = new QComboBox(this);
    cid->setObjectName(QStringLiteral("cid"));
    // Not editable, so only a listed city, or one mostraCidade added, can be chosen.
    cid->setEditable(false);
    cid->setMinimumContentsLength(20);
    dia = masked("dia", QStringLiteral("##/##"));
    Command6 = new QPushButton(QStringLiteral("C&idades"), this);
    Command6->setObjectName(QStringLiteral("Command6"));
    Command6->setAutoDefault(false);
    // Wide enough for forty 'n' characters, the field's typing limit.
    nom->setMinimumWidth(nom->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('n'))));

    // The phone field's caption comes from the session.
    Label1 = buddyLabel(session().keyCaption, fon, this);
    Label1->setObjectName(QStringLiteral("Label1"));

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0, Qt::AlignRight);
    fields->addWidget(fon, 0, 1, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Código:"), cod, this), 0, 2, Qt::AlignRight);
    fields->addWidget(cod, 0, 3, Qt::AlignLeft);
    fields->addWidget(buddyLabel(QStringLiteral("Nome: "), nom, this), 1, 0, Qt::AlignRight);
    fields->addWidget(nom, 1, 1, 1, 4);
    fields->addWidget(buddyLabel(QStringLiteral("Endereço :"), ende, this), 2, 0, Qt::AlignRight);
    fields->addWidget(ende, 2, 1, 1, 4);
    fields->addWidget(buddyLabel(QStringLiteral("Complemento:"), comp, this), 3, 0, Qt::AlignRight);
    fields->addWidget(comp, 3, 1, 1, 4);
    fields->addWidget(buddyLabel(QStringLiteral("Bairro: "), bai, this), 4, 0, Qt::AlignRight);
    fields->addWidget(bai, 4, 1);
    fields->addWidget(buddyLabel(QStringLiteral("CEP: "), cep, this), 4, 2, Qt::AlignRight);
    fields->addWidget(cep, 4, 3, Qt::AlignLeft);
    auto* city = new QHBoxLayout;
    city->addWidget(cid, 1);
    city->addWidget(Command6);
    fields->addWidget(buddyLabel(QStringLiteral("Cidade/Estado: "), cid, this), 5, 0, Qt::AlignRight);
    fields->addLayout(city, 5, 1, 1, 4);
    fields->addWidget(buddyLabel(QStringLiteral("Dia/mês Aniversário:"), dia, this), 6, 0, Qt::AlignRight);
    fields->addWidget(dia, 6, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(4, 1);

    // Focus and tab order handed to arrange: Novo first, then the fields in form order, the
    // register's buttons, and Cidades last.
    const QList<QWidget*> order{Command1, fon,      nom,      ende,     comp,     bai,       cep,     cid,
                                dia,      Command2, Command3, Command4, Command5, Command10, Command6};
    arrange(fields, order);

    // carrega_cidades leaves nothing chosen; the blank entry is chosen next.
    carrega_cidades();
    cid->setCurrentIndex(0);
    // Watching Command1's focus lets focusOnArrival act whenever the operator arrives on Novo.
    Command1->installEventFilter(this);
    connect(Command6, &QPushButton::clicked, this, &CustomerRegister::cidades);
    Command1->setFocus();
}

void CustomerRegister::carrega_cidades() {
    cid->clear();
    cid->addItems(CustomerRules(*session().base_dados).cityList());
    // Callers choose the entry afterwards: limpa_campos, mostraCidade, or the constructor.
    cid->setCurrentIndex(-1);
}

QWidget* CustomerRegister::firstField() const {
    return fon;
}

// The masked fields get their blank texts rather than being cleared, so save recognises them as
// empty.
void CustomerRegister::limpa_campos() {
    for (QLineEdit* field : {cod, nom, ende, comp, bai})
        field->clear();
    fon->setText(CustomerRules::BlankPhone);
    cep->setText(CustomerRules::BlankPostalCode);
    // The blank entry when the list has any entries, otherwise nothing.
    cid->setCurrentIndex(cid->count() > 0 ? 0 : -1);
    dia->setText(CustomerRules::BlankBirthday);
}

CustomerRecord CustomerRegister::record() const {
    // Positional, in CustomerRecord's member order: cod, fon, nom, ende, bai, cep, cid, dia, comp.
    return {cod->text(), fon->text(),        nom->text(), ende->text(), bai->text(),
            cep->text(), cid->currentText(), dia->text(), comp->text()};
}

void CustomerRegister::grava() {
    CustomerRecord r = record();
    // Only saving needs the local area code, for the phone search keys.
    const Answer answer = CustomerRules(*session().base_dados, session().settings.ddd_local).save(r);
    // The new code is shown and the window marked unchanged before the answer's message appears.
    if (answer.done()) {
        cod->setText(r.cod);
        markUnchanged();
    }
    present(this, answer);
}

void CustomerRegister::exclui() {
    CustomerRules rules(*session().base_dados);
    // An empty code stops here with its message, before the confirmation is asked.
    if (!present(this, rules.deletionRefusal(cod->text())) || !confirmDeletion())
        return;
    const Removal removal = rules.remove(cod->text());
    // The fields are cleared only when the row was actually deleted.
    if (present(this, removal) && removal.removed) {
        limpa_campos();
        markUnchanged();
    }
}

void CustomerRegister::consulta() {
    // The callback returns whether the customer was found, so the lookup can tell a vanished
    // customer from a shown one.
    openLookup(LookupDialog::customers(), [this](db::Database& db, std::int64_t codigo) {
        const auto customer = CustomerRules(db).find(codigo);
        if (customer)
            mostra(*customer);
        return customer.has_value();
    });
}

void CustomerRegister::mostra(const StoredCustomer& c) {
    cod->setText(QString::number(c.codigo));
    nom->setText(c.nome);
    ende->setText(c.endereco);
    comp->setText(c.complemento);
    bai->setText(c.bairro);
    mostraCidade(c.cidade.value_or(QString()));
    cep->setText(c.cep.value_or(CustomerRules::BlankPostalCode));
    // Padded, or cut, to the mask's eleven places; "3222111" becomes "3222111" followed by four
    // spaces.
    fon->setText(c.fone.leftJustified(11, QLatin1Char(' '), true));
    dia->setText(c.data_aniv ? formatDayMonth(*c.data_aniv) : CustomerRules::BlankBirthday);
    // Filling the fields from the database is not counted as an edit.
    markUnchanged();
}

// The match is exact and case-sensitive. Stored "florianópolis/SC" next to a listed
// "Florianópolis/SC" is appended as its own entry rather than shown under the other spelling.
void CustomerRegister::mostraCidade(const QString& cidade) {
    int index = cid->findText(cidade, CityMatch);
    // An empty city finds nothing and leaves nothing chosen.
    if (index < 0 && !cidade.isEmpty()) {
        // A city no longer in the list still shows, so saving again keeps it.
        cid->addItem(cidade);
        index = cid->count() - 1;
    }
    cid->setCurrentIndex(index);
}

void CustomerRegister::cidades() {
    // Read before the dialog opens; the callback captures copies because it runs only when the
    // dialog closes.
    const QString chosen = cid->currentText();
    const QStringList before = CustomerRules(*session().base_dados).cityList();
    CityRegister cad_cid(
        [this, chosen, before] {
            carrega_cidades();
            // The customer keeps their city, unless it was just removed from the register.
            const bool removed = before.contains(chosen) && cid->findText(chosen, CityMatch) < 0;
            mostraCidade(removed ? QStringLiteral(" ") : chosen);
        },
        this);
    Services::opener().openModal(&cad_cid);
}

void CustomerRegister::focusOnArrival() {
    // session().cliente_novo decides this; otherwise focus stays where it arrived.
    if (session().cliente_novo)
        nom->setFocus();
}

bool CustomerRegister::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Command1 && event->type() == QEvent::FocusIn)
        focusOnArrival();
    // The event always goes on to RegisterWindow.
    return RegisterWindow::eventFilter(watched, event);
}

void CustomerRegister::showEvent(QShowEvent* event) {
    // Checked after RegisterWindow has handled the show, when the focus set in the constructor is
    // in place.
    RegisterWindow::showEvent(event);
    // The window opens with the focus on "&Novo"; the rule above applies to that arrival too.
    if (Command1->hasFocus() || focusWidget() == Command1)
        focusOnArrival();
}

void CustomerRegisterOpener::openCustomerRegister(const QString& fone) {
    CustomerRegister cad_cli(parent_);
    // A phone from the order desk prefills the field; an empty one leaves the blank mask.
    if (!fone.isEmpty())
        cad_cli.fon->setText(fone);
    Services::opener().openModal(&cad_cli);
}

} // namespace varunda
