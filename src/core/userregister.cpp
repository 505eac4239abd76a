/*
 * Keeps the users register in the database and shows it in a dialog. UserAccounts reads and writes
 * the usuarios rows (code, name, password hash, registration date and nine right columns), while
 * UserRegister builds the window and calls it. The visible list List1 holds names and the hidden
 * List2 holds the matching codes row for row. Clicking a name loads that user into the fields,
 * Gravar packs the fields into a Form for save(), and Excluir removes the code and its entries
 * from both lists. Each handler opens its own UserAccounts on the session's database.
 */
#include "userregister.h"

#include "database.h"
#include "datetime.h"
#include "maskededit.h"
#include "passwords.h"
#include "services.h"
#include "session.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace varunda {

namespace {

// Column of each right, in the order of the check boxes.
constexpr std::array<const char16_t*, 9> RightColumns = {u"ped", u"pro", u"cli", u"rel", u"usu",
                                                         u"con", u"ent", u"bac", u"exc"};

} // namespace

// ---- UserAccounts ---------------------------------------------------------------------------

UserAccounts::UserAccounts(db::Database& db) : db_(db) {}

// Sorted by name with the ptbr collation; a null code reads as 0 and a null name as empty.
// Form_Load adds these in order to both lists, so row i of List1 and List2 is the same user.
QList<UserAccounts::Entry> UserAccounts::list() {
    QList<Entry> out;
    auto st = db_.query(QStringLiteral("select codigo, usuario from usuarios order by usuario collate ptbr"));
    while (st.next())
        out.append(
            {std::int32_t(st.integer(u"codigo").value_or(0)), st.text(u"usuario").value_or(QString())});
    return out;
}

// Reads only the first row with that code; nullopt when none. Each right is read by the column
// name RightColumns gives at the same index as its check box; a null right reads as false.
std::optional<UserAccounts::User> UserAccounts::load(std::int32_t codigo) {
    // The password column is not even read: nothing on screen may show it.
    auto st = db_.query(QStringLiteral("select codigo, usuario, data_cadastro, ped, pro, cli, rel, usu, con, "
                                       "ent, bac, exc from usuarios where codigo = ?"),
                        {codigo});
    if (!st.next())
        return std::nullopt;
    User u;
    u.codigo = std::int32_t(st.integer(u"codigo").value_or(0));
    u.usuario = st.text(u"usuario").value_or(QString());
    u.data_cadastro = st.date(u"data_cadastro").value_or(QDate());
    for (int i = 0; i < int(RightColumns.size()); ++i)
        u.rights[i] = st.boolean(QStringView(RightColumns[i])).value_or(false);
    return u;
}

// The highest stored code plus one: codes 3 and 7 give 8. An empty table gives a null max, so the
// answer is 1.
std::int32_t UserAccounts::nextCode() {
    auto st = db_.query(QStringLiteral("select max(codigo) as maior from usuarios"));
    if (st.next()) {
        if (const auto highest = st.integer(u"maior"))
            return std::int32_t(*highest + 1);
    }
    return 1;
}

