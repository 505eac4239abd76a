// The keys of the "Entregas" board against every state an order may be in: what the operator
// is asked and what is stored.

#include "boardworld.h"
#include "deliveries.h"
#include "keys.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

using namespace varunda;
using namespace varunda::test;

// Pairs each board key with each state an order can be in when the key arrives, and checks the
// question asked, the picker opened and the row stored.
class TestDeliveryKeys : public QObject {
    Q_OBJECT
private slots:
    void stateTable_data();
    void stateTable();
    void severalWaitingAskedOnce();
    void handOverOffersAnotherFirst();
    void homeAndEndReachFirstAndLastOrders();
};

// Every state an order on the board may be in by the time a key is pressed (delivered or
// cancelled at another desk since the board read it) against every action: what is asked,
// what is stored; "Não" or giving up the deliverer changes nothing.
void TestDeliveryKeys::stateTable_data() {
    // One row per state and key; sim and picks feed the fake message box and the deliverer picker,
    // and the other columns say what must follow.
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("sim");      // the answer to the question, when one is asked
    QTest::addColumn<bool>("picks");    // the operator picks Bruno in the deliverer list, or gives up
    QTest::addColumn<QString>("asked"); // the question (default "Não"), %1 the order's number
    QTest::addColumn<bool>("picker");   // the deliverer list opened
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("situacao"); // stored after; empty: nothing changed
    QTest::addColumn<qlonglong>("codEnt"); // 0: none
    QTest::addColumn<QString>("saida");    // "antes" (23:59 of yesterday), "agora" or "" for none
    QTest::addColumn<bool>("entregue");    // entrega is now

    // The questions and refusals, each with %1 filled in with the order number by stateTable.
    const QString notLeft =
        QStringLiteral("O pedido nº %1 não saiu para entrega. Marcar como entregue assim mesmo?");
    const QString handOver = QStringLiteral("O pedido nº %1 já saiu para entrega com Zeca. Passar para outro "
                                            "entregador, com nova hora de saída?");
    const QString back = QStringLiteral("O pedido nº %1 saiu para entrega com Zeca. Voltar para Aguardando, "
                                        "sem entregador nem hora de saída?");
    const QString waitingRefused =
        QStringLiteral("O pedido nº %1 está aguardando: ainda não saiu para entrega.");
    const QString deliveredRefused = QStringLiteral("O pedido nº %1 já foi entregue.");
    const QString cancelledRefused =
        QStringLiteral("O pedido nº %1 foi cancelado e não pode mais ser alterado.");
    const int S = Qt::Key_S, E = Qt::Key_E, V = Qt::Key_V;

    // Waiting orders: S opens the picker without asking and Return takes Bruno, code 2, leaving
    // now. E or F8 first asks, defaulting to No, and only Sim goes on to the picker. V is refused.
    // Giving up the picker stores nothing.
    QTest::newRow("waiting, S") << "waiting" << S << true << true << "" << true << ""
                                << "R" << 2LL << "agora" << false;
    QTest::newRow("waiting, S, no deliverer picked") << "waiting" << S << true << false << "" << true << ""
                                                     << "" << 0LL << "" << false;
    QTest::newRow("waiting, E, Não") << "waiting" << E << false << true << notLeft << false << ""
                                     << "" << 0LL << "" << false;
    QTest::newRow("waiting, E, Sim") << "waiting" << E << true << true << notLeft << true << ""
                                     << "E" << 2LL << "agora" << true;
    QTest::newRow("waiting, F8, Sim") << "waiting" << int(Qt::Key_F8) << true << true << notLeft << true << ""
                                      << "E" << 2LL << "agora" << true;
    QTest::newRow("waiting, E, Sim, no deliverer picked")
        << "waiting" << E << true << false << notLeft << true << ""
        << "" << 0LL << "" << false;
    QTest::newRow("waiting, V") << "waiting" << V << true << true << "" << false << waitingRefused << ""
                                << 0LL << "" << false;
    // Orders out with Zeca since 23:59: S or F5 asks before handing over, then the picker stores
    // Bruno with a new departure. E delivers at once, keeping code 1 and the old departure. V asks
    // before going back to waiting, which clears both deliverer and departure.
    QTest::newRow("out, S, Não") << "out" << S << false << true << handOver << false << ""
                                 << "" << 0LL << "" << false;
    QTest::newRow("out, S, Sim") << "out" << S << true << true << handOver << true << ""
                                 << "R" << 2LL << "agora" << false;
    QTest::newRow("out, F5, Sim, no deliverer picked")
        << "out" << int(Qt::Key_F5) << true << false << handOver << true << ""
        << "" << 0LL << "" << false;
    QTest::newRow("out, E") << "out" << E << true << true << "" << false << ""
                            << "E" << 1LL << "antes" << true;
    QTest::newRow("out, V, Não") << "out" << V << false << true << back << false << ""
                                 << "" << 0LL << "" << false;
    QTest::newRow("out, V, Sim") << "out" << V << true << true << back << false << ""
                                 << "A" << 0LL << "" << false;
    // Delivered, cancelled while waiting and cancelled after leaving each refuse S, E and V alike
    // with an information message, storing nothing: nine rows from the two loops.
    for (const auto& [state, refusal] :
         {std::pair{"delivered", deliveredRefused}, std::pair{"cancelled", cancelledRefused},
          std::pair{"cancelled out", cancelledRefused}})
        for (const auto& [name, key] : {std::pair{"S", S}, std::pair{"E", E}, std::pair{"V", V}})
            QTest::addRow("%s, %s", state, name)
                << state << key << true << true << "" << false << refusal << "" << 0LL << "" << false;
}

