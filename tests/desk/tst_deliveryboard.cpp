// The "Entregas" board as the operator uses it: by keys, from the desk, and on a server
// shared with other desks.

#include "boardworld.h"
#include "database.h"
#include "deliveries.h"
#include "deliveryboard.h"
#include "fakes.h"
#include "keys.h"
#include "mainwindow.h"
#include "ordermaintenance.h"
#include "orderstore.h"
#include "session.h"
#include "testdb.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace varunda;
using namespace varunda::test;

namespace {

// Reads the caption of every column's header item, left to right, so a whole header row can be
// compared at once; it expects each column to have a header item set.
QStringList headers(const QTableWidget* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->horizontalHeaderItem(c)->text();
    return out;
}

} // namespace

// Drives the delivery board through MainWindow: each slot builds a fresh BoardWorld, opens the
// board with openFromDesk, then presses keys, reads the grid and checks the stored rows. The two
// slots that need a second desk skip unless onServer() holds.
class TestDeliveryBoard : public QObject {
    Q_OBJECT
private slots:
    void openedWithF6FromTheDesk_data();
    void openedWithF6FromTheDesk();
    void lateRowsStandOut();
    void threeOrdersOutByKeys();
    void deliveredByKey_data();
    void deliveredByKey();
    void nothingPickedRefused();
    void pastMidnight();
    void minutesGoOn();
    void waitsForLongWork();
    void desksSeeEachOthersChanges();
    void deletedElsewhereLeavesTheBoard();
};

// Only the etg right decides whether the board opens, since ped is always given; a right never set
// counts as refused, so only an explicit true opens it.
void TestDeliveryBoard::openedWithF6FromTheDesk_data() {
    QTest::addColumn<std::optional<bool>>("etg");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right given") << std::optional<bool>(true) << true;
    QTest::newRow("right refused") << std::optional<bool>(false) << false;
    QTest::newRow("right never set") << std::optional<bool>() << false;
}

void TestDeliveryBoard::openedWithF6FromTheDesk() {
    QFETCH(std::optional<bool>, etg);
    QFETCH(bool, opens);
    BoardWorld world;
    // One waiting order, so an opened board has exactly one row to show.
    world.addOrder(QTime(11, 30));
    MainWindow desk;
    AccessRights rights;
    rights.ped = true;
    rights.etg = etg;
    // applyRights enables or disables the menu entry and the toolbar action together; the F6
    // shortcut, the place in the Movimento menu and the toolbar caption are checked in every row,
    // granted or not.
    desk.applyRights(rights);
    QCOMPARE(desk.menuEntregas->shortcut(), QKeySequence(Qt::Key_F6));
    QVERIFY(desk.menuMovimento->actions().contains(desk.menuEntregas));
    QCOMPARE(desk.toolbarEntregas->text(), QStringLiteral("Entregas"));
    QVERIFY(desk.Toolbar1->actions().contains(desk.toolbarEntregas));
    QCOMPARE(desk.toolbarEntregas->isEnabled(), opens);
    QCOMPARE(desk.menuEntregas->isEnabled(), opens);
    // The shortcuts label lists F6 Entregas even when the right is refused; only the two actions
    // are disabled.
    QVERIFY(desk.atalhos->text().contains(QStringLiteral("F6 Entregas")));

    // openFromDesk yields nullptr when the board does not open; then a child named entregas may
    // exist under the desk only if it is hidden.
    DeliveryBoard* board = openFromDesk(desk);
    QCOMPARE(board != nullptr, opens);
    if (!opens) {
        const auto* closed = desk.findChild<DeliveryBoard*>(QStringLiteral("entregas"));
        QVERIFY(!closed || !closed->isVisible());
        return;
    }
    QCOMPARE(board->windowTitle(), QStringLiteral("Entregas"));
    // A separate top-level window that is not modal.
    QVERIFY(board->isWindow());
    QVERIFY(!board->isModal());
    // Nine columns in this order; later slots read cells through DeliveryBoard::Pedido, Situacao,
    // Entregador, Pagamento and Minutos, which must match these positions.
    QCOMPARE(headers(board->grid), (QStringList{"Pedido", "Hora", "Cliente", "Bairro", "Total", "Pagamento",
                                                "Situação", "Entregador", "Minutos"}));
    QCOMPARE(board->grid->rowCount(), 1);
    // Each button caption carries its key: F5 for sending out, F8 for delivered, V for going back
    // to waiting.
    QVERIFY(board->saiu->text().startsWith(QStringLiteral("Saiu para entrega")));
    QVERIFY(board->saiu->text().contains(QStringLiteral("F5")));
    QVERIFY(board->entregueBotao->text().startsWith(QStringLiteral("Entregue")));
    QVERIFY(board->entregueBotao->text().contains(QStringLiteral("F8")));
    QCOMPARE(board->voltar->text(), QStringLiteral("Voltar para Aguardando (V)"));

    // The desk stays usable beside it; Esc closes the board.
    QTest::keyClick(board->grid, Qt::Key_Escape);
    // Esc pressed on the grid is enough to hide the whole board window.
    QVERIFY(!board->isVisible());
}

