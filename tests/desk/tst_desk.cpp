/*
 * Exercises the order desk end to end through MainWindow. Each slot builds a fresh World holding
 * customers, products and earlier orders, places a call by phone number, types lines and saves
 * with Command3 or F12. It then compares the widgets with the fake message log, with the rows of
 * pedidos, itens_pedido and saidas, and with the product stock. Helpers such as callFrom,
 * typeLine, typeText and press act for the operator at the keyboard, and each _data table feeds
 * the slot of the same name. The slots that need the shared server skip elsewhere, and some route
 * the desk's connection through a proxy that stalls or cuts it at chosen bytes.
 */
#include "../printing/printingtest.h"
#include "customerpanel.h"
#include "database.h"
#include "datetime.h"
#include "deskworld.h"
#include "fakes.h"
#include "faultproxy.h"
#include "keys.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "orderprinting.h"
#include "orderstore.h"
#include "session.h"
#include "testdb.h"
#include "ticket.h"
#include "windowlinks.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

using test::focused;

class TestDesk : public QObject {
    Q_OBJECT
private slots:
    void init();
    void orderEndToEnd();
    void historyArrows();
    void historyTakesTheStoredOrder_data();
    void historyTakesTheStoredOrder();
    void customerWithoutOrders();
    void unregisteredNumber();
    void quantityWaitsForCustomer();
    void insertionRefusals();
    void rowReuseAfterRemoval();
    void deleteKeyRemoves();
    void longCodesStayWhole();
    void dollarPrices();
    void fractionalQuantity();
    void figuresAddUp_data();
    void figuresAddUp();
    void feeAndClockFollowTheDesk();
    void savedOnTheMidnightTick();
    void lastStoredLineStays();
    void moneyLimits_data();
    void moneyLimits();
    void nextCallerTypedAtOnce_data();
    void nextCallerTypedAtOnce();
    void saveChecks_data();
    void saveChecks();
    void feeNormalisation();
    void failedSaveStoresNothing();
    void silentServerEndsTheSave();
    void connectionLostAtCommit_data();
    void connectionLostAtCommit();
    void connectionLostSavingAgain();
    void failedRemovalKeepsLine();
    void deletedOrderIsNotRecreated();
    void printModes_data();
    void printModes();
    void wholeOrderByKeys();
    void paymentByKeys_data();
    void paymentByKeys();
    void paymentStored_data();
    void paymentStored();
    void changeRefused_data();
    void changeRefused();
    void changeToCarryFollowsNoteAndTotal();
    void repeatTakesPaymentNewOrderResets_data();
    void repeatTakesPaymentNewOrderResets();
    void historyShowsPayment();
    void retornaPedidoShowsPayment_data();
    void retornaPedidoShowsPayment();
    void enterPressesFocusedButtons();
    void retornaPedido();
    void retornaPedidoUnknownOrCustomerGone();
    void historyReadableAt1024();
};

// A modal dialog still open from an earlier slot would take the keys and clicks meant for the
// desk, so every slot starts by checking none is active.
void TestDesk::init() {
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestDesk::orderEndToEnd() {
    World world;
    MainWindow& w = *world.w;
    // The World's clock reads 14/03/2026 at 09:26:53 and its delivery fee is 3,00, as the stored
    // row below shows.
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // 3333 belongs to customer 7: the panel fills with the latest of three earlier orders, the
    // complement is disabled and focus goes to qua; cliente_novo stays false because the number
    // was found.
    callFrom(w, QStringLiteral("3333"));
    QCOMPARE(w.customer->cod_cli->text(), QStringLiteral("7"));
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana Souza"));
    QCOMPARE(w.customer->ende->text(), QStringLiteral("Rua A, 10"));
    QCOMPARE(w.customer->comp->text(), QStringLiteral("Fundos, portão azul"));
    QVERIFY(!w.customer->comp->isEnabled());
    QCOMPARE(w.customer->bai->text(), QStringLiteral("Centro"));
    QCOMPARE(w.customer->cep->text(), QStringLiteral("90000-000"));
    QCOMPARE(w.customer->cid->text(), QStringLiteral("Porto Alegre"));
    QCOMPARE(w.customer->dat->text(), QStringLiteral("07/03"));
    QCOMPARE(w.customer->lab_num->text(), QStringLiteral("3"));
    QCOMPARE(w.customer->lab_dat->text(), QStringLiteral("10/03/2026"));
    QCOMPARE(w.customer->lab_tot->text(), QStringLiteral("32,00"));
    QCOMPARE(focused(), w.order->qua);
    QVERIFY(!session().cliente_novo);

    // By code, the quick way.
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    // 2 × 30,00 gives 60,00 and the fee brings the total to 63,00. The masked fields are blanked
    // to their width in spaces, two for the quantity and eight for the code, and focus goes back
    // to qua for the next line.
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"2", "5", "Pizza grande", "30,00", "60,00"}));
    QCOMPARE(w.order->total->text(), QStringLiteral("63,00"));
    QCOMPARE(w.order->qua->text(), QStringLiteral("  "));
    QCOMPARE(w.order->pro->currentIndex(), 0);
    QCOMPARE(w.order->cod_pro->text(), QString(8, QLatin1Char(' ')));
    QCOMPARE(focused(), w.order->qua);

    // By description.
    QTest::keyClicks(w.order->qua, QStringLiteral("1"));
    // Picking the description fills the code field, padded to eight, and the code combo. Command1
    // then inserts 1 × 12,50: subtotal 72,50, and 75,50 with the fee.
    w.order->pro->setCurrentIndex(w.order->pro->findText(QStringLiteral("Refrigerante 2L")));
    QCOMPARE(w.order->cod_pro->text(), QStringLiteral("12      "));
    QCOMPARE(w.order->cod->currentText(), QStringLiteral("12"));
    QTest::mouseClick(w.order->Command1, Qt::LeftButton);
    QCOMPARE(row(w.order->grid1, 1), (QStringList{"1", "12", "Refrigerante 2L", "12,50", "12,50"}));
    QCOMPARE(w.order->pedido.subtotal(), money("72,5"));
    QCOMPARE(w.order->total->text(), QStringLiteral("75,50"));
    QVERIFY(world.log().isEmpty());

    // The note is stored as typed; saving logs one success message and gives the number
    // world.oldest + 1.
    w.order->obs->setText(QStringLiteral("troco para 100"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    const std::int32_t numero = w.order->num->text().toInt();
    QCOMPARE(numero, world.oldest + 1);
    QCOMPARE(w.order->pedido.numero(), numero);

    // The stored row carries the customer, total, fee, the clock's date and time and the note.
    // Each of the two lines gets an item row and an exit row, but only product 5's stock moves, 10
    // − 2 = 8, since product 12 is not stock-controlled.
    auto order = world.db->query(QStringLiteral("select * from pedidos where numero=?"), {numero});
    QVERIFY(order.next());
    QCOMPARE(order.integer(u"cod_cli"), 7);
    QCOMPARE(order.money(u"total"), money("75,5"));
    QCOMPARE(order.money(u"taxa"), money("3"));
    QCOMPARE(order.date(u"data"), QDate(2026, 3, 14));
    QCOMPARE(order.time(u"hora"), QTime(9, 26, 53));
    QCOMPARE(order.text(u"obs"), QStringLiteral("troco para 100"));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from itens_pedido where numero=?"), {numero}),
             2);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=?"), {numero}), 2);
    QCOMPARE(world.stock(5), money("8"));
    QCOMPARE(world.stock(12), money("0")); // not stock-controlled

    // Saving again: same number, no second exit.
    world.fakes.messages.clear();
    // A second save of the same order keeps its number and writes no second exit: four orders in
    // all, the stock still 8.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(w.order->num->text(), QString::number(numero));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), 4);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=?"), {numero}), 2);
    QCOMPARE(world.stock(5), money("8"));

    // Removing the stored pizza line gives its stock back at once.
    QTest::mouseClick(w.order->grid1->viewport(), Qt::LeftButton, {},
                      w.order->grid1->visualItemRect(w.order->grid1->item(0, 0)).center());
    // Clicking the first grid row loads its quantity and code back into the fields; Command2 then
    // removes that stored line at once, returning 2 to stock and deleting its exit and item rows.
    QCOMPARE(w.order->qua->text(), QStringLiteral("2"));
    QCOMPARE(w.order->cod_pro->text(), QStringLiteral("5       "));
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    QCOMPARE(world.stock(5), money("10"));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=? and cod_pro=5"),
                         {numero}),
             0);
    QCOMPARE(
        world.count(QStringLiteral("select count(*) as n from itens_pedido where numero=? and cod_pro=5"),
                    {numero}),
        0);
    // The remaining line moves up and a blank row is left below: 12,50 + 3,00 = 15,50.
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"1", "12", "Refrigerante 2L", "12,50", "12,50"}));
    QCOMPARE(row(w.order->grid1, 1), empty(5));
    QCOMPARE(w.order->total->text(), QStringLiteral("15,50"));

    // F2 clears customer and order, the phone field back to eleven blank positions, and logs
    // nothing new.
    QTest::keyClick(&w, Qt::Key_F2);
    QCOMPARE(w.customer->fon->text(), QString(11, QLatin1Char(' ')));
    QCOMPARE(w.order->num->text(), QString());
    QCOMPARE(w.customer->cod_cli->text(), QString());
    QVERIFY(w.order->pedido.isEmpty());
    QCOMPARE(w.order->grid1->rowCount(), 1);
    QCOMPARE(w.order->total->text(), QString());
    QCOMPARE(focused(), w.customer->fon);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
}

void TestDesk::historyArrows() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));

    // What the history area should show for one order: date, fee, total and note, whether each
    // arrow is enabled, how many item rows, the position caption and the order number.
    struct Shown {
        QString data, taxa, total, obs;
        bool ante, prox;
        int items;
        QString pos;
        std::int32_t numero;
    };
    // grid2 keeps at least one row, blank when the order has no items, hence qMax(1, items).
    auto check = [&](const Shown& s) {
        QCOMPARE(w.customer->lab_pos->text(), s.pos);
        QCOMPARE(w.customer->lab_ped_atu->text(), QString::number(s.numero));
        QCOMPARE(w.customer->lab_dat_atu->text(), s.data);
        QCOMPARE(w.customer->lab_tax_atu->text(), s.taxa);
        QCOMPARE(w.customer->lab_tot_atu->text(), s.total);
        QCOMPARE(w.customer->lab_obs_atu->text(), s.obs);
        QCOMPARE(w.customer->ante->isEnabled(), s.ante);
        QCOMPARE(w.customer->prox->isEnabled(), s.prox);
        QCOMPARE(w.customer->grid2->rowCount(), qMax(1, s.items));
    };
    // Most recent first: the higher number of the two on 10/03.
    const auto latest = world.latest, middle = world.middle, oldest = world.oldest;
    // latest and middle both date from 10/03; oldest, from 05/01, has the note primeiro and one
    // item. ante is disabled only on the oldest and prox only on the latest.
    check({"10/03/2026", "2,00", "32,00", "", true, false, 0, "Pedido 3 de 3", latest});
    QCOMPARE(row(w.customer->grid2, 0), empty(4));
    QTest::mouseClick(w.customer->ante, Qt::LeftButton);
    check({"10/03/2026", "0,00", "10,00", "", true, true, 0, "Pedido 2 de 3", middle});
    QTest::mouseClick(w.customer->ante, Qt::LeftButton);
    check({"05/01/2026", "1,00", "21,00", "primeiro", false, true, 1, "Pedido 1 de 3", oldest});
    QCOMPARE(row(w.customer->grid2, 0), (QStringList{"2", "12", "Refrigerante 2L", "20,00"}));
    QTest::mouseClick(w.customer->prox, Qt::LeftButton);
    check({"10/03/2026", "0,00", "10,00", "", true, true, 0, "Pedido 2 de 3", middle});
    QTest::mouseClick(w.customer->prox, Qt::LeftButton);
    check({"10/03/2026", "2,00", "32,00", "", true, false, 0, "Pedido 3 de 3", latest});

    // Searching again goes back to the most recent.
    QTest::mouseClick(w.customer->ante, Qt::LeftButton);
    // After one step back, callFrom with an empty string must still bring the history back to the
    // latest.
    callFrom(w, QString());
    check({"10/03/2026", "2,00", "32,00", "", true, false, 0, "Pedido 3 de 3", latest});
    QVERIFY(world.log().isEmpty());
}