void TestDeliveryKeys::stateTable() {
    QFETCH(QString, state);
    QFETCH(int, key);
    QFETCH(bool, sim);
    QFETCH(bool, picks);
    QFETCH(QString, asked);
    QFETCH(bool, picker);
    QFETCH(QString, refusal);
    QFETCH(QString, situacao);
    QFETCH(qlonglong, codEnt);
    QFETCH(QString, saida);
    QFETCH(bool, entregue);
    BoardWorld world;
    // The clock stands at 00:05 of the day after Today and the order was taken at 23:58; left is
    // the 23:59 departure given to the out, delivered and cancelled out states.
    const QDateTime now(Today.addDays(1), QTime(0, 5)), left(Today, QTime(23, 59));
    world.fakes.clock.date = now.date();
    world.fakes.clock.time = now.time();
    const int numero = world.addOrder(QTime(23, 58));
    // Every state but waiting and cancelled starts from an order sent out with Zeca, code 1.
    if (state != QLatin1String("waiting") && state != QLatin1String("cancelled"))
        QVERIFY(Deliveries(*world.db).dispatch({numero}, 1, left).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    // The board reads the order first; the changes below are made behind its back, as another desk
    // would make them.
    QCOMPARE(board->grid->rowCount(), 1);
    // Changed at another desk after the board read it.
    if (state == QLatin1String("delivered"))
        world.db->exec(QStringLiteral("update pedidos set situacao = 'E', entrega = ?"), {left.addSecs(30)});
    else if (state.startsWith(QLatin1String("cancelled")))
        world.db->exec(QStringLiteral("update pedidos set cancelado = ?"), {true});
    // before is read after the outside change, so a row that must stay as it was is compared with
    // what the other desk left. Both updates have no where clause and touch every row of pedidos.
    const auto before = world.row(numero);

    // Queued before the key: the fake message box takes this answer if a question comes, and
    // onOpen drives the picker if it opens.
    world.fakes.messages.answers.enqueue(sim);
    // The picker always opens on Bruno here: the first entry for a waiting order and, for one out
    // with Zeca, the other deliverer. Its list's label speaks of taking the orders for S and F5
    // and of having taken them for E and F8. Return keeps Bruno; Escape gives up.
    world.fakes.opener.onOpen = [&](QDialog* dialog) {
        auto* list = qobject_cast<DelivererPicker*>(dialog);
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000));
        QCOMPARE(list->entregadores->currentItem()->text(), QStringLiteral("Bruno"));
        // Who takes them when they leave; who took them when found delivered.
        QString asks;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == list->entregadores)
                asks = label->text();
        QCOMPARE(asks, key == Qt::Key_S || key == Qt::Key_F5 ? QStringLiteral("&Quem leva os pedidos?")
                                                             : QStringLiteral("&Quem levou os pedidos?"));
        press(picks ? Qt::Key_Return : Qt::Key_Escape);
    };
    press(key);

    // At most one dialog per key: a question defaulting to No, one information refusal, or none at
    // all.
    const auto& log = world.fakes.messages.log;
    if (!asked.isEmpty()) {
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().kind, FakeMessages::Kind::Question);
        QCOMPARE(log.first().text, asked.arg(numero));
        QCOMPARE(log.first().defaultButton, FakeMessages::Button::No);
    } else if (!refusal.isEmpty()) {
        QCOMPARE(world.fakes.messages.texts(), QStringList{refusal.arg(numero)});
        QCOMPARE(log.first().kind, FakeMessages::Kind::Information);
    } else {
        QVERIFY(log.isEmpty());
    }
    // The picker opens only where the table says, never after a refusal or a No.
    QCOMPARE(world.fakes.opener.opened, picker ? QStringList{"entregador"} : QStringList());

    const auto after = world.row(numero);
    // With nothing changed, all four fields must equal before. Otherwise each is checked against
    // the table, antes meaning the 23:59 departure and agora the 00:05 clock.
    if (situacao.isEmpty()) {
        QCOMPARE(after.situacao, before.situacao);
        QCOMPARE(after.codEnt, before.codEnt);
        QCOMPARE(after.saida, before.saida);
        QCOMPARE(after.entrega, before.entrega);
    } else {
        QCOMPARE(after.situacao, situacao);
        QCOMPARE(after.codEnt, codEnt ? std::optional(codEnt) : std::nullopt);
        QCOMPARE(after.saida, saida == QLatin1String("agora")   ? std::optional(now)
                              : saida == QLatin1String("antes") ? std::optional(left)
                                                                : std::nullopt);
        QCOMPARE(after.entrega, entregue ? std::optional(now) : std::nullopt);
    }
    // The board shows what is stored now whenever something was done or refused.
    const bool open = (after.situacao == QLatin1String("A") || after.situacao == QLatin1String("R")) &&
                      !state.startsWith(QLatin1String("cancelled"));
    // The row stays only for an order stored waiting or on the way and not cancelled; a cancelled
    // order counts as gone even with situacao A. After a No or a give-up the row count is not
    // checked.
    if (!situacao.isEmpty() || !refusal.isEmpty())
        QCOMPARE(board->grid->rowCount(), open ? 1 : 0);
    // A remaining row shows the stored situation, so even a refused key leaves the board in step
    // with the database.
    if (open && board->grid->rowCount() == 1)
        QCOMPARE(board->grid->item(0, DeliveryBoard::Situacao)->text(), after.situacao == QLatin1String("R")
                                                                            ? QStringLiteral("Em rota")
                                                                            : QStringLiteral("Aguardando"));
}