void TestDeliveryBoard::lateRowsStandOut() {
    BoardWorld world;
    // The fake clock reads 12:00 here: 11:00 is 60 minutes old and 11:45 is 15, which makes the
    // first row late and the second on time.
    const int late = world.addOrder(QTime(11, 0));
    const int onTime = world.addOrder(QTime(11, 45));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QTableWidget* grid = board->grid;
    // Rows come oldest first; both orders carry the BoardWorld defaults for customer, district,
    // total and payment, and the deliverer cell stays empty while an order waits.
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(rowTexts(grid, 0), (QStringList{QString::number(late), "11:00", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Aguardando", "", "60"}));
    QCOMPARE(rowTexts(grid, 1), (QStringList{QString::number(onTime), "11:45", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Aguardando", "", "15"}));
    // Lateness marks every cell of the row, not only Minutos: tooltip Atrasado, bold font and a
    // background brush. A row on time has none of the three.
    for (int c = 0; c < grid->columnCount(); ++c) {
        QCOMPARE(grid->item(0, c)->toolTip(), QStringLiteral("Atrasado"));
        QVERIFY(grid->item(0, c)->font().bold());
        QVERIFY(grid->item(0, c)->background().style() != Qt::NoBrush);
        QVERIFY(grid->item(1, c)->toolTip().isEmpty());
        QVERIFY(!grid->item(1, c)->font().bold());
        QCOMPARE(grid->item(1, c)->background().style(), Qt::NoBrush);
    }
}

// Three of four waiting orders leave with one deliverer, the keyboard alone.
void TestDeliveryBoard::threeOrdersOutByKeys() {
    BoardWorld world;
    const int first = world.addOrder(QTime(11, 0));
    const int second = world.addOrder(QTime(11, 5));
    const int stays = world.addOrder(QTime(11, 10));
    const int fourth = world.addOrder(QTime(11, 15));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    // The board must open with focus in its grid, or the first Space and Down would go elsewhere.
    QCOMPARE(focused(), board->grid);

    // key counts every press, on the board and inside the picker, so the whole job can be held to
    // nine keys.
    int keys = 0;
    auto key = [&](int k) {
        press(k);
        ++keys;
    };
    QString offered;
    // The deliverer picker is opened through the fake opener, whose onOpen runs while the dialog
    // is shown. It records the names offered, waits until the dialog is the active window so keys
    // reach it, then moves Down from the first entry and confirms.
    world.fakes.opener.onOpen = [&](QDialog* dialog) {
        auto* picker = qobject_cast<DelivererPicker*>(dialog);
        QVERIFY(picker);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Entregador"));
        for (int i = 0; i < picker->entregadores->count(); ++i)
            offered += picker->entregadores->item(i)->text() + QLatin1Char(' ');
        QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000));
        QCOMPARE(focused(), picker->entregadores);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
    };
    // Space marks the current row and Down moves: marks go on rows 0, 1 and 3 (the 11:00, 11:05
    // and 11:15 orders), skipping 11:10, and S sends every marked row out. Seven keys here plus
    // Down and Return in the picker make nine.
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_S);
    // One picker for the three orders, not one per order.
    QCOMPARE(world.fakes.opener.opened, QStringList{QStringLiteral("entregador")});
    QCOMPARE(offered, QStringLiteral("Bruno Zeca ")); // the inactive one is not offered
    QCOMPARE(keys, 9);
    QVERIFY(world.fakes.messages.log.isEmpty());

    // Down from Bruno chose Zeca, stored as deliverer code 1; every order that left takes the
    // clock's 12:00 as its departure.
    const QDateTime now(Today, QTime(12, 0));
    for (int numero : {first, second, fourth}) {
        const auto r = world.row(numero);
        QCOMPARE(r.situacao, QStringLiteral("R"));
        QCOMPARE(r.codEnt, 1);
        QCOMPARE(r.saida, now);
    }
    // The unmarked order is untouched: still waiting, with no deliverer.
    QCOMPARE(world.row(stays).situacao, QStringLiteral("A"));
    QCOMPARE(world.row(stays).codEnt, std::nullopt);
    // At once on the board, the marks gone with the orders that left.
    QCOMPARE(board->grid->item(0, DeliveryBoard::Situacao)->text(), QStringLiteral("Em rota"));
    QCOMPARE(board->grid->item(0, DeliveryBoard::Entregador)->text(), QStringLiteral("Zeca"));
    QCOMPARE(board->grid->item(2, DeliveryBoard::Situacao)->text(), QStringLiteral("Aguardando"));
    QCOMPARE(board->grid->item(3, DeliveryBoard::Entregador)->text(), QStringLiteral("Zeca"));
    // Every mark is cleared after the dispatch, including the one on a row still waiting.
    for (int r = 0; r < board->grid->rowCount(); ++r)
        QCOMPARE(board->grid->item(r, DeliveryBoard::Pedido)->checkState(), Qt::Unchecked);
}

// E and F8 are two keys for one action; each row runs the whole scenario once.
void TestDeliveryBoard::deliveredByKey_data() {
    QTest::addColumn<int>("keyPressed");
    QTest::newRow("E") << int(Qt::Key_E);
    QTest::newRow("F8") << int(Qt::Key_F8);
}

// The row the operator is on, unmarked, is what the key acts on.
void TestDeliveryBoard::deliveredByKey() {
    QFETCH(int, keyPressed);
    BoardWorld world;
    const int out = world.addOrder(QTime(11, 0));
    const int counter = world.addOrder(QTime(11, 30));
    // The 11:00 order leaves with deliverer 2 at 11:20 before the board opens, and the 11:30 one
    // stays waiting. The grid opens on row 0, the order that left, with nothing marked, so the key
    // acts on that row.
    QVERIFY(Deliveries(*world.db).dispatch({out}, 2, QDateTime(Today, QTime(11, 20))).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 2);
    // An order that already left needs no question, so the message log stays empty.
    press(keyPressed);
    QVERIFY(world.fakes.messages.log.isEmpty());
    const QDateTime now(Today, QTime(12, 0));
    // Delivered at the clock's 12:00 with its 11:20 departure kept; the waiting order is left
    // alone.
    QCOMPARE(world.row(out).situacao, QStringLiteral("E"));
    QCOMPARE(world.row(out).entrega, now);
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(11, 20)));
    QCOMPARE(world.row(counter).situacao, QStringLiteral("A"));
    // A delivered order leaves the board at once, leaving only the waiting one.
    QCOMPARE(board->grid->rowCount(), 1);
    QCOMPARE(board->grid->item(0, DeliveryBoard::Pedido)->text(), QString::number(counter));
}

void TestDeliveryBoard::nothingPickedRefused() {
    // An empty world gives an empty grid: no current row and nothing marked.
    BoardWorld world;
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 0);
    // F5 with nothing to act on logs one message and never opens the deliverer picker; E does the
    // same and brings the log to two. Only the count of messages is checked, not their text.
    press(Qt::Key_F5);
    QVERIFY(world.fakes.opener.opened.isEmpty());
    QCOMPARE(world.fakes.messages.log.size(), 1);
    press(Qt::Key_E);
    QCOMPARE(world.fakes.messages.log.size(), 2);
}