// 3333 already has three orders; 44445555 has none, so its stored order is its first.
void TestDesk::historyTakesTheStoredOrder_data() {
    QTest::addColumn<QString>("fone");
    QTest::addColumn<int>("before"); // the customer's orders before this one

    QTest::newRow("customer with orders") << "3333" << 3;
    QTest::newRow("first order") << "44445555" << 0;
}

// The order stored at the desk is at once the latest of the caller's history, shown with its
// place, number, figures and items; the arrows go back from it.
void TestDesk::historyTakesTheStoredOrder() {
    QFETCH(QString, fone);
    QFETCH(int, before);
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, fone);
    // lab_num counts the caller's orders before the save.
    QCOMPARE(w.customer->lab_num->text(), QString::number(before));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    w.order->obs->setText(QStringLiteral("sem cebola"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    const QString numero = w.order->num->text();
    QVERIFY(!numero.isEmpty());

    // After the save the count is one more and the new order is both the last and the one shown:
    // Pedido n de n, dated 14/03/2026, with the 3,00 fee and the 63,00 total of 2 × 30,00.
    const int n = before + 1;
    QCOMPARE(w.customer->lab_num->text(), QString::number(n));
    QCOMPARE(w.customer->lab_pos->text(), QStringLiteral("Pedido %1 de %1").arg(n));
    QCOMPARE(w.customer->lab_ped_atu->text(), numero);
    QCOMPARE(w.customer->lab_dat->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(w.customer->lab_tot->text(), QStringLiteral("63,00"));
    QCOMPARE(w.customer->lab_dat_atu->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(w.customer->lab_tax_atu->text(), QStringLiteral("3,00"));
    QCOMPARE(w.customer->lab_tot_atu->text(), QStringLiteral("63,00"));
    QCOMPARE(w.customer->lab_obs_atu->text(), QStringLiteral("sem cebola"));
    QCOMPARE(row(w.customer->grid2, 0), (QStringList{"2", "5", "Pizza grande", "60,00"}));
    // prox is off on the latest; ante is on only when earlier orders exist.
    QCOMPARE(w.customer->prox->isEnabled(), false);
    QCOMPARE(w.customer->ante->isEnabled(), n > 1);

    // A line added and the order stored again: still one order, its new total shown.
    w.order->qua->setFocus();
    QCoreApplication::processEvents();
    typeLine(QStringLiteral("1"), QStringLiteral("12"));
    // One more line of 12,50 gives 75,50; saving again keeps the number and the position, and the
    // history shows the new total and two item rows.
    QCOMPARE(w.order->total->text(), QStringLiteral("75,50"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(w.order->num->text(), numero);
    QCOMPARE(w.customer->lab_pos->text(), QStringLiteral("Pedido %1 de %1").arg(n));
    QCOMPARE(w.customer->lab_tot_atu->text(), QStringLiteral("75,50"));
    QCOMPARE(w.customer->grid2->rowCount(), 2);

    // With earlier orders, ante reaches the previous latest, world.latest, and prox returns to the
    // order just stored.
    if (n > 1) {
        QTest::mouseClick(w.customer->ante, Qt::LeftButton);
        QCOMPARE(w.customer->lab_pos->text(), QStringLiteral("Pedido %1 de %2").arg(n - 1).arg(n));
        QCOMPARE(w.customer->lab_ped_atu->text(), QString::number(world.latest));
        QTest::mouseClick(w.customer->prox, Qt::LeftButton);
        QCOMPARE(w.customer->lab_ped_atu->text(), numero);
    }
}

void TestDesk::customerWithoutOrders() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // Two steps back in 3333's history, so the next search must reset both position and arrows.
    QTest::mouseClick(w.customer->ante, Qt::LeftButton);
    QTest::mouseClick(w.customer->ante, Qt::LeftButton);

    // 44445555 is customer 8 with no CEP, no date and no orders: every history label is blank,
    // grid2 keeps one empty row and both arrows are off.
    callFrom(w, QStringLiteral("44445555"));
    QCOMPARE(w.customer->cod_cli->text(), QStringLiteral("8"));
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Bruno"));
    QCOMPARE(w.customer->cep->text(), QString());
    QCOMPARE(w.customer->dat->text(), QString());
    QCOMPARE(w.customer->lab_num->text(), QStringLiteral("0"));
    for (QLabel* label : {w.customer->lab_dat, w.customer->lab_tot, w.customer->lab_dat_atu,
                          w.customer->lab_tax_atu, w.customer->lab_tot_atu, w.customer->lab_obs_atu})
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    QCOMPARE(w.customer->grid2->rowCount(), 1);
    QCOMPARE(row(w.customer->grid2, 0), empty(4));
    QVERIFY(!w.customer->ante->isEnabled());
    QVERIFY(!w.customer->prox->isEnabled());

    // Leaving fon blank searches nothing.
    w.customer->fon->setFocus();
    w.customer->fon->clear();
    press(Qt::Key_Tab);
    // Bruno stays on screen and nothing is logged: a blank number neither clears the customer nor
    // reports an unknown one.
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Bruno"));
    QVERIFY(world.log().isEmpty());
}

void TestDesk::unregisteredNumber() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A stored order of a known caller is on screen.
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    // The number is kept to check below that calling someone else leaves the stored order intact.
    const std::int32_t stored = w.order->pedido.numero();
    QVERIFY(stored > 0);
    world.fakes.messages.clear();

    // The fake register's onOpen acts for the operator: it inserts customer 9, Carla, with the
    // number the register was opened for.
    bool registered = false;
    world.customerRegister.onOpen = [&](const QString& fone) {
        // The operator registers the caller in the register and closes it.
        world.db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (9, ?, 'Carla')"),
                       {fone});
        registered = true;
    };
    // 999 is unknown: one message, the register opened once with 999, and on return Carla is on
    // the desk.
    callFrom(w, QStringLiteral("999"));

    QCOMPARE(world.log(), QStringList{"Cliente não cadastrado. Cadastre-o agora."});
    QCOMPARE(world.customerRegister.opened, QStringList{"999"});
    QVERIFY(registered);
    // The order on screen was not the new caller's; the stored one is left as it was.
    QVERIFY(w.order->pedido.isEmpty());
    QCOMPARE(w.order->grid1->rowCount(), 1);
    QCOMPARE(row(w.order->grid1, 0), empty(5));
    QCOMPARE(w.order->total->text(), QString());
    QCOMPARE(w.order->num->text(), QString());
    // The stored order still has its one item row in the database; only the screen was cleared.
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from itens_pedido where numero=?"), {stored}),
             1);
    // The caller registered just now is on the desk at once, ready for the order.
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Carla"));
    QCOMPARE(w.customer->cod_cli->text(), QStringLiteral("9"));
    QCOMPARE(w.customer->lab_num->text(), QStringLiteral("0"));
    // cliente_novo is false because the caller now exists, and focus waits in qua.
    QVERIFY(!session().cliente_novo);
    QCOMPARE(focused(), w.order->qua);
    QCOMPARE(world.customerRegister.opened.size(), 1);

    // An order composed now is a new one and totals only its own lines.
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    // The new order takes the next number, stored + 1, and totals only its esfiha: 2,50 + 3,00 =
    // 5,50, nothing of the pizza's 60,00.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(w.order->pedido.numero(), stored + 1);
    QCOMPARE(w.order->total->text(), QStringLiteral("5,50"));
}

void TestDesk::quantityWaitsForCustomer() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Focus starts in obs so the click on qua is a real change of focus; processEvents lets that
    // first focus settle.
    w.order->obs->setFocus();
    QCoreApplication::processEvents();
    // The last search found nobody.
    session().cliente_novo = true;
    // With cliente_novo set, a click in qua sends focus to fon, so no line can be typed before a
    // customer is found.
    QTest::mouseClick(w.order->qua, Qt::LeftButton);
    QCOMPARE(focused(), w.customer->fon);

    // Cleared again, the same click leaves focus in qua.
    session().cliente_novo = false;
    w.order->obs->setFocus();
    QTest::mouseClick(w.order->qua, Qt::LeftButton);
    QCOMPARE(focused(), w.order->qua);
}

void TestDesk::insertionRefusals() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // Each refusal must be the only message logged, and focus, when given, must be where the
    // operator corrects it; the log is then cleared so the next check sees only its own message.
    auto refused = [&](const QString& message, QWidget* focus) {
        QCOMPARE(world.log(), QStringList{message});
        if (focus)
            QCOMPARE(focused(), focus);
        world.fakes.messages.clear();
    };

    // Inserting with no quantity is refused and sends the operator back to qua.
    QTest::mouseClick(w.order->Command1, Qt::LeftButton);
    refused(QStringLiteral("Digite a quantidade."), w.order->qua);

    // The key filter: a point becomes a comma, letters never arrive.
    QTest::keyClicks(w.order->qua, QStringLiteral("1.5a"));
    QCOMPARE(w.order->qua->text(), QStringLiteral("1,5"));

    // A code no product has (compared as text: 0005 is not 5) is said so and stays, selected,
    // for correction; the pickers show none.
    w.order->cod_pro->setFocus();
    QTest::keyClicks(w.order->cod_pro, QStringLiteral("0005"));
    press(Qt::Key_Tab);
    refused(QStringLiteral("Produto não cadastrado."), w.order->cod_pro);
    // The drop-down stays on its empty first entry and the code stays selected, so typing replaces
    // it; Command1 then refuses for want of a product.
    QCOMPARE(w.order->pro->currentIndex(), 0);
    QCOMPARE(w.order->cod_pro->text().trimmed(), QStringLiteral("0005"));
    QCOMPARE(w.order->cod_pro->selectedText().trimmed(), QStringLiteral("0005"));
    QTest::mouseClick(w.order->Command1, Qt::LeftButton);
    refused(QStringLiteral("Escolha o produto a inserir no pedido."), w.order->cod_pro);

    // Typing 5 replaces the selected 0005; Tab finds Pizza grande and moves on to Command1, and
    // Space presses it: 1,5 × 30,00 is the first line.
    typeText(QStringLiteral("5"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), w.order->Command1);
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("Pizza grande"));
    press(Qt::Key_Space);
    QCOMPARE(w.order->pedido.lines().size(), 1);

    // The same product again.
    typeLine(QStringLiteral("3"), QStringLiteral("5"));
    // A second line of product 5 is refused; the order keeps its one line and the total stays
    // 45,00 + 3,00 = 48,00.
    refused(QStringLiteral("Este produto já foi inserido no pedido."), w.order->cod_pro);
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QCOMPARE(w.order->total->text(), QStringLiteral("48,00"));

    // Pasted letters get past the key filter and are caught here.
    w.order->qua->setText(QStringLiteral("x"));
    // Esfiha is a valid product, so only the pasted x can cause the refusal.
    w.order->pro->setCurrentIndex(w.order->pro->findText(QStringLiteral("Esfiha")));
    QTest::mouseClick(w.order->Command1, Qt::LeftButton);
    refused(QStringLiteral("Quantidade inválida."), w.order->qua);
    QCOMPARE(w.order->pedido.lines().size(), 1);

    // Removing on an empty row.
    w.order->grid1->setRowCount(3);
    // Three rows forced on the grid make row 2 one with no line; Command2 there refuses without
    // moving focus, and the one line remains.
    w.order->grid1->setCurrentCell(2, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    refused(QStringLiteral("Item em branco."), nullptr);
    QCOMPARE(w.order->pedido.lines().size(), 1);
}

