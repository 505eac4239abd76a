/*
 * Shows the login dialog and hands the run over to a main window once an operator is identified.
 * `run()` calls `load()`, which opens the database and then `prepare()`, before the dialog is
 * shown modally; `changeOperator()` skips the opening and calls `prepare()` directly.
 * `Command1_Click` looks the typed name up in usuarios, checks the password and counts wrong
 * tries, then `enter()` fills the session, builds the desk with the factory, shows it and accepts.
 * Two pieces of shared state decide every outcome: `desk_` is set only by a login, and
 * `Services::programEnd()` records that the run has ended.
 */
#include "loginwindow.h"

#include "access.h"
#include "database.h"
#include "passwords.h"
#include "schema.h"
#include "services.h"
#include "startup.h"
#include "widgets.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace varunda {

// The factory is kept, not called: a desk is built only in `enter()`, after a login.
LoginWindow::LoginWindow(DeskFactory deskFactory, QWidget* parent)
    : QDialog(parent), deskFactory_(std::move(deskFactory)) {
    setObjectName(QStringLiteral("acesso"));
    setWindowTitle(QStringLiteral("Acesso ao Sistema"));

    Label9 = named<QLabel>("Label9", QStringLiteral("Sistema de Gerenciamento de Tele Entrega"), this);
    Label3 = named<QLabel>("Label3", QStringLiteral("Varunda - Versão"), this);
    Label4 = named<QLabel>("Label4", this);
    Label1 = named<QLabel>("Label1", QStringLiteral("Usuário:"), this);
    usu = named<QLineEdit>("usu", this);
    Label2 = named<QLabel>("Label2", QStringLiteral("Senha:"), this);
    sen = named<QLineEdit>("sen", this);
    Command1 = named<QPushButton>("Command1", QStringLiteral("&OK"), this);
    Command2 = named<QPushButton>("Command2", QStringLiteral("&Cancelar"), this);
    Label6 = named<QLabel>("Label6", this);
    Line1 = named<QFrame>("Line1", this);

    QFont title = Label9->font();
    // The title grows to 1.35 times the default size, e.g. 10 pt becomes 13.5 pt, then turns bold.
    title.setPointSizeF(title.pointSizeF() * 1.35);
    title.setBold(true);
    Label9->setFont(title);
    Label9->setAlignment(Qt::AlignCenter);
    QFont version = Label3->font();
    version.setBold(true);
    Label3->setFont(version);
    Label4->setFont(version);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Label6->setWordWrap(true);
    Label6->setAlignment(Qt::AlignCenter);
    Label6->setStyleSheet(QStringLiteral("color: #a33;"));

    limitTyping(usu, 10);
    sen->setEchoMode(QLineEdit::Password);
    sen->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    Label1->setBuddy(usu);
    Label2->setBuddy(sen);
    // The dialog filters both fields' events so that `eventFilter` can select their text when they
    // take focus.
    usu->installEventFilter(this);
    sen->installEventFilter(this);

    // Enter is handled by the fields themselves, so no button takes it as a default.
    for (auto* b : {Command1, Command2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(96);
    }
    Command1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    Command2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    auto* versionRow = new QHBoxLayout;
    versionRow->addStretch();
    versionRow->addWidget(Label3);
    versionRow->addWidget(Label4);
    versionRow->addStretch();

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0, Qt::AlignRight);
    fields->addWidget(usu, 0, 1);
    fields->addWidget(Label2, 1, 0, Qt::AlignRight);
    fields->addWidget(sen, 1, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(Label9);
    layout->addLayout(versionRow);
    layout->addWidget(Line1);
    layout->addLayout(fields);
    layout->addWidget(Label6);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // Tab moves from the name to the password, then to OK and to Cancelar.
    setTabOrder(usu, sen);
    setTabOrder(sen, Command1);
    setTabOrder(Command1, Command2);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Cancelar ends the program with code 0 directly, not through `reject()`; `run()` then returns
    // that code.
    connect(Command2, &QPushButton::clicked, this, [] { Services::programEnd().end(0); });
    connect(usu, &QLineEdit::returnPressed, this, [this] { usu_KeyReturn(); });
    // Enter in the password field tries the login at once; Enter in the name field goes through
    // `usu_KeyReturn`.
    connect(sen, &QLineEdit::returnPressed, this, [this] { Command1_Click(); });
}

// Any outcome other than Opened or Created returns false without calling `prepare()`, so `run()`
// never shows the window.
bool LoginWindow::load() {
    erros_senha = 0;
    Label4->setText(schema::versionLabel());
    const auto outcome = startup::openDatabase(this);
    if (outcome != startup::Outcome::Opened && outcome != startup::Outcome::Created)
        return false;
    prepare();
    return true;
}

void LoginWindow::prepare() {
    erros_senha = 0;
    Label4->setText(schema::versionLabel());
    const bool nobody = !startup::hasUsers();
    usu->setEnabled(!nobody);
    sen->setEnabled(!nobody);
    Label6->clear();
    // The default is set or cleared each time, so it does not stay on once users exist.
    Command1->setDefault(nobody);
    if (nobody) {
        Label6->setText(QStringLiteral("Não há usuários cadastrados, clique em OK."));
        // Both fields are off, so Enter goes to OK.
        Command1->setFocus();
    } else {
        usu->setFocus();
    }
}

// Gives an exit code when the program has ended or nobody logged in, and nullopt only when a desk
// exists and the run goes on. For example, a failed `load()` leaves `desk_` null, so the code is
// returned without the window ever showing.
std::optional<int> LoginWindow::run() {
    if (load()) {
        Services::opener().openModal(this);
        // What was opened is told even when nobody got in.
        if (!desk_)
            qInfo("%s", qUtf8Printable(startup::startLine(std::nullopt)));
    }
    if (Services::programEnd().ended() || !desk_)
        return Services::programEnd().exitCode();
    return std::nullopt;
}

// `changing_` makes `enter()` log a change of operator instead of the start line.
bool LoginWindow::changeOperator() {
    changing_ = true;
    prepare();
    Services::opener().openModal(this);
    if (!desk_) {
        qInfo("Troca de usuário: acesso encerrado sem operador.");
        // Closed some other way than the window's own: the end is the same.
        Services::programEnd().end(0);
    }
    return desk_ && !Services::programEnd().ended();
}

// Escape and closing the window arrive here. The run ends only while there is no desk, so
// rejecting after a login leaves the program running.
void LoginWindow::reject() {
    // Closing the window before a login leaves nothing else running.
    QDialog::reject();
    if (!desk_)
        Services::programEnd().end(0);
}

// Selecting all on focus lets typing replace what was there. The event is always passed on, never
// swallowed.
bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == usu || watched == sen))
        static_cast<QLineEdit*>(watched)->selectAll();
    return QDialog::eventFilter(watched, event);
}

