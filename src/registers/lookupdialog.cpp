/*
 * Opens a searchable pick-list over a table of products or customers. LookupKind describes each
 * table: its columns, its sort order and its messages. LookupListModel supplies the rows. With no
 * text typed it uses a count taken once and reads pages on demand; with text typed it grows a
 * result list page by page, names that begin with the text first. LookupDialog ties the pieces
 * together: typing in Text1 resets the search, the selected row's code goes into the hidden cod
 * field, and confirm hands that code to the fill callback. The dialog closes only when fill
 * accepts the code.
 */
#include "lookupdialog.h"

#include "database.h"
#include "services.h"
#include "sortkey.h"
#include "widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace varunda {

// Built on the first call and kept for the life of the program. The two kinds differ in table,
// columns, headings and messages.
const LookupKind& LookupDialog::products() {
    static const LookupKind kind{
        QStringLiteral("cons_pro"),
        QStringLiteral("Consulta Produtos"),
        QStringLiteral("produtos"),
        QStringLiteral("produto"),
        QStringLiteral("produto_ordem"),
        QStringLiteral("Produto"),
        true,
        {{QStringLiteral("valor"), QStringLiteral("Valor"), LookupColumn::Amount, 10}},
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
        QStringLiteral("nome"),
        QStringLiteral("nome_ordem"),
        QStringLiteral("Nome"),
        false,
        {{QStringLiteral("fone"), QStringLiteral("Fone"), LookupColumn::Text},
         {QStringLiteral("endereco"), QStringLiteral("Endereço"), LookupColumn::Text, 28}},
        QStringLiteral("Selecione o cliente a consultar."),
        QStringLiteral("Cliente não encontrado."),
    };
    return kind;
}

// codigo always comes first, then the name column, then the extra columns. For customers this
// gives "codigo,nome,fone,endereco".
QString LookupKind::selectList() const {
    QStringList columns{QStringLiteral("codigo"), nameColumn};
    for (const LookupColumn& c : more)
        columns << c.column;
    return columns.join(QLatin1Char(','));
}

// codigo as the last key gives equal names a fixed order. Without it, limit/offset pages could
// repeat a row or skip one.
QString LookupKind::orderBy() const {
    return QStringLiteral("%1, %2, codigo").arg(keyColumn, nameColumn);
}

// For customers this is "select codigo,nome,fone,endereco from clientes order by nome_ordem, nome,
// codigo".
QString LookupKind::listQuery() const {
    return QStringLiteral("select %1 from %2 order by %3").arg(selectList(), table, orderBy());
}

// ---- List --------------------------------------------------------------------------------------

LookupListModel::LookupListModel(const LookupKind& kind, db::Database& db, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), db_(db) {
    // Counted once, when the model is built. Rows added later are not browsed until a new model is
    // made.
    auto row = db_.query(QStringLiteral("select count(*) as n from ") + kind_.table);
    count_ = row.next() ? int(row.integer(u"n").value_or(0)) : 0;
}

int LookupListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Browsing uses the count taken at construction; a search uses only the rows fetched so far.
    return search_.isEmpty() ? count_ : int(found_.size());
}

int LookupListModel::columnCount(const QModelIndex& parent) const {
    // Each Entry's texts hold the name, then the code, then the extra columns in kind order, and
    // the column numbers follow that layout.
    return parent.isValid() ? 0 : 2 + int(kind_.more.size());
}

// where must be empty or start with a space. Its parameters are bound first, and limit and offset
// go in the last two places.
QList<LookupListModel::Entry> LookupListModel::read(const QString& where, const QList<db::Param>& params,
                                                    int count, int offset) const {
    QList<Entry> entries;
    try {
        auto rows = db_.prepare(QStringLiteral("select %1 from %2%3 order by %4 limit ? offset ?")
                                    .arg(kind_.selectList(), kind_.table, where, kind_.orderBy()));
        int at = 0;
        for (const db::Param& p : params)
            rows.bind(++at, p);
        rows.bind(++at, count);
        rows.bind(++at, offset);
        while (rows.next()) {
            Entry e;
            e.codigo = rows.integer(u"codigo").value_or(0);
            e.texts << rows.text(kind_.nameColumn).value_or(QString()) << QString::number(e.codigo);
            for (const LookupColumn& c : kind_.more) {
                if (c.form == LookupColumn::Amount) {
                    const auto amount = rows.money(c.column);
                    // A null amount shows as a blank cell, not as zero.
                    e.texts << (amount ? formatAmount(*amount) : QString());
                } else {
                    e.texts << rows.text(c.column).value_or(QString());
                }
            }
            entries.append(e);
        }
    } catch (const db::Error& e) {
        // Shown as fewer entries rather than closing the dialog; the next opening reads again.
        qWarning("lookup list not read: %s", qPrintable(e.message()));
    }
    return entries;
}