void TestDesk::rowReuseAfterRemoval() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("1"), QStringLiteral("5"));
    typeLine(QStringLiteral("2"), QStringLiteral("12"));
    typeLine(QStringLiteral("3"), QStringLiteral("9"));
    // 30,00 + 25,00 + 7,50 + the 3,00 fee = 65,50.
    QCOMPARE(w.order->grid1->rowCount(), 3);
    QCOMPARE(w.order->total->text(), QStringLiteral("65,50"));

    // Removing the middle line moves Esfiha up and leaves a blank third row: 30,00 + 7,50 + 3,00 =
    // 40,50.
    w.order->grid1->setCurrentCell(1, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    QCOMPARE(w.order->grid1->rowCount(), 3);
    QCOMPARE(row(w.order->grid1, 0).at(2), QStringLiteral("Pizza grande"));
    QCOMPARE(row(w.order->grid1, 1).at(2), QStringLiteral("Esfiha"));
    QCOMPARE(row(w.order->grid1, 2), empty(5));
    QCOMPARE(w.order->total->text(), QStringLiteral("40,50"));

    // The next line fills the blank row rather than adding a fourth, and becomes current.
    w.order->qua->setFocus();
    typeLine(QStringLiteral("1"), QStringLiteral("1234"));
    QCOMPARE(w.order->grid1->rowCount(), 3);
    QCOMPARE(row(w.order->grid1, 2), (QStringList{"1", "1234", "Batata frita", "15,00", "15,00"}));
    QCOMPARE(w.order->grid1->currentRow(), 2);

    // The only line left removed: one empty row at the top, nothing to pay but the fee.
    for (int i = 0; i < 3; ++i) {
        w.order->grid1->setCurrentCell(0, 0);
        QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    }
    // The grid keeps one blank row; the subtotal is zero and the total is the fee alone.
    QCOMPARE(row(w.order->grid1, 0), empty(5));
    QCOMPARE(w.order->pedido.subtotal(), Money());
    QCOMPARE(w.order->total->text(), QStringLiteral("3,00"));
    QVERIFY(world.log().isEmpty());
}

void TestDesk::deleteKeyRemoves() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("1"), QStringLiteral("5"));
    typeLine(QStringLiteral("2"), QStringLiteral("12"));
    typeLine(QStringLiteral("3"), QStringLiteral("9"));

    // Delete in the grid removes the current line as Command2 does, then puts the current row on
    // the line above.
    w.order->grid1->setFocus();
    w.order->grid1->setCurrentCell(2, 0);
    QTest::keyClick(w.order->grid1, Qt::Key_Delete);
    QCOMPARE(w.order->pedido.lines().size(), 2);
    QCOMPARE(w.order->grid1->currentRow(), 1); // the row above
    QTest::keyClick(w.order->grid1, Qt::Key_Delete);
    QCOMPARE(w.order->pedido.lines().size(), 1);
    // With the esfiha and the refrigerante gone, the pizza, code 5, is the line left, on row 0.
    QCOMPARE(w.order->pedido.lines().first().cod_pro, 5);
    QCOMPARE(w.order->grid1->currentRow(), 0);
}

void TestDesk::longCodesStayWhole() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // An eight-digit code fits the code field whole and finds its product.
    typeLine(QStringLiteral("1"), QStringLiteral("12345678"));
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"1", "12345678", "Açaí 500ml", "18,00", "18,00"}));
    // Picking it by description puts the whole code into the field.
    w.order->pro->setCurrentIndex(w.order->pro->findText(QStringLiteral("Açaí 500ml")));
    QCOMPARE(w.order->cod_pro->text(), QStringLiteral("12345678"));

    // Saving leaves product 12345678 at 49 and product 1234, its first four digits, at 20: the
    // code was not cut short on the way to the stock.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.stock(12345678), money("49"));
    QCOMPARE(world.stock(1234), money("20"));
}

void TestDesk::dollarPrices() {
    // World(1, "2,50") runs with currency 1 at a rate of 2,50, and prices are multiplied by the
    // rate at insertion.
    World world(1, "2,50");
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A product added straight to the database needs carrega_produtos before the desk's lists know
    // it.
    world.addProduct(40, "Vinho importado", "10", false, "0");
    w.carrega_produtos();
    callFrom(w, QStringLiteral("3333"));
    // 10 at 2,50 gives a unit of 25,00; two of them 50,00, and 53,00 with the 3,00 fee.
    typeLine(QStringLiteral("2"), QStringLiteral("40"));
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"2", "40", "Vinho importado", "25,00", "50,00"}));
    QCOMPARE(w.order->total->text(), QStringLiteral("53,00"));

    // The rate is read at each insertion; lines in the grid keep their prices.
    session().settings.cotacao = money("3");
    // At the new rate of 3 the esfiha's 2,50 becomes 7,50, while the wine line keeps the 50,00 it
    // was inserted with.
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    QCOMPARE(row(w.order->grid1, 1), (QStringList{"1", "9", "Esfiha", "7,50", "7,50"}));
    QCOMPARE(row(w.order->grid1, 0).at(4), QStringLiteral("50,00"));
}

void TestDesk::fractionalQuantity() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // The key filter turns 1.5 into 1,5; 1,5 × 30,00 = 45,00.
    typeLine(QStringLiteral("1.5"), QStringLiteral("5"));
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"1,5", "5", "Pizza grande", "30,00", "45,00"}));
    typeLine(QStringLiteral("1"), QStringLiteral("9")); // a stored order keeps a line
    // Saving twice checks that the second save moves no more stock: 10 − 1,5 = 8,5, and a single
    // exit row carries the fractional quantity.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    const std::int32_t numero = w.order->pedido.numero();
    QCOMPARE(world.stock(5), money("8,5"));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=? and quantidade=?"),
                         {numero, money("1,5")}),
             1);

    // Removing the stored pizza line returns the 1,5 to stock and deletes its exit.
    w.order->grid1->setCurrentCell(0, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    QCOMPARE(world.stock(5), money("10"));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=? and cod_pro=5"),
                         {numero}),
             0);
}

// Every figure of an order comes from one amount per line, rounded to cents when the line
// is made: the grid, the item rows, the stored total, the ticket and the order form agree,
// and the printed lines add up to the printed subtotal, which with the fee is the total.
void TestDesk::figuresAddUp_data() {
    // Each row gives currency mode and rate for World, the lines as quantity:price, the fee typed,
    // and the figures every view must show.
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("cotacao");
    QTest::addColumn<QStringList>("lines"); // quantity:price, one product each
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QStringList>("amounts"); // each line's amount, as shown and stored
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("units"); // each line's unit price as sold, wherever shown

    // Each 0,3333 line rounds to 0,33, so the subtotal is 0,99, not the 1,00 that rounding their
    // unrounded sum of 0,9999 would give; with the fee, 3,99.
    QTest::newRow("three thirds") << 0 << "0" << QStringList{"1:0,3333", "1:0,3333", "1:0,3333"} << "3,00"
                                  << QStringList{"0,33", "0,33", "0,33"} << "0,99"
                                  << "3,99" << QStringList{"0,33", "0,33", "0,33"};
    // 3,3333 x 5,1234 = 17,0778 a unit; 0,25 of it is 4,26945. 1,99 x 5,1234 = 10,1956.
    QTest::newRow("dollars") << 1 << "5,1234" << QStringList{"0,25:3,3333", "2:1,99"} << "2,50"
                             << QStringList{"4,27", "20,39"} << "24,66"
                             << "27,16" << QStringList{"17,08", "10,20"};
    // 1,5 × 3,333 = 4,9995, which rounds half away from zero to 5,00; the unit shows 3,33.
    QTest::newRow("half away from zero")
        << 0 << "0" << QStringList{"1,5:3,333"} << "0,00" << QStringList{"5,00"} << "5,00"
        << "5,00" << QStringList{"3,33"};
    // 999 × 0,0001 = 0,0999 rounds to 0,10 while 0,004 rounds to 0,00, and both units show as
    // 0,00; the subtotal adds the rounded amounts, 0,10, and the total is 1,10.
    QTest::newRow("many of almost nothing")
        << 0 << "0" << QStringList{"999:0,0001", "1:0,004"} << "1,00" << QStringList{"0,10", "0,00"} << "0,10"
        << "1,10" << QStringList{"0,00", "0,00"};
    // 16,665 rounds to 16,67, which read back as a unit price would be 33,34.
    QTest::newRow("half of 33,33") << 0 << "0" << QStringList{"0,5:33,33", "1:2"} << "0,00"
                                   << QStringList{"16,67", "2,00"} << "18,67"
                                   << "18,67" << QStringList{"33,33", "2,00"};
}

void TestDesk::figuresAddUp() {
    QFETCH(int, moeda);
    QFETCH(QString, cotacao);
    QFETCH(QStringList, lines);
    QFETCH(QString, fee);
    QFETCH(QStringList, amounts);
    QFETCH(QString, subtotal);
    QFETCH(QString, total);
    QFETCH(QStringList, units);

    // The rate text is turned into the char pointer World takes.
    World world(moeda, cotacao.toUtf8().constData());
    // The .rpt forms are copied from the source tree into the fake directory, where the order
    // printing below finds them.
    const QDir forms(QFINDTESTDATA("../../forms"));
    for (const auto& name : forms.entryList({QStringLiteral("*.rpt")}, QDir::Files))
        QVERIFY(QFile::copy(forms.filePath(name), world.fakes.directory.file(name)));
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // One product per line, codes 100, 101 and on, each priced from the part after the colon.
    for (int i = 0; i < lines.size(); ++i)
        world.addProduct(100 + i, QStringLiteral("Produto %1").arg(i).toUtf8().constData(),
                         lines[i].section(QLatin1Char(':'), 1).toUtf8().constData(), false, "0");
    w.carrega_produtos();
    callFrom(w, QStringLiteral("3333"));
    // The fee is set before typing, so every shown total includes it.
    w.order->tax->setText(fee);
    w.order->qua->setFocus();
    // Quantities come from the part before the colon.
    for (int i = 0; i < lines.size(); ++i)
        typeLine(lines[i].section(QLatin1Char(':'), 0, 0), QString::number(100 + i));
    // The grid shows each line's rounded amount in column 4 and its unit price, after any rate, in
    // column 3.
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(row(w.order->grid1, i).at(4), amounts[i]);
        QCOMPARE(row(w.order->grid1, i).at(3), units[i]);
    }
    QCOMPARE(w.order->total->text(), total);
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    const std::int32_t numero = w.order->pedido.numero();
    QVERIFY(numero > 0);

    // The rows.
    auto items = world.db->query(
        QStringLiteral("select valor_tot, preco from itens_pedido where numero=? order by cod_pro"),
        {numero});
    // Ordered by cod_pro, the item rows follow the lines; valor_tot is the amount shown, and preco
    // formatted to two places is the unit shown.
    for (int i = 0; i < amounts.size(); ++i) {
        QVERIFY(items.next());
        QCOMPARE(items.money(u"valor_tot"), money(amounts[i].toUtf8().constData()));
        QCOMPARE(items.money(u"preco")->format(u"##0.00"), units[i]);
    }

    // Brought back, the lines show the prices they were sold at.
    QTest::keyClick(&w, Qt::Key_F2);
    // Cleared with F2 and brought back by number, the lines show their stored prices, not values
    // read back from the amounts: half of 33,33 shows 33,33, not 33,34.
    QVERIFY(w.retorna_pedido(numero));
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(row(w.order->grid1, i).at(3), units[i]);
        QCOMPARE(row(w.order->grid1, i).at(4), amounts[i]);
    }
    // The stored total and fee are those shown.
    auto stored = world.db->query(QStringLiteral("select total, taxa from pedidos where numero=?"), {numero});
    QVERIFY(stored.next());
    QCOMPARE(stored.money(u"total"), money(total.toUtf8().constData()));
    QCOMPARE(stored.money(u"taxa"), money(fee.toUtf8().constData()));

    // The ticket: its lines add up to its subtotal, and with the fee to its total.
    const QStringList ticket = ticketLines(*loadTicket(*world.db, numero));
    // printedLines sums the amounts as printed, to check them against the printed subtotal.
    Money printedLines;
    qsizetype at = 0;
    // The item lines start two lines below the Qtde Descrição heading.
    while (at < ticket.size() && !ticket.at(at).startsWith(QStringLiteral("Qtde Descrição")))
        ++at;
    at += 2; // under the heading and its rule
    for (int i = 0; i < amounts.size(); ++i, ++at) {
        // The amount is the last space-separated word of an item line.
        const QString amount = ticket.at(at).section(QLatin1Char(' '), -1);
        QCOMPARE(amount, amounts[i]);
        printedLines += money(amount.toUtf8().constData());
        // Under a quantity other than 1, the price it multiplies.
        const QString quantity = lines[i].section(QLatin1Char(':'), 0, 0);
        if (quantity != QLatin1String("1"))
            QCOMPARE(ticket.at(++at).trimmed(), quantity + QStringLiteral(" x ") + units[i]);
    }
    // Returns what follows the first colon on the first ticket line starting with the caption, or
    // an empty string when none does.
    const auto figureAfter = [&ticket](const QString& caption) {
        for (const QString& line : ticket)
            if (line.trimmed().startsWith(caption))
                return line.section(QLatin1Char(':'), 1).trimmed();
        return QString();
    };
    QCOMPARE(figureAfter(QStringLiteral("Subtotal")), subtotal);
    QCOMPARE(printedLines, money(subtotal.toUtf8().constData()));
    QCOMPARE(figureAfter(QStringLiteral("Taxa")), fee);
    QCOMPARE(figureAfter(QStringLiteral("Total")), total);
    // Subtotal plus fee equals total on paper too: in the dollars row 4,27 + 20,39 = 24,66, and
    // 24,66 + 2,50 = 27,16.
    QCOMPARE(money(subtotal.toUtf8().constData()) + money(fee.toUtf8().constData()),
             money(total.toUtf8().constData()));

    // The order forms, in the run's currency: the full sheet, the half sheet and its reprint.
    test::FakeViewer viewer;
    // FakeViewer records the forms built while it lives: the full sheet, the half sheet and the
    // half sheet's second copy make three.
    OrderPrinting().imprime(numero, 2, &w);
    OrderPrinting().imprime(numero, 3, &w);
    OrderPrinting().imprime(numero, 3, &w, PrintCopy::Second);
    QCOMPARE(viewer.shown.size(), 3);
    // Each form has one record per line, the unit in field 3 and the amount last; its last table
    // row ends with the subtotal, and its first two footer lines give fee and total, with US$
    // added in currency 1.
    for (const BuiltReport& form : viewer.shown) {
        QCOMPARE(form.records.size(), amounts.size());
        for (int i = 0; i < amounts.size(); ++i) {
            QCOMPARE(form.records[i].last(), amounts[i]);
            QCOMPARE(form.records[i].at(3), units[i]);
        }
        QCOMPARE(form.tableRows.last().last(), subtotal);
        const QString currency = moeda == 1 ? QStringLiteral(" US$") : QString();
        QCOMPARE(form.footer.mid(0, 2), (QStringList{"Taxa de entrega" + currency + ": " + fee,
                                                     "Total do pedido" + currency + ": " + total}));
    }
}

