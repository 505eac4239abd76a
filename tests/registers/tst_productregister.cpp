/*
 * Drives the product register window through key presses and mouse clicks, then checks its
 * captions, tab order, price formatting, loading by code, saving, refusals, deletion and the
 * lookup dialog. Each test builds a Fixture, which derives from RegisterWorld, shows and activates
 * a ProductRegister handed a CountingPickers, and waits for the window to become active so that
 * focus comparisons mean something. Outcomes are read three ways: the widgets' text and focus, the
 * texts and kinds logged by fakes.messages, and rows counted or found through ProductRules.
 * CountingPickers only counts calls to carrega_produtos, so its count shows when the register made
 * that call. The last test wires the register to a real MainWindow instead.
 */
#include "lookupdialog.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "productregister.h"
#include "registerfixture.h"
#include "windowlinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace varunda;

namespace {

// The only override just counts calls. The tests expect one call after each successful save or
// deletion and none after a refusal or a failed write, so an extra call or a missing one changes
// the count.
struct CountingPickers final : ProductPickers {
    void carrega_produtos() override { ++calls; }
    int calls = 0;
};

// The register shown and active over a fresh database.
struct Fixture : RegisterWorld {
    // Declared before cad_pro so it is built before the register receives its address, and
    // destroyed after it, since members are destroyed in reverse order.
    CountingPickers pickers;
    ProductRegister cad_pro{&pickers};

    // Keyboard focus needs a shown, active window. qWaitForWindowActive spins the event loop until
    // the window is active or the wait times out; on a timeout only a warning is logged, so the
    // later focus comparisons are what fail.
    Fixture() {
        cad_pro.show();
        cad_pro.activateWindow();
        if (!QTest::qWaitForWindowActive(&cad_pro))
            qWarning("register window did not become active");
    }
    // Focus comes first so the keystrokes reach this field, and selecting all makes the typed text
    // replace what the field held instead of being inserted at the cursor.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        typeText(field, text);
    }
    // Leaves focus in val_ven. The code field and the stock check box are left as they were.
    void fill(const QString& pro, const QString& valor) {
        type(cad_pro.pro, pro);
        type(cad_pro.val_ven, valor);
    }
};

// Returns null when no widget has focus; comparing it with a window member relies on the fixture
// having made the window active.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Copies the item texts in index order so a whole list can be compared in one QCOMPARE; an empty
// box gives an empty list.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// Each _data slot fills the table for the slot of the same name, which QTest then runs once per
// row.
class TestProductRegister : public QObject {
    Q_OBJECT
private slots:
    void layoutAndTabOrder();
    void priceFieldFilterAndFormat_data();
    void priceFieldFilterAndFormat();
    void stockCheckCaption();
    void typedCodeLoadsItsProduct_data();
    void typedCodeLoadsItsProduct();
    void saveNewThenUpdate();
    void refusalsKeepFieldsAndSetFocus_data();
    void refusalsKeepFieldsAndSetFocus();
    void novoAndCancelar();
    void deletion_data();
    void deletion();
    void failedSaveKeepsWindowUsable();
    void lookupFillsTheFields();
    void realDeskPickersFollowSaveAndDeletion();
};