// Several waiting orders marked and E pressed: one question naming them, one deliverer for all.
void TestDeliveryKeys::severalWaitingAskedOnce() {
    BoardWorld world;
    const int first = world.addOrder(QTime(11, 0));
    const int out = world.addOrder(QTime(11, 5));
    const int second = world.addOrder(QTime(11, 10));
    // The middle order is out with Zeca since 11:30; the other two wait.
    QVERIFY(Deliveries(*world.db).dispatch({out}, 1, QDateTime(Today, QTime(11, 30))).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    world.fakes.messages.answers.enqueue(true);
    world.fakes.opener.onOpen = [](QDialog* dialog) {
        QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000));
        press(Qt::Key_Return);
    };
    // Space, Down, Space, Down, Space marks all three rows, and E acts on every marked row at
    // once.
    for (int k : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_E})
        press(k);
    // One question in the plural naming only the two that never left, first then second; the order
    // already out needs no asking.
    QCOMPARE(
        world.fakes.messages.texts(),
        QStringList{QStringLiteral("Os pedidos nº %1 e %2 não saíram para entrega. Marcar como entregues "
                                   "assim mesmo?")
                        .arg(first)
                        .arg(second)});
    // A single picker serves both waiting orders; Return takes the preselected Bruno.
    QCOMPARE(world.fakes.opener.opened, QStringList{"entregador"});
    const QDateTime now(Today, QTime(12, 0));
    // The two waiting orders are stored delivered with Bruno, code 2, and the clock's 12:00 as
    // their departure.
    for (int numero : {first, second}) {
        QCOMPARE(world.row(numero).situacao, QStringLiteral("E"));
        QCOMPARE(world.row(numero).codEnt, 2);
        QCOMPARE(world.row(numero).saida, now);
    }
    // The order already out keeps Zeca and its 11:30 departure and is delivered at 12:00 like the
    // rest; all three leave the board.
    QCOMPARE(world.row(out).codEnt, 1);
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(11, 30)));
    QCOMPARE(world.row(out).entrega, now);
    QCOMPARE(board->grid->rowCount(), 0);
}

// Handing an order over, Enter alone gives it to another deliverer, not back to the same one.
void TestDeliveryKeys::handOverOffersAnotherFirst() {
    BoardWorld world;
    const int out = world.addOrder(QTime(11, 0));
    // Sent out with Bruno, code 2, at 11:30.
    QVERIFY(Deliveries(*world.db).dispatch({out}, 2, QDateTime(Today, QTime(11, 30))).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    world.fakes.messages.answers.enqueue(true);
    QString offered;
    world.fakes.opener.onOpen = [&](QDialog* dialog) {
        QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000));
        offered = qobject_cast<DelivererPicker*>(dialog)->entregadores->currentItem()->text();
        press(Qt::Key_Return);
    };
    // S on an order already out asks first, answered yes by the queued true, then opens the picker
    // on Zeca; Return alone stores Zeca, code 1, with a new 12:00 departure.
    press(Qt::Key_S);
    QCOMPARE(offered, QStringLiteral("Zeca"));
    QCOMPARE(world.row(out).codEnt, 1);
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(12, 0)));
}

// Home and End go to the first and the last order, not to the first and last column.
void TestDeliveryKeys::homeAndEndReachFirstAndLastOrders() {
    BoardWorld world;
    // Five waiting orders, 11:00 to 11:04, one per row.
    for (int minute = 0; minute < 5; ++minute)
        world.addOrder(QTime(11, minute));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 5);
    // Down moves off row 0 first, so End starts from a middle row and Home from the last.
    press(Qt::Key_Down);
    press(Qt::Key_End);
    QCOMPARE(board->grid->currentRow(), 4);
    press(Qt::Key_Home);
    QCOMPARE(board->grid->currentRow(), 0);
    // The keys still mark and move from there.
    press(Qt::Key_Down);
    QCOMPARE(board->grid->currentRow(), 1);
}

QTEST_MAIN(TestDeliveryKeys)
#include "tst_deliverykeys.moc"