// The fee saved in the settings reaches the order being composed; the time of an order
// not stored yet follows the clock until the operator types one.
void TestDesk::feeAndClockFollowTheDesk() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    // 60,00 + 3,00 before the settings change.
    QCOMPARE(w.order->total->text(), QStringLiteral("63,00"));

    // MainWindow serves as the desk's settings; a fee saved there reaches the unsaved order at
    // once: 60,00 + 5,00 = 65,00.
    DeskSettings& settings = w;
    settings.setFeeText(QStringLiteral("5,00"));
    QCOMPARE(w.order->tax->text(), QStringLiteral("5,00"));
    QCOMPARE(w.order->total->text(), QStringLiteral("65,00"));

    // An unsaved order's time follows the clock, so the field picks up 21:05:07 within the QTRY
    // wait; the save at 21:06:00 stores that moment, not the last one shown.
    world.fakes.clock.time = QTime(21, 5, 7);
    QTRY_COMPARE(w.order->hor->text(), QStringLiteral("21:05:07"));
    world.fakes.clock.time = QTime(21, 6, 0);
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    const std::int32_t numero = w.order->pedido.numero();
    auto stored =
        world.db->query(QStringLiteral("select hora, taxa, total from pedidos where numero=?"), {numero});
    QVERIFY(stored.next());
    QCOMPARE(stored.time(u"hora"), QTime(21, 6, 0));
    QCOMPARE(stored.money(u"taxa"), money("5"));
    QCOMPARE(stored.money(u"total"), money("65"));

    // A stored order keeps its fee and its time.
    settings.setFeeText(QStringLiteral("7,00"));
    world.fakes.clock.time = QTime(21, 30, 0);
    // Waiting over a second lets the clock update the field if it still followed it; after the
    // save it must not, and the new fee must not reach the stored order either.
    QTest::qWait(1200);
    QCOMPARE(w.order->tax->text(), QStringLiteral("5,00"));
    QCOMPARE(w.order->total->text(), QStringLiteral("65,00"));
    QCOMPARE(w.order->hor->text(), QStringLiteral("21:06:00"));

    // A time the operator types is the order's time.
    QTest::keyClick(&w, Qt::Key_F2);
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    // Focus by Tab, as the operator arrives; 200000 fills the masked field as 20:00:00, and from
    // then on the clock leaves it alone, even after 1,2 seconds at 21:45.
    w.order->hor->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w.order->hor, QStringLiteral("200000"));
    QCOMPARE(w.order->hor->text(), QStringLiteral("20:00:00"));
    world.fakes.clock.time = QTime(21, 45, 0);
    QTest::qWait(1200);
    QCOMPARE(w.order->hor->text(), QStringLiteral("20:00:00"));
    // The typed 20:00:00 is what is stored.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    auto typed = world.db->query(QStringLiteral("select hora from pedidos where numero=?"),
                                 {w.order->pedido.numero()});
    QVERIFY(typed.next());
    QCOMPARE(typed.time(u"hora"), QTime(20, 0, 0));
}

// The date and the time of an order are one reading of the clock: a save on the midnight
// tick stores either moment, never day D at 00:00:00.
void TestDesk::savedOnTheMidnightTick() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QDate day(2026, 3, 14);
    // The clock stands two seconds before midnight, so the field shows 23:59:58 before the save.
    world.fakes.clock.date = day;
    world.fakes.clock.time = QTime(23, 59, 58);
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    QTRY_COMPARE(w.order->hor->text(), QStringLiteral("23:59:58"));
    // Each queued tick is one reading of the clock, in order: 23:59:59 of day D, then 00:00 of
    // D+1. Taking the date from the first reading and the time from the second would give D at
    // 00:00:00, almost a day before either.
    const QList<QDateTime> tick{QDateTime(day, QTime(23, 59, 59)), QDateTime(day.addDays(1), QTime(0, 0))};
    for (const QDateTime& moment : tick)
        world.fakes.clock.ticks.enqueue(moment);
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});

    auto stored = world.db->query(QStringLiteral("select data, hora from pedidos where numero=?"),
                                  {w.order->pedido.numero()});
    QVERIFY(stored.next());
    // Stored date and time must together equal one of the two ticks, and the fields on screen must
    // show that same moment.
    const QDateTime moment(*stored.date(u"data"), *stored.time(u"hora"));
    QVERIFY2(tick.contains(moment), qPrintable(moment.toString(Qt::ISODate)));
    QCOMPARE(w.order->dat_ped->text(), formatDate(moment.date()));
    QCOMPARE(w.order->hor->text(), formatTime(moment.time()));
}

// "Remover" never leaves a stored order without lines, neither at the desk nor through the
// store when a line on screen is not stored yet; the stored rows stay as they were.
void TestDesk::lastStoredLineStays() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // Two lines stored: refrigerante 12,50 and pizza 30,00, 45,50 with the fee.
    typeLine(QStringLiteral("1"), QStringLiteral("12"));
    typeLine(QStringLiteral("1"), QStringLiteral("5"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    world.fakes.messages.clear();
    const std::int32_t numero = w.order->pedido.numero();
    // A snapshot of what is stored, as text for one comparison: total|taxa, then cod_pro|valor_tot
    // per item, the exit count and product 5's stock.
    const auto rows = [&world, numero] {
        QStringList out;
        auto p = world.db->query(QStringLiteral("select total, taxa from pedidos where numero=?"), {numero});
        while (p.next())
            out << p.money(u"total")->format(u"##0.00") + QLatin1Char('|') +
                       p.money(u"taxa")->format(u"##0.00");
        auto i = world.db->query(
            QStringLiteral("select cod_pro, valor_tot from itens_pedido where numero=? order by cod_pro"),
            {numero});
        while (i.next())
            out << QString::number(*i.integer(u"cod_pro")) + QLatin1Char('|') +
                       i.money(u"valor_tot")->format(u"##0.00");
        out << QString::number(
            world.count(QStringLiteral("select count(*) as n from saidas where numero=?"), {numero}));
        out << world.stock(5).format(u"##0.00");
        return out;
    };

    // Row 0 holds the refrigerante; removing it while another stored line remains is silent: 30,00
    // + 3,00 = 33,00, one item, one exit, and product 5 at 10 − 1 = 9.
    w.order->grid1->setCurrentCell(0, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList());
    const QStringList oneLine = rows();
    QCOMPARE(oneLine, (QStringList{"33,00|3,00", "5|30,00", "1", "9,00"}));

    // The pizza is now the last stored line: removing it is refused with ultimoItemGravado, and
    // screen and database stay as they were.
    w.order->grid1->setCurrentCell(0, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{ultimoItemGravado()});
    world.fakes.messages.clear();
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QCOMPARE(row(w.order->grid1, 0).at(2), QStringLiteral("Pizza grande"));
    QCOMPARE(w.order->total->text(), QStringLiteral("33,00"));
    QCOMPARE(rows(), oneLine);

    // A new line on screen, not stored: the stored one still stays, and so does the new one.
    w.order->qua->setFocus();
    // Two esfihas on screen but not stored; the pizza on row 0 is still the only stored line, so
    // its removal is still refused and the unsaved line stays as well.
    typeLine(QStringLiteral("2"), QStringLiteral("9"));
    QCOMPARE(w.order->pedido.lines().size(), 2);
    w.order->grid1->setCurrentCell(0, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{ultimoItemGravado()});
    QCOMPARE(w.order->pedido.lines().size(), 2);
    QCOMPARE(rows(), oneLine);
}

// The largest fee, quantity and price at the desk and sums at the edge of 99.999.999,99:
// what passes is stored as shown; what does not is refused with a message, nothing stored.
void TestDesk::moneyLimits_data() {
    // The limit is 99.999.999,99; each passing row reaches it exactly and each refused row passes
    // it by the smallest step.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QString>("refusal"); // "" when stored
    QTest::addColumn<QString>("total");   // as shown and stored
    // An enormous fee is refused with the same limit message as the others.
    QTest::newRow("absurd fee") << "100"
                                << "1"
                                << "922337203685477" << limiteDoTotal() << "";
    // 99.999.899,99 + 1 × 100 = 99.999.999,99, the largest total.
    QTest::newRow("largest fee") << "100"
                                 << "1"
                                 << "99999899,99"
                                 << ""
                                 << "99.999.999,99";
    // 99.999.900 + 100 = 100.000.000,00, one cent over.
    QTest::newRow("fee one cent past") << "100"
                                       << "1"
                                       << "99999900" << limiteDoTotal() << "";
    // A single price at the limit with no fee passes; one cent of fee makes it one cent over.
    QTest::newRow("largest price") << "99999999,99"
                                   << "1"
                                   << "0"
                                   << ""
                                   << "99.999.999,99";
    QTest::newRow("largest price and a cent of fee") << "99999999,99"
                                                     << "1"
                                                     << "0,01" << limiteDoTotal() << "";
    // 9999 × 10.000 = 99.990.000,00 passes; 9999 × 10.002 = 100.009.998,00 does not.
    QTest::newRow("largest quantity") << "10000"
                                      << "9999"
                                      << "0"
                                      << ""
                                      << "99.990.000,00";
    QTest::newRow("largest quantity past the edge") << "10002"
                                                    << "9999"
                                                    << "0" << limiteDoTotal() << "";
}

void TestDesk::moneyLimits() {
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, fee);
    QFETCH(QString, refusal);
    QFETCH(QString, total);
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Product 50 is priced from the row; carrega_produtos loads it into the desk's lists.
    world.addProduct(50, "Botijão", price.toUtf8().constData(), false, "0");
    w.carrega_produtos();
    // Orders counted before, to show afterwards that a refusal stores none.
    const qlonglong before = world.count(QStringLiteral("select count(*) as n from pedidos"));
    callFrom(w, QStringLiteral("3333"));
    w.order->tax->setText(fee);
    w.order->qua->setFocus();
    typeLine(quantity, QStringLiteral("50"));
    // Tells whether the line passed insertion; a refusal there leaves the order empty, and the
    // save then logs Pedido sem itens as well.
    const bool lineTaken = !w.order->pedido.isEmpty();
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    if (!refusal.isEmpty()) {
        // Refused when the line is inserted, or when the order with its fee is saved.
        QCOMPARE(world.log().value(0), refusal);
        if (!lineTaken)
            QCOMPARE(world.log().value(1), QStringLiteral("Pedido sem itens."));
        QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), before);
        // No order may have gone in with a negative total, and no negative total may show on
        // screen.
        QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos where total < 0")), 0);
        QVERIFY(!w.order->pedido.stored());
        QVERIFY(!w.order->total->text().startsWith(QLatin1Char('-')));
        return;
    }
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(w.order->total->text(), total);
    auto stored =
        world.db->query(QStringLiteral("select p.total, p.taxa, i.valor_tot, i.preco, i.qtde from pedidos p "
                                       "join itens_pedido i on i.numero = p.numero where p.numero=?"),
                        {w.order->pedido.numero()});
    QVERIFY(stored.next());
    // The stored total formats exactly as shown and equals the fee plus the line's amount; price
    // and quantity are stored as entered.
    QCOMPARE(stored.money(u"total")->format(u"#,##0.00"), total);
    QCOMPARE(stored.money(u"total"), *stored.money(u"taxa") + *stored.money(u"valor_tot"));
    QCOMPARE(stored.money(u"preco"), money(price.toUtf8().constData()));
    QCOMPARE(stored.money(u"qtde"), money(quantity.toUtf8().constData()));
}