// Checks the state on opening: Command1 holds focus, the code field holds eight blanks, est_atu is
// disabled, and the description and price accept 30 and 8 characters.
void TestProductRegister::layoutAndTabOrder() {
    Fixture f;
    ProductRegister& w = f.cad_pro;
    QCOMPARE(w.objectName(), QStringLiteral("cad_pro"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Cadastro de Produtos"));
    QCOMPARE(focused(), w.Command1);
    QCOMPARE(w.cod->text(), QStringLiteral("        "));
    QCOMPARE(w.Check1->text(), QStringLiteral("Controla estoque"));
    QVERIFY(!w.est_atu->isEnabled());
    QCOMPARE(w.pro->maxLength(), 30);
    QCOMPARE(w.val_ven->maxLength(), 8);

    const QList<QPushButton*> buttons{w.Command1, w.Command2, w.Command3,
                                      w.Command4, w.Command5, w.Command10};
    const QStringList captions{"&Novo", "&Gravar", "C&ancelar", "&Excluir", "&Consultar", "&Fechar"};
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons[i]->text(), captions[i]);

    // A label is matched through its buddy and taken out of the map once compared, so any field
    // left in the map at the end has no label pointing at it.
    QMap<QWidget*, QString> labels{{w.cod, "Código:"},
                                   {w.pro, "Descrição Prod.:"},
                                   {w.val_ven, "Valor:"},
                                   {w.Check1, "Estoque:"},
                                   {w.est_atu, "Estoque Atual:"}};
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (labels.contains(label->buddy()))
            QCOMPARE(label->text(), labels.take(label->buddy()));
    }
    QVERIFY2(labels.isEmpty(), "every field has its label as buddy");

    // The list starts and ends at Command1, so the ten Tab presses prove the chain wraps around.
    // est_atu is absent because it is disabled, and Qt leaves disabled widgets out of the Tab
    // chain.
    const QList<QWidget*> order{w.Command1, w.cod,      w.pro,      w.val_ven,   w.Check1,  w.Command2,
                                w.Command3, w.Command4, w.Command5, w.Command10, w.Command1};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), order[i]);
    }
}

// Each row gives the keys typed, the text shown right after typing, and the text left once Tab
// moves focus away.
void TestProductRegister::priceFieldFilterAndFormat_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");

    // A typed point becomes a comma while typing; leaving the field pads the price to two
    // decimals.
    QTest::newRow("point becomes comma") << "12.5"
                                         << "12,5"
                                         << "12,50";
    // Thousands separators appear only on leaving: 1234,5 becomes 1.234,50.
    QTest::newRow("thousands") << "1234,5"
                               << "1234,5"
                               << "1.234,50";
    // Letters and the minus sign are dropped as they are typed: of a1b0- only 1 and 0 stay, giving
    // 10, which leaves the field as 10,00.
    QTest::newRow("letters dropped") << "a1b0-"
                                     << "10"
                                     << "10,00";
    // Text that does not parse as a price is left exactly as typed; saving it is refused, as the
    // refusal tests check.
    QTest::newRow("not a number stays") << "1,2,3"
                                        << "1,2,3"
                                        << "1,2,3";
    // The reformatted price may be longer than what can be typed; it is never cut.
    QTest::newRow("eight digits") << "12345678"
                                  << "12345678"
                                  << "12.345.678,00";
}

// Leaving the field is what reformats it, so the comparisons are made before and after the Tab
// press.
void TestProductRegister::priceFieldFilterAndFormat() {
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QString, left);
    Fixture f;
    f.type(f.cad_pro.val_ven, keys);
    QCOMPARE(f.cad_pro.val_ven->text(), typed);
    // Tab from val_ven must land on Check1; est_atu is skipped while disabled.
    QTest::keyClick(f.cad_pro.val_ven, Qt::Key_Tab);
    QCOMPARE(focused(), f.cad_pro.Check1);
    QCOMPARE(f.cad_pro.val_ven->text(), left);

    // What is shown is what gets stored.
    if (Money::parse(left)) {
        // A description is needed or the save is refused for missing fields. find(1) works because
        // the database starts empty, so the first code given is 1.
        f.type(f.cad_pro.pro, QStringLiteral("Pizza"));
        f.cad_pro.Command2->click();
        QCOMPARE(ProductRules(*f.db).find(1)->valor, *Money::parse(left));
    }
}

// The caption stays the same whether the box is checked or not, and limpa_campos clears the check.
void TestProductRegister::stockCheckCaption() {
    Fixture f;
    QTest::mouseClick(f.cad_pro.Check1, Qt::LeftButton);
    QVERIFY(f.cad_pro.Check1->isChecked());
    QCOMPARE(f.cad_pro.Check1->text(), QStringLiteral("Controla estoque"));
    f.cad_pro.limpa_campos();
    QVERIFY(!f.cad_pro.Check1->isChecked());
    QCOMPARE(f.cad_pro.Check1->text(), QStringLiteral("Controla estoque"));
}

