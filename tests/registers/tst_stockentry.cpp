/*
 * Tests stock entries at two levels: StockEntryRules::grava and the StockEntry window that feeds
 * it. grava checks a date, a quantity and a product code in a fixed order, then adds an entradas
 * row and raises estoque_atual. Each test builds a Stock fixture, a fresh database holding three
 * products, and reads results straight from the tables. When grava gets a client key, a repeated
 * save reports Done without storing twice; the proxy tests check this when the connection drops
 * around COMMIT. The window tests drive widgets with simulated keys and clicks and read the shown
 * messages from the fake services.
 */
#include "database.h"
#include "fakes.h"
#include "faultproxy.h"
#include "maskededit.h"
#include "session.h"
#include "stockentry.h"
#include "testdb.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace varunda;
using varunda::test::FakeServices;
using Status = varunda::Answer::Status;

// Registers Answer::Status as a metatype so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(varunda::Answer::Status)

namespace {

// Parses a literal in the money format the tests use, with a comma as decimal mark ("2,5"); the
// optional is dereferenced unchecked, so only literals known to parse belong here.
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// Fake services and a fresh database holding a small catalogue: two stock-controlled
// products (one with a code longer than four digits) and one without stock control.
struct Stock {
    // The window tests read the texts of shown messages from fakes.messages instead of real
    // message boxes.
    FakeServices fakes;
    // Each Stock gets its own database, so no test sees rows left by another.
    std::shared_ptr<db::Database> db = test::createProgramDatabase();

    Stock() {
        // Codes 12345 and 1234 share their first four digits, which the code-field lookup must
        // tell apart; 12345 starts with zero stock and 1234 has no stock control.
        addProduct(7, QStringLiteral("Refrigerante"), true, money("5"));
        addProduct(12345, QStringLiteral("Água mineral"), true, money("0"));
        addProduct(1234, QStringLiteral("Pizza"), false, money("3"));
    }
    // The stock is optional so a product can be added with a null stock, as raisesStock does;
    // every product gets the same valor of 1.
    void addProduct(std::int64_t codigo, const QString& produto, bool controlled,
                    std::optional<Money> estoque) {
        db->exec(QStringLiteral("insert into produtos (codigo,produto,valor,controle_estoque,estoque_atual) "
                                "values (?,?,?,?,?)"),
                 {codigo, produto, money("1"), controlled, estoque});
    }
    // Returns a zero Money both for a missing product and for a null stock, so this helper cannot
    // tell those apart.
    Money estoque(std::int64_t codigo) {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=?"), {codigo});
        return row.next() ? row.money(u"estoque_atual").value_or(Money()) : Money();
    }
    // Counts every entry row; any refusal or failure must leave this at zero.
    int entradas() {
        auto row = db->query(QStringLiteral("select count(*) as n from entradas"));
        row.next();
        return int(*row.integer(u"n"));
    }
};

// Collects the combo box texts in display order, for comparison with an expected list.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Moves the focus on as Tab would.
void leave(QWidget* to) {
    // TabFocusReason makes the move look like keyboard navigation, and processing events lets the
    // focus change and what it triggers finish before the caller checks.
    to->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

} // namespace

// Each private slot is a test; a slot ending in _data supplies rows for the slot of the same name,
// which QTest runs once per row.
class TestStockEntry : public QObject {
    Q_OBJECT
private slots:
    void raisesStock();
    void refusals_data();
    void refusals();
    void duplicateTest_data();
    void duplicateTest();
    void failedWriteChangesNothing();
    void sameKeyStoresOnce();
    void connectionLostAtCommit_data();
    void connectionLostAtCommit();