// Two ways to reach Novo Pedido: F2 while fon already has focus, and the button's press action
// through the accessibility interface.
void TestDesk::nextCallerTypedAtOnce_data() {
    QTest::addColumn<bool>("accessible");
    QTest::newRow("F2 with the focus in fon") << false;
    QTest::newRow("Novo Pedido pressed through accessibility") << true;
}

// However "Novo Pedido" is reached, the next caller's number typed at once is the number
// searched.
void TestDesk::nextCallerTypedAtOnce() {
    QFETCH(bool, accessible);
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    if (accessible) {
        // The press comes through QAccessible's action interface, as assistive software would send
        // it, not through a click.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w.Command4);
        QVERIFY(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        w.customer->fon->setFocus();
        QCoreApplication::processEvents();
        press(Qt::Key_F2);
    }
    // QTRY waits until focus is in fon and the name is cleared; the digits typed right after must
    // all land in fon and search 44445555, finding Bruno.
    QTRY_COMPARE(focused(), w.customer->fon);
    QTRY_VERIFY(w.customer->nom->text().isEmpty());
    typeText(QStringLiteral("44445555"));
    QCOMPARE(w.customer->fon->digits(), QStringLiteral("44445555"));
    press(Qt::Key_Tab);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Bruno"));
    QVERIFY(world.log().isEmpty());
}

// Hours, minutes and seconds one past their range are each refused with hora inválida and focus on
// hor; 23:59:59 is the last valid time. A fee with letters is refused with focus on tax.
void TestDesk::saveChecks_data() {
    QTest::addColumn<QString>("hora");
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("24:00:00") << "24:00:00"
                              << "3,00"
                              << "hora inválida."
                              << "hor";
    QTest::newRow("23:59:59") << "23:59:59"
                              << "3,00"
                              << "Dados gravados com sucesso."
                              << "";
    QTest::newRow("12:60:00") << "12:60:00"
                              << "3,00"
                              << "hora inválida."
                              << "hor";
    QTest::newRow("12:00:60") << "12:00:60"
                              << "3,00"
                              << "hora inválida."
                              << "hor";
    QTest::newRow("fee with letters") << "12:00:00"
                                      << "abc"
                                      << "Taxa inválida."
                                      << "tax";
}

void TestDesk::saveChecks() {
    QFETCH(QString, hora);
    QFETCH(QString, taxa);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("1"), QStringLiteral("5"));
    // Both are set as text, past the masks and key filters, so the checks made at saving decide.
    w.order->hor->setText(hora);
    w.order->tax->setText(taxa); // pasted: the key filter lets no letter through

    // F12 sent to the window saves from wherever focus is.
    QTest::keyClick(&w, Qt::Key_F12);

    QCOMPARE(world.log(), QStringList{message});
    // An empty focus column means the save succeeds: a fourth order and one exit for its single
    // line; otherwise nothing is stored and focus is on the field with that objectName.
    const bool saved = focus.isEmpty();
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), saved ? 4 : 3);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), saved ? 1 : 0);
    QCOMPARE(w.order->num->text().isEmpty(), !saved);
    if (saved) {
        auto row = world.db->query(QStringLiteral("select hora from pedidos where numero=?"),
                                   {w.order->pedido.numero()});
        QVERIFY(row.next());
        QCOMPARE(row.time(u"hora"), QTime::fromString(hora, QStringLiteral("hh:mm:ss")));
    } else {
        QCOMPARE(focused()->objectName(), focus);
    }
}

void TestDesk::feeNormalisation() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("12"));
    // 2 × 12,50 = 25,00, plus the 3,00 fee.
    QCOMPARE(w.order->total->text(), QStringLiteral("28,00"));

    // Typed over the selection, 4.5 becomes 4,50 when Tab leaves the field: 25,00 + 4,50 = 29,50.
    w.order->tax->setFocus();
    w.order->tax->selectAll();
    QTest::keyClicks(w.order->tax, QStringLiteral("4.5"));
    press(Qt::Key_Tab);
    QCOMPARE(w.order->tax->text(), QStringLiteral("4,50"));
    QCOMPARE(w.order->total->text(), QStringLiteral("29,50"));

    // Letters set directly become 0,00 on leaving, with no message, and the total drops to 25,00;
    // at a save without leaving they are refused instead, as saveChecks shows.
    w.order->tax->setFocus();
    w.order->tax->setText(QStringLiteral("abc"));
    press(Qt::Key_Tab);
    QCOMPARE(w.order->tax->text(), QStringLiteral("0,00"));
    QCOMPARE(w.order->total->text(), QStringLiteral("25,00"));
    QVERIFY(world.log().isEmpty());
}

void TestDesk::failedSaveStoresNothing() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    // The second line's exit fails, after the order row, the first item and its exit.
    test::refuseWrites(*world.db, QStringLiteral("falha"), QStringLiteral("insert"), QStringLiteral("saidas"),
                       QStringLiteral("new.cod_pro = 9"));

    // The refusal named falha makes the database reject the insert into saidas for product 9,
    // after this save has already written its order row, first item and first exit; all of them
    // must go.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    // Three orders, and the single item row counted is one that existed before this save; no exit,
    // and stock 10.
    QCOMPARE(world.log(), QStringList{"Não foi possível gravar o pedido. Nada foi gravado."});
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), 3);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from itens_pedido")), 1);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), 0);
    QCOMPARE(world.stock(5), money("10"));
    QCOMPARE(w.order->num->text(), QString());
    QVERIFY(!w.order->pedido.stored());

    // Once the fault is gone the same order stores whole.
    test::liftRefusal(*world.db, QStringLiteral("falha"), QStringLiteral("saidas"));
    world.fakes.messages.clear();
    // With the refusal lifted, the same unsaved order stores whole: two exits and stock 8.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), 2);
    QCOMPARE(world.stock(5), money("8"));
}

void TestDesk::silentServerEndsTheSave() {
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // This desk reaches the server through a network that is about to go silent.
    test::FaultProxy proxy;
    // Limits in milliseconds on lock waits, statements, idle time inside a transaction and the
    // wait for an answer, so a silent network ends the save rather than leaving it waiting.
    db::ServerLimits limits;
    limits.lockMs = 1000;
    limits.statementMs = 2000;
    limits.idleInTransactionMs = 1000;
    limits.answerMs = 3000;
    // The session's connection is replaced by one through the proxy; world.db is not replaced and
    // keeps reading past it.
    session().base_dados = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    // The esfiha's line goes after the pizza's stock was moved.
    proxy.stallWhenClientSends("Esfiha");

    // The proxy goes silent once the desk sends bytes containing Esfiha, the second line, after
    // product 5's stock was moved in the same transaction.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    // It stalled once, and the save failed with nothing stored.
    QCOMPARE(proxy.stalledCount(), 1);
    QCOMPARE(world.log(), QStringList{"Não foi possível gravar o pedido. Nada foi gravado."});
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), 3);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), 0);
    // The pizza's row is free again for another desk.
    world.db->exec(QStringLiteral("update produtos set estoque_atual = estoque_atual - ? where codigo = 5"),
                   {money("1")});
    // Another connection updates product 5 from 10 to 9, so the stalled transaction no longer
    // holds that row.
    QCOMPARE(world.stock(5), money("9"));

    // Resumed, the same order stores: 9 − 2 = 7.
    proxy.resume();
    world.fakes.messages.clear();
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), 2);
    QCOMPARE(world.stock(5), money("7"));
}

// cutAt is the byte string whose sending cuts the connection, and delivered says whether those
// bytes still reach the server: a delivered COMMIT stores the order with its answer lost, while
// cutting at Esfiha comes before any commit.
void TestDesk::connectionLostAtCommit_data() {
    QTest::addColumn<QByteArray>("cutAt");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("unreachable"); // nor can the desk connect again to ask
    QTest::addColumn<QString>("message");
    QTest::newRow("COMMIT recebido") << QByteArray("COMMIT") << true << false
                                     << QStringLiteral("Dados gravados com sucesso.");
    QTest::newRow("COMMIT recebido, servidor inalcançável")
        << QByteArray("COMMIT") << true << true
        << QStringLiteral("A conexão com o servidor caiu ao gravar e não foi possível confirmar se o pedido "
                          "foi gravado. Tente gravar de novo: o pedido não será gravado duas vezes.");
    QTest::newRow("COMMIT não chegou")
        << QByteArray("COMMIT") << false << false
        << QStringLiteral("Não foi possível gravar o pedido. Nada foi gravado.");
    QTest::newRow("antes do COMMIT") << QByteArray("Esfiha") << false << false
                                     << QStringLiteral("Não foi possível gravar o pedido. Nada foi gravado.");
}

