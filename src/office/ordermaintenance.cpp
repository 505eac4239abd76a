/*
 * Backs the order lookup window in three layers. OrderMaintenanceRules runs the SQL that lists,
 * finds and deletes orders in pedidos and itens_pedido, and turns typed numbers into Answers.
 * OrderListModel pages those orders into a table, 200 at a time, each page keyed on the lowest
 * number read so far. OrderMaintenance builds the widgets, hands the typed filter, number or range
 * to the rules, and shows each Answer. Each action reads session().base_dados when it runs and
 * does nothing without one. After a delete or a cancel, preenche_grid reads the list again from
 * its first page.
 */
#include "ordermaintenance.h"

#include "cancelquestion.h"
#include "database.h"
#include "datetime.h"
#include "maskededit.h"
#include "phonenumbers.h"
#include "services.h"
#include "session.h"
#include "sortkey.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QColor>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

namespace varunda {

namespace {

// Digits only, without surrounding blanks; nullopt for anything else (a blank left between
// digits, an empty field).
std::optional<std::int64_t> wholeNumber(const QString& text) {
    // Trimmed first, so "  42 " gives 42, while "4 2" fails the digit check below.
    const QString t = text.trimmed();
    // At most 18 digits: the largest such value, 999999999999999999, lies below the int64 maximum
    // of about 9.22e18, so the conversion below cannot overflow.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    // Only ASCII 0 to 9 pass; a sign, a point or a digit from another script returns nullopt.
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // The checks above leave only 1 to 18 ASCII digits, which always convert.
    return t.toLongLong();
}

} // namespace

// ---- Rules ------------------------------------------------------------------------------------

namespace {

// The customer's name beside each order: one look-up by code per order shown (a code stored
// twice by older registers still gives one row).
const QLatin1String OrderColumns("select numero, data, total, pagamento, troco_para, cancelado, motivo, "
                                 "(select min(nome) from clientes where clientes.codigo = pedidos.cod_cli) "
                                 "as nome from pedidos");

// Maps one row of OrderColumns to an Order. A null number, total or cancelado reads as 0, zero
// money and false, and a null payment code is passed to paymentFromCode as an empty text.
OrderMaintenanceRules::Order readOrder(const db::Statement& rows) {
    return {rows.integer(u"numero").value_or(0),
            rows.date(u"data"),
            rows.money(u"total").value_or(Money()),
            rows.text(u"nome").value_or(QString()),
            paymentFromCode(rows.text(u"pagamento").value_or(QString())),
            rows.money(u"troco_para"),
            rows.boolean(u"cancelado").value_or(false),
            rows.text(u"motivo").value_or(QString())};
}

} // namespace

QList<OrderMaintenanceRules::Order> OrderMaintenanceRules::orders() const {
    QList<Order> out;
    // Reads every order at once, with no filter and no limit; the paged list uses ordersBefore
    // instead.
    auto rows = db_.query(OrderColumns + QStringLiteral(" order by numero desc"));
    while (rows.next())
        out.append(readOrder(rows));
    return out;
}

QList<OrderMaintenanceRules::Order> OrderMaintenanceRules::ordersBefore(std::optional<std::int64_t> before,
                                                                        int count,
                                                                        const Filter& filter) const {
    // The conditions and their parameters grow side by side, so each ? is bound in the order it
    // was appended.
    QStringList where;
    QList<db::Param> params;
    // Keyset paging: with before at 500 and count at 200, the result is the 200 highest numbers
    // below 500.
    if (before) {
        where << QStringLiteral("numero < ?");
        params << *before;
    }
    if (filter.de) {
        where << QStringLiteral("data >= ?");
        params << *filter.de;
    }
    if (filter.ate) {
        where << QStringLiteral("data <= ?");
        params << *filter.ate;
    }
    const QString cliente = filter.cliente.trimmed();
    if (!cliente.isEmpty()) {
        // The name by its sort key, so that case and accents do not matter; the telephone by
        // its digits, however they were typed.
        QString customers = QStringLiteral("nome_ordem like ? escape '!'");
        // The first placeholder of the customer clause. sortkey::containing supplies the LIKE
        // pattern, with ! as the escape character the clause declares.
        params << sortkey::containing(cliente);
        // A text such as "(11) 9876" also matches telephones holding "119876". A name with no
        // digits adds neither the telephone clause nor its parameter.
        const QString digits = digitsOf(cliente);
        if (!digits.isEmpty()) {
            customers += QStringLiteral(" or fone like ?");
            params << QLatin1Char('%') + digits + QLatin1Char('%');
        }
        where << QStringLiteral("cod_cli in (select codigo from clientes where %1)").arg(customers);
    }
    // count goes last because the limit placeholder follows every where clause.
    params << count;
    auto rows = db_.prepare(OrderColumns +
                            (where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(" and ")) +
                            QStringLiteral(" order by numero desc limit ?"));
    // Placeholders are numbered from 1.
    for (int i = 0; i < params.size(); ++i)
        rows.bind(i + 1, params[i]);
    QList<Order> out;
    while (rows.next())
        out.append(readOrder(rows));
    return out;
}

std::optional<std::int32_t> OrderMaintenanceRules::orderNumber(const QString& text) {
    const auto n = wholeNumber(text);
    // Order numbers are 32-bit: "3000000000" passes wholeNumber but is refused here.
    if (!n || *n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(*n);
}

bool OrderMaintenanceRules::exists(std::int64_t first, std::int64_t last) const {
    auto row =
        db_.query(QStringLiteral("select numero from pedidos where numero between ? and ?"), {first, last});
    // True when at least one order falls in the inclusive range; only the first row is fetched.
    return row.next();
}

Answer OrderMaintenanceRules::notFound(const QString& numText) {
    // The refusal points back to the field "num".
    return Answer::refused(QStringLiteral("O pedido nº ") + numText.trimmed() +
                               QStringLiteral(" não foi realizado!"),
                           QStringLiteral("num"));
}

OrderMaintenanceRules::Lookup OrderMaintenanceRules::findOrder(const QString& numText) const {
    // A blank field gets its own refusal. Anything else that is not a stored order, a malformed
    // number included, gets notFound.
    if (numText.trimmed().isEmpty())
        return Answer::refused(QStringLiteral("Preencha o número do pedido."));
    const auto numero = orderNumber(numText);
    if (!numero || !exists(*numero, *numero))
        return notFound(numText);
    return {Answer::ok(), numero};
}

OrderMaintenanceRules::Deletion OrderMaintenanceRules::planDeletion(const QString& num1Text,
                                                                    const QString& num2Text) const {
    const QString a = num1Text.trimmed();
    const QString b = num2Text.trimmed();
    // Refusals about the start of the range point to the field num1.
    const QString num1 = QStringLiteral("num1");
    if (a.isEmpty() && b.isEmpty())
        return Answer::refused(QStringLiteral("Preencha pelo menos o primeiro número de pedido."), num1);
    // plan starts as an ok answer; each refusal below returns a Deletion built from a refused
    // Answer instead.
    Deletion plan = Answer::ok();
    // Only the first number was typed: one order, held to orderNumber's 32-bit range.
    if (b.isEmpty()) {
        const auto numero = orderNumber(a);
        if (!numero || !exists(*numero, *numero))
            return Answer::refused(QStringLiteral("Não existe pedido com nº ") + a, num1);
        plan.question =
            QStringLiteral("ATENÇÃO: A exclusão de um pedido não afeta o estoque! Você tem certeza "
                           "que deseja excluir o pedido nº ") +
            a + QStringLiteral("?");
        // A single order is the range from its number to itself.
        plan.first = plan.last = *numero;
        return plan;
    }
    // A last number without a first is refused, not read as a single order.
    if (a.isEmpty())
        return Answer::refused(QStringLiteral("Preencha o nº do pedido inicial."), num1);
    // The range uses wholeNumber, so its ends are not held to the 32-bit limit of orderNumber.
    const auto first = wholeNumber(a);
    const auto last = wholeNumber(b);
    // Order is checked before existence: 20 to 10 is refused as reversed even when no order lies
    // between them.
    if (first && last && *first > *last)
        return Answer::refused(QStringLiteral("O número do pedido inicial deve ser menor que o final."),
                               num1);
    // A malformed end and a range holding no order both get this refusal, which points to no
    // field.
    if (!first || !last || !exists(*first, *last))
        return Answer::refused(QStringLiteral("Não há pedidos com nº entre ") + a + QStringLiteral(" e ") +
                               b + QStringLiteral("."));
    plan.question =
        QStringLiteral("ATENÇÃO: A exclusão de um pedido não afeta o estoque! Você tem certeza que "
                       "deseja excluir os pedidos com nº entre ") +
        a + QStringLiteral(" e ") + b + QStringLiteral("?");
    plan.first = *first;
    plan.last = *last;
    return plan;
}

Answer OrderMaintenanceRules::exclui(std::int64_t first, std::int64_t last) {
    // Both deletes run in one transaction; the commit is reached only when both deletes and the
    // notify have run without throwing.
    try {
        // An order never loses its items without going itself, nor the other way round.
        db::Transaction transaction(db_);
        db_.exec(QStringLiteral("delete from pedidos where pedidos.numero>=? and pedidos.numero<=?"),
                 {first, last});
        db_.exec(QStringLiteral(
                     "delete from itens_pedido where itens_pedido.numero>=? and itens_pedido.numero<=?"),
                 {first, last});
        // The boards at every desk drop them at once rather than at their next refresh.
        db_.notify(ordersChannel());
        transaction.commit();
    } catch (const db::Error& e) {
        // The user sees the Portuguese text; the second text carries the database's message.
        return Answer::failed(
            QStringLiteral("Não foi possível excluir os pedidos. Nenhum dado foi alterado."),
            QStringLiteral("orders not deleted: ") + e.message());
    }
    // Reached only after the commit.
    return Answer::ok(QStringLiteral("Exclusão realizada com sucesso!"));
}

// ---- List -------------------------------------------------------------------------------------

QList<OrderMaintenanceRules::Order> OrderListModel::page(std::optional<std::int64_t> before) const {
    // No database gives an empty page, which fetchMore takes as the end of the list.
    if (!db_)
        return {};
    try {
        // A rules object per page, given the current filter.
        return OrderMaintenanceRules(*db_).ordersBefore(before, PageSize, filter_);
    } catch (const db::Error& e) {
        // A read error is logged and ends paging just as an empty result does.
        qWarning("orders not read: %s", qPrintable(e.message()));
        return {};
    }
}

void OrderListModel::reload(db::Database* db) {
    // atEnd_ stays true during the reset, so the view cannot ask for more while db_ is being
    // replaced.
    beginResetModel();
    db_ = db;
    rows_.clear();
    notes_.clear();
    cancelled_.clear();
    atEnd_ = true;
    endResetModel();
    // With a database the first page is read at once. rows_ is empty, so fetchMore asks for the
    // newest orders.
    if (db_) {
        atEnd_ = false;
        fetchMore({});
    }
}

void OrderListModel::setFilter(const OrderMaintenanceRules::Filter& filter) {
    filter_ = filter;
    // Starts over from the first page, with the same database.
    reload(db_);
}

int OrderListModel::rowCount(const QModelIndex& parent) const {
    // Never fewer than one row: with no orders the view shows one row, whose cells text returns
    // empty.
    return parent.isValid() ? 0 : qMax<int>(1, int(rows_.size()));
}

int OrderListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QString OrderListModel::text(int row, int column) const {
    // Bounds checked, so the placeholder row and any index past the orders read give empty text.
    if (row < 0 || row >= rows_.size() || column < 0 || column >= Columns)
        return {};
    return rows_[row][column];
}

QVariant OrderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    // The payment cell's tooltip is the change note when there is one; it takes precedence over
    // the cancellation reason.
    if (role == Qt::ToolTipRole && index.column() == Pagamento && index.row() < notes_.size() &&
        !notes_[index.row()].isEmpty())
        return notes_[index.row()];
    // Cancelled rows are drawn in dark red, and every column but payment gives the reason as its
    // tooltip.
    const bool cancelled = index.row() < cancelled_.size() && !cancelled_[index.row()].isEmpty();
    if (cancelled && role == Qt::ForegroundRole)
        return QColor(176, 0, 32);
    if (cancelled && role == Qt::ToolTipRole && index.column() != Pagamento)
        return cancelled_[index.row()];
    // The figures, number and total, align right.
    if (role == Qt::TextAlignmentRole && (index.column() == Numero || index.column() == Total))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList headings{QStringLiteral("Nº Pedido"), QStringLiteral("Data"),
                                      QStringLiteral("Cliente"), QStringLiteral("Pagamento"),
                                      QStringLiteral("Valor Total")};
    // Only horizontal display headings come from this list; anything else goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Columns)
        return headings[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool OrderListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void OrderListModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_)
        return;
    // The first page starts from the newest order; later pages continue below last_.
    const auto orders = page(rows_.isEmpty() ? std::nullopt : std::optional(last_));
    // A short page is the last: 150 orders means no further request. A full page of 200 may be
    // followed by an empty one, which only sets atEnd_.
    atEnd_ = orders.size() < PageSize;
    if (orders.isEmpty())
        return;
    // Before the first page the one empty row stands in the list's place.
    const bool replacing = rows_.isEmpty();
    // No rows can be inserted around the placeholder row, so the first page resets the model.
    // Later pages insert after the rows already read, e.g. rows 200 to 399 for the second.
    if (replacing)
        beginResetModel();
    else
        beginInsertRows({}, int(rows_.size()), int(rows_.size() + orders.size()) - 1);
    for (const auto& order : orders) {
        // The cell texts are fixed when read; an order without a date shows an empty cell.
        rows_.append({QString::number(order.numero), order.data ? formatDate(*order.data) : QString(),
                      order.nome, paymentName(order.pagamento), formatAmount(order.total)});
        notes_.append(trocoParaText(order.troco_para));
        // Empty for an order that stands, and "Cancelado" alone when no reason was stored.
        cancelled_.append(!order.cancelado         ? QString()
                          : order.motivo.isEmpty() ? QStringLiteral("Cancelado")
                                                   : QStringLiteral("Cancelado: ") + order.motivo);
    }
    // A page is newest first, so its last order has the lowest number, which bounds the next page.
    last_ = orders.last().numero;
    if (replacing)
        endResetModel();
    else
        endInsertRows();
}

// ---- Window -----------------------------------------------------------------------------------

OrderMaintenance::OrderMaintenance(DeskOrders* desk, QWidget* parent) : QDialog(parent), desk_(desk) {
    setObjectName(QStringLiteral("cons_ped"));
    setWindowTitle(QStringLiteral("Consulta Pedidos"));

    Frame1 = named<QGroupBox>("Frame1", QStringLiteral("Consulta"));
    orders = new OrderListModel(this);
    grid1 = named<QTableView>("grid1", Frame1);
    grid1->setModel(orders);
    // The list is read-only, and one whole row is selected at a time.
    grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    grid1->setAlternatingRowColors(true);
    // Tab leaves the list for the number, which the arrow keys fill as a click does.
    grid1->setTabKeyNavigation(false);
    grid1->verticalHeader()->hide();
    // Row height follows the font, with 8 pixels of room.
    grid1->verticalHeader()->setDefaultSectionSize(grid1->fontMetrics().height() + 8);
    {
        // The customer's name takes what the figures leave; "Valor Total" is never cut.
        QHeaderView* header = grid1->horizontalHeader();
        header->setHighlightSections(false);
        header->setStretchLastSection(false);
        header->setSectionResizeMode(OrderListModel::Cliente, QHeaderView::Stretch);
        const QFontMetrics headings(header->font());
        // Each fixed column takes the larger of two widths: its heading plus 24 pixels, or the
        // given number of characters.
        const auto fits = [&](int column, int chars) {
            const int heading =
                headings.horizontalAdvance(orders->headerData(column, Qt::Horizontal).toString()) + 24;
            grid1->setColumnWidth(column, qMax(heading, charsWide(grid1, chars)));
        };
        fits(OrderListModel::Numero, 10);
        fits(OrderListModel::Data, 11);
        fits(OrderListModel::Pagamento, 13);
        fits(OrderListModel::Total, 13);
    }
    // At least 84 characters wide and 220 pixels tall.
    grid1->setMinimumSize(charsWide(grid1, 84), 220);
    homeEndReachRows(grid1);
    Label1 = named<QLabel>("Label1", QStringLiteral("Pedidos:"), Frame1);
    Label1->setBuddy(grid1);
    // The mask has NumberWidth places, 9 digits, blank-filled; the field is one character wider.
    num = named<MaskedEdit>("num", QString(NumberWidth, QLatin1Char('#')), QLatin1Char(' '), Frame1);
    num->setFixedWidth(charsWide(num, NumberWidth + 1));
    Label2 = named<QLabel>("Label2", QStringLiteral("Nº Pedido:"), Frame1);
    Label2->setBuddy(num);
    Command1 = named<QPushButton>("Command1", QStringLiteral("&Retornar"), Frame1);
    reimprimir = named<QPushButton>("reimprimir", QStringLiteral("Rei&mprimir"), Frame1);
    reimprimir->setToolTip(QStringLiteral("Imprime de novo o pedido, como 2ª via"));
    cancelar = named<QPushButton>("cancelar", QStringLiteral("&Cancelar Pedido"), Frame1);
    cancelar->setToolTip(QStringLiteral("Cancela o pedido e devolve o estoque dos seus itens"));
    dat_ini = named<MaskedEdit>("dat_ini", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    dat_fim = named<MaskedEdit>("dat_fim", QStringLiteral("##/##/####"), QLatin1Char(' '), Frame1);
    Label6 = named<QLabel>("Label6", QStringLiteral("De:"), Frame1);
    Label6->setBuddy(dat_ini);
    Label7 = named<QLabel>("Label7", QStringLiteral("Até:"), Frame1);
    Label7->setBuddy(dat_fim);
    cli = named<QLineEdit>("cli", Frame1);
    cli->setMaxLength(40);
    cli->setToolTip(QStringLiteral("Parte do nome ou o fone do cliente"));
    Label8 = named<QLabel>("Label8", QStringLiteral("Cliente:"), Frame1);
    Label8->setBuddy(cli);
    Command4 = named<QPushButton>("Command4", QStringLiteral("Fil&trar"), Frame1);
    // Enter in these three fields runs the filter, through eventFilter.
    for (QWidget* field : std::initializer_list<QWidget*>{dat_ini, dat_fim, cli})
        field->installEventFilter(this);
    {
        auto* lookup = new QVBoxLayout(Frame1);
        auto* filter = new QHBoxLayout;
        filter->addWidget(Label6);
        filter->addWidget(dat_ini);
        filter->addSpacing(8);
        filter->addWidget(Label7);
        filter->addWidget(dat_fim);
        filter->addSpacing(8);
        filter->addWidget(Label8);
        filter->addWidget(cli, 1);
        filter->addWidget(Command4);
        lookup->addLayout(filter);
        lookup->addWidget(Label1);
        lookup->addWidget(grid1, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(Label2);
        row->addWidget(num);
        row->addStretch(1);
        row->addWidget(Command1);
        row->addWidget(reimprimir);
        row->addWidget(cancelar);
        lookup->addLayout(row);
    }

    Frame2 = named<QGroupBox>("Frame2", QStringLiteral("Exclusão"));
    num1 = named<MaskedEdit>("num1", QString(NumberWidth, QLatin1Char('#')), QLatin1Char(' '), Frame2);
    num2 = named<MaskedEdit>("num2", QString(NumberWidth, QLatin1Char('#')), QLatin1Char(' '), Frame2);
    Label5 = named<QLabel>("Label5", QStringLiteral("Nº Pedido Inicial:"), Frame2);
    Label5->setBuddy(num1);
    Label4 = named<QLabel>("Label4", QStringLiteral("Nº Pedido Final:"), Frame2);
    Label4->setBuddy(num2);
    Command2 = named<QPushButton>("Command2", QStringLiteral("&Excluir"), Frame2);
    {
        auto* deletion = new QGridLayout(Frame2);
        deletion->addWidget(Label5, 0, 0);
        deletion->addWidget(num1, 0, 1);
        deletion->addWidget(Label4, 1, 0);
        deletion->addWidget(num2, 1, 1);
        deletion->addWidget(Command2, 1, 3);
        deletion->setColumnStretch(2, 1);
    }
    // Through eventFilter, these number fields select their whole text on focus.
    for (MaskedEdit* field : {num, num1, num2}) {
        field->setFixedWidth(charsWide(field, NumberWidth + 1));
        field->installEventFilter(this);
    }

    Command3 = named<QPushButton>("Command3", QStringLiteral("&Fechar"));
    for (QPushButton* button : {Command1, reimprimir, cancelar, Command2, Command3, Command4}) {
        // No button becomes the default on focus, so Enter in a field does not press one.
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);
    outer->addWidget(Frame1, 1);
    outer->addWidget(Frame2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command3);
    outer->addLayout(buttons);

    // Tab runs through the filter, the list, the lookup row and the deletion fields in reading
    // order, and ends at Fechar.
    const QList<QWidget*> order{dat_ini,    dat_fim,  cli,  Command4, grid1,    num,     Command1,
                                reimprimir, cancelar, num1, num2,     Command2, Command3};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(grid1, &QTableView::clicked, this,
            [this](const QModelIndex& index) { grid1_Click(index.row()); });
    // Moving with the keys fills the number as a click does; row changes while the list lacks
    // focus, such as a reload, leave it alone.
    connect(grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (grid1->hasFocus())
                    grid1_Click(current.row());
            });
    connect(Command1, &QPushButton::clicked, this, &OrderMaintenance::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &OrderMaintenance::Command2_Click);
    connect(reimprimir, &QPushButton::clicked, this, &OrderMaintenance::reimprimir_Click);
    connect(cancelar, &QPushButton::clicked, this, &OrderMaintenance::cancelar_Click);
    // Fechar rejects the dialog; only a successful Retornar accepts it.
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command4, &QPushButton::clicked, this, &OrderMaintenance::filtra);

    // Rights are applied before the first read.
    applyRights();
    preenche_grid();
}

void OrderMaintenance::applyRights() {
    const bool allowed = session().rights.deletionAllowed();
    Frame2->setEnabled(allowed);
    Command2->setEnabled(allowed);
    // Only those who may delete orders see the way to cancel one.
    cancelar->setEnabled(allowed);
    cancelar->setVisible(allowed);
}

void OrderMaintenance::showEvent(QShowEvent* event) {
    // The right holds every time the window opens, whoever built it.
    applyRights();
    QDialog::showEvent(event);
}

void OrderMaintenance::preenche_grid() {
    // The session's database may be null, which empties the list.
    orders->reload(session().base_dados.get());
}

void OrderMaintenance::grid1_Click(int row) {
    // Column 0 holds the number; the placeholder row gives empty text and leaves the field
    // unchanged.
    const QString numero = orders->text(row, 0);
    if (!numero.isEmpty())
        num->setText(numero.leftJustified(NumberWidth, QLatin1Char(' ')));
}

bool OrderMaintenance::filtra() {
    OrderMaintenanceRules::Filter filter;
    // A blank date field leaves that end of the period open.
    for (MaskedEdit* field : {dat_ini, dat_fim}) {
        if (field->isBlank())
            continue;
        const auto date = parseDate(field->text());
        if (!date) {
            Services::messages().information(this, QStringLiteral("Data inválida."));
            field->setFocus();
            return false;
        }
        (field == dat_ini ? filter.de : filter.ate) = date;
    }
    // Both ends set and reversed, e.g. 10/05 then 01/05, is refused with the focus on the start.
    if (filter.de && filter.ate && *filter.de > *filter.ate) {
        Services::messages().information(this, QStringLiteral("A data inicial deve ser anterior à final."));
        dat_ini->setFocus();
        return false;
    }
    // The customer text goes as typed; the rules trim it.
    filter.cliente = cli->text();
    // setFilter reads the list again from its first page.
    orders->setFilter(filter);
    return true;
}

bool OrderMaintenance::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == dat_ini || watched == dat_fim || watched == cli)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            filtra();
            // The key is consumed, so Enter never reaches the dialog.
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn && (watched == num || watched == num1 || watched == num2)) {
        auto* field = static_cast<MaskedEdit*>(watched);
        // After the field's own handling, which would otherwise place the cursor.
        QMetaObject::invokeMethod(
            this, [field] { field->setSelection(0, NumberWidth); }, Qt::QueuedConnection);
    }
    // Focus events still go on to the field itself.
    return QDialog::eventFilter(watched, event);
}