    void loadFillsLists();
    void codeFieldFindsProduct_data();
    void codeFieldFindsProduct();
    void choosingProductFillsCode();
    void quantityKeyFilter();
    void gravarThroughWindow();
    void windowSavesOnceAfterLostAnswer();
    void refusalLeavesFieldsAsTyped();
    void pastedQuantityChecked_data();
    void pastedQuantityChecked();
};

// ---- Rules ------------------------------------------------------------------------------------

void TestStockEntry::raisesStock() {
    Stock s;
    StockEntryRules rules(*s.db);

    // Product 7 starts at 5, so an entry of 10 must leave 15; the entry row stores the code, the
    // quantity and the date parsed from day/month/year text.
    const auto result = rules.grava(QStringLiteral("02/03/2026"), QStringLiteral("10"), 7);
    QCOMPARE(result.status, Status::Done);
    QCOMPARE(result.message, QStringLiteral("Entrada de produto realizada com sucesso."));
    QCOMPARE(s.estoque(7), money("15"));
    auto row = s.db->query(QStringLiteral("select cod_pro,quantidade,data from entradas"));
    QVERIFY(row.next());
    QCOMPARE(*row.integer(u"cod_pro"), 7);
    QCOMPARE(*row.money(u"quantidade"), money("10"));
    QCOMPARE(*row.date(u"data"), QDate(2026, 3, 2));
    // Exactly one entry row was written.
    QVERIFY(!row.next());

    // A stock never set counts from zero; a long code reaches its own product.
    s.addProduct(99999999, QStringLiteral("Gelo"), true, std::nullopt);
    // A quantity of "2,5" on a null stock gives 2,5, and product 7 keeps its 15, so the update
    // touches only the given code.
    QCOMPARE(rules.grava(QStringLiteral("02/03/2026"), QStringLiteral("2,5"), 99999999).status, Status::Done);
    QCOMPARE(s.estoque(99999999), money("2,5"));
    QCOMPARE(s.estoque(7), money("15"));
}

// Inputs to grava, then the expected status, message and the name of the field the window should
// focus.
void TestStockEntry::refusals_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<qint64>("codigo");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // The checks run in order: each row also fails every later check.
    QTest::newRow("blank date") << "  /  /    "
                                << "" << qint64(0) << Status::Refused << "Data inválida."
                                << "dat";
    // April has 30 days, so day 31 is refused even though the text fills the mask.
    QTest::newRow("impossible date") << "31/04/2026"
                                     << "x" << qint64(0) << Status::Refused << "Data inválida."
                                     << "dat";
    // With a valid date the next check is the quantity, whose refusal focuses qua.
    QTest::newRow("empty quantity") << "02/03/2026"
                                    << "" << qint64(0) << Status::Refused << "Quantidade inválida."
                                    << "qua";
    // A lone comma has no digits and is refused like an empty field.
    QTest::newRow("comma only") << "02/03/2026"
                                << "," << qint64(0) << Status::Refused << "Quantidade inválida."
                                << "qua";
    // An entry raises the stock: nothing received is no entry, and goods sent back are not
    // taken in here.
    QTest::newRow("zero") << "02/03/2026"
                          << "0" << qint64(7) << Status::Refused << "Quantidade inválida."
                          << "qua";
    QTest::newRow("zero with decimals") << "02/03/2026"
                                        << "0,00" << qint64(7) << Status::Refused << "Quantidade inválida."
                                        << "qua";
    QTest::newRow("negative") << "02/03/2026"
                              << "-2" << qint64(7) << Status::Refused << "Quantidade inválida."
                              << "qua";
    QTest::newRow("negative fraction") << "02/03/2026"
                                       << "-0,5" << qint64(7) << Status::Refused << "Quantidade inválida."
                                       << "qua";
    // Code 0 is the placeholder for nothing chosen and gets its own message.
    QTest::newRow("no product") << "02/03/2026"
                                << "3" << qint64(0) << Status::Refused << "Escolha o produto."
                                << "cod_pro";
    // Code 55 belongs to no product: refused with an empty message, but still focusing the code
    // field.
    QTest::newRow("product gone") << "02/03/2026"
                                  << "3" << qint64(55) << Status::Refused << ""
                                  << "cod_pro";
    // Pizza exists but has controle_estoque false.
    QTest::newRow("no stock control")
        << "02/03/2026"
        << "3" << qint64(1234) << Status::Refused
        << "Este produto não tem o controle de estoque ativado. Verifique no cadastro de produtos."
        << "cod_pro";
}

// After any refusal no entry row exists and both stocks keep their starting values, so a refusal
// writes nothing.
void TestStockEntry::refusals() {
    QFETCH(QString, date);
    QFETCH(QString, quantity);
    QFETCH(qint64, codigo);
    QFETCH(Status, status);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Stock s;
    // A temporary rules object is enough, since the result carries status, message and focus.
    const auto result = StockEntryRules(*s.db).grava(date, quantity, codigo);
    QCOMPARE(result.status, status);
    QCOMPARE(result.message, message);
    QCOMPARE(result.focus, focus);
    QCOMPARE(s.entradas(), 0);
    QCOMPARE(s.estoque(1234), money("3"));
    QCOMPARE(s.estoque(7), money("5"));
}