void TestDesk::connectionLostAtCommit() {
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    QFETCH(QByteArray, cutAt);
    QFETCH(bool, delivered);
    QFETCH(bool, unreachable);
    QFETCH(QString, message);
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    test::FaultProxy proxy;
    db::ServerLimits limits;
    limits.answerMs = 3000;
    session().base_dados = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    // Counts of orders and exits, read through world.db after each attempt.
    const auto orders = [&] { return world.count(QStringLiteral("select count(*) as n from pedidos")); };
    const auto exits = [&] { return world.count(QStringLiteral("select count(*) as n from saidas")); };
    // The order is stored exactly when the COMMIT reached the server.
    const bool stored = delivered;
    // The desk's server session is noted so the slot can wait for it to end.
    const qlonglong deskSession = test::serverSession(*session().base_dados);
    // With unreachable set, new connections through the proxy are refused too, so the desk cannot
    // reconnect to ask what happened.
    proxy.cutWhenClientSends(cutAt, delivered);
    if (unreachable)
        proxy.refuseNewConnections();

    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    // Success when the commit went through and the desk could still ask, the uncertainty message
    // when it could not ask, the plain failure when the commit never arrived.
    QCOMPARE(world.log(), QStringList{message});
    // Its old session finishes what it received before the rows are counted.
    QTRY_VERIFY(test::sessionEnded(*world.db, deskSession));
    // Stored: four orders, two exits and 10 − 2 = 8; not stored: three, none and 10.
    QCOMPARE(orders(), stored ? 4 : 3);
    QCOMPARE(exits(), stored ? 2 : 0);
    QCOMPARE(world.stock(5), money(stored ? "8" : "10"));
    // Known to be stored: the desk shows it as any stored order.
    const bool known = stored && !unreachable;
    // Only when the order was stored and the server could be asked does the desk treat it as
    // stored and show its number, the highest in pedidos.
    QCOMPARE(w.order->pedido.stored(), known);
    const auto newest = [&] { return world.count(QStringLiteral("select max(numero) as n from pedidos")); };
    if (known)
        QCOMPARE(w.order->num->text(), QString::number(newest()));

    // Pressed again: one order, its stock lowered once.
    proxy.resume();
    world.fakes.messages.clear();
    // Whatever happened before, saving again ends with exactly one new order, two exits, pizza
    // stock 8 and esfiha 99: neither a duplicate order nor a second stock exit.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(orders(), 4);
    QCOMPARE(exits(), 2);
    QCOMPARE(world.stock(5), money("8"));
    QCOMPARE(world.stock(9), money("99"));
    QCOMPARE(w.order->num->text(), QString::number(newest()));
}

void TestDesk::connectionLostSavingAgain() {
    if (!test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    test::FaultProxy proxy;
    db::ServerLimits limits;
    limits.answerMs = 3000;
    session().base_dados = db::Database::connect(proxy.url(test::lastServerUrl()), limits);
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    // A stored order of two pizzas, then an unstored esfiha line added to it.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    const std::int32_t numero = w.order->pedido.numero();
    QVERIFY(numero != 0);
    w.order->qua->setFocus();
    typeLine(QStringLiteral("1"), QStringLiteral("9"));
    QCOMPARE(w.order->pedido.lines().size(), 2);
    world.fakes.messages.clear();
    // The changes are stored, but the answer is lost and the server cannot be asked.
    proxy.cutWhenClientSends("COMMIT", true);
    proxy.refuseNewConnections();

    // The COMMIT of the changes reaches the server but its answer is lost and no reconnection is
    // possible; the message names the order's number.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    QCOMPARE(world.log(),
             QStringList{
                 QStringLiteral("A conexão com o servidor caiu ao gravar e não foi possível confirmar se as "
                                "alterações do pedido nº %1 foram gravadas. Tente gravar de novo: nada "
                                "será gravado duas vezes.")
                     .arg(numero)});
    proxy.resume();
    world.fakes.messages.clear();
    // Saving again after resuming keeps the number; two exits in all and stocks of 8 and 99 show
    // the changes applied once.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(w.order->pedido.numero(), numero);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=?"), {numero}), 2);
    QCOMPARE(world.stock(5), money("8"));
    QCOMPARE(world.stock(9), money("99"));
}

void TestDesk::failedRemovalKeepsLine() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    typeLine(QStringLiteral("1"), QStringLiteral("9")); // a stored order keeps a line
    // Stored with two lines: 60,00 + 2,50 + 3,00 = 65,50, product 5 at 8.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    world.fakes.messages.clear();
    // The item row goes last, after the exit and the stock.
    test::refuseWrites(*world.db, QStringLiteral("falha"), QStringLiteral("delete"),
                       QStringLiteral("itens_pedido"));

    // The item row's delete is refused, so the exit and stock changes made before it in the same
    // removal must be undone.
    w.order->grid1->setCurrentCell(0, 0);
    QTest::mouseClick(w.order->Command2, Qt::LeftButton);

    // Nothing changed anywhere: stock 8, two exits, both lines on screen and the same total.
    QCOMPARE(world.log(),
             QStringList{"Não foi possível remover o item do pedido gravado. Nada foi alterado."});
    QCOMPARE(world.stock(5), money("8"));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=?"),
                         {w.order->pedido.numero()}),
             2);
    QCOMPARE(w.order->pedido.lines().size(), 2);
    QCOMPARE(row(w.order->grid1, 0).at(2), QStringLiteral("Pizza grande"));
    QCOMPARE(w.order->total->text(), QStringLiteral("65,50"));
}

void TestDesk::deletedOrderIsNotRecreated() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    const std::int32_t numero = w.order->pedido.numero();
    // The order and its items are deleted behind the desk's back; its exit row and the lowered
    // stock remain.
    world.db->exec(QStringLiteral("delete from pedidos where numero=?"), {numero});
    world.db->exec(QStringLiteral("delete from itens_pedido where numero=?"), {numero});
    world.fakes.messages.clear();

    // Saving the order still on screen must not insert it again: a message names the deleted
    // number, and the counts stay at three orders, no items for it, one exit and stock 8.
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    QCOMPARE(
        world.log(),
        QStringList{
            QStringLiteral("O pedido nº %1 foi excluído e não existe mais. Nada foi gravado.").arg(numero)});
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), 3);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from itens_pedido where numero=?"), {numero}),
             0);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), 1);
    QCOMPARE(world.stock(5), money("8"));
}

// Options 1 to 3 print when a printer is set and print nothing without one, and in both cases no
// success message is logged. Option 4, Sem Impressora, and no option at all log success and print
// nothing.
void TestDesk::printModes_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("withPrinter");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<bool>("success");

    for (int option = 1; option <= 3; ++option) {
        QTest::addRow("option %d with printing", option) << option << true << true << false;
        QTest::addRow("option %d before printing exists", option) << option << false << false << false;
    }
    QTest::newRow("Sem Impressora") << 4 << true << false << true;
    QTest::newRow("none selected") << 0 << true << false << true;
}

void TestDesk::printModes() {
    QFETCH(int, option);
    QFETCH(bool, withPrinter);
    QFETCH(bool, printed);
    QFETCH(bool, success);

    World world;
    MainWindow& w = *world.w;
    // world.printer records the option and the order number of each print.
    if (withPrinter)
        w.setOrderPrinter(&world.printer);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    w.order->obs->setText(QStringLiteral("portão azul"));
    w.selectPrintOption(option);

    QTest::mouseClick(w.order->Command3, Qt::LeftButton);

    // The order is stored in every row, whatever printing does.
    QVERIFY(w.order->pedido.stored());
    QCOMPARE(world.log(), success ? QStringList{"Dados gravados com sucesso."} : QStringList());
    QCOMPARE(world.printer.options, printed ? QList<int>{option} : QList<int>());
    if (printed) {
        // The printing reads the order back from the database: it must be stored by then.
        QCOMPARE(world.printer.numbers, QList<std::int32_t>{w.order->pedido.numero()});
        auto stored = world.db->query(QStringLiteral("select obs from pedidos where numero = ?"),
                                      {w.order->pedido.numero()});
        QVERIFY(stored.next());
        QCOMPARE(stored.text(u"obs"), QStringLiteral("portão azul"));
    }
}

void TestDesk::wholeOrderByKeys() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The tooltips give the F2 and F12 keys.
    QCOMPARE(w.Command4->toolTip(), QStringLiteral("Novo Pedido (F2)"));
    QCOMPARE(w.order->Command3->toolTip(), QStringLiteral("Gravar e Imprimir (F12)"));

    // The tab order the quick way needs.
    // The product's field inside its drop-down hands the focus to the drop-down.
    QList<QWidget*> chain{w.customer->fon};
    // Follows the focus chain from fon, skipping any widget that has a focus proxy, until five are
    // collected.
    while (chain.size() < 5) {
        QWidget* next = chain.last()->nextInFocusChain();
        while (next->focusProxy())
            next = next->nextInFocusChain();
        chain << next;
    }
    QCOMPARE(chain, (QList<QWidget*>{w.customer->fon, w.order->qua, w.order->cod_pro, w.order->pro,
                                     w.order->Command1}));
    // The payment comes after the fee; an operator who keeps "Dinheiro" never passes it.
    QCOMPARE(w.order->tax->nextInFocusChain(), w.order->pagamento);
    QCOMPARE(w.order->pagamento->nextInFocusChain(), w.order->troco_para);
    QCOMPARE(w.order->troco_para->nextInFocusChain(), w.order->obs);

    // key counts Tab, Space and the F keys; typed digits are not counted.
    int keys = 0;
    auto key = [&](int k) {
        press(k);
        ++keys;
    };
    w.customer->fon->setFocus();
    typeText(QStringLiteral("3333"));
    key(Qt::Key_Tab);
    // Per line: type the quantity, Tab, type the code, Tab to Command1, Space to insert. One Tab
    // after the phone, three keys per line and F12 make 11.
    const std::pair<const char*, const char*> lines[] = {{"2", "5"}, {"1", "12"}, {"3", "9"}};
    for (const auto& [qtde, code] : lines) {
        typeText(QString::fromLatin1(qtde));
        key(Qt::Key_Tab);
        typeText(QString::fromLatin1(code));
        key(Qt::Key_Tab);
        key(Qt::Key_Space);
    }
    key(Qt::Key_F12);

    QCOMPARE(keys, 11);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(w.order->pedido.lines().size(), 3);
    // 60,00 + 12,50 + 7,50 + the 3,00 fee = 83,00, and each of the three lines gets an exit row.
    QCOMPARE(w.order->total->text(), QStringLiteral("83,00"));
    auto order = world.db->query(QStringLiteral("select cod_cli, total from pedidos where numero=?"),
                                 {w.order->pedido.numero()});
    QVERIFY(order.next());
    QCOMPARE(order.integer(u"cod_cli"), 7);
    QCOMPARE(order.money(u"total"), money("83"));
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas where numero=?"),
                         {w.order->pedido.numero()}),
             3);

    // F2 from anywhere starts the next call.
    w.order->obs->setFocus();
    key(Qt::Key_F2);
    QCOMPARE(focused(), w.customer->fon);
    QVERIFY(w.order->num->text().isEmpty());
}

