/*
 * Drives the order desk's product picker the way an operator does. A World opens the real main
 * window, look-alike products join the catalogue, and keys, clicks and input-method events go to
 * the focused widget. Each test checks the picker's own state, meaning typing(), its line edit and
 * its match list, together with the desk fields it keeps in step: the product combo, the code
 * field, and the code and price combos with the same index. findByWordsRanks calls findByWords
 * directly to pin the matching and ranking rules. The other tests go through insertion, and
 * typedIntoDesk also stores the order with F12.
 */
#include "deskworld.h"
#include "productpicker.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

// "Produto:" on the desk found by name: typed by keys into the real desk, against look-alike
// names, and the line inserted and stored with the product found.

using test::focused;

namespace {

// Look-alikes beside the desk's usual catalogue, with their prices.
struct LookAlike {
    qlonglong codigo;
    const char* produto;
    const char* valor;
};
// Each name shares words with another: the Gás pair differ only in P13 and P45, the Água pair in
// 20L and com gás, and Água com gás also holds gás.
const LookAlike LookAlikes[] = {
    {13, "Gás P13", "110"},
    {45, "Gás P45", "420"},
    {20, "Água 20L", "15"},
    {21, "Água com gás", "3,50"},
};

// Each product goes in stock-controlled with 10 in stock, and carrega_produtos then reads the
// catalogue again for the desk.
void addLookAlikes(World& world) {
    for (const LookAlike& p : LookAlikes)
        world.addProduct(p.codigo, p.produto, p.valor, true, "10");
    world.w->carrega_produtos();
}

// A match list that is absent or hidden counts as nothing listed, so checks after Tab or Esc can
// expect an empty list.
QStringList listed(const ProductPicker* picker) {
    QStringList out;
    if (!picker->matchList() || !picker->matchList()->isVisible())
        return out;
    for (int i = 0; i < picker->matchList()->count(); ++i)
        out << picker->matchList()->item(i)->text();
    return out;
}

} // namespace

class TestProductPicker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void findByWordsRanks_data();
    void findByWordsRanks();
    void typedIntoDesk_data();
    void typedIntoDesk();
    void escapeGoesBack();
    void codeAndPickerInStep();
    void catalogueReadAgainWhileTyping();
    void composedLetterStartsTyping();
};

// Fails a test that starts while a modal dialog from an earlier one is still open.
void TestProductPicker::init() {
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestProductPicker::findByWordsRanks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("found");

    // Row 0 stands for the placeholder and is never found.
    QTest::newRow("the placeholder is no product") << "selecione" << QList<int>{};
    QTest::newRow("blank") << "   " << QList<int>{};
    // gas starts the Gás texts, rows 3 and 4, and they come before Água com gás, where it starts a
    // later word.
    QTest::newRow("beginning first") << "gas" << QList<int>{3, 4, 2};
    QTest::newRow("words in any order") << "p45 GÁS" << QList<int>{4};
    QTest::newRow("inside a word") << "20" << QList<int>{1};
    // a starts both Água texts and sits inside Gás, so the Água texts come first.
    QTest::newRow("part of a word, after the beginnings") << "a" << QList<int>{1, 2, 3, 4};
    QTest::newRow("each word must be there") << "agua p13" << QList<int>{};
    // An a followed by a combining acute accent matches like á.
    QTest::newRow("a combining accent") << QString::fromUtf8("a\u0301gua com") << QList<int>{2};
}

void TestProductPicker::findByWordsRanks() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, found);
    const QStringList texts{"SELECIONE O PRODUTO...", "Água 20L", "Água com gás", "Gás P13", "Gás P45"};
    // findByWords returns the row numbers it found, best first.
    QCOMPARE(findByWords(texts, typed, 1), found);
}