// "stock" is product 7's final stock: 5, plus the first quantity, plus the second when accepted;
// for example 5 + 10 + 11 = 26, or 5 + 10 = 15 when the repeat is refused.
void TestStockEntry::duplicateTest_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("secondDate");
    QTest::addColumn<QString>("secondQuantity");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stock");

    QTest::newRow("same product, date and quantity") << "10"
                                                     << "02/03/2026"
                                                     << "10" << false << "15";
    QTest::newRow("another quantity") << "10"
                                      << "02/03/2026"
                                      << "11" << true << "26";
    QTest::newRow("another date") << "10"
                                  << "03/03/2026"
                                  << "10" << true << "25";
    QTest::newRow("fraction repeated") << "2,5"
                                       << "02/03/2026"
                                       << "2,5" << false << "7,5";
    // "2,50" parses to the same amount as "2,5", so the duplicate check compares amounts, not
    // typed text.
    QTest::newRow("fraction written otherwise") << "2,5"
                                                << "02/03/2026"
                                                << "2,50" << false << "7,5";
    // 5 + 2,5 + 2,25 = 9,75.
    QTest::newRow("another fraction") << "2,5"
                                      << "02/03/2026"
                                      << "2,25" << true << "9,75";
}

// A duplicate needs product, date and quantity all equal; the save on product 12345 shows that a
// different product alone is enough to differ.
void TestStockEntry::duplicateTest() {
    QFETCH(QString, first);
    QFETCH(QString, secondDate);
    QFETCH(QString, secondQuantity);
    QFETCH(bool, accepted);
    QFETCH(QString, stock);

    Stock s;
    StockEntryRules rules(*s.db);
    QCOMPARE(rules.grava(QStringLiteral("02/03/2026"), first, 7).status, Status::Done);
    // Another product on the same day with the same quantity is no duplicate of it.
    QCOMPARE(rules.grava(QStringLiteral("02/03/2026"), first, 12345).status, Status::Done);

    const auto result = rules.grava(secondDate, secondQuantity, 7);
    if (accepted) {
        QCOMPARE(result.status, Status::Done);
    } else {
        QCOMPARE(result.status, Status::Refused);
        QCOMPARE(
            result.message,
            QStringLiteral("Já foi realizada entrada deste produto nesta data e com esta mesma quantidade."));
    }
    // Two rows from the first two saves, plus one when the third is accepted.
    QCOMPARE(s.entradas(), accepted ? 3 : 2);
    QCOMPARE(s.estoque(7), *Money::parse(stock));
}

void TestStockEntry::failedWriteChangesNothing() {
    Stock s;
    // The stock change fails after the entry row went in: the row must not stay behind.
    test::refuseWrites(*s.db, QStringLiteral("trava"), QStringLiteral("update"), QStringLiteral("produtos"),
                       {}, QStringLiteral("disk I/O error"));
    // The insert into entradas runs before the refused update, so a zero count afterwards shows
    // the whole save was rolled back.
    const auto result = StockEntryRules(*s.db).grava(QStringLiteral("02/03/2026"), QStringLiteral("10"), 7);
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(result.message, QStringLiteral("Não foi possível gravar a entrada. Nenhum dado foi alterado."));
    QCOMPARE(s.entradas(), 0);
    QCOMPARE(s.estoque(7), money("5"));
    // No transaction may stay open after the failure.
    QVERIFY(!s.db->inTransaction());
}

// With the same key, the second call is answered Done as the first was, not refused as a duplicate
// of product, date and quantity.
void TestStockEntry::sameKeyStoresOnce() {
    Stock s;
    StockEntryRules rules(*s.db);
    // A fixed key string; only its equality between the two calls matters.
    const QString chave = QStringLiteral("6f1c1a52-8a0e-4c43-9d55-0d1d6f0a8b11");
    QCOMPARE(rules.grava(QStringLiteral("02/03/2026"), QStringLiteral("10"), 7, chave).status, Status::Done);
    // The answer was lost and "Gravar" pressed again: done, and stored once.
    const auto again = rules.grava(QStringLiteral("02/03/2026"), QStringLiteral("10"), 7, chave);
    QCOMPARE(again.status, Status::Done);
    QCOMPARE(again.message, QStringLiteral("Entrada de produto realizada com sucesso."));
    QCOMPARE(s.entradas(), 1);
    QCOMPARE(s.estoque(7), money("15"));
    // The entry row keeps the key passed to grava.
    auto row = s.db->query(QStringLiteral("select chave from entradas"));
    QVERIFY(row.next());
    QCOMPARE(row.text(u"chave"), chave);
}