// Alt+P reaches the drop-down and Alt+T the note from wherever the operator is.
void TestDesk::paymentByKeys_data() {
    // keys counts every key that is not typed text: 10 to enter the order, the Alt mnemonic, the
    // Downs and F12, which makes 13 for Cartão, 14 for PIX and 12 for cash.
    QTest::addColumn<int>("mnemonic");
    QTest::addColumn<int>("downs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("keys");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("troco");
    QTest::addColumn<QString>("levar");

    QTest::newRow("Cartão") << int(Qt::Key_P) << 1 << "" << 13 << "C"
                            << ""
                            << "";
    QTest::newRow("PIX") << int(Qt::Key_P) << 2 << "" << 14 << "P"
                         << ""
                         << "";
    // A note of 100 against 83,00 leaves 17,00 to carry.
    QTest::newRow("cash, change for 100") << int(Qt::Key_T) << 0 << "100" << 12 << "D"
                                          << "100,00"
                                          << "Levar: 17,00";
}

void TestDesk::paymentByKeys() {
    QFETCH(int, mnemonic);
    QFETCH(int, downs);
    QFETCH(QString, typed);
    QFETCH(int, keys);
    QFETCH(QString, code);
    QFETCH(QString, troco);
    QFETCH(QString, levar);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    int pressed = 0;
    // key sends to whatever has focus and processes events, so the next key sees any change of
    // focus.
    auto key = [&](int k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(focused(), Qt::Key(k), modifiers);
        QCoreApplication::processEvents();
        ++pressed;
    };
    w.customer->fon->setFocus();
    typeText(QStringLiteral("3333"));
    key(Qt::Key_Tab);
    const std::pair<const char*, const char*> lines[] = {{"2", "5"}, {"1", "12"}, {"3", "9"}};
    for (const auto& [qtde, code] : lines) {
        typeText(QString::fromLatin1(qtde));
        key(Qt::Key_Tab);
        typeText(QString::fromLatin1(code));
        key(Qt::Key_Tab);
        key(Qt::Key_Space);
    }
    // Alt with the mnemonic must reach the drop-down or the note field from wherever the last
    // insertion left focus.
    key(mnemonic, Qt::AltModifier);
    QCOMPARE(focused(), mnemonic == Qt::Key_P ? static_cast<QWidget*>(w.order->pagamento)
                                              : static_cast<QWidget*>(w.order->troco_para));
    // Down from Dinheiro: once reaches Cartão, twice PIX.
    for (int i = 0; i < downs; ++i)
        key(Qt::Key_Down);
    typeText(typed);
    QCOMPARE(w.order->levar->text(), levar);
    key(Qt::Key_F12);

    QCOMPARE(pressed, keys);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(w.order->total->text(), QStringLiteral("83,00"));
    // storedPayment gives the stored payment code and note: C, P, or D with 100,00.
    QCOMPARE(storedPayment(world, w.order->pedido.numero()), std::make_pair(code, troco));
}

void TestDesk::paymentStored_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("note"); // typed while the drop-down still shows "Dinheiro"
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("troco");

    QTest::newRow("cash, exact") << "Dinheiro"
                                 << ""
                                 << "D"
                                 << "";
    QTest::newRow("cash, change for 100") << "Dinheiro"
                                          << "100"
                                          << "D"
                                          << "100,00";
    // 63 equals 60,00 + 3,00 exactly and is accepted.
    QTest::newRow("cash, note equal to the total") << "Dinheiro"
                                                   << "63"
                                                   << "D"
                                                   << "63,00";
    QTest::newRow("card") << "Cartão"
                          << ""
                          << "C"
                          << "";
    QTest::newRow("PIX") << "PIX"
                         << ""
                         << "P"
                         << "";
    QTest::newRow("note, then card") << "Cartão"
                                     << "100"
                                     << "C"
                                     << "";
    QTest::newRow("note, then PIX") << "PIX"
                                    << "50"
                                    << "P"
                                    << "";
}

void TestDesk::paymentStored() {
    QFETCH(QString, method);
    QFETCH(QString, note);
    QFETCH(QString, code);
    QFETCH(QString, troco);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A fresh desk starts on Dinheiro with an empty, enabled note.
    QCOMPARE(w.order->pagamento->currentText(), QStringLiteral("Dinheiro"));
    QCOMPARE(w.order->troco_para->text(), QString());
    QVERIFY(w.order->troco_para->isEnabled());
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5")); // 60,00 and the fee 3,00

    // The note is typed while Dinheiro is chosen and then the method changes; for a card or PIX
    // the note field is disabled and no note is stored.
    w.order->troco_para->setFocus();
    typeText(note);
    w.order->pagamento->setFocus();
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(method));
    QCOMPARE(w.order->troco_para->isEnabled(), method == QStringLiteral("Dinheiro"));
    QTest::keyClick(&w, Qt::Key_F12);

    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(storedPayment(world, w.order->pedido.numero()), std::make_pair(code, troco));
}

void TestDesk::changeRefused_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");

    // 62,99 is one cent below the 63,00 total and refused like 50; zero and letters are invalid
    // notes.
    QTest::newRow("below the total") << "50"
                                     << "Troco menor que o total do pedido.";
    QTest::newRow("one cent short") << "62,99"
                                    << "Troco menor que o total do pedido.";
    QTest::newRow("zero") << "0"
                          << "Troco inválido.";
    QTest::newRow("pasted letters") << "cem"
                                    << "Troco inválido.";
}

void TestDesk::changeRefused() {
    QFETCH(QString, note);
    QFETCH(QString, message);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    w.order->troco_para->setText(note); // pasted: the key filter lets no letter through
    // Focus is moved away first, so the refusal visibly sends it back to troco_para.
    w.order->obs->setFocus();
    QTest::keyClick(&w, Qt::Key_F12);

    QCOMPARE(world.log(), QStringList{message});
    QCOMPARE(focused(), w.order->troco_para);
    // Nothing stored: three orders, no exit, no number.
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos")), 3);
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from saidas")), 0);
    QVERIFY(w.order->num->text().isEmpty());

    // Sent back to the note, the operator types it anew.
    typeText(QStringLiteral("100"));
    // The field holds exactly 100, so nothing of the refused note is left in it.
    QCOMPARE(w.order->troco_para->text(), QStringLiteral("100"));
    world.fakes.messages.clear();
    QTest::keyClick(&w, Qt::Key_F12);
    // The second F12 stores D with the note formatted as 100,00.
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(storedPayment(world, w.order->pedido.numero()),
             std::make_pair(QStringLiteral("D"), QStringLiteral("100,00")));
}

void TestDesk::changeToCarryFollowsNoteAndTotal() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Each field is known by its label.
    const std::pair<QWidget*, const char*> named[] = {{w.order->pagamento, "Pagamento:"},
                                                      {w.order->troco_para, "Troco para:"}};
    // Each field's accessible Label relations are collected, and the first must be its own
    // caption; the object names are checked alongside.
    for (const auto& [field, label] : named) {
        QStringList labels;
        for (const auto& [labelling, relation] :
             QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label))
            labels << labelling->text(QAccessible::Name);
        // Its own label first, then the frame it stands in.
        QCOMPARE(labels.value(0), QString::fromUtf8(label));
        QCOMPARE(field->objectName(),
                 QString::fromLatin1(field == w.order->pagamento ? "pagamento" : "troco_para"));
    }
    // Three methods in this order, which the Down counts of paymentByKeys rely on.
    QCOMPARE(w.order->pagamento->count(), 3);
    QCOMPARE(QStringList({w.order->pagamento->itemText(0), w.order->pagamento->itemText(1),
                          w.order->pagamento->itemText(2)}),
             (QStringList{"Dinheiro", "Cartão", "PIX"}));
    callFrom(w, QStringLiteral("3333"));
    // With no lines there is no total, so nothing to carry.
    QCOMPARE(w.order->levar->text(), QString());
    // A note typed before the first line waits for a total.
    w.order->troco_para->setFocus();
    typeText(QStringLiteral("10"));
    QCOMPARE(w.order->levar->text(), QString());

    w.order->qua->setFocus();
    typeLine(QStringLiteral("2"), QStringLiteral("5")); // 63,00 with the fee
    QCOMPARE(w.order->levar->text(), QString());        // 10 is below the total
    // Typed over the selected 10, digit by digit: 1 and 10 are below 63,00, 100 leaves 37,00 and
    // 1000 leaves 937,00; Backspace back to 100 gives 37,00 again.
    w.order->troco_para->setFocus();
    w.order->troco_para->selectAll();
    const std::pair<const char*, const char*> typing[] = {
        {"1", ""}, {"0", ""}, {"0", "Levar: 37,00"}, {"0", "Levar: 937,00"}};
    for (const auto& [typedKey, shown] : typing) {
        typeText(QString::fromLatin1(typedKey));
        QCOMPARE(w.order->levar->text(), QString::fromUtf8(shown));
    }
    press(Qt::Key_Backspace);
    QCOMPARE(w.order->levar->text(), QStringLiteral("Levar: 37,00"));

    // A line added lowers the change.
    w.order->qua->setFocus();
    // 75,50 with the refrigerante: 100 − 75,50 = 24,50.
    typeLine(QStringLiteral("1"), QStringLiteral("12"));
    QCOMPARE(w.order->total->text(), QStringLiteral("75,50"));
    QCOMPARE(w.order->levar->text(), QStringLiteral("Levar: 24,50"));
    // So does a higher fee, once the operator leaves it.
    w.order->tax->setFocus();
    w.order->tax->selectAll();
    typeText(QStringLiteral("5"));
    press(Qt::Key_Tab);
    // A fee of 5,00 instead of 3,00: total 77,50, change 22,50.
    QCOMPARE(w.order->total->text(), QStringLiteral("77,50"));
    QCOMPARE(w.order->levar->text(), QStringLiteral("Levar: 22,50"));
    // The note left becomes an amount.
    press(Qt::Key_Tab);
    // The Tab that left tax landed on pagamento; this one reaches troco_para with its text
    // selected.
    QCOMPARE(focused(), w.order->troco_para);
    typeText(QStringLiteral("100")); // over the note, all of it selected by Tab
    QCOMPARE(w.order->troco_para->text(), QStringLiteral("100"));
    press(Qt::Key_Tab);
    // Leaving formats 100 as 100,00, with the amount to carry unchanged.
    QCOMPARE(w.order->troco_para->text(), QStringLiteral("100,00"));
    QCOMPARE(w.order->levar->text(), QStringLiteral("Levar: 22,50"));

    // Exactly the total: nothing to carry.
    w.order->troco_para->setText(QStringLiteral("77,5"));
    // 77,5 equals the total, so nothing shows; 1000 then gives 922,50.
    QCOMPARE(w.order->levar->text(), QString());
    w.order->troco_para->setText(QStringLiteral("1000"));
    QCOMPARE(w.order->levar->text(), QStringLiteral("Levar: 922,50"));
    // Nothing to carry for a card, and no note left behind.
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(QStringLiteral("Cartão")));
    // Cartão clears both the change and the note and disables the note; back on Dinheiro it is
    // enabled again.
    QCOMPARE(w.order->levar->text(), QString());
    QCOMPARE(w.order->troco_para->text(), QString());
    QVERIFY(!w.order->troco_para->isEnabled());
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(QStringLiteral("Dinheiro")));
    QVERIFY(w.order->troco_para->isEnabled());
    QVERIFY(world.log().isEmpty());
}

// PIX and card repeat as they were; cash repeats without its note; an order with no payment
// repeats as Dinheiro and is stored as D.
void TestDesk::repeatTakesPaymentNewOrderResets_data() {
    QTest::addColumn<QVariant>("code"); // of the last order; null for one stored before payments
    QTest::addColumn<QVariant>("troco");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("storedAs");

    QTest::newRow("PIX") << QVariant(QStringLiteral("P")) << QVariant() << "PIX"
                         << "P";
    QTest::newRow("card") << QVariant(QStringLiteral("C")) << QVariant() << "Cartão"
                          << "C";
    QTest::newRow("cash with a note")
        << QVariant(QStringLiteral("D")) << QVariant(QStringLiteral("50")) << "Dinheiro"
        << "D";
    QTest::newRow("older order") << QVariant() << QVariant() << "Dinheiro"
                                 << "D";
}

void TestDesk::repeatTakesPaymentNewOrderResets() {
    QFETCH(QVariant, code);
    QFETCH(QVariant, troco);
    QFETCH(QString, repeated);
    QFETCH(QString, storedAs);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // customer 7's latest order gets the row's payment, or nulls, and one pizza item, so F4 has a
    // line to repeat.
    world.db->exec(QStringLiteral("update pedidos set pagamento=?, troco_para=? where numero=?"),
                   {code.isNull() ? db::Param(nullptr) : db::Param(code.toString()),
                    troco.isNull() ? db::Param(nullptr) : db::Param(money(troco.toByteArray().constData())),
                    world.latest});
    world.db->exec(QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                  "values (?, 5, 1, 'Pizza grande', ?)"),
                   {world.latest, money("30")});

    callFrom(w, QStringLiteral("3333"));
    // F4 repeats the last order: one line, its payment method, and an empty note to be asked
    // again.
    press(Qt::Key_F4);
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QCOMPARE(w.order->pagamento->currentText(), repeated);
    QCOMPARE(w.order->troco_para->text(), QString()); // the note is asked again
    QCOMPARE(w.order->levar->text(), QString());
    // Saved with the repeated method and no note.
    w.order->Command3->click();
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(storedPayment(world, w.order->pedido.numero()), std::make_pair(storedAs, QString()));

    // The next order starts from cash without a note.
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(QStringLiteral("PIX")));
    // F2 starts again from Dinheiro though PIX was chosen, and a note typed before F2 is cleared
    // as well.
    press(Qt::Key_F2);
    QCOMPARE(w.order->pagamento->currentText(), QStringLiteral("Dinheiro"));
    QCOMPARE(w.order->troco_para->text(), QString());
    QVERIFY(w.order->troco_para->isEnabled());
    w.order->troco_para->setText(QStringLiteral("100"));
    press(Qt::Key_F2);
    QCOMPARE(w.order->troco_para->text(), QString());
    QCOMPARE(w.order->levar->text(), QString());
}

