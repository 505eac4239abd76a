/*
 * Exercises the order-maintenance window and its rules: the newest-first order list, bringing back
 * or reprinting an order through the desk, deleting one order or a range after a question, the
 * deletion right, paged reading of a long list, date and customer filters, the layout at small
 * screens, and the payment column. The Orders and Shop fixtures build program databases with known
 * orders and customers. FakeDesk stands in for the order desk and records the numbers passed to
 * it. FakeServices records messages and supplies queued answers. Rules tests call
 * OrderMaintenanceRules directly; window tests type and click, then compare messages, focus, the
 * grid model and the tables.
 */
#include "database.h"
#include "datetime.h"
#include "fakes.h"
#include "maskededit.h"
#include "ordermaintenance.h"
#include "session.h"
#include "sortkey.h"
#include "testdb.h"
#include "windowlinks.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace varunda;
using varunda::test::FakeServices;

// The declaration lets std::optional<bool> serve as a QTest data column in deletionRight.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// The parse result is dereferenced without a check, so only well-formed texts with a decimal
// comma, such as "1234,5", may be passed.
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// The order desk as order maintenance sees it; records the orders it is asked to bring back.
class FakeDesk final : public DeskOrders {
public:
    // Records every number asked for and returns the preset answer, so a test can check the call
    // and control whether the window closes.
    bool retorna_pedido(std::int32_t numero) override {
        asked.append(numero);
        return answer;
    }
    void reimprime(std::int32_t numero, QWidget*) override { reprinted.append(numero); }
    void pedidoCancelado(std::int32_t numero) override { cancelled.append(numero); }
    // Numbers are appended in call order, so a single expected call is compared as a one-element
    // list.
    QList<std::int32_t> asked;
    QList<std::int32_t> reprinted;
    QList<std::int32_t> cancelled;
    // True by default, so bringing back a stored order succeeds unless a test sets otherwise.
    bool answer = true;
};

// Three stored orders (3, 7 and 10), each with items and their stock exits, and a
// stock-controlled product whose stock those exits lowered.
struct Orders {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakeDesk desk;

    // Stock is 4 and each order adds two exits, six in all; the deletion tests check that both
    // stay.
    Orders() {
        db->exec(QStringLiteral("insert into produtos (codigo,produto,valor,controle_estoque,estoque_atual) "
                                "values (1,'Pizza',?,1,?)"),
                 {money("30"), money("4")});
        db->exec(
            QStringLiteral("insert into clientes (codigo,fone,nome) values (1,'5133334444','Ana Souza')"));
        addOrder(3, QDate(2026, 1, 5), money("35"));
        // Order 7's total of 1234,5 shows the thousands separator in the grid as "1.234,50".
        addOrder(7, QDate(2026, 2, 9), money("1234,5"));
        addOrder(10, QDate(2026, 3, 14), money("65"));
    }
    void addOrder(int numero, QDate data, Money total) {
        db->exec(QStringLiteral("insert into pedidos (numero,cod_cli,taxa,total,data,hora,obs,cancelado) "
                                "values (?,1,?,?,?,?,'',0)"),
                 {numero, money("5"), total, data, QTime(12, 0)});
        // Two item lines and two exits per order give six of each across the three orders.
        for (int line = 0; line < 2; ++line) {
            db->exec(QStringLiteral("insert into itens_pedido (numero,cod_pro,qtde,desc_pro,valor_tot) "
                                    "values (?,1,1,'Pizza',?)"),
                     {numero, money("30")});
            db->exec(QStringLiteral("insert into saidas (numero,cod_pro,quantidade) values (?,1,1)"),
                     {numero});
        }
    }
    // Distinct numbers in ascending order, so an order with several items appears once.
    QList<qint64> numbers(const char* table) {
        QList<qint64> out;
        auto rows = db->query(
            QStringLiteral("select distinct numero from %1 order by numero").arg(QLatin1String(table)));
        while (rows.next())
            out << *rows.integer(u"numero");
        return out;
    }
    int count(const char* table) {
        auto row = db->query(QStringLiteral("select count(*) as n from %1").arg(QLatin1String(table)));
        row.next();
        return int(*row.integer(u"n"));
    }
    Money estoque() {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=1"));
        row.next();
        return *row.money(u"estoque_atual");
    }
};

// The display text of every column of one row, in column order.
QStringList rowTexts(const QTableView* grid, int row) {
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->index(row, c).data().toString();
    return out;
}

int rowCount(const QTableView* grid) {
    return grid->model()->rowCount();
}