// With a password already typed, Enter in the name field logs in; otherwise it moves to the
// password.
void LoginWindow::usu_KeyReturn() {
    if (!sen->text().isEmpty())
        Command1_Click();
    else
        sen->setFocus();
}

void LoginWindow::Command1_Click() {
    // A repeated click or Enter after a login, or after the run has ended, does nothing.
    if (desk_ || Services::programEnd().ended())
        return;
    auto& db = *session().base_dados;
    // Without registered users, anyone enters with the noUsers rights and an empty name.
    if (!startup::hasUsers()) {
        AccessRights nobody;
        nobody.noUsers = true;
        enter(nobody, QString());
        return;
    }

    auto& messages = Services::messages();
    // A name or password of blanks alone counts as empty, though the comparisons below use the
    // text as typed.
    if (usu->text().trimmed().isEmpty() || sen->text().trimmed().isEmpty()) {
        messages.exclamation(this, QStringLiteral("Preencha usuário e senha."));
        return;
    }
    // The name is compared as typed, spaces included, but regardless of letter case, as
    // the files' older engine compared text ("ANA" is "ana"); the first match wins. The few
    // users are compared here rather than in SQL, whose case folding stops at ASCII.
    auto user = db.query(QStringLiteral("select * from usuarios"));
    bool found = false;
    // The loop stops on the first match, so `user` stays on that row for the reads below.
    while (!found && user.next())
        found = user.text(u"usuario").value_or(QString()).compare(usu->text(), Qt::CaseInsensitive) == 0;
    if (!found) {
        // The name typed is left out: it may be a password typed in the wrong field.
        qWarning("Acesso recusado: usuário não existente.");
        messages.information(this, QStringLiteral("Usuário não existente."));
        usu->setFocus();
        return;
    }
    // The name as stored: typing "ana" finds "ANA", and "ANA" is what goes to the session and the
    // update.
    const QString storedName = user.text(u"usuario").value_or(QString());
    const QString stored = user.text(u"senha").value_or(QString());
    if (!passwords::matches(stored, sen->text())) {
        // Wrong tries add up across clicks and are set back to zero only by `load()` and
        // `prepare()`.
        ++erros_senha;
        qWarning("Acesso recusado: senha incorreta do usuário \"%s\" (tentativa %d de 3).",
                 qUtf8Printable(storedName), int(erros_senha));
        messages.error(this, QStringLiteral("Senha incorreta."));
        // The first and second wrong passwords give the field back with its text selected; the
        // third ends the program with code 0.
        if (erros_senha == 3) {
            qWarning("Acesso encerrado: número máximo de tentativas esgotado.");
            messages.error(this, QStringLiteral("Número máximo de tentativas esgotado."));
            Services::programEnd().end(0);
            return;
        }
        sen->setFocus();
        sen->selectAll();
        return;
    }
    // Rights are read from the matched row before any update touches it.
    const AccessRights rights = access::rightsOf(user);
    if (!passwords::isHash(stored)) {
        // A password scrambled by an older release: keep only a hash from now on. A file
        // that cannot take the hash yet keeps the old form; the login itself stands.
        try {
            // The update matches the old stored value too, so a password changed meanwhile at
            // another desk is not overwritten.
            db.exec(QStringLiteral("update usuarios set senha = ? where usuario = ? and senha = ?"),
                    {passwords::hash(sen->text()), storedName, stored});
        } catch (const db::Error&) {
        }
    }
    enter(rights, storedName);
}

// Session fields are set before the desk is made, so they already hold the new operator when its
// rights and key caption are applied.
void LoginWindow::enter(const AccessRights& rights, const QString& usuario) {
    session().rights = rights;
    session().usuario = usuario;
    session().keyCaption = access::keyCaption(*session().base_dados);

    if (changing_)
        qInfo("Troca de usuário: %s.",
              qUtf8Printable(usuario.isEmpty() ? QStringLiteral("sem usuários cadastrados")
                                               : QStringLiteral("operador \"%1\"").arg(usuario)));
    else
        qInfo("%s", qUtf8Printable(startup::startLine(usuario)));

    // A non-null `desk_` is what `run`, `changeOperator`, `reject` and `Command1_Click` take as a
    // successful login.
    desk_ = deskFactory_();
    desk_->applyRights(rights);
    desk_->setKeyCaption(session().keyCaption);
    // Shown before the login closes: a run whose last window closed would end.
    desk_->showDesk();
    // `accept()` closes the modal dialog, so the `openModal` call in `run` or `changeOperator`
    // returns.
    accept();
}

} // namespace varunda
