#include "lookupdialog.h"

#include "database.h"
#include "services.h"
#include "sortkey.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace varunda {

const LookupKind& LookupDialog::products() {
    static const LookupKind kind{
        QStringLiteral("cons_pro"),
        QStringLiteral("Consulta Produtos"),
        QStringLiteral("produtos"),
        QStringLiteral("select codigo,produto from produtos order by produto_ordem, produto, codigo"),
        QStringLiteral("produto"),
        QStringLiteral("produto_ordem"),
        QStringLiteral("Selecione o produto a consultar."),
        QStringLiteral("Produto não encontrado."),
    };
    return kind;
}

const LookupKind& LookupDialog::customers() {
    static const LookupKind kind{
        QStringLiteral("cons_cli"),
        QStringLiteral("Consulta Clientes"),
        QStringLiteral("clientes"),
        QStringLiteral("select codigo,nome from clientes order by nome_ordem, nome, codigo"),
        QStringLiteral("nome"),
        QStringLiteral("nome_ordem"),
        QStringLiteral("Selecione o cliente a consultar."),
        QStringLiteral("Cliente não encontrado."),
    };
    return kind;
}

// ---- List --------------------------------------------------------------------------------------

LookupListModel::LookupListModel(const LookupKind& kind, db::Database& db, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), db_(db) {
    auto row = db_.query(QStringLiteral("select count(*) as n from ") + kind_.table);
    count_ = row.next() ? int(row.integer(u"n").value_or(0)) : 0;
}

int LookupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int LookupListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

const LookupListModel::Entry& LookupListModel::entry(int row) const {
    static const Entry none{QString(), 0};
    if (row < 0 || row >= count_)
        return none;
    const int page = row / PageSize;
    auto found = pages_.constFind(page);
    if (found == pages_.cend()) {
        QList<Entry> entries;
        entries.reserve(PageSize);
        try {
            auto rows =
                db_.query(kind_.listQuery + QStringLiteral(" limit ? offset ?"), {PageSize, page * PageSize});
            while (rows.next())
                entries.append(
                    {rows.text(kind_.nameColumn).value_or(QString()), rows.integer(u"codigo").value_or(0)});
        } catch (const db::Error& e) {
            // Shown as empty entries rather than closing the dialog; the next opening reads again.
            qWarning("lookup list not read: %s", qPrintable(e.message()));
        }
        found = pages_.insert(page, entries);
    }
    const int at = row % PageSize;
    return at < found->size() ? found->at(at) : none;
}

QString LookupListModel::name(int row) const {
    return entry(row).name;
}

std::int64_t LookupListModel::code(int row) const {
    return entry(row).codigo;
}

QVariant LookupListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const Entry& e = entry(index.row());
    return index.column() == 0 ? QVariant(e.name) : QVariant(QString::number(e.codigo));
}

// The names that begin with the text, whatever their case, sit among those whose sort key
// begins with the text's, and those stand together in the list: the search counts the keys
// before that stretch and looks through it alone.
int LookupListModel::findPrefix(const QString& text) const {
    if (text.isEmpty() || count_ == 0)
        return -1;
    const QString key = sortkey::fold(text);
    int start = 0;
    try {
        // Two counts rather than one with "or", so that each walks the key index alone. A
        // row has a key exactly when it has a name.
        auto unnamed = db_.query(QStringLiteral("select count(*) as n from %1 where %2 is null")
                                     .arg(kind_.table, kind_.keyColumn));
        const int nulls = unnamed.next() ? int(unnamed.integer(u"n").value_or(0)) : 0;
        // Engines differ on whether rows without a name come first or last; the list's own
        // first row tells.
        if (nulls > 0) {
            auto first = db_.query(kind_.listQuery + QStringLiteral(" limit 1"));
            if (first.next() && first.isNull(kind_.nameColumn))
                start = nulls;
        }
        auto before = db_.query(
            QStringLiteral("select count(*) as n from %1 where %2 < ?").arg(kind_.table, kind_.keyColumn),
            {key});
        start += before.next() ? int(before.integer(u"n").value_or(0)) : 0;
    } catch (const db::Error& e) {
        qWarning("lookup search failed: %s", qPrintable(e.message()));
        return -1;
    }
    for (int row = start; row < count_; ++row) {
        const QString n = name(row);
        if (n.startsWith(text, Qt::CaseInsensitive))
            return row;
        if (sortkey::fold(n.left(text.size())) != key)
            break;
    }
    return -1;
}

// ---- Dialog ------------------------------------------------------------------------------------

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
    model = new LookupListModel(kind, db, this);
    List1 = new QListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row the same height, so the view never reads rows it does not show to measure them.
    List1->setUniformItemSizes(true);
    List1->setModel(model);
    List1->setAccessibleName(kind.caption);
    List2 = new QListView(this);
    List2->setModel(model);
    List2->setModelColumn(1);
    List2->setUniformItemSizes(true);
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

    Text1->installEventFilter(this);
    List1->installEventFilter(this);
    connect(Text1, &QLineEdit::textChanged, this, &LookupDialog::search);
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LookupDialog::selectionChanged);
    connect(List1, &QListView::doubleClicked, this, [this] { confirm(); });
    connect(Command1, &QPushButton::clicked, this, &LookupDialog::confirm);
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
    Text1->setFocus();
}

int LookupDialog::selectedIndex() const {
    const auto selected = List1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void LookupDialog::select(int index) {
    if (index < 0 || index >= model->rowCount()) {
        List1->selectionModel()->clear();
        return;
    }
    const QModelIndex at = model->index(index, 0);
    List1->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    List1->scrollTo(at);
}

// The first entry, from the top, that begins with the typed text, whatever the letter case.
void LookupDialog::search(const QString& text) {
    select(model->findPrefix(text));
}

void LookupDialog::selectionChanged() {
    const int index = selectedIndex();
    cod->setText(index >= 0 ? QString::number(model->code(index)) : QString());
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
        else if (key->key() == Qt::Key_Down && index < model->rowCount() - 1)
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