void TestProductPicker::typedIntoDesk_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("downs");         // Down presses after typing
    QTest::addColumn<bool>("enter");        // taken by Enter, then Tab; else by Tab alone
    QTest::addColumn<QStringList>("shown"); // the list under the field while typing
    QTest::addColumn<QString>("product");   // "" for none
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("price");

    // The texts holding gás, in the order the list must show them.
    const QStringList gases{"Gás P13", "Gás P45", "Água com gás"};
    // What was typed keeps its blank: the 420,00 cylinder, not the 110,00 one.
    QTest::newRow("Gás P45 then Tab") << "Gás P45" << 0 << false << QStringList{"Gás P45"} << "Gás P45"
                                      << "45"
                                      << "420,00";
    QTest::newRow("Gás P45 then Enter") << "Gás P45" << 0 << true << QStringList{"Gás P45"} << "Gás P45"
                                        << "45"
                                        << "420,00";
    QTest::newRow("no accents, small letters")
        << "gas p45" << 0 << true << QStringList{"Gás P45"} << "Gás P45"
        << "45"
        << "420,00";
    QTest::newRow("words the other way round")
        << "P45 gás" << 0 << false << QStringList{"Gás P45"} << "Gás P45"
        << "45"
        << "420,00";
    QTest::newRow("capitals") << "GÁS P13" << 0 << false << QStringList{"Gás P13"} << "Gás P13"
                              << "13"
                              << "110,00";
    QTest::newRow("gas: the cylinders first") << "gas" << 0 << false << gases << "Gás P13"
                                              << "13"
                                              << "110,00";
    QTest::newRow("gas, Down: the next cylinder") << "gas" << 1 << true << gases << "Gás P45"
                                                  << "45"
                                                  << "420,00";
    // Five Down presses on three entries stop at the third.
    QTest::newRow("Down stops at the last") << "gas" << 5 << false << gases << "Água com gás"
                                            << "21"
                                            << "3,50";
    QTest::newRow("water with gas") << "agua gas" << 0 << false << QStringList{"Água com gás"}
                                    << "Água com gás"
                                    << "21"
                                    << "3,50";
    QTest::newRow("com gás") << "com gás" << 0 << true << QStringList{"Água com gás"} << "Água com gás"
                             << "21"
                             << "3,50";
    QTest::newRow("água: the first of two")
        << "água" << 0 << false << QStringList{"Água 20L", "Água com gás"} << "Água 20L"
        << "20"
        << "15,00";
    QTest::newRow("blanks around and between")
        << "  gás   p45 " << 0 << false << QStringList{"Gás P45"} << "Gás P45"
        << "45"
        << "420,00";
    QTest::newRow("inside a word") << "p4" << 0 << false << QStringList{"Gás P45"} << "Gás P45"
                                   << "45"
                                   << "420,00";
    // With no match the product stays at none and the code stays empty.
    QTest::newRow("nothing found") << "gás p99" << 0 << false << QStringList{} << ""
                                   << ""
                                   << "";
}

void TestProductPicker::typedIntoDesk() {
    QFETCH(QString, typed);
    QFETCH(int, downs);
    QFETCH(bool, enter);
    QFETCH(QStringList, shown);
    QFETCH(QString, product);
    QFETCH(QString, code);
    QFETCH(QString, price);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    addLookAlikes(world);
    auto* picker = qobject_cast<ProductPicker*>(w.order->pro);
    QVERIFY(picker);

    // callFrom with 3333 ends on the quantity field, as the next check confirms.
    callFrom(w, QStringLiteral("3333"));
    QCOMPARE(focused(), w.order->qua);
    typeAccented(QStringLiteral("1"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // no code: on to the product
    QCOMPARE(focused(), w.order->pro);
    typeAccented(typed);
    for (int i = 0; i < downs; ++i)
        press(Qt::Key_Down);

    // While typing: the text stays as typed, the list shows what it found, the first (or the
    // one moved to) is chosen and its code is in the code field.
    QCOMPARE(picker->lineEdit()->text(), typed);
    QVERIFY(picker->typing());
    QCOMPARE(listed(picker), shown);
    // Index 0 is the placeholder, so a product is chosen while typing exactly when this row
    // expects one.
    QCOMPARE(w.order->pro->currentIndex() > 0, !product.isEmpty());
    if (!product.isEmpty())
        QCOMPARE(w.order->pro->itemText(w.order->pro->currentIndex()), product);
    QCOMPARE(w.order->cod_pro->text().trimmed(), code);
    // The code combo follows the product combo's index.
    QCOMPARE(w.order->cod->currentIndex(), w.order->pro->currentIndex());

    if (enter) {
        // Enter takes the choice but keeps the focus on the product and inserts nothing.
        press(Qt::Key_Return);
        QCOMPARE(focused(), w.order->pro);
        QVERIFY(!picker->typing());
        QCOMPARE(w.order->pedido.lines().size(), 0);
    }
    // Tab ends the typing, hides the list and moves on to the insert button, keeping the product
    // and code chosen.
    press(Qt::Key_Tab);
    QVERIFY(!picker->typing());
    QCOMPARE(listed(picker), QStringList());
    QCOMPARE(w.order->pro->currentText(),
             product.isEmpty() ? QStringLiteral("SELECIONE O PRODUTO...") : product);
    QCOMPARE(w.order->cod_pro->text().trimmed(), code);
    QCOMPARE(focused(), w.order->Command1);
    // Space on the button inserts the line, or logs the missing-product message when none was
    // chosen.
    press(Qt::Key_Space);

    if (product.isEmpty()) {
        QCOMPARE(world.log(), QStringList{"Escolha o produto a inserir no pedido."});
        QVERIFY(w.order->pedido.isEmpty());
        QCOMPARE(row(w.order->grid1, 0), empty(5));
        return;
    }
    QCOMPARE(world.log(), QStringList());
    // The grid row holds quantity, code, product, unit price and total; with a quantity of 1 both
    // prices are the same.
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"1", code, product, price, price}));

    // F12 stores the order, and its single item must carry the same code, name and amount.
    press(Qt::Key_F12);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    auto items = world.db->query(
        QStringLiteral("select cod_pro, desc_pro, valor_tot from itens_pedido where numero=?"),
        {w.order->pedido.numero()});
    QVERIFY(items.next());
    QCOMPARE(items.integer(u"cod_pro"), code.toLongLong());
    QCOMPARE(items.text(u"desc_pro"), product);
    QCOMPARE(items.money(u"valor_tot"), money(price.toUtf8().constData()));
    QVERIFY(!items.next());
}