// cutAt is the text of the statement at which the proxy cuts the connection; delivered says
// whether that statement still reached the server; stored is whether the entry ends up committed.
void TestStockEntry::connectionLostAtCommit_data() {
    QTest::addColumn<QByteArray>("cutAt");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("unreachable"); // nor can the desk connect again to ask
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("message");
    const QString done = QStringLiteral("Entrada de produto realizada com sucesso.");
    const QString nothing = QStringLiteral("Não foi possível gravar a entrada. Nenhum dado foi alterado.");
    // COMMIT reached the server and the desk can still connect again to ask, so it reports Done.
    QTest::newRow("COMMIT recebido") << QByteArray("COMMIT") << true << false << true << done;
    // Stored, but with no way to ask, the answer is Failed with a message inviting a retry.
    QTest::newRow("COMMIT recebido, servidor inalcançável")
        << QByteArray("COMMIT") << true << true << true
        << QStringLiteral("A conexão com o servidor caiu ao gravar e não foi possível confirmar se a entrada "
                          "foi gravada. Tente gravar de novo: a entrada não será gravada duas vezes.");
    // COMMIT never reached the server, so nothing was stored and the plain failure message stands.
    QTest::newRow("COMMIT não chegou") << QByteArray("COMMIT") << false << false << false << nothing;
    // Cut at the stock update, before COMMIT was sent: nothing stored.
    QTest::newRow("antes do COMMIT") << QByteArray("update produtos") << false << false << false << nothing;
}

void TestStockEntry::connectionLostAtCommit() {
    // Needs the separate server engine; skipped on any other.
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    QFETCH(QByteArray, cutAt);
    QFETCH(bool, delivered);
    QFETCH(bool, unreachable);
    QFETCH(bool, stored);
    QFETCH(QString, message);
    Stock s;
    // The proxy sits between the desk connection and the test server so it can drop traffic, while
    // s.db stays a direct connection for checking the tables.
    test::FaultProxy proxy;
    db::ServerLimits limits;
    // An answer limit of 3000 ms keeps a lost answer from stalling the test for long.
    limits.answerMs = 3000;
    auto desk = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    StockEntryRules rules(*desk);
    const QString chave = QStringLiteral("0b9d2c7e-51a4-4f0e-a3c2-7d4e9f1b2a60");

    // The desk's server session is read before the cut, so the test can later wait for the server
    // to end it.
    const qlonglong session = test::serverSession(*desk);
    proxy.cutWhenClientSends(cutAt, delivered);
    if (unreachable)
        proxy.refuseNewConnections();
    const auto result = rules.grava(QStringLiteral("02/03/2026"), QStringLiteral("10"), 7, chave);
    // Done only when stored and confirmed; an unconfirmed store reports Failed, like nothing
    // stored.
    QCOMPARE(result.status, stored && !unreachable ? Status::Done : Status::Failed);
    QCOMPARE(result.message, message);
    // Polls until the server has ended the cut session, so its transaction is settled before the
    // tables are read.
    QTRY_VERIFY(test::sessionEnded(*s.db, session));
    QCOMPARE(s.entradas(), stored ? 1 : 0);
    QCOMPARE(s.estoque(7), money(stored ? "15" : "5"));

    // Pressed again: stored once, whatever the first save did.
    proxy.resume();
    // With traffic restored, the same key saves again; whatever the first save did, there is
    // exactly one entry and a stock of 15.
    const auto again = rules.grava(QStringLiteral("02/03/2026"), QStringLiteral("10"), 7, chave);
    QCOMPARE(again.status, Status::Done);
    QCOMPARE(again.message, QStringLiteral("Entrada de produto realizada com sucesso."));
    QCOMPARE(s.entradas(), 1);
    QCOMPARE(s.estoque(7), money("15"));
}

// ---- Window -----------------------------------------------------------------------------------