void clickRow(QTableView* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    // The click lands in the centre of the row's first cell, so the row must be visible on screen.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class TestOrderMaintenance : public QObject {
    Q_OBJECT
private slots:
    void emptyDatabase();
    void listsNewestFirst();
    void gridClickFillsNumber();
    void orderNumber_data();
    void orderNumber();
    void retornar_data();
    void retornar();
    void deletionRules_data();
    void deletionRules();
    void deleteThroughWindow_data();
    void deleteThroughWindow();
    void answeringNoChangesNothing();
    void failedDeletionChangesNothing();
    void deletionRight_data();
    void deletionRight();
    void numberFieldsSelectWhole();
    void longListReadAsScrolled();
    void filters_data();
    void filters();
    void filterRefusals_data();
    void filterRefusals();
    void readableAt1024();
    void paymentColumn_data();
    void paymentColumn();
};

void TestOrderMaintenance::emptyDatabase() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    FakeDesk desk;
    OrderMaintenance w(&desk);

    QCOMPARE(w.objectName(), QStringLiteral("cons_ped"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Consulta Pedidos"));
    QStringList headings;
    for (int c = 0; c < w.grid1->model()->columnCount(); ++c)
        headings << w.grid1->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{"Nº Pedido", "Data", "Cliente", "Pagamento", "Valor Total"}));
    // With no orders the grid shows one row of five empty texts rather than no row at all.
    QCOMPARE(rowCount(w.grid1), 1);
    QCOMPARE(rowTexts(w.grid1, 0), QStringList(5, QString()));

    // A click on the empty line names no order.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w.grid1, 0);
    QVERIFY(w.num->isBlank());
    w.Command1->click();
    // With the number blank, the lookup refuses with a message and never reaches the desk.
    QCOMPARE(fakes.messages.texts(), QStringList{"Preencha o número do pedido."});
    QVERIFY(desk.asked.isEmpty());
}

void TestOrderMaintenance::listsNewestFirst() {
    Orders o;
    OrderMaintenance w(&o.desk);
    QCOMPARE(rowCount(w.grid1), 3);
    // Newest first by number; dates read dd/MM/yyyy, totals use a dot for thousands and a comma
    // for decimals, and orders without a payment code show "Não informado".
    QCOMPARE(rowTexts(w.grid1, 0), (QStringList{"10", "14/03/2026", "Ana Souza", "Não informado", "65,00"}));
    QCOMPARE(rowTexts(w.grid1, 1),
             (QStringList{"7", "09/02/2026", "Ana Souza", "Não informado", "1.234,50"}));
    QCOMPARE(rowTexts(w.grid1, 2), (QStringList{"3", "05/01/2026", "Ana Souza", "Não informado", "35,00"}));
    // A customer gone leaves the name empty, the order listed all the same.
    o.db->exec(QStringLiteral("delete from clientes"));
    // preenche_grid reads the list again, so the removed customer shows at once.
    w.preenche_grid();
    QCOMPARE(rowTexts(w.grid1, 0), (QStringList{"10", "14/03/2026", "", "Não informado", "65,00"}));
}

void TestOrderMaintenance::gridClickFillsNumber() {
    Orders o;
    OrderMaintenance w(&o.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w.grid1, 1);
    // The number field is nine characters wide, so a picked number appears padded with blanks.
    QCOMPARE(w.num->text(), QStringLiteral("7        "));
    clickRow(w.grid1, 0);
    QCOMPARE(w.num->text(), QStringLiteral("10       "));
    // By keys: the arrows pick the order, Tab goes on to the number and the buttons.
    QTest::keyClick(w.grid1, Qt::Key_Down);
    QTest::keyClick(w.grid1, Qt::Key_Down);
    QCOMPARE(w.num->text(), QStringLiteral("3        "));
    // Tab goes from the grid to num, then to Command1, then to reimprimir; Space presses
    // reimprimir, which passes order 3 to the desk.
    QTest::keyClick(w.grid1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.num));
    QTest::keyClick(w.num, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Command1));
    QTest::keyClick(w.Command1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.reimprimir));
    QTest::keyClick(w.reimprimir, Qt::Key_Space);
    QCOMPARE(o.desk.reprinted, QList<std::int32_t>{3});
}

