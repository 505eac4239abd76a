/*
 * Maintains user accounts and their access rights through UserAccounts. List1 shows the user names
 * and the hidden List2 holds each user's code in the same row; picking a row loads that user into
 * the fields. The disabled code field tells saving apart: blank saves a new user, filled updates
 * that user. The ten check boxes map by position, through checks(), to the rights array of the
 * loaded, saved or cleared record. A stored password is never shown; after a load or a save the
 * field stays empty, and an empty field keeps the stored password.
 */
#include "userregister.h"

#include "changeguard.h"
#include "database.h"
#include "datetime.h"
#include "maskededit.h"
#include "services.h"
#include "session.h"
#include "startup.h"
#include "useraccounts.h"
#include "widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace varunda {

// Builds the widgets and layout, connects the buttons, fills the list, then creates the change
// guard and focuses "&Novo".
UserRegister::UserRegister(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("cad_usu"));
    setWindowTitle(QStringLiteral("Cadastro de Usuários"));

    Label1 = named<QLabel>("Label1", QStringLiteral("Código:"), this);
    cod = named<QLineEdit>("cod", this);
    Label2 = named<QLabel>("Label2", QStringLiteral("Usuário:"), this);
    usu = named<QLineEdit>("usu", this);
    Label3 = named<QLabel>("Label3", QStringLiteral("Senha:"), this);
    sen = named<QLineEdit>("sen", this);
    Label4 = named<QLabel>("Label4", QStringLiteral("Cadastro:"), this);
    // Date mask whose empty positions show as blanks.
    cad = named<MaskedEdit>("cad", QStringLiteral("##/##/####"), QLatin1Char(' '), this);
    Label5 = named<QLabel>("Label5", QStringLiteral("Usuários cadastrados:"), this);
    List1 = named<QListWidget>("List1", this);
    List2 = named<QListWidget>("List2", this);
    Frame1 = named<QGroupBox>("Frame1", QStringLiteral("Permissões de Acesso"), this);
    Check1 = named<QCheckBox>("Check1", QStringLiteral("Pedidos"), Frame1);
    Check2 = named<QCheckBox>("Check2", QStringLiteral("Cadastro de Produtos"), Frame1);
    Check3 = named<QCheckBox>("Check3", QStringLiteral("Cadastro de Clientes"), Frame1);
    Check4 = named<QCheckBox>("Check4", QStringLiteral("Relatórios"), Frame1);
    Check5 = named<QCheckBox>("Check5", QStringLiteral("Cadastro de Usuários"), Frame1);
    Check6 = named<QCheckBox>("Check6", QStringLiteral("Configurações"), Frame1);
    Check7 = named<QCheckBox>("Check7", QStringLiteral("Entrada de Produtos"), Frame1);
    Check8 = named<QCheckBox>("Check8", QStringLiteral("Backup"), Frame1);
    check9 = named<QCheckBox>("check9", QStringLiteral("Exclusão de Pedidos"), Frame1);
    Check10 = named<QCheckBox>("Check10", QStringLiteral("Entregas"), Frame1);
    Command1 = named<QPushButton>("Command1", QStringLiteral("&Novo"), this);
    Command2 = named<QPushButton>("Command2", QStringLiteral("&Gravar"), this);
    Command3 = named<QPushButton>("Command3", QStringLiteral("C&ancelar"), this);
    Command4 = named<QPushButton>("Command4", QStringLiteral("&Excluir"), this);
    Command10 = named<QPushButton>("Command10", QStringLiteral("&Fechar"), this);

    // Disabled: only the program writes the code, from a loaded or a saved record.
    cod->setEnabled(false);
    cod->setMaximumWidth(90);
    // Name and password are each limited to ten typed characters.
    limitTyping(usu, 10);
    limitTyping(sen, 10);
    sen->setEchoMode(QLineEdit::Password);
    sen->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    usu->setMinimumWidth(160);
    // Hidden: holds the code of each List1 row in the same row.
    List2->hide();
    List1->setMinimumSize(180, 150);
    Label1->setBuddy(cod);
    Label2->setBuddy(usu);
    Label3->setBuddy(sen);
    Label4->setBuddy(cad);
    Label5->setBuddy(List1);
    // With no auto-default button, Enter in a field presses none of them.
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

    // Three boxes per row: box index i goes to row i / 3, column i % 3; index 6 lands at row 2,
    // column 0, and index 9 alone on row 3.
    auto* rights = new QGridLayout(Frame1);
    const auto boxes = checks();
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

    // Tab starts at "&Novo", goes through the fields and every right box, then the buttons, and
    // ends at the list.
    setTabOrder(Command1, usu);
    setTabOrder(usu, sen);
    setTabOrder(sen, cad);
    setTabOrder(cad, Check1);
    for (int i = 0; i + 1 < int(boxes.size()); ++i)
        setTabOrder(boxes[i], boxes[i + 1]);
    setTabOrder(Check10, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);
    setTabOrder(Command4, Command10);
    setTabOrder(Command10, List1);

    // Every change of the current row loads that user; code that changes the row itself blocks
    // this signal.
    connect(List1, &QListWidget::currentRowChanged, this, [this] { List1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // "C&ancelar" only clears the fields; the focus stays where it is.
    connect(Command3, &QPushButton::clicked, this, [this] { limpa_campos(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command10, &QPushButton::clicked, this, &QDialog::close);

    // The list and the default date are set before the change guard is created.
    Form_Load();
    changes_ = new ChangeGuard(this);
    Command1->setFocus();
}

// The position in this array is the index into rights, both on load and on save.
std::array<QCheckBox*, 10> UserRegister::checks() const {
    return {Check1, Check2, Check3, Check4, Check5, Check6, Check7, Check8, check9, Check10};
}

// Names and codes are appended in pairs, so row i of List1 and row i of List2 are the same user.
void UserRegister::Form_Load() {
    UserAccounts accounts(*session().base_dados);
    const QSignalBlocker blocker(List1);
    // Blocked so filling the list does not load each user as its row becomes current.
    for (const auto& e : accounts.list()) {
        List1->addItem(e.usuario);
        List2->addItem(QString::number(e.codigo));
    }
    cad->setText(formatDate(Services::clock().today()));
    clearRights();
}

void UserRegister::clearRights() {
    // The first user of a file sets up the shop: saved as shown, they keep every window,
    // the users register included.
    const bool first = !startup::hasUsers();
    for (auto* box : checks())
        box->setChecked(first);
}

void UserRegister::limpa_campos() {
    cod->clear();
    usu->clear();
    sen->clear();
    // A user not stored yet has no password to keep, so the hint goes.
    sen->setPlaceholderText({});
    cad->setText(formatDate(Services::clock().today()));
    clearRights();
    // Nothing highlighted in the list while the fields show no user.
    const QSignalBlocker blocker(List1);
    List1->setCurrentRow(-1);
    // Null only before the constructor has created the guard.
    if (changes_)
        changes_->markUnchanged();
}

void UserRegister::List1_Click() {
    const int row = List1->currentRow();
    // Also ends here when no row is current (-1).
    if (row < 0 || row >= List2->count())
        return;
    List2->setCurrentRow(row);
    bool ok = false;
    // The code comes from the hidden list's row, not from the name shown.
    const std::int32_t codigo = List2->item(row)->text().toInt(&ok);
    if (!ok)
        return;
    const auto user = UserAccounts(*session().base_dados).load(codigo);
    // The user is no longer stored: the fields keep what they showed.
    if (!user)
        return;
    cod->setText(QString::number(user->codigo));
    usu->setText(user->usuario);
    // The stored password is never shown; an empty field keeps it when saving.
    sen->clear();
    sen->setPlaceholderText(QStringLiteral("(mantida se vazia)"));
    cad->setText(formatDate(user->data_cadastro));
    const auto boxes = checks();
    // Rights follow the order of checks(); rights[0] is "Pedidos".
    for (int i = 0; i < int(boxes.size()); ++i)
        boxes[i]->setChecked(user->rights[i]);
    changes_->markUnchanged();
}

void UserRegister::Command1_Click() {
    limpa_campos();
    // Focus goes to the name, the first field a new user needs.
    usu->setFocus();
}

void UserRegister::Command2_Click() {
    UserAccounts::Form form;
    form.cod = cod->text();
    form.usu = usu->text();
    form.sen = sen->text();
    form.cad = cad->text();
    const auto boxes = checks();
    for (int i = 0; i < int(boxes.size()); ++i)
        form.rights[i] = boxes[i]->isChecked();

    // The rules decide from form.cod whether this adds a user or updates one.
    const auto answer = UserAccounts(*session().base_dados).save(form);
    if (answer.done()) {
        // Shows the registration date as the rules stored it.
        cad->setText(answer.cad);
        // A new user is appended to both lists at the same row, keeping them paired; an update
        // leaves the lists as they are.
        if (answer.added) {
            const QSignalBlocker blocker(List1);
            List1->addItem(usu->text());
            List2->addItem(QString::number(answer.codigo));
        }
        // With the code now filled, a second "&Gravar" updates this user instead of adding
        // another.
        cod->setText(QString::number(answer.codigo));
        // The password now stored is not kept on screen either.
        sen->clear();
        sen->setPlaceholderText(QStringLiteral("(mantida se vazia)"));
        changes_->markUnchanged();
    }
    // The rules name the field at fault, but for the two that must both be filled: the name,
    // or the password a new user must have.
    Answer shown = answer;
    // Example: a new user (blank code) with a name but a blank password gets focus on the password
    // field; a blank name always gets focus on the name.
    if (shown.refused() && shown.focus.isEmpty()) {
        if (usu->text().trimmed().isEmpty())
            shown.focus = usu->objectName();
        else if (cod->text().isEmpty() && sen->text().trimmed().isEmpty())
            shown.focus = sen->objectName();
    }
    present(this, shown, AnswerBoxes::notices());
}

void UserRegister::Command4_Click() {
    auto& messages = Services::messages();
    bool ok = false;
    // A blank or non-numeric code fails the conversion, so nothing is deleted.
    const std::int32_t codigo = cod->text().trimmed().toInt(&ok);
    if (!ok) {
        messages.information(this, QStringLiteral("Escolha o usuário a excluir."));
        return;
    }
    if (!messages.destructiveQuestion(this, QStringLiteral("Você confirma a exclusão?")))
        return;
    // Refused or failed: the lists and fields stay as they are.
    if (!present(this, UserAccounts(*session().base_dados).remove(codigo), AnswerBoxes::notices()))
        return;
    // The entries of the deleted code go, whichever entry happens to be selected.
    {
        const QSignalBlocker blocker(List1);
        const QString key = QString::number(codigo);
        // Walked from the last row, so taking a row out does not shift rows still to be checked;
        // each List2 row is removed together with its List1 row to keep them paired.
        for (int row = List2->count() - 1; row >= 0; --row) {
            if (List2->item(row)->text() == key) {
                delete List2->takeItem(row);
                delete List1->takeItem(row);
            }
        }
    }
    // The deleted user's data leaves the fields; clearing also marks them unchanged.
    limpa_campos();
}

} // namespace varunda