// The four-digit form goes through parseDate first. Only the first eight characters are matched,
// so a masked field's trailing blanks do no harm: "14/03/26  " gives 14 March 2026. An impossible
// day such as 31/02/26 gives nullopt.
std::optional<QDate> UserAccounts::registrationDate(const QString& text) {
    if (const auto full = parseDate(text))
        return full;
    // A date typed with a two-digit year, as the old date conversion read it.
    static const QRegularExpression shortForm(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{2})$"));
    const auto m = shortForm.match(text.left(8));
    if (!m.hasMatch())
        return std::nullopt;
    // Years 00..29 fall in the 2000s and 30..99 in the 1900s: 26 gives 2026, 45 gives 1945.
    const int yy = m.captured(3).toInt();
    const QDate d(yy < 30 ? 2000 + yy : 1900 + yy, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// result.cad starts as the typed text, so an early refusal leaves the field as it was. Only a save
// that passes every check replaces it with the normalised date.
UserAccounts::SaveResult UserAccounts::save(const Form& form) {
    SaveResult result;
    result.cad = form.cad;

    bool known = false;
    // An empty or non-numeric code leaves known false, and the user is then treated as new.
    const std::int32_t code = form.cod.trimmed().toInt(&known);
    bool existing = false;
    try {
        // The table is read only when the code parsed. A read failure ends the save before
        // anything is checked or written.
        if (known) {
            auto row = db_.query(QStringLiteral("select codigo from usuarios where codigo = ?"), {code});
            existing = row.next();
        }
    } catch (const db::Error& e) {
        qWarning("users register: reading the user failed: %s", e.what());
        result.outcome = Outcome::Failed;
        return result;
    }

    // An existing user keeps the stored password when the field is left empty; a password
    // made only of spaces is refused like a missing one.
    const bool keepPassword = existing && form.sen.isEmpty();
    // A name of spaces is refused. The password may be empty only for an existing user. A password
    // of spaces is not empty, so it does not keep the stored one, and it then fails the trimmed
    // check.
    if (form.usu.trimmed().isEmpty() || (!keepPassword && form.sen.trimmed().isEmpty())) {
        result.outcome = Outcome::MissingNameOrPassword;
        return result;
    }
    const auto date = registrationDate(form.cad);
    if (!date) {
        result.outcome = Outcome::InvalidDate;
        return result;
    }
    // The date is echoed back in the program's own format, so "14/03/26" reads afterwards as a
    // four-digit year.
    result.cad = formatDate(*date);

    try {
        const auto r = form.rights;
        // There are three writes: an insert for an unknown code, an update that leaves senha
        // alone, and an update with a new hash.
        if (!existing) {
            // A code shown for a row that is gone is given again to the same record.
            const std::int32_t codigo = known ? code : nextCode();
            // A known code that has no row is reused; only an empty or non-numeric code takes
            // nextCode(). The values follow the column list, with the rights in RightColumns
            // order.
            db_.exec(QStringLiteral(
                         "insert into usuarios (codigo, usuario, senha, data_cadastro, ped, pro, cli, "
                         "rel, usu, con, ent, bac, exc) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {codigo, form.usu, passwords::hash(form.sen), *date, r[0], r[1], r[2], r[3], r[4], r[5],
                      r[6], r[7], r[8]});
            result.codigo = codigo;
            result.added = true;
        } else if (keepPassword) {
            // senha is left out of the statement, so the stored hash stays as it is.
            db_.exec(QStringLiteral(
                         "update usuarios set usuario = ?, data_cadastro = ?, ped = ?, pro = ?, cli = ?, "
                         "rel = ?, usu = ?, con = ?, ent = ?, bac = ?, exc = ? where codigo = ?"),
                     {form.usu, *date, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], code});
            result.codigo = code;
        } else {
            // The typed password is hashed again here; the clear text is never stored.
            db_.exec(QStringLiteral("update usuarios set usuario = ?, senha = ?, data_cadastro = ?, ped = ?, "
                                    "pro = ?, cli = ?, rel = ?, usu = ?, con = ?, ent = ?, bac = ?, exc = ? "
                                    "where codigo = ?"),
                     {form.usu, passwords::hash(form.sen), *date, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                      r[7], r[8], code});
            result.codigo = code;
        }
    } catch (const std::exception& e) {
        // Any exception, whether from the engine or from hashing, is logged and reported as
        // Failed. added is reset so that the window does not list a row.
        qWarning("users register: saving failed: %s", e.what());
        result.outcome = Outcome::Failed;
        result.added = false;
    }
    return result;
}

// Deletes every row with that code. It is false only when the engine throws, so a code with no row
// still answers true.
bool UserAccounts::remove(std::int32_t codigo) {
    try {
        db_.exec(QStringLiteral("delete from usuarios where codigo = ?"), {codigo});
        return true;
    } catch (const db::Error& e) {
        qWarning("users register: deletion failed: %s", e.what());
        return false;
    }
}

// ---- UserRegister ---------------------------------------------------------------------------

UserRegister::UserRegister(QWidget* parent) : QDialog(parent) {
    // The object names repeat the member names, so findChild can reach each widget by them.
    setObjectName(QStringLiteral("cad_usu"));
    setWindowTitle(QStringLiteral("Cadastro de Usuários"));

    // Sets the object name and hands back the same pointer with its own type, so each assignment
    // keeps the widget's class.
    auto named = [this](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    Label1 = named(new QLabel(QStringLiteral("Código:"), this), "Label1");
    cod = named(new QLineEdit(this), "cod");
    Label2 = named(new QLabel(QStringLiteral("Usuário:"), this), "Label2");
    usu = named(new QLineEdit(this), "usu");
    Label3 = named(new QLabel(QStringLiteral("Senha:"), this), "Label3");
    sen = named(new QLineEdit(this), "sen");
    Label4 = named(new QLabel(QStringLiteral("Cadastro:"), this), "Label4");
    cad = named(new MaskedEdit(QStringLiteral("##/##/####"), QLatin1Char(' '), this), "cad");
    Label5 = named(new QLabel(QStringLiteral("Usuários cadastrados:"), this), "Label5");
    List1 = named(new QListWidget(this), "List1");
    // List2 stays hidden and holds each listed user's code in the row of its name in List1.
    List2 = named(new QListWidget(this), "List2");
    Frame1 = named(new QGroupBox(QStringLiteral("Permissões de Acesso"), this), "Frame1");
    Check1 = named(new QCheckBox(QStringLiteral("Pedidos"), Frame1), "Check1");
    Check2 = named(new QCheckBox(QStringLiteral("Cadastro de Produtos"), Frame1), "Check2");
    Check3 = named(new QCheckBox(QStringLiteral("Cadastro de Clientes"), Frame1), "Check3");
    Check4 = named(new QCheckBox(QStringLiteral("Relatórios"), Frame1), "Check4");
    Check5 = named(new QCheckBox(QStringLiteral("Cadastro de Usuários"), Frame1), "Check5");
    Check6 = named(new QCheckBox(QStringLiteral("Configurações"), Frame1), "Check6");
    Check7 = named(new QCheckBox(QStringLiteral("Entrada de Produtos"), Frame1), "Check7");
    Check8 = named(new QCheckBox(QStringLiteral("Backup"), Frame1), "Check8");
    check9 = named(new QCheckBox(QStringLiteral("Exclusão de Pedidos"), Frame1), "check9");
    Command1 = named(new QPushButton(QStringLiteral("&Novo"), this), "Command1");
    Command2 = named(new QPushButton(QStringLiteral("&Gravar"), this), "Command2");
    Command3 = named(new QPushButton(QStringLiteral("C&ancelar"), this), "Command3");
    Command4 = named(new QPushButton(QStringLiteral("&Excluir"), this), "Command4");
    Command10 = named(new QPushButton(QStringLiteral("Fechar"), this), "Command10");

    // The code is never typed: only List1_Click and Command2_Click fill it.
    cod->setEnabled(false);
    cod->setMaximumWidth(90);
    // Names and passwords are capped at ten characters.
    usu->setMaxLength(10);
    sen->setMaxLength(10);
    sen->setEchoMode(QLineEdit::Password);
    sen->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    usu->setMinimumWidth(160);
    List2->hide();
    List1->setMinimumSize(180, 150);
    Label1->setBuddy(cod);
    Label2->setBuddy(usu);
    Label3->setBuddy(sen);
    Label4->setBuddy(cad);
    Label5->setBuddy(List1);
    // With autoDefault off, Enter in a field does not press whichever button last had focus.
    for (auto* b : {Command1, Command2, Command3, Command4, Command10}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
    }

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0, Qt::AlignRight);
    fields->addWidget(cod, 0, 1, Qt::AlignLeft);
    fields->addWidget(Label2, 1, 0, Qt::AlignRight);
    fields->addWidget(usu, 1, 1);
    fields->addWidget(Label3, 2, 0, Qt::AlignRight);
    fields->addWidget(sen, 2, 1);
    fields->addWidget(Label4, 3, 0, Qt::AlignRight);
    fields->addWidget(cad, 3, 1, Qt::AlignLeft);
    fields->setRowStretch(4, 1);
    fields->setColumnStretch(1, 1);

    auto* list = new QVBoxLayout;
    list->addWidget(Label5);
    list->addWidget(List1);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addSpacing(16);
    top->addLayout(list, 1);

    auto* rights = new QGridLayout(Frame1);
    const auto boxes = checks();
    // Three boxes per row: index 4 (Check5) lands in row 1, column 1, and the nine boxes fill a
    // 3×3 grid.
    for (int i = 0; i < int(boxes.size()); ++i)
        rights->addWidget(boxes[i], i / 3, i % 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    buttons->addStretch();
    buttons->addWidget(Command10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);

    // Tab runs from Novo through the fields, the right boxes in checks() order and the buttons,
    // then ends on the list.
    setTabOrder(Command1, usu);
    setTabOrder(usu, sen);
    setTabOrder(sen, cad);
    setTabOrder(cad, Check1);
    for (int i = 0; i + 1 < int(boxes.size()); ++i)
        setTabOrder(boxes[i], boxes[i + 1]);
    setTabOrder(check9, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command10);
    setTabOrder(Command10, List1);

    // currentRowChanged fires on changes made by code too, which is why the filling and clearing
    // code blocks List1's signals.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { limpa_campos(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    // Fechar closes the dialog without a result.
    connect(Command10, &QPushButton::clicked, this, &QDialog::reject);

    // The list and today's date are in place before the window is shown, and focus starts on Novo.
    Form_Load();
    Command1->setFocus();
}

// The order is the index of each right: position i matches RightColumns[i] and form.rights[i], and
// Check5 at index 4 is the users register's own right.
std::array<QCheckBox*, 9> UserRegister::checks() const {
    return {Check1, Check2, Check3, Check4, Check5, Check6, Check7, Check8, check9};
}

// The blocker keeps filling the list from loading a user into the fields.
void UserRegister::Form_Load() {
    UserAccounts accounts(*session().base_dados);
    const QSignalBlocker blocker(List1);
    for (const auto& e : accounts.list()) {
        List1->addItem(e.usuario);
        List2->addItem(QString::number(e.codigo));
    }
    cad->setText(formatDate(Services::clock().today()));
}

// The placeholder goes too: with no user shown, no stored password can be kept.
void UserRegister::limpa_campos() {
    cod->clear();
    usu->clear();
    sen->clear();
    sen->setPlaceholderText({});
    cad->setText(formatDate(Services::clock().today()));
    for (auto* box : checks())
        box->setChecked(false);
    // Nothing highlighted in the list while the fields show no user.
    const QSignalBlocker blocker(List1);
    List1->setCurrentRow(-1);
}

// The row is checked against List2 too, since the code is read from the same row there.
void UserRegister::List1_Click() {
    const int row = List1->currentRow();
    if (row < 0 || row >= List2->count())
        return;
    List2->setCurrentRow(row);
    bool ok = false;
    const std::int32_t codigo = List2->item(row)->text().toInt(&ok);
    if (!ok)
        return;
    // A user deleted by another desk since the list was filled gives nullopt, and the fields keep
    // what they showed.
    const auto user = UserAccounts(*session().base_dados).load(codigo);
    if (!user)
        return;
    cod->setText(QString::number(user->codigo));
    usu->setText(user->usuario);
    // The stored password is never shown; an empty field keeps it when saving.
    sen->clear();
    sen->setPlaceholderText(QStringLiteral("(mantida se vazia)"));
    cad->setText(formatDate(user->data_cadastro));
    const auto boxes = checks();
    for (int i = 0; i < int(boxes.size()); ++i)
        boxes[i]->setChecked(user->rights[i]);
}

void UserRegister::Command1_Click() {
    limpa_campos();
    usu->setFocus();
}

// Reads every field into a Form and shows save()'s outcome. Only Saved goes on to update the
// window.
void UserRegister::Command2_Click() {
    UserAccounts::Form form;
    form.cod = cod->text();
    form.usu = usu->text();
    form.sen = sen->text();
    form.cad = cad->text();
    const auto boxes = checks();
    for (int i = 0; i < int(boxes.size()); ++i)
        form.rights[i] = boxes[i]->isChecked();

    auto& messages = Services::messages();
    const auto result = UserAccounts(*session().base_dados).save(form);
    switch (result.outcome) {
    case UserAccounts::Outcome::MissingNameOrPassword:
        messages.information(this, QStringLiteral("Campos obrigatórios: Usuário e senha."));
        return;
    case UserAccounts::Outcome::InvalidDate:
        messages.information(this, QStringLiteral("Data de cadastro inválida."));
        cad->setFocus();
        return;
    case UserAccounts::Outcome::Failed:
        messages.information(this, QStringLiteral("Não foi possível gravar os dados do usuário."));
        return;
    case UserAccounts::Outcome::Saved:
        break;
    }
    cad->setText(result.cad);
    // A new user is appended at the end of both lists, out of name order until the window is
    // opened again. The blocker keeps the row from being reloaded.
    if (result.added) {
        const QSignalBlocker blocker(List1);
        List1->addItem(usu->text());
        List2->addItem(QString::number(result.codigo));
    }
    cod->setText(QString::number(result.codigo));
    // The password now stored is not kept on screen either.
    sen->clear();
    sen->setPlaceholderText(QStringLiteral("(mantida se vazia)"));
    messages.information(this, QStringLiteral("Dados gravados com sucesso."));
}

void UserRegister::Command4_Click() {
    auto& messages = Services::messages();
    bool ok = false;
    // An empty code field means no user is shown, so there is nothing to delete.
    const std::int32_t codigo = cod->text().trimmed().toInt(&ok);
    if (!ok) {
        messages.information(this, QStringLiteral("Escolha o usuário a excluir."));
        return;
    }
    if (!messages.question(this, QStringLiteral("Você confirma a exclusão?")))
        return;
    // Answers false only on an engine error; a code already gone elsewhere still counts as deleted
    // here.
    if (!UserAccounts(*session().base_dados).remove(codigo)) {
        messages.information(this, QStringLiteral("Não foi possível excluir o usuário."));
        return;
    }
    // The entries of the deleted code go, whichever entry happens to be selected.
    {
        const QSignalBlocker blocker(List1);
        const QString key = QString::number(codigo);
        // The walk goes backwards so that taking a row does not shift those still to visit. Rows
        // are taken from both lists at the same index, so they stay paired, and every entry with
        // the code goes, as in the table.
        for (int row = List2->count() - 1; row >= 0; --row) {
            if (List2->item(row)->text() == key) {
                delete List2->takeItem(row);
                delete List1->takeItem(row);
            }
        }
    }
    // The deleted user's data leaves the fields and the list selection is cleared.
    limpa_campos();
}

} // namespace varunda
