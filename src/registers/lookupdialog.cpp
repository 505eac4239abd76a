#include "lookupdialog.h"

#include "database.h"
#include "services.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace varunda {

const LookupKind& LookupDialog::products() {
    static const LookupKind kind{
        QStringLiteral("cons_pro"),
        QStringLiteral("Consulta Produtos"),
        QStringLiteral("select codigo,produto from produtos order by produto collate ptbr"),
        QStringLiteral("produto"),
        QStringLiteral("Selecione o produto a consultar."),
        QStringLiteral("Produto não encontrado."),
    };
    return kind;
}

const LookupKind& LookupDialog::customers() {
    static const LookupKind kind{
        QStringLiteral("cons_cli"),
        QStringLiteral("Consulta Clientes"),
        QStringLiteral("select codigo,nome from clientes order by nome collate ptbr"),
        QStringLiteral("nome"),
        QStringLiteral("Selecione o cliente a consultar."),
        QStringLiteral("Cliente não encontrado."),
    };
    return kind;
}

LookupDialog::LookupDialog(const LookupKind& kind, db::Database& db, Fill fill, QWidget* parent)
    : QDialog(parent), kind_(kind), fill_(std::move(fill)) {
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);

    Label1 = new QLabel(
        QStringLiteral("Digite as iniciais abaixo ou selecione da lista. Tecle ENTER ou pressione OK."),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label1->setBuddy(Text1);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setAccessibleName(kind.caption);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setVisible(false);
    List2->setEnabled(false);
    cod = new QLineEdit(this);
    cod->setObjectName(QStringLiteral("cod"));
    cod->setVisible(false);
    cod->setEnabled(false);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Fechar"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Enter is the fields' own (it confirms only with an entry selected).
    for (QPushButton* b : {Command1, Command2}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    layout->addWidget(List1, 1);
    layout->addLayout(buttons);
    setMinimumSize(380, 400);

    setTabOrder(Text1, List1);
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);

    auto rows = db.query(kind.listQuery);
    while (rows.next()) {
        List1->addItem(rows.text(kind.nameColumn).value_or(QString()));
        List2->addItem(QString::number(rows.integer(u"codigo").value_or(0)));
    }

    Text1->installEventFilter(this);
    List1->installEventFilter(this);
    connect(Text1, &QLineEdit::textChanged, this, &LookupDialog::search);
    connect(List1, &QListWidget::itemSelectionChanged, this, &LookupDialog::selectionChanged);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
    connect(Command1, &QPushButton::clicked, this, &LookupDialog::confirm);
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
    Text1->setFocus();
}

int LookupDialog::selectedIndex() const {
    const auto selected = List1->selectedItems();
    return selected.isEmpty() ? -1 : List1->row(selected.first());
}

void LookupDialog::select(int index) {
    if (index < 0 || index >= List1->count()) {
        List1->clearSelection();
        List1->setCurrentItem(nullptr);
        return;
    }
    List1->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    List1->scrollToItem(List1->item(index));
}

// The first entry, from the top, that begins with the typed text, whatever the letter case.
void LookupDialog::search(const QString& text) {
    int found = -1;
    if (!text.isEmpty()) {
        for (int i = 0; i < List1->count(); ++i) {
            if (List1->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
                found = i;
                break;
            }
        }
    }
    select(found);
}

void LookupDialog::selectionChanged() {
    const int index = selectedIndex();
    cod->setText(index >= 0 && index < List2->count() ? List2->item(index)->text() : QString());
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::FocusIn)
        Text1->selectAll();
    if (event->type() != QEvent::KeyPress || (watched != Text1 && watched != List1))
        return QDialog::eventFilter(watched, event);

    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!cod->text().isEmpty())
            confirm();
        return true;
    }
    if (watched == Text1 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const int index = selectedIndex();
        List1->setFocus();
        if (key->key() == Qt::Key_Up && index > 0)
            select(index - 1);
        else if (key->key() == Qt::Key_Down && index < List1->count() - 1)
            select(index + 1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LookupDialog::confirm() {
    auto& messages = Services::messages();
    if (cod->text().isEmpty()) {
        messages.information(this, kind_.noSelection);
        Text1->setFocus();
        return;
    }
    if (!fill_(cod->text().toLongLong())) {
        messages.information(this, kind_.notFound);
        return;
    }
    accept();
}

} // namespace varunda