// stock says whether Check1 ends up checked and est_atu shows 3, the stock Pizza is added with.
void TestProductRegister::typedCodeLoadsItsProduct_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pro");
    QTest::addColumn<QString>("val_ven");
    QTest::addColumn<bool>("stock");
    // Tab and Return confirm a typed code in the same way.
    QTest::newRow("stored, Tab") << int(Qt::Key_Tab) << "12"
                                 << "Pizza"
                                 << "25,50" << true;
    QTest::newRow("stored, Enter") << int(Qt::Key_Return) << "12"
                                   << "Pizza"
                                   << "25,50" << true;
    // A code not stored is a new product under that code: the product shown before goes.
    QTest::newRow("unknown, Tab") << int(Qt::Key_Tab) << "13"
                                  << ""
                                  << "" << false;
    QTest::newRow("unknown, Enter") << int(Qt::Key_Return) << "13"
                                    << ""
                                    << "" << false;
}

// Product 4 is shown before the code is typed, so the unknown-code rows prove that its fields are
// cleared rather than kept.
void TestProductRegister::typedCodeLoadsItsProduct() {
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, pro);
    QFETCH(QString, val_ven);
    QFETCH(bool, stock);
    Fixture f;
    f.addProduct(12, QStringLiteral("Pizza"), "25,5", true, Money::fromUnits(3));
    f.addProduct(4, QStringLiteral("Suco"), "6");
    f.cad_pro.mostra(*ProductRules(*f.db).find(4));
    f.cad_pro.cod->setFocus();
    f.cad_pro.cod->selectAll();
    typeText(f.cad_pro.cod, typed);
    QTest::keyClick(f.cad_pro.cod, Qt::Key(key));
    // The code field pads to eight positions: 12 reads back as 12 followed by six spaces.
    QCOMPARE(f.cad_pro.cod->text(), typed.leftJustified(8, QLatin1Char(' ')));
    QCOMPARE(f.cad_pro.pro->text(), pro);
    QCOMPARE(f.cad_pro.val_ven->text(), val_ven);
    QCOMPARE(f.cad_pro.Check1->isChecked(), stock);
    // Only Pizza carries a stock, added as three units; with no product loaded est_atu stays
    // empty.
    QCOMPARE(f.cad_pro.est_atu->text(), stock ? QStringLiteral("3") : QString());
    // In every row focus moves on to the description and no message is shown.
    QCOMPARE(focused(), f.cad_pro.pro);
    QVERIFY(f.fakes.messages.log.isEmpty());

    // The unknown code is saved as the new product's code.
    if (pro.isEmpty()) {
        // Saving must store the new product under the typed code 13 and leave product 4 as it was,
        // so the earlier product was not overwritten.
        f.fill(QStringLiteral("Lasanha"), QStringLiteral("30"));
        f.cad_pro.Command2->click();
        QCOMPARE(ProductRules(*f.db).find(13)->produto, QStringLiteral("Lasanha"));
        QCOMPARE(ProductRules(*f.db).find(4)->produto, QStringLiteral("Suco"));
    }
}