// Each text either gives a 32-bit number or names no order (-1). 2147483647 is the largest signed
// 32-bit value and 2147483648 one past it; inner blanks and any character that is not a digit are
// refused.
void TestOrderMaintenance::orderNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("numero"); // -1: names no order

    QTest::newRow("padded") << "7        " << 7;
    QTest::newRow("nine digits") << "999999999" << 999999999;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("beyond the range") << "2147483648" << -1;
    QTest::newRow("far beyond") << "99999999999999999999999" << -1;
    QTest::newRow("blank inside") << "1  2     " << -1;
    QTest::newRow("blank") << "         " << -1;
    QTest::newRow("not digits") << "7 or 1=1" << -1;
}

void TestOrderMaintenance::orderNumber() {
    QFETCH(QString, text);
    QFETCH(int, numero);
    const auto n = OrderMaintenanceRules::orderNumber(text);
    // A number comes out exactly when the row expects one.
    QCOMPARE(n.has_value(), numero >= 0);
    if (n)
        QCOMPARE(*n, numero);
}

void TestOrderMaintenance::retornar_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("closed");

    // Empty and unknown numbers are refused with a message and never reach the desk; a stored one
    // goes to the desk, and the preset true answer closes the dialog as accepted.
    QTest::newRow("empty") << ""
                           << "Preencha o número do pedido." << -1 << false;
    QTest::newRow("unknown") << "99" << QString::fromUtf8("O pedido nº 99 não foi realizado!") << -1 << false;
    QTest::newRow("stored") << "7"
                            << "" << 7 << true;
}

void TestOrderMaintenance::retornar() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, asked);
    QFETCH(bool, closed);

    Orders o;
    OrderMaintenance w(&o.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.num->setFocus();
    QTest::keyClicks(w.num, typed);
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    // Queued events run first, so a close requested by the click has taken effect before
    // visibility is checked.
    QCoreApplication::processEvents();

    QCOMPARE(o.fakes.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(o.desk.asked, asked < 0 ? QList<std::int32_t>() : QList<std::int32_t>{asked});
    QCOMPARE(w.isVisible(), !closed);
    // After a refusal of a typed number, focus returns to the number field for correction.
    if (!closed && !typed.isEmpty())
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.num));
    if (closed)
        QCOMPARE(w.result(), int(QDialog::Accepted));
    // Bringing back only looks: nothing is deleted.
    QCOMPARE(o.count("pedidos"), 3);
}

// Columns: the first and last number fields, the refusal (empty when accepted), whether focus goes
// to num1, the question asked, and the numbers the plan covers.
void TestOrderMaintenance::deletionRules_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("focusNum1");
    QTest::addColumn<QString>("question");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");

    const QString warn =
        QString::fromUtf8("ATENÇÃO: A exclusão de um pedido não afeta o estoque! Você tem certeza que "
                          "deseja excluir ");
    QTest::newRow("both empty") << "         "
                                << "         "
                                << "Preencha pelo menos o primeiro número de pedido." << true << ""
                                << qint64(0) << qint64(0);
    QTest::newRow("only num2") << "         "
                               << "5        " << QString::fromUtf8("Preencha o nº do pedido inicial.") << true
                               << "" << qint64(0) << qint64(0);
    QTest::newRow("10 to 5") << "10       "
                             << "5        "
                             << QString::fromUtf8("O número do pedido inicial deve ser menor que o final.")
                             << true << "" << qint64(0) << qint64(0);
    // A range holding no orders is refused without moving focus to num1.
    QTest::newRow("100 to 200 empty")
        << "100      "
        << "200      " << QString::fromUtf8("Não há pedidos com nº entre 100 e 200.") << false << ""
        << qint64(0) << qint64(0);
    QTest::newRow("one unknown") << "99       "
                                 << "         " << QString::fromUtf8("Não existe pedido com nº 99") << true
                                 << "" << qint64(0) << qint64(0);
    // 4294967303 lies beyond the 32-bit range (it is 2^32 + 7, and order 7 exists); the refusal
    // quotes the number whole.
    QTest::newRow("one beyond the range") << "4294967303"
                                          << "" << QString::fromUtf8("Não existe pedido com nº 4294967303")
                                          << true << "" << qint64(0) << qint64(0);
    // A blank second field asks about one order; equal numbers are still asked about as a range.
    QTest::newRow("one") << "7        "
                         << "         "
                         << "" << false << warn + QString::fromUtf8("o pedido nº 7?") << qint64(7)
                         << qint64(7);
    QTest::newRow("equal numbers") << "7"
                                   << "7"
                                   << "" << false
                                   << warn + QString::fromUtf8("os pedidos com nº entre 7 e 7?") << qint64(7)
                                   << qint64(7);
    // A range is accepted even when only some numbers in it exist, here 3 and 7 between 1 and 8.
    QTest::newRow("range") << "1"
                           << "8"
                           << "" << false << warn + QString::fromUtf8("os pedidos com nº entre 1 e 8?")
                           << qint64(1) << qint64(8);
}