void TestStockEntry::loadFillsLists() {
    Stock s;
    StockEntry ent;
    QCOMPARE(ent.objectName(), QStringLiteral("ent"));
    QCOMPARE(ent.windowTitle(), QStringLiteral("Entrada de Produtos"));
    // Products are listed by name after a placeholder, and cod holds each product's code at the
    // same index, with "0" for the placeholder.
    QCOMPARE(items(ent.pro),
             (QStringList{"SELECIONE O PRODUTO...", "Água mineral", "Pizza", "Refrigerante"}));
    QCOMPARE(items(ent.cod), (QStringList{"0", "12345", "1234", "7"}));
    QCOMPARE(ent.pro->currentIndex(), 0);
    QCOMPARE(ent.cod->currentIndex(), 0);
    // cod is disabled: it only mirrors the product chosen in pro.
    QVERIFY(!ent.cod->isEnabled());
    QCOMPARE(ent.dat->text(), QStringLiteral("14/03/2026"));
    // An empty code field holds eight spaces, the width every code is padded to.
    QCOMPARE(ent.cod_pro->text(), QStringLiteral("        "));
    // The quantity takes at most four characters.
    QCOMPARE(ent.qua->maxLength(), 4);
    QCOMPARE(ent.Command1->text(), QStringLiteral("&Gravar"));
    QCOMPARE(ent.Command2->text(), QStringLiteral("&Fechar"));

    ent.show();
    QVERIFY(QTest::qWaitForWindowActive(&ent));
    // The date field starts with the focus.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ent.dat));
    // Tab order: the quantity comes before the product.
    const QList<QWidget*> order{ent.dat, ent.qua, ent.cod_pro, ent.pro, ent.Command1, ent.Command2};
    // Presses Tab on each focused widget in turn and checks that the next one in order receives
    // focus.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    // Each edit field needs a label naming it as buddy, so the label's mnemonic reaches it.
    for (QWidget* field : {static_cast<QWidget*>(ent.dat), static_cast<QWidget*>(ent.qua),
                           static_cast<QWidget*>(ent.cod_pro)}) {
        bool hasBuddy = false;
        for (QLabel* l : ent.findChildren<QLabel*>())
            hasBuddy = hasBuddy || l->buddy() == field;
        QVERIFY2(hasBuddy, qPrintable(field->objectName()));
    }
}

// code is the field text after leaving it, padded to eight; focusOnGravar says whether focus jumps
// past the product box to the Gravar button.
void TestStockEntry::codeFieldFindsProduct_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("focusOnGravar");

    QTest::newRow("registered") << "7"
                                << "Refrigerante"
                                << "7       " << true;
    QTest::newRow("four digits") << "1234"
                                 << "Pizza"
                                 << "1234    " << true;
    // The full code: its first four digits (1234) are another product's code.
    QTest::newRow("five digits") << "12345"
                                 << "Água mineral"
                                 << "12345   " << true;
    // A code with no product resets the choice to the placeholder and blanks the field, leaving
    // focus on the product box.
    QTest::newRow("unregistered") << "8"
                                  << "SELECIONE O PRODUTO..."
                                  << "        " << false;
    // Typing the placeholder's own code 0 counts as no product.
    QTest::newRow("placeholder code") << "0"
                                      << "SELECIONE O PRODUTO..."
                                      << "        " << false;
}

void TestStockEntry::codeFieldFindsProduct() {
    QFETCH(QString, typed);
    QFETCH(QString, product);
    QFETCH(QString, code);
    QFETCH(bool, focusOnGravar);

    Stock s;
    StockEntry ent;
    ent.show();
    QVERIFY(QTest::qWaitForWindowActive(&ent));
    // Index 3 (Refrigerante) must be replaced, by the typed code's product or by the placeholder.
    ent.pro->setCurrentIndex(3); // something chosen before, to be replaced
    ent.cod_pro->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Entering by Tab selects the whole padded field, so typing replaces it instead of inserting
    // among the spaces.
    QCOMPARE(ent.cod_pro->selectionStart(), 0);
    QCOMPARE(ent.cod_pro->selectedText().size(), StockEntry::CodeWidth);
    QTest::keyClicks(ent.cod_pro, typed);

    // Leaving the code field runs the lookup.
    leave(ent.pro);

    QCOMPARE(ent.pro->currentText(), product);
    // cod and pro must stay on the same index after the lookup.
    QCOMPARE(ent.cod->currentIndex(), ent.pro->currentIndex());
    QCOMPARE(ent.cod_pro->text(), code);
    QCOMPARE(QApplication::focusWidget(),
             focusOnGravar ? static_cast<QWidget*>(ent.Command1) : static_cast<QWidget*>(ent.pro));
}