// At 00:05 the evening's orders are still there, dated, late by the minutes since they were
// stored; the one delivered is not.
void TestDeliveryBoard::pastMidnight() {
    BoardWorld world;
    // The clock is set to 00:05 of the day after Today before any order is added; the 23:58, 23:00
    // and 22:00 orders belong to Today's evening, and the 00:02 one is dated the new day.
    world.fakes.clock.date = Today.addDays(1);
    world.fakes.clock.time = QTime(0, 5);
    const int out = world.addOrder(QTime(23, 58));
    const int waiting = world.addOrder(QTime(23, 0));
    const int delivered = world.addOrder(QTime(22, 0));
    const int now = world.addOrder(QTime(0, 2), Today.addDays(1));
    // The 23:58 and 22:00 orders leave at 23:59 with deliverer 1, and the 22:00 one is delivered
    // 30 seconds later, so the board must leave it out.
    QVERIFY(Deliveries(*world.db).dispatch({out, delivered}, 1, QDateTime(Today, QTime(23, 59))).done());
    QVERIFY(Deliveries(*world.db).deliver({delivered}, QDateTime(Today, QTime(23, 59, 30))).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QTableWidget* grid = board->grid;
    // Three rows in time order across midnight. Minutes run from the order's own time to 00:05:
    // 23:00 gives 65, 23:58 gives 7 (not 6 from its 23:59 departure) and 00:02 gives 3. Orders of
    // the day before show day/month in Hora; today's show the time alone.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(rowTexts(grid, 0), (QStringList{QString::number(waiting), "14/03 23:00", "Ana", "Centro",
                                             "25,00", "Dinheiro", "Aguardando", "", "65"}));
    QCOMPARE(rowTexts(grid, 1), (QStringList{QString::number(out), "14/03 23:58", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Em rota", "Zeca", "7"}));
    QCOMPARE(rowTexts(grid, 2), (QStringList{QString::number(now), "00:02", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Aguardando", "", "3"}));
    // Only the 65-minute order is late; the summary counts three pending and one late.
    QCOMPARE(grid->item(0, DeliveryBoard::Minutos)->toolTip(), QStringLiteral("Atrasado"));
    QVERIFY(grid->item(1, DeliveryBoard::Minutos)->toolTip().isEmpty());
    QCOMPARE(board->resumo->text(), QStringLiteral("3 pedido(s) pendente(s), 1 atrasado(s)"));

    // The one out yesterday is delivered today, keeping its departure.
    grid->setCurrentCell(1, 0);
    // With row 1 current and nothing marked, E acts on the order that left and asks nothing.
    press(Qt::Key_E);
    QVERIFY(world.fakes.messages.log.isEmpty());
    QCOMPARE(world.row(out).situacao, QStringLiteral("E"));
    // Its departure stays on the day before at 23:59 while the delivery takes today's 00:05; the
    // row leaves and two remain.
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(23, 59)));
    QCOMPARE(world.row(out).entrega, QDateTime(Today.addDays(1), QTime(0, 5)));
    QCOMPARE(grid->rowCount(), 2);
}

void TestDeliveryBoard::minutesGoOn() {
    BoardWorld world;
    world.addOrder(QTime(11, 30));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    // The board refreshes itself every 30 seconds; the slot calls atualiza directly instead of
    // waiting for that timer.
    QCOMPARE(board->relogio->interval(), 30000);
    QVERIFY(board->relogio->isActive());
    // 11:30 at the clock's 12:00 is 30 minutes and not late.
    QCOMPARE(board->grid->item(0, DeliveryBoard::Minutos)->text(), QStringLiteral("30"));
    QVERIFY(board->grid->item(0, DeliveryBoard::Minutos)->toolTip().isEmpty());
    // Moving the clock to 12:11 and refreshing gives 41 minutes, now late: the minutes and the
    // late mark are recomputed at each refresh, with the limit above 30 and at most 41.
    world.fakes.clock.time = QTime(12, 11);
    board->atualiza();
    QCOMPARE(board->grid->item(0, DeliveryBoard::Minutos)->text(), QStringLiteral("41"));
    QCOMPARE(board->grid->item(0, DeliveryBoard::Minutos)->toolTip(), QStringLiteral("Atrasado"));
}

// While a backup or restore runs the board does not read the database it may hold; it catches
// up at the next refresh.
void TestDeliveryBoard::waitsForLongWork() {
    BoardWorld world;
    world.addOrder(QTime(11, 30));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 1);
    // A second order is stored before the long work starts, so any read during it would show two
    // rows.
    world.addOrder(QTime(11, 45));
    {
        // The long work counts as running while work is in scope; leaving the braces ends it.
        auto work = progressDisplay().open(&desk, QStringLiteral("Fazendo o backup..."));
        // A refresh during it keeps the single row already shown rather than reading.
        board->atualiza();
        QCOMPARE(board->grid->rowCount(), 1);
    }
    // The first refresh after the work ends picks up the second order.
    board->atualiza();
    QCOMPARE(board->grid->rowCount(), 2);
}

// What another desk stores or sends out shows here within a second, and what this board
// does reaches the other desk.
void TestDeliveryBoard::desksSeeEachOthersChanges() {
    // Runs only against the test server, where a second connection can play the other desk.
    if (!onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    BoardWorld world;
    const int waiting = world.addOrder(QTime(11, 0));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 1);

    // A second connection to the same server plays the other desk and listens on the deliveries
    // channel, so it can later see the notice this board sends.
    auto otherDesk = db::Database::connect(lastServerUrl());
    otherDesk->listen(Deliveries::channel());
    // The other desk stores a new PIX order at 11:50; the board must show it as a second row
    // within one second, with no call to atualiza.
    OrderStore store(*otherDesk);
    Order order;
    order.insere(u"1", Product{5, QStringLiteral("Pizza"), Money::fromUnits(30)}, 0, Money());
    const int stored = store.grava(
        order, OrderHeader{7, Money(), Today, QTime(11, 50), QString(), PaymentMethod::Pix, std::nullopt});
    QTRY_COMPARE_WITH_TIMEOUT(board->grid->rowCount(), 2, 1000);
    QCOMPARE(board->grid->item(1, DeliveryBoard::Pedido)->text(), QString::number(stored));
    QCOMPARE(board->grid->item(1, DeliveryBoard::Pagamento)->text(), QStringLiteral("PIX"));

    // The other desk sends the 11:00 order out with deliverer 2, which the board shows as Bruno
    // and Em rota within one second.
    QVERIFY(Deliveries(*otherDesk).dispatch({waiting}, 2, QDateTime(Today, QTime(11, 55))).done());
    QTRY_COMPARE_WITH_TIMEOUT(board->grid->item(0, DeliveryBoard::Entregador)->text(),
                              QStringLiteral("Bruno"), 1000);
    QCOMPARE(board->grid->item(0, DeliveryBoard::Situacao)->text(), QStringLiteral("Em rota"));

    // This board marks the new one delivered (it never left: the operator agrees and names who
    // took it); the other desk is told.
    otherDesk->notifications();
    // The notices received so far were read off just before, so the check below is about what this
    // board sends next. The new order on row 1 becomes current, with focus in the grid.
    board->grid->setCurrentCell(1, 0);
    board->grid->setFocus();
    // E on an order that never left asks whether to mark it delivered anyway, and the queued true
    // answers yes; the picker then opens and Return takes its preselected deliverer, stored as
    // code 2.
    world.fakes.messages.answers.enqueue(true);
    world.fakes.opener.onOpen = [](QDialog* dialog) {
        QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000));
        press(Qt::Key_Return);
    };
    press(Qt::Key_E);
    QCOMPARE(world.row(stored).situacao, QStringLiteral("E"));
    QCOMPARE(world.row(stored).codEnt, 2);
    // told is kept across polls, so one sighting on the deliveries channel is enough even if a
    // later poll returns nothing.
    bool told = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto& notice : otherDesk->notifications())
                told = told || notice.channel == Deliveries::channel();
            return told;
        }(),
        1000);
    // The delivered order has left the board; the one out with Bruno remains.
    QCOMPARE(board->grid->rowCount(), 1);
}

// Orders deleted in order maintenance at another desk leave this board within a second, not
// at its next refresh.
void TestDeliveryBoard::deletedElsewhereLeavesTheBoard() {
    if (!onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    BoardWorld world;
    world.addOrder(QTime(11, 0));
    const int deleted = world.addOrder(QTime(11, 10));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 2);

    // Another connection deletes the 11:10 order through the maintenance rules, passing its number
    // as both arguments.
    auto otherDesk = db::Database::connect(lastServerUrl());
    QVERIFY(OrderMaintenanceRules(*otherDesk).exclui(deleted, deleted).done());
    // The board drops it within one second, well inside its 30-second refresh, with no atualiza
    // called here.
    QTRY_COMPARE_WITH_TIMEOUT(board->grid->rowCount(), 1, 1000);
}

QTEST_MAIN(TestDeliveryBoard)
#include "tst_deliveryboard.moc"