void TestOrderMaintenance::deletionRules() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, refusal);
    QFETCH(bool, focusNum1);
    QFETCH(QString, question);
    QFETCH(qint64, first);
    QFETCH(qint64, last);

    Orders o;
    // planDeletion only plans: every row, accepted or refused, leaves the three orders stored.
    const auto plan = OrderMaintenanceRules(*o.db).planDeletion(a, b);
    QCOMPARE(plan.message, refusal);
    // The focus is named by the field's object name, or is empty when focus is not to move.
    QCOMPARE(plan.focus, focusNum1 ? QStringLiteral("num1") : QString());
    QCOMPARE(plan.question, question);
    if (refusal.isEmpty()) {
        QCOMPARE(plan.first, first);
        QCOMPARE(plan.last, last);
    }
    QCOMPARE(o.count("pedidos"), 3);
}

// Each row gives the numbers typed and the order numbers expected to remain.
void TestOrderMaintenance::deleteThroughWindow_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QList<qint64>>("left");

    QTest::newRow("one") << "10"
                         << "" << QList<qint64>{3, 7};
    QTest::newRow("equal numbers delete that one") << "7"
                                                   << "7" << QList<qint64>{3, 10};
    QTest::newRow("range") << "3"
                           << "7" << QList<qint64>{10};
    // A last number far beyond the stored ones deletes every order from 5 up, here 7 and 10.
    QTest::newRow("range past the last") << "5"
                                         << "999999999" << QList<qint64>{3};
}

void TestOrderMaintenance::deleteThroughWindow() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QList<qint64>, left);

    Orders o;
    OrderMaintenance w(&o.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClicks(w.num1, a);
    QTest::keyClicks(w.num2, b);
    o.fakes.messages.answers.enqueue(true);
    QTest::mouseClick(w.Command2, Qt::LeftButton);

    // Exactly two messages: the question answered yes, then the success notice.
    QCOMPARE(o.fakes.messages.log.size(), 2);
    QCOMPARE(o.fakes.messages.log[0].kind, test::FakeMessages::Kind::Question);
    QCOMPARE(o.fakes.messages.log[1].text, QStringLiteral("Exclusão realizada com sucesso!"));
    QCOMPARE(o.numbers("pedidos"), left);
    QCOMPARE(o.numbers("itens_pedido"), left);
    // Only the deleted orders' items go; each remaining order keeps its two.
    QCOMPARE(o.count("itens_pedido"), 2 * left.size());
    // Exits and stock stay, as the question warned.
    QCOMPARE(o.count("saidas"), 6);
    QCOMPARE(o.estoque(), money("4"));
    // The list follows at once.
    QCOMPARE(rowCount(w.grid1), int(left.size()));
    // The grid lists newest first, so its first row is the highest number left, the last of the
    // ascending list.
    QCOMPARE(rowTexts(w.grid1, 0).at(0), QString::number(left.last()));
}