// Choosing in pro, even with the window hidden, moves cod to the same index and writes the code
// padded to eight; the placeholder writes blanks.
void TestStockEntry::choosingProductFillsCode() {
    Stock s;
    StockEntry ent;
    ent.pro->setCurrentIndex(1);
    QCOMPARE(ent.cod->currentText(), QStringLiteral("12345"));
    QCOMPARE(ent.cod_pro->text(), QStringLiteral("12345   "));
    ent.pro->setCurrentIndex(3);
    QCOMPARE(ent.cod_pro->text(), QStringLiteral("7       "));
    ent.pro->setCurrentIndex(0);
    QCOMPARE(ent.cod->currentText(), QStringLiteral("0"));
    QCOMPARE(ent.cod_pro->text(), QStringLiteral("        "));
}

// Typed keys are filtered: letters and minus dropped, a period turned into a comma, so "a2.5-x9"
// becomes "2,59".
void TestStockEntry::quantityKeyFilter() {
    Stock s;
    StockEntry ent;
    ent.show();
    QTest::keyClicks(ent.qua, QStringLiteral("a2.5-x9"));
    QCOMPARE(ent.qua->text(), QStringLiteral("2,59"));
    // Backspace still passes the filter: "2,59" becomes "2,5".
    QTest::keyClick(ent.qua, Qt::Key_Backspace);
    QCOMPARE(ent.qua->text(), QStringLiteral("2,5"));
}

void TestStockEntry::gravarThroughWindow() {
    Stock s;
    StockEntry ent;
    ent.show();
    QVERIFY(QTest::qWaitForWindowActive(&ent));
    // Selecting all first lets the typed digits replace the default date; the mask supplies the
    // slashes.
    ent.dat->selectAll();
    QTest::keyClicks(ent.dat, QStringLiteral("01032026"));
    QTest::keyClicks(ent.qua, QStringLiteral("10"));
    ent.cod_pro->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QTest::keyClicks(ent.cod_pro, QStringLiteral("7"));
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCoreApplication::processEvents();

    // One success message, stock 5 + 10 = 15, and the entry row carries the typed date.
    QCOMPARE(s.fakes.messages.texts(), QStringList{"Entrada de produto realizada com sucesso."});
    QCOMPARE(s.estoque(7), money("15"));
    auto row = s.db->query(QStringLiteral("select data from entradas where cod_pro=7"));
    QVERIFY(row.next());
    QCOMPARE(*row.date(u"data"), QDate(2026, 3, 1));

    // Ready for the next delivery of the same day.
    QVERIFY(ent.qua->text().isEmpty());
    // After a save the window clears quantity, code and product but keeps the date, and focuses
    // the quantity for the next line.
    QCOMPARE(ent.cod_pro->text(), QStringLiteral("        "));
    QCOMPARE(ent.pro->currentIndex(), 0);
    QCOMPARE(ent.cod->currentIndex(), 0);
    QCOMPARE(ent.dat->text(), QStringLiteral("01/03/2026"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ent.qua));

    // The same entry again is a duplicate.
    QTest::keyClicks(ent.qua, QStringLiteral("10"));
    // Choosing product 7 through the combo box instead of the code field gives the same entry.
    ent.pro->setCurrentIndex(3);
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCOMPARE(
        s.fakes.messages.lastText(),
        QStringLiteral("Já foi realizada entrada deste produto nesta data e com esta mesma quantidade."));
    // The refused duplicate leaves the stock at 15.
    QCOMPARE(s.estoque(7), money("15"));
}