// Any row out of range gets the shared empty Entry. When browsing, a row belongs to page row /
// PageSize at offset row % PageSize; with a PageSize of 50, row 130 is item 30 of page 2. Each
// page is read once and then cached.
const LookupListModel::Entry& LookupListModel::entry(int row) const {
    static const Entry none;
    if (!search_.isEmpty())
        return row >= 0 && row < found_.size() ? found_[row] : none;
    if (row < 0 || row >= count_)
        return none;
    const int page = row / PageSize;
    auto found = pages_.constFind(page);
    if (found == pages_.cend()) {
        found = pages_.insert(page, read(QString(), {}, PageSize, page * PageSize));
        const_cast<LookupListModel*>(this)->pagesRead_++;
    }
    const int at = row % PageSize;
    // A page shorter than expected, as when rows were deleted after the count, yields empty
    // entries for the missing rows.
    return at < found->size() ? found->at(at) : none;
}

QString LookupListModel::name(int row) const {
    return entry(row).texts.value(NameColumn);
}

std::int64_t LookupListModel::code(int row) const {
    return entry(row).codigo;
}

QString LookupListModel::text(int row, int column) const {
    return entry(row).texts.value(column);
}

QVariant LookupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() != NameColumn) {
        const bool amount =
            index.column() >= 2 && kind_.more[index.column() - 2].form == LookupColumn::Amount;
        if (index.column() == CodeColumn || amount)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant LookupListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == NameColumn)
        return kind_.nameHeading;
    if (section == CodeColumn)
        return QStringLiteral("Código");
    if (section >= 2 && section < columnCount())
        return kind_.more[section - 2].heading;
    return {};
}

// Resets the model around the change so views drop their rows and selection. An empty text marks
// the search done: canFetchMore turns false and rowCount falls back to the browse count. The page
// cache is kept.
void LookupListModel::setSearch(const QString& text) {
    beginResetModel();
    search_ = text;
    found_.clear();
    prefixRows_ = 0;
    elsewhereRows_ = 0;
    prefixDone_ = false;
    searchDone_ = text.isEmpty();
    endResetModel();
    fetchMore({});
}

bool LookupListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !searchDone_;
}