void TestDesk::historyShowsPayment() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // latest gets cash with a 50,00 note and middle PIX; oldest keeps no payment.
    world.db->exec(QStringLiteral("update pedidos set pagamento='D', troco_para=? where numero=?"),
                   {money("50"), world.latest});
    world.db->exec(QStringLiteral("update pedidos set pagamento='P' where numero=?"), {world.middle});

    callFrom(w, QStringLiteral("3333"));
    // The history's payment line names the method and, for cash, the note, with two spaces
    // between; an order without a payment reads Não informado.
    QCOMPARE(w.customer->lab_pag_atu->text(), QStringLiteral("Pagamento: Dinheiro  Troco para: 50,00"));
    w.customer->ante->click();
    QCOMPARE(w.customer->lab_pag_atu->text(), QStringLiteral("Pagamento: PIX"));
    w.customer->ante->click();
    QCOMPARE(w.customer->lab_pag_atu->text(), QStringLiteral("Pagamento: Não informado"));

    // An order stored from the desk shows at once as the history's latest.
    press(Qt::Key_F2);
    // A card order stored now becomes the latest, and its payment shows at once.
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("1"), QStringLiteral("12"));
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(QStringLiteral("Cartão")));
    w.order->Command3->click();
    QCOMPARE(w.customer->lab_pag_atu->text(), QStringLiteral("Pagamento: Cartão"));

    // A customer without orders shows none.
    callFrom(w, QStringLiteral("44445555"));
    QCOMPARE(w.customer->lab_pag_atu->text(), QString());
}

void TestDesk::retornaPedidoShowsPayment_data() {
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QVariant>("troco");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("levar");

    // Cash with 50,00 against latest's stored total of 32,00 leaves 18,00 to carry.
    QTest::newRow("PIX") << QVariant(QStringLiteral("P")) << QVariant() << "PIX"
                         << ""
                         << "";
    QTest::newRow("cash with a note")
        << QVariant(QStringLiteral("D")) << QVariant(QStringLiteral("50")) << "Dinheiro"
        << "50,00"
        << "Levar: 18,00";
    QTest::newRow("older order") << QVariant() << QVariant() << "Não informado"
                                 << ""
                                 << "";
}

void TestDesk::retornaPedidoShowsPayment() {
    QFETCH(QVariant, code);
    QFETCH(QVariant, troco);
    QFETCH(QString, shown);
    QFETCH(QString, note);
    QFETCH(QString, levar);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // As in repeatTakesPaymentNewOrderResets, latest gets the row's payment and one pizza item.
    world.db->exec(QStringLiteral("update pedidos set pagamento=?, troco_para=? where numero=?"),
                   {code.isNull() ? db::Param(nullptr) : db::Param(code.toString()),
                    troco.isNull() ? db::Param(nullptr) : db::Param(money(troco.toByteArray().constData())),
                    world.latest});
    world.db->exec(QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                  "values (?, 5, 1, 'Pizza grande', ?)"),
                   {world.latest, money("30")});
    // Whatever the operator had chosen before goes.
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(QStringLiteral("Cartão")));

    // Bringing the order back replaces the Cartão chosen before with its own method and note, and
    // the history line equals paymentSummary for the same values.
    QVERIFY(w.retorna_pedido(world.latest));
    QCOMPARE(w.order->pagamento->currentText(), shown);
    QCOMPARE(w.order->troco_para->text(), note);
    QCOMPARE(w.order->levar->text(), levar);
    QCOMPARE(w.customer->lab_pag_atu->text(),
             paymentSummary(paymentFromCode(code.toString()), troco.isNull()
                                                                  ? std::optional<Money>()
                                                                  : money(troco.toByteArray().constData())));

    // F2 afterwards resets to Dinheiro with no note.
    press(Qt::Key_F2);
    QCOMPARE(w.order->pagamento->currentText(), QStringLiteral("Dinheiro"));
    QCOMPARE(w.order->troco_para->text(), QString());
}

// As on Windows: Tab to a button, Enter presses it.
void TestDesk::enterPressesFocusedButtons() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // After the call focus is in qua; 2, Tab, 5, Tab reach Command1, and Return presses it.
    QCOMPARE(focused(), w.order->qua);
    typeText(QStringLiteral("2"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("5"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), w.order->Command1);
    press(Qt::Key_Return);
    QCOMPARE(w.order->pedido.lines().size(), 1);
    QCOMPARE(row(w.order->grid1, 0).mid(0, 3), (QStringList{"2", "5", "Pizza grande"}));

    // Orders of customer 7 are counted before, so Enter on Command3 must add exactly one.
    const auto before = world.count(QStringLiteral("select count(*) as n from pedidos where cod_cli=7"));
    w.order->obs->setFocus();
    press(Qt::Key_Tab);
    QCOMPARE(focused(), w.order->Command3);
    // Key_Enter, the keypad key, must press a focused button as Return does.
    press(Qt::Key_Enter);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(world.count(QStringLiteral("select count(*) as n from pedidos where cod_cli=7")), before + 1);
    auto stored = world.db->query(QStringLiteral("select total from pedidos where numero=?"),
                                  {w.order->pedido.numero()});
    QVERIFY(stored.next());
    QCOMPARE(stored.money(u"total"), money("63"));

    // Tab from Command3 reaches Command4; Return there starts a new order, with focus in fon and
    // no number.
    press(Qt::Key_Tab);
    QCOMPARE(focused(), w.Command4);
    press(Qt::Key_Return);
    QCOMPARE(focused(), w.customer->fon);
    QVERIFY(w.order->num->text().isEmpty());
}

void TestDesk::retornaPedido() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    // 1,5 × 30,00 = 45,00 and 2 × 12,50 = 25,00, 73,00 with the fee, stored at the typed 20:15:00.
    typeLine(QStringLiteral("1,5"), QStringLiteral("5"));
    typeLine(QStringLiteral("2"), QStringLiteral("12"));
    w.order->obs->setText(QStringLiteral("sem cebola"));
    w.order->hor->setText(QStringLiteral("20:15:00"));
    QTest::mouseClick(w.order->Command3, Qt::LeftButton);
    const std::int32_t numero = w.order->pedido.numero();
    // Novo Pedido and then another caller, so the order comes back over a different customer.
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    callFrom(w, QStringLiteral("44445555"));
    world.fakes.messages.clear();

    // retorna_pedido is reached through the DeskOrders interface MainWindow provides.
    DeskOrders& desk = w;
    QVERIFY(desk.retorna_pedido(numero));

    // The order's own number, fee, total, date, time and note come back.
    QCOMPARE(w.order->num->text(), QString::number(numero));
    QCOMPARE(w.order->tax->text(), QStringLiteral("3,00"));
    QCOMPARE(w.order->total->text(), QStringLiteral("73,00"));
    QCOMPARE(w.order->dat_ped->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(w.order->hor->text(), QStringLiteral("20:15:00"));
    QCOMPARE(w.order->obs->text(), QStringLiteral("sem cebola"));
    QCOMPARE(w.customer->cod_cli->text(), QStringLiteral("7"));
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Ana Souza"));
    // The order's own caller, not the one typed before.
    QCOMPARE(w.customer->fon->digits(), QStringLiteral("3333"));
    // The history as the search shows it, this order now the most recent.
    QCOMPARE(w.customer->lab_num->text(), QStringLiteral("4"));
    // Four orders for customer 7 now, this one the latest: its 73,00 in both total labels and its
    // two items in grid2, with ante on and prox off.
    QCOMPARE(w.customer->lab_tot->text(), QStringLiteral("73,00"));
    QCOMPARE(w.customer->lab_tot_atu->text(), QStringLiteral("73,00"));
    QCOMPARE(w.customer->grid2->rowCount(), 2);
    QVERIFY(w.customer->ante->isEnabled() && !w.customer->prox->isEnabled());
    QCOMPARE(row(w.order->grid1, 0), (QStringList{"1,5", "5", "Pizza grande", "30,00", "45,00"}));
    QCOMPARE(row(w.order->grid1, 1), (QStringList{"2", "12", "Refrigerante 2L", "12,50", "25,00"}));
    // Insert, Remove and Save are disabled on an order brought back.
    QVERIFY(!w.order->Command1->isEnabled());
    QVERIFY(!w.order->Command2->isEnabled());
    QVERIFY(!w.order->Command3->isEnabled());

    // Nothing changes it from the keyboard either; F12 only prints it again, and "Sem
    // Impressora" prints nothing.
    QTest::keyClick(&w, Qt::Key_F12);
    // With no print option chosen, F12 only asks for the kind of print; nothing is stored again.
    QCOMPARE(world.log(), QStringList{QStringLiteral(
                              "Escolha a impressão em bobina ou em papel para reimprimir o pedido.")});
    world.fakes.messages.clear();
    w.order->grid1->setFocus();
    w.order->grid1->setCurrentCell(0, 0);
    // Delete in the grid removes nothing: two lines, stock still 10 − 1,5 = 8,5, and no message.
    QTest::keyClick(w.order->grid1, Qt::Key_Delete);
    QCOMPARE(w.order->pedido.lines().size(), 2);
    QCOMPARE(world.stock(5), money("8,5"));
    QVERIFY(world.log().isEmpty());

    // F2 re-enables the three buttons and keeps nothing of the order brought back: no lines, no
    // note, a blank phone.
    QTest::keyClick(&w, Qt::Key_F2);
    QVERIFY(w.order->Command1->isEnabled() && w.order->Command2->isEnabled() &&
            w.order->Command3->isEnabled());
    QVERIFY(w.order->pedido.isEmpty());
    // Nothing of it goes on into the next customer's order.
    QCOMPARE(w.order->obs->text(), QString());
    QVERIFY(w.customer->fon->isBlank());
}

void TestDesk::retornaPedidoUnknownOrCustomerGone() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A number with no order returns false and leaves Save enabled.
    QVERIFY(!w.retorna_pedido(world.oldest + 50));
    QVERIFY(w.order->Command3->isEnabled());

    callFrom(w, QStringLiteral("3333"));
    // An order for customer 99, who is not registered, stored straight into the database; it still
    // comes back.
    const std::int32_t orphan = world.addOrder(99, QDate(2026, 2, 1), "1", "11", "");
    QVERIFY(w.retorna_pedido(orphan));
    // No customer: none shown, not even the one on screen before.
    QVERIFY(w.customer->fon->isBlank());
    QCOMPARE(w.customer->cod_cli->text(), QString());
    QCOMPARE(w.customer->nom->text(), QString());
    QVERIFY(!w.customer->ante->isEnabled() && !w.customer->prox->isEnabled());
    // Its grid shows one blank row, and the number is its own.
    QCOMPARE(w.order->grid1->rowCount(), 1);
    QCOMPARE(row(w.order->grid1, 0), empty(5));
    QCOMPARE(w.order->num->text(), QString::number(orphan));
}

void TestDesk::historyReadableAt1024() {
    World world;
    MainWindow& w = *world.w;
    // Normal state first, so the resize to 1024 × 740 applies; QTRY waits until the width has
    // settled.
    w.showNormal();
    w.resize(1024, 740);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.width(), 1024);
    // Room for a whole product description, not a few pixels.
    const int room = w.customer->grid2->fontMetrics().horizontalAdvance(QStringLiteral("Refrigerante 2L"));
    QVERIFY2(w.customer->grid2->columnWidth(2) > room,
             qPrintable(QString::number(w.customer->grid2->columnWidth(2))));
    QVERIFY(w.order->grid1->columnWidth(2) > room);
}

QTEST_MAIN(TestDesk)
#include "tst_desk.moc"