void TestOrderMaintenance::answeringNoChangesNothing() {
    Orders o;
    OrderMaintenance w(&o.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClicks(w.num1, QStringLiteral("3"));
    QTest::keyClicks(w.num2, QStringLiteral("10"));
    // Answering no leaves only the question in the log, and nothing is deleted or re-read.
    o.fakes.messages.answers.enqueue(false);
    QTest::mouseClick(w.Command2, Qt::LeftButton);

    QCOMPARE(o.fakes.messages.texts(),
             QStringList{QString::fromUtf8(
                 "ATENÇÃO: A exclusão de um pedido não afeta o estoque! Você tem certeza que "
                 "deseja excluir os pedidos com nº entre 3 e 10?")});
    QCOMPARE(o.count("pedidos"), 3);
    QCOMPARE(o.count("itens_pedido"), 6);
    QCOMPARE(rowCount(w.grid1), 3);
}

void TestOrderMaintenance::failedDeletionChangesNothing() {
    Orders o;
    // The items refuse to go after their order went: the order must come back.
    test::refuseWrites(*o.db, QStringLiteral("trava"), QStringLiteral("delete"),
                       QStringLiteral("itens_pedido"), {}, QStringLiteral("disk I/O error"));
    OrderMaintenance w(&o.desk);
    // The window is never shown here; setting the text and clicking is enough to drive the
    // deletion.
    w.num1->setText(QStringLiteral("7"));
    o.fakes.messages.answers.enqueue(true);
    w.Command2->click();

    QCOMPARE(o.fakes.messages.lastText(),
             QString::fromUtf8("Não foi possível excluir os pedidos. Nenhum dado foi alterado."));
    // Both orders and items are as before, so the order deleted before the failing items was put
    // back.
    QCOMPARE(o.numbers("pedidos"), (QList<qint64>{3, 7, 10}));
    QCOMPARE(o.count("itens_pedido"), 6);
    // The failed deletion leaves no transaction open on the database.
    QVERIFY(!o.db->inTransaction());
}

void TestOrderMaintenance::deletionRight_data() {
    QTest::addColumn<std::optional<bool>>("exc");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("granted") << std::optional<bool>(true) << true;
    QTest::newRow("refused") << std::optional<bool>(false) << false;
    // A user record without the right at all (empty optional) is allowed to delete.
    QTest::newRow("older user without the column") << std::optional<bool>() << true;
}

void TestOrderMaintenance::deletionRight() {
    QFETCH(std::optional<bool>, exc);
    QFETCH(bool, allowed);

    Orders o;
    // The right is set before the window is built, and the window reads it when shown.
    session().rights.exc = exc;
    OrderMaintenance w(&o.desk);
    w.show();
    QCOMPARE(w.Frame2->isEnabled(), allowed);
    QCOMPARE(w.Command2->isEnabled(), allowed);
    // The lookup stays usable either way.
    QVERIFY(w.Frame1->isEnabled());
    QVERIFY(w.Command1->isEnabled());
    w.hide();

    // Each opening follows the right as it stands.
    session().rights.exc = !allowed;
    w.show();
    QCOMPARE(w.Frame2->isEnabled(), !allowed);
    QCOMPARE(w.Command2->isEnabled(), !allowed);
}

void TestOrderMaintenance::numberFieldsSelectWhole() {
    Orders o;
    OrderMaintenance w(&o.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A focus change by Tab selects the whole padded text from its start in each number field, so
    // typing replaces it.
    for (MaskedEdit* field : {w.num, w.num1, w.num2}) {
        field->setText(QStringLiteral("123"));
        field->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(field->selectionStart(), 0);
        QCOMPARE(field->selectedText(), QStringLiteral("123      "));
    }
}

// Years of orders: the grid reads a page at a time as it is scrolled down, and what it shows,
// once scrolled to the end, is the list query's rows in its order.
void TestOrderMaintenance::longListReadAsScrolled() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    FakeDesk desk;
    // Three full pages plus 17 orders, so the last page read is a partial one.
    const int stored = 3 * OrderListModel::PageSize + 17;
    {
        // One transaction for every insert keeps the setup fast; rows appear only on commit.
        db::Transaction tx(*db);
        auto insert = db->prepare(QStringLiteral(
            "insert into pedidos (numero,cod_cli,taxa,total,data,hora,obs,cancelado,pagamento) "
            "values (?,1,0,?,?,?,'',0,?)"));
        const char* const payments[] = {nullptr, "D", "C", "P"};
        for (int i = 0; i < stored; ++i) {
            // Numbers with gaps, as deletions leave them; a few orders without date or total.
            const int numero = 1 + i * 3 + (i % 7);
            insert.reset();
            // Every 50th order has no total, every 61st no date, and payment codes cycle through
            // none, D, C and P.
            insert.bindAll({numero, i % 50 == 0 ? db::Param(nullptr) : db::Param(Money::fromRaw(i * 1234567)),
                            i % 61 == 0 ? db::Param(nullptr) : db::Param(QDate(2016, 1, 1).addDays(i)),
                            QTime(12, 0), payments[i % 4] ? db::Param(payments[i % 4]) : db::Param(nullptr)});
            insert.run();
        }
        tx.commit();
    }
    OrderMaintenance w(&desk);
    w.resize(500, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Only the first page is read when the window shows, and more remains to fetch.
    QCOMPARE(w.orders->ordersRead(), int(OrderListModel::PageSize));
    QVERIFY(w.orders->canFetchMore({}));

    QList<QStringList> expected;
    auto rows =
        db->query(QStringLiteral("select numero, data, total, pagamento from pedidos order by numero desc"));
    while (rows.next()) {
        // The customer column is expected empty because no customer row is stored for code 1; a
        // missing date gives empty text and a missing total formats as Money().
        expected.append({QString::number(*rows.integer(u"numero")),
                         rows.date(u"data") ? formatDate(*rows.date(u"data")) : QString(), QString(),
                         paymentName(paymentFromCode(rows.text(u"pagamento").value_or(QString()))),
                         rows.money(u"total").value_or(Money()).format(u"###,##0.00")});
    }
    QCOMPARE(expected.size(), stored);

    // Scrolling to the bottom, again and again, brings the next pages in.
    int guard = 0;
    // The guard ends the loop after 49 rounds even if fetching never stops, and the count check
    // then fails.
    while (w.orders->canFetchMore({}) && ++guard < 50) {
        w.grid1->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(w.orders->ordersRead(), stored);
    QCOMPARE(rowCount(w.grid1), stored);
    for (int r = 0; r < stored; ++r)
        QCOMPARE(rowTexts(w.grid1, r), expected[r]);

    // A deletion reads the list again from the top.
    w.preenche_grid();
    QCOMPARE(w.orders->ordersRead(), int(OrderListModel::PageSize));
    QCOMPARE(rowTexts(w.grid1, 0), expected[0]);
}

// Customers alike in name and telephone, one without a name, and orders of theirs over three
// months, one of a customer no longer registered.
struct Shop {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakeDesk desk;

    Shop() {
        const char* const customers[][3] = {{"1", "5133334444", "Ana Souza"},
                                            {"2", "5199998888", "José da Silva"},
                                            {"3", "5133337777", "SILVANA Araújo"},
                                            {"5", "5150%0000", "Bar_Central"}};
        for (const auto& c : customers)
            db->exec(QStringLiteral("insert into clientes (codigo,fone,nome) values (?,?,?)"),
                     {QString::fromLatin1(c[0]).toInt(), QString::fromLatin1(c[1]), QString::fromUtf8(c[2])});
        db->exec(QStringLiteral("insert into clientes (codigo,fone) values (4,'5100001111')"));
        // Each row is number, customer code and days after 1 January 2026: 5 is 6 January, 31 is 1
        // February, 41 is 11 February, 58 is 28 February and 59 is 1 March. Totals equal the order
        // number in units.
        const int orders[][3] = {{1, 1, 5},  {2, 2, 5},  {3, 3, 20}, {4, 1, 31}, {5, 4, 40},
                                 {6, 9, 41}, {7, 2, 41}, {8, 5, 58}, {9, 3, 59}, {10, 1, 70}};
        for (const auto& o : orders)
            db->exec(QStringLiteral("insert into pedidos (numero,cod_cli,taxa,total,data,hora,obs,cancelado) "
                                    "values (?,?,0,?,?,?,'',0)"),
                     {o[0], o[1], Money::fromUnits(o[0]), QDate(2026, 1, 1).addDays(o[2]), QTime(12, 0)});
    }

    // The orders the filter keeps, newest first, by a look at every stored order.
    QStringList expected(std::optional<QDate> de, std::optional<QDate> ate, const QString& cliente) {
        QHash<qint64, QPair<QString, QString>> people;
        auto c = db->query(QStringLiteral("select codigo, fone, nome from clientes"));
        while (c.next())
            people[*c.integer(u"codigo")] = {c.text(u"nome").value_or(QString()), *c.text(u"fone")};
        // Only digits count for the phone match, so marks such as "(51) " are ignored.
        QString digits;
        for (QChar ch : cliente)
            if (ch.isDigit())
                digits += ch;
        const QString term = sortkey::fold(cliente.trimmed());
        QStringList out;
        auto o = db->query(QStringLiteral("select numero, cod_cli, data from pedidos order by numero desc"));
        while (o.next()) {
            const QDate data = *o.date(u"data");
            if ((de && data < *de) || (ate && data > *ate))
                continue;
            const auto who = people.constFind(*o.integer(u"cod_cli"));
            const QString nome = who == people.cend() ? QString() : who->first;
            // Without a term no customer filter applies; with one, an order whose customer is
            // missing never matches.
            if (!term.isEmpty()) {
                if (who == people.cend())
                    continue;
                // Name match compares both sides after sortkey::fold, so case and accents follow
                // that function; the phone match needs at least one digit typed.
                const bool byName = !who->first.isEmpty() && sortkey::fold(who->first).contains(term);
                const bool byPhone = !digits.isEmpty() && who->second.contains(digits);
                if (!byName && !byPhone)
                    continue;
            }
            // Number and customer name joined by a space, as the test builds from each grid row.
            out << QString::number(*o.integer(u"numero")) + u' ' + nome;
        }
        return out;
    }
};

void TestOrderMaintenance::filters_data() {
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<int>("found");

    QTest::newRow("no filter") << ""
                               << ""
                               << "" << 10;
    // Counts follow Shop's dates: from 11 February keeps orders 6 to 10 (5), 1 to 28 February
    // keeps 4 to 8 (5), and 11 February alone keeps 6 and 7 (2).
    QTest::newRow("from a date") << "11/02/2026"
                                 << ""
                                 << "" << 5;
    QTest::newRow("until a date") << ""
                                  << "10/02/2026"
                                  << "" << 5;
    QTest::newRow("a month") << "01/02/2026"
                             << "28/02/2026"
                             << "" << 5;
    QTest::newRow("one day") << "11/02/2026"
                             << "11/02/2026"
                             << "" << 2;
    // "silva" matches José da Silva (orders 2 and 7) and SILVANA Araújo (3 and 9); "3333" matches
    // customers 1 and 3, orders 1, 4, 10, 3 and 9.
    QTest::newRow("part of names, any case") << ""
                                             << ""
                                             << "silva" << 4;
    QTest::newRow("without the accent") << ""
                                        << ""
                                        << "araujo" << 2;
    QTest::newRow("capitals and accents") << ""
                                          << ""
                                          << "JOSÉ" << 2;
    QTest::newRow("telephone digits") << ""
                                      << ""
                                      << "3333" << 5;
    QTest::newRow("telephone with marks") << ""
                                          << ""
                                          << "(51) 9999" << 2;
    QTest::newRow("name and period") << "01/02/2026"
                                     << ""
                                     << "silva" << 2;
    // "%" has no digit and no name contains it, so nothing matches; "r_c" matches only
    // Bar_Central, order 8, so both characters are taken literally.
    QTest::newRow("percent typed") << ""
                                   << ""
                                   << "%" << 0;
    QTest::newRow("underscore typed") << ""
                                      << ""
                                      << "r_c" << 1;
    QTest::newRow("nobody") << ""
                            << ""
                            << "xyz" << 0;
    QTest::newRow("empty period") << "01/06/2026"
                                  << "30/06/2026"
                                  << "" << 0;
}

void TestOrderMaintenance::filters() {
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(QString, cliente);
    QFETCH(int, found);
    Shop shop;
    OrderMaintenance w(&shop.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.dat_ini->setText(de);
    w.dat_fim->setText(ate);
    w.cli->setFocus();
    w.cli->setText(cliente);
    // Enter in a filter field filters, as the button does.
    QTest::keyClick(w.cli, Qt::Key_Return);
    // An accepted filter shows no message.
    QVERIFY(shop.fakes.messages.log.isEmpty());

    const QStringList expected = shop.expected(parseDate(de), parseDate(ate), cliente);
    QCOMPARE(expected.size(), found);
    QStringList listed;
    // Rows are taken up to ordersRead, because with no match the grid still shows one blank row,
    // as the next comparison checks.
    for (int r = 0; r < w.orders->ordersRead(); ++r)
        listed << rowTexts(w.grid1, r).at(OrderListModel::Numero) + u' ' +
                      rowTexts(w.grid1, r).at(OrderListModel::Cliente);
    QCOMPARE(listed, expected);
    QCOMPARE(rowCount(w.grid1), qMax(1, found));

    // The filter holds over a deletion; emptied, the list shows every order again.
    w.preenche_grid();
    QCOMPARE(w.orders->ordersRead(), found);
    w.dat_ini->clear();
    w.dat_fim->clear();
    w.cli->clear();
    w.Command4->click();
    QCOMPARE(w.orders->ordersRead(), 10);
}

void TestOrderMaintenance::filterRefusals_data() {
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("ate");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // Each row gives the refused period, the message and the object name of the field that
    // receives focus.
    QTest::newRow("no such day") << "31/04/2026"
                                 << ""
                                 << "Data inválida."
                                 << "dat_ini";
    QTest::newRow("half typed") << ""
                                << "01/0"
                                << "Data inválida."
                                << "dat_fim";
    QTest::newRow("ends before it starts") << "10/02/2026"
                                           << "09/02/2026"
                                           << "A data inicial deve ser anterior à final."
                                           << "dat_ini";
}

void TestOrderMaintenance::filterRefusals() {
    QFETCH(QString, de);
    QFETCH(QString, ate);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Shop shop;
    OrderMaintenance w(&shop.desk);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.dat_ini->setText(de);
    w.dat_fim->setText(ate);
    w.Command4->click();
    QCOMPARE(shop.fakes.messages.texts(), QStringList{message});
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // A refused filter leaves the full list of ten as it was.
    QCOMPARE(w.orders->ordersRead(), 10);
}

// At 1024x768 the window fits, and every column shows its heading and values whole.
void TestOrderMaintenance::readableAt1024() {
    Shop shop;
    OrderMaintenance w(&shop.desk);
    w.resize(w.sizeHint());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(w.width() <= 1024 && w.height() <= 740,
             qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
    QHeaderView* header = w.grid1->horizontalHeader();
    int widths = 0;
    for (int c = 0; c < OrderListModel::Columns; ++c) {
        const QString heading = w.orders->headerData(c, Qt::Horizontal).toString();
        // Each section must be wider than its heading by more than 8 pixels, so no heading is cut.
        QVERIFY2(header->sectionSize(c) > header->fontMetrics().horizontalAdvance(heading) + 8,
                 qPrintable(heading));
        widths += header->sectionSize(c);
    }
    // The sum of the sections fits the viewport, so nothing is hidden off to the right.
    QVERIFY(widths <= w.grid1->viewport()->width());
    QVERIFY(header->sectionSize(OrderListModel::Cliente) >
            w.grid1->fontMetrics().horizontalAdvance(QStringLiteral("José da Silva")));
    QVERIFY(header->sectionSize(OrderListModel::Total) >
            w.grid1->fontMetrics().horizontalAdvance(QStringLiteral("999.999,99")));
    QVERIFY(header->sectionSize(OrderListModel::Pagamento) >
            w.grid1->fontMetrics().horizontalAdvance(QStringLiteral("Não informado")));
}

void TestOrderMaintenance::paymentColumn_data() {
    // Columns: the stored payment code, the stored change amount (null for none), the text shown
    // and the expected tooltip.
    QTest::addColumn<QVariant>("code"); // null: stored before payments were kept
    QTest::addColumn<QVariant>("troco");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tip");

    QTest::newRow("older order") << QVariant() << QVariant() << "Não informado"
                                 << "";
    QTest::newRow("cash, exact") << QVariant(QStringLiteral("D")) << QVariant() << "Dinheiro"
                                 << "";
    QTest::newRow("cash, change for 100")
        << QVariant(QStringLiteral("D")) << QVariant(QStringLiteral("100")) << "Dinheiro"
        << "Troco para: 100,00";
    // Change for 1500 shows in the tooltip with the dot for thousands.
    QTest::newRow("cash, change for 1.500")
        << QVariant(QStringLiteral("D")) << QVariant(QStringLiteral("1500")) << "Dinheiro"
        << "Troco para: 1.500,00";
    QTest::newRow("card") << QVariant(QStringLiteral("C")) << QVariant() << "Cartão"
                          << "";
    QTest::newRow("PIX") << QVariant(QStringLiteral("P")) << QVariant() << "PIX"
                         << "";
}

void TestOrderMaintenance::paymentColumn() {
    QFETCH(QVariant, code);
    QFETCH(QVariant, troco);
    QFETCH(QString, shown);
    QFETCH(QString, tip);

    Orders o;
    // Only order 7 is updated; newest first, it is the grid's second row.
    o.db->exec(QStringLiteral("update pedidos set pagamento=?, troco_para=? where numero=7"),
               {code.isNull() ? db::Param(nullptr) : db::Param(code.toString()),
                troco.isNull() ? db::Param(nullptr) : db::Param(money(troco.toByteArray().constData()))});
    OrderMaintenance w(&o.desk);
    QCOMPARE(rowTexts(w.grid1, 1).at(OrderListModel::Numero), QStringLiteral("7"));
    QCOMPARE(rowTexts(w.grid1, 1).at(OrderListModel::Pagamento), shown);
    const QModelIndex cell = w.grid1->model()->index(1, OrderListModel::Pagamento);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tip);
    // The others keep theirs.
    QCOMPARE(rowTexts(w.grid1, 0).at(OrderListModel::Pagamento), QStringLiteral("Não informado"));
    QCOMPARE(w.grid1->model()->index(0, OrderListModel::Pagamento).data(Qt::ToolTipRole).toString(),
             QString());
}

QTEST_MAIN(TestOrderMaintenance)
#include "tst_ordermaintenance.moc"