void OrderMaintenance::Command1_Click() {
    // A reference to the session's pointer; without a database the click is ignored without a
    // message.
    const auto& db = session().base_dados;
    if (!db)
        return;
    const auto lookup = OrderMaintenanceRules(*db).findOrder(num->text());
    // Done only when the number is a stored order and the desk takes it back; the window then
    // closes through accept.
    if (lookup.done() && desk_ && desk_->retorna_pedido(*lookup.numero)) {
        accept();
        return;
    }
    // An order that the desk cannot bring back is as good as not there.
    present(this, lookup.done() ? OrderMaintenanceRules::notFound(num->text()) : Answer(lookup),
            AnswerBoxes::notices());
}

void OrderMaintenance::Command2_Click() {
    const auto& db = session().base_dados;
    if (!db)
        return;
    OrderMaintenanceRules rules(*db);
    const auto plan = rules.planDeletion(num1->text(), num2->text());
    // present returns false for a refusal. The destructive question is asked only for a valid
    // plan, and a no ends here.
    if (!present(this, plan, AnswerBoxes::notices()) ||
        !Services::messages().destructiveQuestion(this, plan.question))
        return;
    // The list is read again only after a successful delete.
    if (present(this, rules.exclui(plan.first, plan.last), AnswerBoxes::notices()))
        preenche_grid();
}

std::optional<std::int32_t> OrderMaintenance::pedidoEscolhido() {
    const auto& db = session().base_dados;
    if (!db)
        return std::nullopt;
    const auto lookup = OrderMaintenanceRules(*db).findOrder(num->text());
    // A refusal is shown here; the caller only receives nullopt.
    if (!present(this, lookup, AnswerBoxes::notices()))
        return std::nullopt;
    return lookup.numero;
}

void OrderMaintenance::reimprimir_Click() {
    // Without a desk the number is still checked, but nothing is printed.
    if (const auto numero = pedidoEscolhido(); numero && desk_)
        desk_->reimprime(*numero, this);
}

void OrderMaintenance::cancelar_Click() {
    // The right is checked again at the click itself, not only through the button's enabled state.
    if (!session().rights.deletionAllowed())
        return;
    const auto numero = pedidoEscolhido();
    // When cancelaPedido returns false, the desk and the list stay as they were.
    if (!numero || !cancelaPedido(this, *numero))
        return;
    // The desk hears of the cancel before the list is read again.
    if (desk_)
        desk_->pedidoCancelado(*numero);
    preenche_grid();
}

} // namespace varunda