// Suco is stored under 6, so the next code is 7, one above the highest code stored.
void TestProductRegister::saveNewThenUpdate() {
    Fixture f;
    f.addProduct(6, QStringLiteral("Suco"));
    f.fill(QStringLiteral("Pão d'Água"), QStringLiteral("3,5"));
    QTest::mouseClick(f.cad_pro.Check1, Qt::LeftButton);
    f.cad_pro.Command2->click();
    QCOMPARE(f.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
    // After the first save the register shows the code it was given, padded to eight positions.
    QCOMPARE(f.cad_pro.cod->text(), QStringLiteral("7       "));
    QCOMPARE(f.pickers.calls, 1);
    QCOMPARE(f.cad_pro.pro->text(), QStringLiteral("Pão d'Água"));

    // The second click updates product 7 instead of adding one: the row count stays at 2, while
    // carrega_produtos is called once more.
    f.type(f.cad_pro.val_ven, QStringLiteral("4"));
    f.cad_pro.Command2->click();
    QCOMPARE(f.pickers.calls, 2);
    QCOMPARE(f.count(QStringLiteral("select * from produtos")), 2);
    const auto p = ProductRules(*f.db).find(7);
    QCOMPARE(p->produto, QStringLiteral("Pão d'Água"));
    QCOMPARE(p->valor, Money::fromUnits(4));
    QVERIFY(p->controle_estoque);
    // Switching stock control on for a new product stores a stock of zero, not an empty stock.
    QCOMPARE(p->estoque_atual, std::optional<Money>(Money()));
}

void TestProductRegister::refusalsKeepFieldsAndSetFocus_data() {
    QTest::addColumn<QString>("pro");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("cod");
    QTest::addColumn<int>("stored"); // the code of the one product stored, "Suco"

    // Every row but the last refuses before a code is assigned, so cod stays blank.
    QTest::newRow("empty price") << "Pizza"
                                 << ""
                                 << "Os campos descrição e valor devem ser preenchidos."
                                 << "val_ven"
                                 << "        " << 1;
    QTest::newRow("bad price") << "Pizza"
                               << "1,2,3"
                               << "Valor inválido."
                               << "val_ven"
                               << "        " << 1;
    // The duplicate description is found after a code has been assigned: Suco is stored under 1,
    // so 2 is shown even though nothing was saved.
    QTest::newRow("duplicate") << "Suco"
                               << "2,00"
                               << "Descrição do Produto já cadastrada. Não pode ser gravado."
                               << "pro"
                               << "2       " << 1;
    // Descriptions are compared without regard to letter case.
    QTest::newRow("duplicate in capitals") << "SUCO"
                                           << "2,00"
                                           << "Descrição do Produto já cadastrada. Não pode ser gravado."
                                           << "pro"
                                           << "2       " << 1;
    // The code field shows eight digits: a ninth would be cut off on screen.
    QTest::newRow("no code left") << "Pizza"
                                  << "2,00" << registerpattern::NoCodeLeft << "Command2"
                                  << "        " << 99999999;
}

// Command2 is given focus before the click, so in the no-code-left row focus must stay there, and
// in the others it must move to the field at fault.
void TestProductRegister::refusalsKeepFieldsAndSetFocus() {
    QFETCH(QString, pro);
    QFETCH(QString, valor);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, cod);
    QFETCH(int, stored);
    Fixture f;
    f.addProduct(stored, QStringLiteral("Suco"));
    f.fill(pro, valor);
    f.cad_pro.Command2->setFocus();
    f.cad_pro.Command2->click();
    QCOMPARE(f.fakes.messages.texts(), QStringList{message});
    // Refusals are logged as Information; a failed write is logged as Error, as
    // failedSaveKeepsWindowUsable checks.
    QCOMPARE(f.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QCOMPARE(focused()->objectName(), focus);
    QCOMPARE(f.cad_pro.pro->text(), pro);
    QCOMPARE(f.cad_pro.val_ven->text(), valor);
    QCOMPARE(f.cad_pro.cod->text(), cod);
    // A refusal calls carrega_produtos zero times, and the table still holds only Suco.
    QCOMPARE(f.pickers.calls, 0);
    QCOMPARE(f.count(QStringLiteral("select * from produtos")), 1);
}

// Command3 clears every field, including the code back to eight blanks and the stock check.
// Command1 also clears the fields and puts focus on the description, and neither button shows a
// message.
void TestProductRegister::novoAndCancelar() {
    Fixture f;
    f.addProduct(3, QStringLiteral("Gelo"), "4", true, Money::fromUnits(9));
    f.cad_pro.mostra(*ProductRules(*f.db).find(3));
    f.cad_pro.Command3->click();
    for (QLineEdit* field : {f.cad_pro.pro, f.cad_pro.val_ven, f.cad_pro.est_atu})
        QVERIFY(field->text().isEmpty());
    QCOMPARE(f.cad_pro.cod->text(), QStringLiteral("        "));
    QVERIFY(!f.cad_pro.Check1->isChecked());

    f.cad_pro.mostra(*ProductRules(*f.db).find(3));
    QTest::mouseClick(f.cad_pro.Command1, Qt::LeftButton);
    QVERIFY(f.cad_pro.pro->text().isEmpty());
    QCOMPARE(focused(), f.cad_pro.pro);
    QVERIFY(f.fakes.messages.log.isEmpty());
}

void TestProductRegister::deletion_data() {
    QTest::addColumn<int>("code"); // 0: nothing loaded
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("deleted");

    const QString ask = QStringLiteral("Você confirma a exclusão?");
    // With nothing loaded, the refusal comes before the question, so the queued answer is never
    // used.
    QTest::newRow("blank code") << 0 << false << QStringList{"Escolha o produto a excluir."} << false;
    // Answering no keeps both products and leaves the loaded fields in place.
    QTest::newRow("answered no") << 2 << false << QStringList{ask} << false;
    // Refused before the question: an answer that changes nothing is not asked for.
    QTest::newRow("used in an order")
        << 1 << true << QStringList{"Produto usado em pedido(s). Não pode ser excluído."} << false;
    QTest::newRow("deleted") << 2 << true << QStringList{ask} << true;
}

// addOrder(1, 1) makes product 1 the one used in an order, as the refusal row expects, while
// product 2 is used nowhere. The answer is queued before the click so that it is there if the
// register asks for confirmation.
void TestProductRegister::deletion() {
    QFETCH(int, code);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, deleted);
    Fixture f;
    f.addProduct(1, QStringLiteral("Pizza"));
    f.addProduct(2, QStringLiteral("D'Ávila vinho"));
    f.addOrder(1, 1);
    if (code)
        f.cad_pro.mostra(*ProductRules(*f.db).find(code));
    f.fakes.messages.answers.enqueue(answer);
    f.cad_pro.Command4->click();
    QCOMPARE(f.fakes.messages.texts(), messages);
    // carrega_produtos runs only after a real deletion.
    QCOMPARE(f.pickers.calls, deleted ? 1 : 0);
    QCOMPARE(f.count(QStringLiteral("select * from produtos")), deleted ? 1 : 2);
    // The fields are empty after a deletion or when nothing was loaded; a refusal or a no answer
    // keeps them filled.
    QCOMPARE(f.cad_pro.pro->text().isEmpty(), deleted || !code);
}