// After an unconfirmed save, a second click on Gravar with the fields untouched reports success
// and leaves a single entry.
void TestStockEntry::windowSavesOnceAfterLostAnswer() {
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    Stock s;
    test::FaultProxy proxy;
    db::ServerLimits limits;
    limits.answerMs = 3000;
    // The window takes its database from the session, so the session is pointed at the proxied
    // connection here and set back at the end.
    session().base_dados = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    StockEntry ent;
    ent.show();
    QVERIFY(QTest::qWaitForWindowActive(&ent));
    ent.dat->selectAll();
    QTest::keyClicks(ent.dat, QStringLiteral("01032026"));
    QTest::keyClicks(ent.qua, QStringLiteral("10"));
    ent.pro->setCurrentIndex(3);
    // Stored, but the answer is lost and the server cannot be asked.
    proxy.cutWhenClientSends("COMMIT", true);
    proxy.refuseNewConnections();
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCOMPARE(
        s.fakes.messages.texts(),
        QStringList{"A conexão com o servidor caiu ao gravar e não foi possível confirmar se a entrada foi "
                    "gravada. Tente gravar de novo: a entrada não será gravada duas vezes."});
    // After the uncertain failure the fields stay as typed, ready for Gravar again.
    QCOMPARE(ent.qua->text(), QStringLiteral("10"));

    proxy.resume();
    // Cleared so the next comparison sees only the retry's message.
    s.fakes.messages.clear();
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCOMPARE(s.fakes.messages.texts(), QStringList{"Entrada de produto realizada com sucesso."});
    QCOMPARE(s.entradas(), 1);
    QCOMPARE(s.estoque(7), money("15"));
    // Puts the direct connection back into the session for later tests.
    session().base_dados = s.db;
}

// Each refusal shows its message, focuses the field named by the rules and keeps what was typed.
void TestStockEntry::refusalLeavesFieldsAsTyped() {
    Stock s;
    StockEntry ent;
    ent.show();
    QVERIFY(QTest::qWaitForWindowActive(&ent));

    // A quantity but no product: the product check refuses and focuses the code field.
    QTest::keyClicks(ent.qua, QStringLiteral("3"));
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(s.fakes.messages.lastText(), QStringLiteral("Escolha o produto."));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ent.cod_pro));

    ent.pro->setCurrentIndex(2); // Pizza, not stock-controlled
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCOMPARE(s.fakes.messages.lastText(),
             QStringLiteral(
                 "Este produto não tem o controle de estoque ativado. Verifique no cadastro de produtos."));
    // A refusal clears nothing; Pizza's code shows padded to eight.
    QCOMPARE(ent.qua->text(), QStringLiteral("3"));
    QCOMPARE(ent.pro->currentText(), QStringLiteral("Pizza"));
    QCOMPARE(ent.cod_pro->text(), QStringLiteral("1234    "));

    // An empty quantity now fails an earlier check, with focus back on qua.
    ent.qua->clear();
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(s.fakes.messages.lastText(), QStringLiteral("Quantidade inválida."));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ent.qua));

    // Day 31 in February is refused, with focus on dat.
    ent.dat->setText(QStringLiteral("31/02/2026"));
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(s.fakes.messages.lastText(), QStringLiteral("Data inválida."));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ent.dat));
    // None of the four attempts stored an entry.
    QCOMPARE(s.entradas(), 0);
}

void TestStockEntry::pastedQuantityChecked_data() {
    QTest::addColumn<QString>("pasted");
    QTest::newRow("negative") << "-2";
    QTest::newRow("zero") << "0";
    QTest::newRow("zero with decimals") << "0,0";
}

// The key filter drops a typed minus sign, but a paste reaches the field as it is.
void TestStockEntry::pastedQuantityChecked() {
    QFETCH(QString, pasted);
    Stock s;
    StockEntry ent;
    ent.show();
    QVERIFY(QTest::qWaitForWindowActive(&ent));
    // Ctrl+V pastes the clipboard text, bypassing the key filter.
    QApplication::clipboard()->setText(pasted);
    ent.qua->setFocus();
    QTest::keyClick(ent.qua, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(ent.qua->text(), pasted);
    ent.pro->setCurrentIndex(3); // Refrigerante, stock-controlled
    QTest::mouseClick(ent.Command1, Qt::LeftButton);
    QCoreApplication::processEvents();

    // The rules still refuse a negative or zero quantity, and the pasted text stays in the field.
    QCOMPARE(s.fakes.messages.texts(), QStringList{"Quantidade inválida."});
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ent.qua));
    QCOMPARE(ent.qua->text(), pasted);
    QCOMPARE(s.entradas(), 0);
    QCOMPARE(s.estoque(7), money("5"));
}

// QTEST_MAIN creates the QApplication the widget tests need and runs every slot.
QTEST_MAIN(TestStockEntry)
#include "tst_stockentry.moc"