// Esc gives the typing up: the product chosen before it is back, code and all.
void TestProductPicker::escapeGoesBack() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    addLookAlikes(world);
    auto* picker = qobject_cast<ProductPicker*>(w.order->pro);
    callFrom(w, QStringLiteral("3333"));
    typeAccented(QStringLiteral("2"));
    press(Qt::Key_Tab);
    // Code 13 typed in the code field chooses Gás P13 before the picker is touched.
    typeAccented(QStringLiteral("13"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), w.order->Command1);
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Gás P13"));

    w.order->pro->setFocus(Qt::MouseFocusReason);
    // Typing agua moves the choice to Água 20L, code 20, until Esc undoes it.
    typeAccented(QStringLiteral("agua"));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("20"));
    press(Qt::Key_Escape);
    QVERIFY(!picker->typing());
    QCOMPARE(listed(picker), QStringList());
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Gás P13"));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("13"));
    QCOMPARE(focused(), w.order->pro);

    // A click on the list takes the product clicked.
    typeAccented(QStringLiteral("gás"));
    QCOMPARE(listed(picker), (QStringList{"Gás P13", "Gás P45", "Água com gás"}));
    QListWidget* list = picker->matchList();
    // Clicks the centre of the third entry, Água com gás.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Água com gás"));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("21"));
    QCOMPARE(focused(), w.order->pro);
    QVERIFY(!list->isVisible());
}

// A code typed shows its product; a name typed shows its code; each keeps the other's choice.
void TestProductPicker::codeAndPickerInStep() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    addLookAlikes(world);
    callFrom(w, QStringLiteral("3333"));
    typeAccented(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeAccented(QStringLiteral("45"));
    // Back to the product by Shift+Tab from "Inserir".
    press(Qt::Key_Tab);
    // Shift+Tab from the button goes back to the product, which still shows what code 45 chose.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), w.order->pro);
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Gás P45"));
    // 20l matches only inside Água 20L. That sets code 20 and moves the price combo to the same
    // index.
    typeAccented(QStringLiteral("20l"));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("20"));
    QCOMPARE(w.order->valor->currentIndex(), w.order->pro->currentIndex());
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"1", "20", "Água 20L", "15,00", "15,00"}));
    // After the insertion both are back to none.
    QCOMPARE(w.order->pro->currentIndex(), 0);
    QCOMPARE(w.order->cod_pro->text().trimmed(), QString());
}

// The catalogue read again (another desk changed it) while a name is typed: the typing goes
// on over the new catalogue.
void TestProductPicker::catalogueReadAgainWhileTyping() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    addLookAlikes(world);
    auto* picker = qobject_cast<ProductPicker*>(w.order->pro);
    callFrom(w, QStringLiteral("3333"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    typeAccented(QStringLiteral("gás p"));
    // A new look-alike is added and releProdutos reads the catalogue again while the name is still
    // being typed.
    world.addProduct(44, "Gás P20", "90", true, "5");
    w.order->releProdutos();
    QVERIFY(picker->typing());
    QCOMPARE(picker->lineEdit()->text(), QStringLiteral("gás p"));
    // Gás P20 joins the list among the others, and the first entry's code, 13, stays in the code
    // field.
    QCOMPARE(listed(picker), (QStringList{"Gás P13", "Gás P20", "Gás P45"}));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("13"));
    press(Qt::Key_Down);
    // Down then Return takes the second entry, the new product with code 44.
    press(Qt::Key_Return);
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Gás P20"));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("44"));
}

// An accented letter composed by an input method begins a search as a typed key does.
void TestProductPicker::composedLetterStartsTyping() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    addLookAlikes(world);
    auto* picker = qobject_cast<ProductPicker*>(w.order->pro);
    callFrom(w, QStringLiteral("3333"));
    typeAccented(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeAccented(QStringLiteral("45"));
    press(Qt::Key_Tab);
    w.order->pro->setFocus(Qt::MouseFocusReason);
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Gás P45"));

    // First a preedit event showing only the accent, then one committing á, as an input method
    // sends them; the rest is typed as keys.
    QInputMethodEvent composing(QStringLiteral("´"), {});
    QApplication::sendEvent(w.order->pro, &composing);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("á"));
    QApplication::sendEvent(w.order->pro, &composed);
    typeAccented(QStringLiteral("gua c"));
    QVERIFY(picker->typing());
    // The committed á is the first letter of the text, so the search runs on água c and finds one
    // entry.
    QCOMPARE(picker->lineEdit()->text(), QStringLiteral("água c"));
    QCOMPARE(listed(picker), QStringList{"Água com gás"});
    press(Qt::Key_Tab);
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Água com gás"));
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("21"));
}

QTEST_MAIN(TestProductPicker)
#include "tst_productpicker.moc"
