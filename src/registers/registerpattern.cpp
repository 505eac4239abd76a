/*
 * Shared rules of the register windows: code text and parsing, the next code from the highest
 * stored one, the write lock taken for a save, case-insensitive name comparison and deletion
 * inside one transaction. RegisterWindow creates the Novo/Gravar/Cancelar/Excluir/Consultar/Fechar
 * buttons and connects them to the virtual limpa_campos, grava, exclui and consulta, and it holds
 * the ChangeGuard that markUnchanged resets. A subclass creates its fields and then calls arrange
 * once, which lays out the fields above the buttons and sets the tab order. openLookup runs a
 * modal LookupDialog whose fill callback reaches the session database.
 */
#include "registerpattern.h"

#include "changeguard.h"
#include "database.h"
#include "failedanswer.h"
#include "lookupdialog.h"
#include "services.h"
#include "session.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

namespace varunda {

namespace registerpattern {

QString codeText(std::int64_t code) {
    // Left-justified with spaces: 42 becomes "42" followed by spaces up to CodeWidth.
    return QString::number(code).leftJustified(CodeWidth, QLatin1Char(' '));
}

std::optional<std::int64_t> parseCode(const QString& text) {
    const QString t = text.trimmed();
    // The ten-digit limit keeps toLongLong within range before the 32-bit check: "2147483648" has
    // ten digits, parses, and is refused below.
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    // Only digits are accepted, so "-3" and "1 2" are refused.
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 code = t.toLongLong(&ok);
    // The code columns hold 32-bit numbers.
    if (!ok || code > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return code;
}

std::int64_t nextCode(db::Database& db, const QString& table) {
    // Only the register tables get here; names are never typed by the operator.
    Q_ASSERT(table == QLatin1String("produtos") || table == QLatin1String("clientes") ||
             table == QLatin1String("entregadores"));
    // An empty table still gives one row with a null max, read as 0 below, so the first code is 1;
    // with codes up to 17 the next is 18, and gaps are never reused.
    auto row = db.query(QStringLiteral("select max(codigo) as codigo from ") + table);
    if (!row.next())
        return 1;
    return row.integer(u"codigo").value_or(0) + 1;
}

void lockForSaving(db::Database& db, const QString& table) {
    // The code indexes are not unique and the duplicate checks are read before the write; a
    // lock for the length of the save keeps both true between desks without a change of the
    // schema. Names are the program's own, never typed by the operator.
    Q_ASSERT(table == QLatin1String("produtos") || table == QLatin1String("clientes") ||
             table == QLatin1String("bairros") || table == QLatin1String("entregadores"));
    db.lockForWriting(table);
}

bool sameButCase(const QString& a, const QString& b) {
    // Folds case only: "Açaí" and "AÇAÍ" match, "Açaí" and "Acai" do not.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<std::int64_t> newCode(db::Database& db, const QString& table) {
    const std::int64_t code = nextCode(db, table);
    // Beyond HighestCode there is no code to give; callers refuse with NoCodeLeft.
    if (code > HighestCode)
        return std::nullopt;
    return code;
}

Removal removeRecord(db::Database& db, const std::function<QString()>& refusal,
                     const std::function<int()>& deletion) {
    bool removed = false;
    try {
        db::Transaction tx(db);
        // The refusal is checked inside the transaction, so the check and the delete see the same
        // state.
        if (const QString reason = refusal(); !reason.isEmpty())
            return Answer::refused(reason);
        // Zero deleted rows still commits and is answered ok, with removed false.
        removed = deletion() > 0;
        tx.commit();
    } catch (const db::Error& e) {
        return failedAnswer(e, DeleteFailed);
    }
    return {Answer::ok(), removed};
}

} // namespace registerpattern

RegisterWindow::RegisterWindow(const QString& name, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName(name);
    setWindowTitle(caption);

    auto button = [this](const char* objectName, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(objectName));
        // Enter belongs to the fields; no button takes it as the default.
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
        return b;
    };
    Command1 = button("Command1", QStringLiteral("&Novo"));
    Command2 = button("Command2", QStringLiteral("&Gravar"));
    Command3 = button("Command3", QStringLiteral("C&ancelar"));
    Command4 = button("Command4", QStringLiteral("&Excluir"));
    Command5 = button("Command5", QStringLiteral("&Consultar"));
    Command10 = button("Command10", QStringLiteral("&Fechar"));

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(6);
    // The buttons sit in this order along the bottom of every register.
    for (QPushButton* b : {Command1, Command2, Command3, Command4, Command5, Command10})
        buttons_->addWidget(b);

    // Counts changes to the fields; markUnchanged resets it and mayShowRow asks it before moving
    // to another row.
    changes_ = new ChangeGuard(this);

    // Novo and Cancelar both clear and mark unchanged; only Novo moves the focus to the subclass's
    // first field.
    connect(Command1, &QPushButton::clicked, this, [this] {
        limpa_campos();
        markUnchanged();
        firstField()->setFocus();
    });
    connect(Command2, &QPushButton::clicked, this, [this] { grava(); });
    connect(Command3, &QPushButton::clicked, this, [this] {
        limpa_campos();
        markUnchanged();
    });
    connect(Command4, &QPushButton::clicked, this, [this] { exclui(); });
    connect(Command5, &QPushButton::clicked, this, [this] { consulta(); });
    connect(Command10, &QPushButton::clicked, this, &QDialog::close);
}

void RegisterWindow::arrange(QGridLayout* fields, const QList<QWidget*>& order) {
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    // Installs the window's layout, so arrange is meant to run once, after the subclass has built
    // its fields.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(14);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons_);
    // Each widget is chained to the one after it: A then B, B then C, and so on.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void RegisterWindow::openLookup(const LookupKind& kind,
                                const std::function<bool(db::Database&, std::int64_t)>& fill) {
    db::Database& db = *session().base_dados;
    LookupDialog dialog(
        kind, db, [&db, &fill](std::int64_t codigo) { return fill(db, codigo); }, this);
    Services::opener().openModal(&dialog);
}

void RegisterWindow::markUnchanged() {
    changes_->markUnchanged();
}

// True when the change guard allows leaving the current row; otherwise the list is moved back to
// previousRow after the current event and false is returned.
bool RegisterWindow::mayShowRow(QTableWidget* list, int previousRow, bool& loading) {
    if (changes_->mayClose())
        return true;
    // Put back once the click or key that moved the row is done with it.
    QTimer::singleShot(0, list, [list, previousRow, &loading] {
        // loading is true during the move back, so the caller's row handler can skip the change
        // made by the program.
        loading = true;
        // Column -1 goes with row -1, leaving no cell current when there was no previous row.
        list->setCurrentCell(previousRow, previousRow < 0 ? -1 : 0);
        loading = false;
    });
    return false;
}

bool RegisterWindow::confirmDeletion() {
    return Services::messages().destructiveQuestion(this, registerpattern::ConfirmDeletion);
}

namespace registerpattern {

void showInFull(QLineEdit* field, const QString& text, int typingLimit) {
    // Raised to the text's length so setText does not cut it: a limit of 8 and a 12-character text
    // give 12.
    field->setMaxLength(qMax(typingLimit, int(text.size())));
    field->setText(text);
}

} // namespace registerpattern

} // namespace varunda