// breakWrites makes writes to produtos fail. The engine's text is expected as a warning, while the
// operator sees only SaveFailed, logged as Error.
void TestProductRegister::failedSaveKeepsWindowUsable() {
    Fixture f;
    f.breakWrites(QStringLiteral("produtos"));
    f.fill(QStringLiteral("Pizza"), QStringLiteral("20"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk I/O error")));
    f.cad_pro.Command2->click();
    QCOMPARE(f.fakes.messages.log.size(), 1);
    QCOMPARE(f.fakes.messages.log.first().kind, test::FakeMessages::Kind::Error);
    QCOMPARE(f.fakes.messages.lastText(), registerpattern::SaveFailed);
    // The code stays blank after the failed insert, so the retry is still a new product and gets
    // code 1.
    QCOMPARE(f.cad_pro.cod->text(), QStringLiteral("        "));
    QCOMPARE(f.pickers.calls, 0);
    QCOMPARE(f.count(QStringLiteral("select * from produtos")), 0);

    // After mendWrites the same fields save without retyping, which shows the window kept its
    // state through the failure.
    f.mendWrites(QStringLiteral("produtos"));
    f.cad_pro.Command2->click();
    QCOMPARE(f.fakes.messages.lastText(), QStringLiteral("Dados gravados com sucesso."));
    QCOMPARE(f.cad_pro.cod->text(), QStringLiteral("1       "));
    QCOMPARE(f.pickers.calls, 1);
}

// onOpen runs while the dialog is open and stands in for the operator. Here it types ma and
// confirms with Return, and the register then shows the chosen product.
void TestProductRegister::lookupFillsTheFields() {
    Fixture f;
    f.addProduct(12, QStringLiteral("Macarrão"), "1234,5", true, Money::fromRaw(25000));
    f.addProduct(3, QStringLiteral("Pão d'Água"), "2", false);
    f.fakes.opener.onOpen = [](QDialog* d) {
        auto* cons_pro = qobject_cast<LookupDialog*>(d);
        QVERIFY(cons_pro);
        QTest::keyClicks(cons_pro->Text1, QStringLiteral("ma"));
        QTest::keyClick(cons_pro->Text1, Qt::Key_Return);
    };
    f.cad_pro.Command5->click();
    // opened records the object name of each dialog that was opened.
    QCOMPARE(f.fakes.opener.opened, QStringList{"cons_pro"});
    QCOMPARE(f.cad_pro.cod->text(), QStringLiteral("12      "));
    QCOMPARE(f.cad_pro.pro->text(), QStringLiteral("Macarrão"));
    QCOMPARE(f.cad_pro.val_ven->text(), QStringLiteral("1.234,50"));
    QVERIFY(f.cad_pro.Check1->isChecked());
    QCOMPARE(f.cad_pro.Check1->text(), QStringLiteral("Controla estoque"));
    // The stock added as Money::fromRaw(25000) shows as 2,5: est_atu drops trailing zeros, while
    // val_ven keeps two decimals.
    QCOMPARE(f.cad_pro.est_atu->text(), QStringLiteral("2,5"));

    // "Fechar" leaves the fields alone; a product without stock shows none.
    f.fakes.opener.onOpen = [](QDialog* d) { qobject_cast<LookupDialog*>(d)->Command2->click(); };
    // The dialog's Command2 closes it without a choice, so the loaded product stays.
    f.cad_pro.Command5->click();
    QCOMPARE(f.cad_pro.pro->text(), QStringLiteral("Macarrão"));
    // Typing pão and clicking Command1 picks Pão d'Água, which was added with stock control off.
    f.fakes.opener.onOpen = [](QDialog* d) {
        auto* cons_pro = qobject_cast<LookupDialog*>(d);
        typeText(cons_pro->Text1, QStringLiteral("pão"));
        cons_pro->Command1->click();
    };
    f.cad_pro.Command5->click();
    QCOMPARE(f.cad_pro.cod->text(), QStringLiteral("3       "));
    QCOMPARE(f.cad_pro.val_ven->text(), QStringLiteral("2,00"));
    QVERIFY(!f.cad_pro.Check1->isChecked());
    QVERIFY(f.cad_pro.est_atu->text().isEmpty());
    // None of the three lookups shows a message.
    QVERIFY(f.fakes.messages.log.isEmpty());
}

// A real MainWindow takes the place of the pickers: a save or deletion in the register must
// refresh the order panel's combo boxes.
void TestProductRegister::realDeskPickersFollowSaveAndDeletion() {
    RegisterWorld w;
    w.addProduct(1, QStringLiteral("Suco"), "5");
    MainWindow desk;
    ProductRegister cad_pro(&desk);
    cad_pro.pro->setText(QStringLiteral("Água"));
    cad_pro.val_ven->setText(QStringLiteral("2,5"));
    cad_pro.Command2->click();
    // Água, saved under code 2, comes before Suco, code 1, so the list is not in code order. The
    // cod box keeps each code at the same index as its description, with 0 for the placeholder.
    QCOMPARE(items(desk.order->pro), QStringList({"SELECIONE O PRODUTO...", "Água", "Suco"}));
    QCOMPARE(items(desk.order->cod), QStringList({"0", "2", "1"}));
    // After the refresh the selection is back on the placeholder.
    QCOMPARE(desk.order->pro->currentIndex(), 0);

    // The queued yes answers the confirmation, and Água, the product still loaded after the save,
    // is the one deleted.
    w.fakes.messages.answers.enqueue(true);
    cad_pro.Command4->click();
    QCOMPARE(items(desk.order->pro), QStringList({"SELECIONE O PRODUTO...", "Suco"}));
    QCOMPARE(items(desk.order->cod), QStringList({"0", "1"}));
    // valor also holds one item per product plus one for the placeholder.
    QCOMPARE(items(desk.order->valor).size(), 2);
}

// QTEST_MAIN creates a QApplication, which widgets and focus need.
QTEST_MAIN(TestProductRegister)
#include "tst_productregister.moc"