// The names that begin with the text sit together in the key's index, between the text's key
// and that key with its last letter one further; the others that contain it are found by
// looking through every key, so they come after, and a page of them is read only when the
// list is scrolled that far.
void LookupListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || searchDone_)
        return;
    const QString key = sortkey::fold(search_);
    QString beyond = key;
    // The key "sao" gives the bound "sap", so the range holds every key that begins with "sao".
    beyond.back() = QChar(char16_t(beyond.back().unicode() + 1));
    QList<Entry> page;
    if (!prefixDone_) {
        page = read(QStringLiteral(" where %1 >= ? and %1 < ?").arg(kind_.keyColumn), {key, beyond}, PageSize,
                    prefixRows_);
        prefixRows_ += int(page.size());
        // A short page means the names that begin with the text are used up.
        prefixDone_ = page.size() < PageSize;
    }
    // The rest of the page is filled with names that contain the text elsewhere. The prefix range
    // is left out so no name appears twice.
    if (prefixDone_ && page.size() < PageSize) {
        const auto more = read(
            QStringLiteral(" where %1 like ? escape '!' and not (%1 >= ? and %1 < ?)").arg(kind_.keyColumn),
            {sortkey::containing(search_), key, beyond}, PageSize - int(page.size()), elsewhereRows_);
        elsewhereRows_ += int(more.size());
        searchDone_ = more.size() < PageSize - page.size();
        page += more;
    }
    ++pagesRead_;
    if (page.isEmpty())
        return;
    // New rows are appended after the ones already shown, so views keep their scroll position and
    // selection.
    beginInsertRows({}, int(found_.size()), int(found_.size() + page.size()) - 1);
    found_ += page;
    endInsertRows();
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
    List1 = new QTableView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setShowGrid(false);
    List1->setWordWrap(false);
    List1->setAlternatingRowColors(true);
    List1->setTabKeyNavigation(false);
    // Every row the same height, so the view never reads rows it does not show to measure them.
    List1->verticalHeader()->hide();
    List1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    List1->verticalHeader()->setDefaultSectionSize(List1->fontMetrics().height() + 6);
    List1->setModel(model);
    homeEndReachRows(List1);
    List1->setAccessibleName(kind.caption);
    // The code column is shown only for kinds that ask for it.
    List1->setColumnHidden(LookupListModel::CodeColumn, !kind.showsCode);
    {
        // The name takes what the other columns leave; those are as wide as their longest value.
        QHeaderView* header = List1->horizontalHeader();
        header->setHighlightSections(false);
        header->setSectionResizeMode(LookupListModel::NameColumn, QHeaderView::Stretch);
        // A column of n characters is as wide as n zeros in the list's font, plus 16 pixels.
        const auto wide = [this](int chars) {
            return List1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16;
        };
        List1->setColumnWidth(LookupListModel::CodeColumn, wide(9));
        for (int c = 0; c < kind.more.size(); ++c)
            List1->setColumnWidth(2 + c, wide(kind.more[c].chars));
    }
    // List2 and cod share the model but are never shown or enabled. cod carries the selected row's
    // code, which confirm and the Enter key read.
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
    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("&Fechar"), this);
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
    // Room for the name and the columns beside it.
    setMinimumSize(kind.more.size() > 1 ? 760 : 560, 420);

    setTabOrder(Text1, List1);
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);

    Text1->installEventFilter(this);
    List1->installEventFilter(this);
    connect(Text1, &QLineEdit::textChanged, this, &LookupDialog::search);
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LookupDialog::selectionChanged);
    connect(List1, &QTableView::doubleClicked, this, [this] { confirm(); });
    connect(Command1, &QPushButton::clicked, this, &LookupDialog::confirm);
    connect(Command2, &QPushButton::clicked, this, &QDialog::close);
    Text1->setFocus();
}

int LookupDialog::selectedIndex() const {
    const auto selected = List1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// An index out of range, such as -1, clears the selection. Otherwise the row is made current,
// selected whole and scrolled into view.
void LookupDialog::select(int index) {
    if (index < 0 || index >= model->rowCount()) {
        List1->selectionModel()->clear();
    } else {
        const QModelIndex at = model->index(index, 0);
        List1->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        List1->scrollTo(at);
    }
    // A list read afresh drops its selection without a word: cod follows here too.
    selectionChanged();
}

// The list narrows to the names holding the typed text; the first of them is the one chosen
// (a name that begins with it, when there is one).
void LookupDialog::search(const QString& text) {
    model->setSearch(text);
    // Clearing the text leaves nothing selected, so Enter does nothing until a row is chosen.
    select(text.isEmpty() ? -1 : 0);
}

void LookupDialog::selectNext() {
    const int index = selectedIndex();
    // On the last row fetched so far, the next page of search results is read first, so Down keeps
    // going. When browsing nothing is fetched, since every counted row is already a row.
    if (index == model->rowCount() - 1 && model->canFetchMore({}))
        model->fetchMore({});
    if (index < model->rowCount() - 1)
        select(index + 1);
}

void LookupDialog::selectionChanged() {
    const int index = selectedIndex();
    cod->setText(index >= 0 ? QString::number(model->code(index)) : QString());
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::FocusIn)
        Text1->selectAll();
    // Only key presses in the text field or the list are handled here; everything else goes to
    // QDialog.
    if (event->type() != QEvent::KeyPress || (watched != Text1 && watched != List1))
        return QDialog::eventFilter(watched, event);

    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter is always consumed, and confirms only when a row is selected.
        if (!cod->text().isEmpty())
            confirm();
        return true;
    }
    // Up or Down in the text field moves focus into the list. Up on the first row only moves the
    // focus there.
    if (watched == Text1 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        const int index = selectedIndex();
        List1->setFocus();
        if (key->key() == Qt::Key_Up && index > 0)
            select(index - 1);
        else if (key->key() == Qt::Key_Down)
            selectNext();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Without a selection the user is told so and sent back to the text. When fill refuses the code,
// the dialog stays open with the not-found message; otherwise it is accepted.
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
