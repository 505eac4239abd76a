// The "Entregas" board as the operator uses it: by keys, from the desk, and on a server
// shared with other desks.

#include "database.h"
#include "deliveries.h"
#include "deliveryboard.h"
#include "deliverystate.h"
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

const QDate Today(2026, 3, 14);

struct World {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = createProgramDatabase();

    World() {
        fakes.clock.date = Today;
        fakes.clock.time = QTime(12, 0);
        db->exec(QStringLiteral(
            "insert into clientes (codigo, fone, nome, bairro) values (7, '3333', 'Ana', 'Centro')"));
        db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Zeca', ?), "
                                "(2, 'Bruno', ?), (3, 'Amaro', ?)"),
                 {true, true, false});
        db->exec(QStringLiteral("update geral set entrega_limite = 40"));
        session().rights.ped = true;
        session().rights.etg = true;
    }
    int addOrder(const QTime& hora, const QDate& data = Today) {
        db->exec(
            QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, cancelado, pagamento, "
                           "situacao) values (7, ?, ?, ?, ?, ?, 'D', 'A')"),
            {Money(), Money::fromUnits(25), data, hora, false});
        return int(db->lastInsertId());
    }
    test::DeliveryState row(int numero) { return test::deliveryState(*db, numero); }
};

QStringList rowTexts(const QTableWidget* grid, int r) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->item(r, c)->text();
    return out;
}

QStringList headers(const QTableWidget* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->horizontalHeaderItem(c)->text();
    return out;
}

// The board the desk opens with F6.
DeliveryBoard* openFromDesk(MainWindow& desk) {
    desk.showDesk();
    if (!QTest::qWaitForWindowActive(&desk))
        return nullptr;
    QTest::keyClick(&desk, Qt::Key_F6);
    auto* board = desk.findChild<DeliveryBoard*>(QStringLiteral("entregas"));
    if (!board || !QTest::qWaitFor([board] { return QApplication::activeWindow() == board; }, 2000))
        return nullptr;
    return board;
}

} // namespace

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
    void stateTable_data();
    void stateTable();
    void severalWaitingAskedOnce();
    void minutesGoOn();
    void waitsForLongWork();
    void desksSeeEachOthersChanges();
    void deletedElsewhereLeavesTheBoard();
};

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
    World world;
    world.addOrder(QTime(11, 30));
    MainWindow desk;
    AccessRights rights;
    rights.ped = true;
    rights.etg = etg;
    desk.applyRights(rights);
    QCOMPARE(desk.menuEntregas->shortcut(), QKeySequence(Qt::Key_F6));
    QVERIFY(desk.menuMovimento->actions().contains(desk.menuEntregas));
    QCOMPARE(desk.toolbarEntregas->text(), QStringLiteral("Entregas"));
    QVERIFY(desk.Toolbar1->actions().contains(desk.toolbarEntregas));
    QCOMPARE(desk.toolbarEntregas->isEnabled(), opens);
    QCOMPARE(desk.menuEntregas->isEnabled(), opens);
    QVERIFY(desk.atalhos->text().contains(QStringLiteral("F6 Entregas")));

    DeliveryBoard* board = openFromDesk(desk);
    QCOMPARE(board != nullptr, opens);
    if (!opens) {
        const auto* closed = desk.findChild<DeliveryBoard*>(QStringLiteral("entregas"));
        QVERIFY(!closed || !closed->isVisible());
        return;
    }
    QCOMPARE(board->windowTitle(), QStringLiteral("Entregas"));
    QVERIFY(board->isWindow());
    QVERIFY(!board->isModal());
    QCOMPARE(headers(board->grid), (QStringList{"Pedido", "Hora", "Cliente", "Bairro", "Total", "Pagamento",
                                                "Situação", "Entregador", "Minutos"}));
    QCOMPARE(board->grid->rowCount(), 1);
    QVERIFY(board->saiu->text().startsWith(QStringLiteral("Saiu para entrega")));
    QVERIFY(board->saiu->text().contains(QStringLiteral("F5")));
    QVERIFY(board->entregueBotao->text().startsWith(QStringLiteral("Entregue")));
    QVERIFY(board->entregueBotao->text().contains(QStringLiteral("F8")));
    QCOMPARE(board->voltar->text(), QStringLiteral("Voltar para Aguardando (V)"));

    // The desk stays usable beside it; Esc closes the board.
    QTest::keyClick(board->grid, Qt::Key_Escape);
    QVERIFY(!board->isVisible());
}

void TestDeliveryBoard::lateRowsStandOut() {
    World world;
    const int late = world.addOrder(QTime(11, 0));
    const int onTime = world.addOrder(QTime(11, 45));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QTableWidget* grid = board->grid;
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(rowTexts(grid, 0), (QStringList{QString::number(late), "11:00", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Aguardando", "", "60"}));
    QCOMPARE(rowTexts(grid, 1), (QStringList{QString::number(onTime), "11:45", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Aguardando", "", "15"}));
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
    World world;
    const int first = world.addOrder(QTime(11, 0));
    const int second = world.addOrder(QTime(11, 5));
    const int stays = world.addOrder(QTime(11, 10));
    const int fourth = world.addOrder(QTime(11, 15));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(focused(), board->grid);

    int keys = 0;
    auto key = [&](int k) {
        press(k);
        ++keys;
    };
    QString offered;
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
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    key(Qt::Key_S);
    QCOMPARE(world.fakes.opener.opened, QStringList{QStringLiteral("entregador")});
    QCOMPARE(offered, QStringLiteral("Bruno Zeca ")); // the inactive one is not offered
    QCOMPARE(keys, 9);
    QVERIFY(world.fakes.messages.log.isEmpty());

    const QDateTime now(Today, QTime(12, 0));
    for (int numero : {first, second, fourth}) {
        const auto r = world.row(numero);
        QCOMPARE(r.situacao, QStringLiteral("R"));
        QCOMPARE(r.codEnt, 1);
        QCOMPARE(r.saida, now);
    }
    QCOMPARE(world.row(stays).situacao, QStringLiteral("A"));
    QCOMPARE(world.row(stays).codEnt, std::nullopt);
    // At once on the board, the marks gone with the orders that left.
    QCOMPARE(board->grid->item(0, DeliveryBoard::Situacao)->text(), QStringLiteral("Em rota"));
    QCOMPARE(board->grid->item(0, DeliveryBoard::Entregador)->text(), QStringLiteral("Zeca"));
    QCOMPARE(board->grid->item(2, DeliveryBoard::Situacao)->text(), QStringLiteral("Aguardando"));
    QCOMPARE(board->grid->item(3, DeliveryBoard::Entregador)->text(), QStringLiteral("Zeca"));
    for (int r = 0; r < board->grid->rowCount(); ++r)
        QCOMPARE(board->grid->item(r, DeliveryBoard::Pedido)->checkState(), Qt::Unchecked);
}

void TestDeliveryBoard::deliveredByKey_data() {
    QTest::addColumn<int>("keyPressed");
    QTest::newRow("E") << int(Qt::Key_E);
    QTest::newRow("F8") << int(Qt::Key_F8);
}

// The row the operator is on, unmarked, is what the key acts on.
void TestDeliveryBoard::deliveredByKey() {
    QFETCH(int, keyPressed);
    World world;
    const int out = world.addOrder(QTime(11, 0));
    const int counter = world.addOrder(QTime(11, 30));
    QVERIFY(Deliveries(*world.db).dispatch({out}, 2, QDateTime(Today, QTime(11, 20))).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 2);
    press(keyPressed);
    QVERIFY(world.fakes.messages.log.isEmpty());
    const QDateTime now(Today, QTime(12, 0));
    QCOMPARE(world.row(out).situacao, QStringLiteral("E"));
    QCOMPARE(world.row(out).entrega, now);
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(11, 20)));
    QCOMPARE(world.row(counter).situacao, QStringLiteral("A"));
    QCOMPARE(board->grid->rowCount(), 1);
    QCOMPARE(board->grid->item(0, DeliveryBoard::Pedido)->text(), QString::number(counter));
}

void TestDeliveryBoard::nothingPickedRefused() {
    World world;
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 0);
    press(Qt::Key_F5);
    QVERIFY(world.fakes.opener.opened.isEmpty());
    QCOMPARE(world.fakes.messages.log.size(), 1);
    press(Qt::Key_E);
    QCOMPARE(world.fakes.messages.log.size(), 2);
}

// At 00:05 the evening's orders are still there, dated, late by the minutes since they were
// stored; the one delivered is not.
void TestDeliveryBoard::pastMidnight() {
    World world;
    world.fakes.clock.date = Today.addDays(1);
    world.fakes.clock.time = QTime(0, 5);
    const int out = world.addOrder(QTime(23, 58));
    const int waiting = world.addOrder(QTime(23, 0));
    const int delivered = world.addOrder(QTime(22, 0));
    const int now = world.addOrder(QTime(0, 2), Today.addDays(1));
    QVERIFY(Deliveries(*world.db).dispatch({out, delivered}, 1, QDateTime(Today, QTime(23, 59))).done());
    QVERIFY(Deliveries(*world.db).deliver({delivered}, QDateTime(Today, QTime(23, 59, 30))).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QTableWidget* grid = board->grid;
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(rowTexts(grid, 0), (QStringList{QString::number(waiting), "14/03 23:00", "Ana", "Centro",
                                             "25,00", "Dinheiro", "Aguardando", "", "65"}));
    QCOMPARE(rowTexts(grid, 1), (QStringList{QString::number(out), "14/03 23:58", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Em rota", "Zeca", "7"}));
    QCOMPARE(rowTexts(grid, 2), (QStringList{QString::number(now), "00:02", "Ana", "Centro", "25,00",
                                             "Dinheiro", "Aguardando", "", "3"}));
    QCOMPARE(grid->item(0, DeliveryBoard::Minutos)->toolTip(), QStringLiteral("Atrasado"));
    QVERIFY(grid->item(1, DeliveryBoard::Minutos)->toolTip().isEmpty());
    QCOMPARE(board->resumo->text(), QStringLiteral("3 pedido(s) pendente(s), 1 atrasado(s)"));

    // The one out yesterday is delivered today, keeping its departure.
    grid->setCurrentCell(1, 0);
    press(Qt::Key_E);
    QVERIFY(world.fakes.messages.log.isEmpty());
    QCOMPARE(world.row(out).situacao, QStringLiteral("E"));
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(23, 59)));
    QCOMPARE(world.row(out).entrega, QDateTime(Today.addDays(1), QTime(0, 5)));
    QCOMPARE(grid->rowCount(), 2);
}

// Every state an order on the board may be in by the time a key is pressed (delivered or
// cancelled at another desk since the board read it) against every action: what is asked,
// what is stored; "Não" or giving up the deliverer changes nothing.
void TestDeliveryBoard::stateTable_data() {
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
    for (const auto& [state, refusal] :
         {std::pair{"delivered", deliveredRefused}, std::pair{"cancelled", cancelledRefused},
          std::pair{"cancelled out", cancelledRefused}})
        for (const auto& [name, key] : {std::pair{"S", S}, std::pair{"E", E}, std::pair{"V", V}})
            QTest::addRow("%s, %s", state, name)
                << state << key << true << true << "" << false << refusal << "" << 0LL << "" << false;
}

void TestDeliveryBoard::stateTable() {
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
    World world;
    const QDateTime now(Today.addDays(1), QTime(0, 5)), left(Today, QTime(23, 59));
    world.fakes.clock.date = now.date();
    world.fakes.clock.time = now.time();
    const int numero = world.addOrder(QTime(23, 58));
    if (state != QLatin1String("waiting") && state != QLatin1String("cancelled"))
        QVERIFY(Deliveries(*world.db).dispatch({numero}, 1, left).done());
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 1);
    // Changed at another desk after the board read it.
    if (state == QLatin1String("delivered"))
        world.db->exec(QStringLiteral("update pedidos set situacao = 'E', entrega = ?"), {left.addSecs(30)});
    else if (state.startsWith(QLatin1String("cancelled")))
        world.db->exec(QStringLiteral("update pedidos set cancelado = ?"), {true});
    const auto before = world.row(numero);

    world.fakes.messages.answers.enqueue(sim);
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
    QCOMPARE(world.fakes.opener.opened, picker ? QStringList{"entregador"} : QStringList());

    const auto after = world.row(numero);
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
    if (!situacao.isEmpty() || !refusal.isEmpty())
        QCOMPARE(board->grid->rowCount(), open ? 1 : 0);
    if (open && board->grid->rowCount() == 1)
        QCOMPARE(board->grid->item(0, DeliveryBoard::Situacao)->text(), after.situacao == QLatin1String("R")
                                                                            ? QStringLiteral("Em rota")
                                                                            : QStringLiteral("Aguardando"));
}

// Several waiting orders marked and E pressed: one question naming them, one deliverer for all.
void TestDeliveryBoard::severalWaitingAskedOnce() {
    World world;
    const int first = world.addOrder(QTime(11, 0));
    const int out = world.addOrder(QTime(11, 5));
    const int second = world.addOrder(QTime(11, 10));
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
    for (int k : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_E})
        press(k);
    QCOMPARE(
        world.fakes.messages.texts(),
        QStringList{QStringLiteral("Os pedidos nº %1 e %2 não saíram para entrega. Marcar como entregues "
                                   "assim mesmo?")
                        .arg(first)
                        .arg(second)});
    QCOMPARE(world.fakes.opener.opened, QStringList{"entregador"});
    const QDateTime now(Today, QTime(12, 0));
    for (int numero : {first, second}) {
        QCOMPARE(world.row(numero).situacao, QStringLiteral("E"));
        QCOMPARE(world.row(numero).codEnt, 2);
        QCOMPARE(world.row(numero).saida, now);
    }
    QCOMPARE(world.row(out).codEnt, 1);
    QCOMPARE(world.row(out).saida, QDateTime(Today, QTime(11, 30)));
    QCOMPARE(world.row(out).entrega, now);
    QCOMPARE(board->grid->rowCount(), 0);
}

void TestDeliveryBoard::minutesGoOn() {
    World world;
    world.addOrder(QTime(11, 30));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->relogio->interval(), 30000);
    QVERIFY(board->relogio->isActive());
    QCOMPARE(board->grid->item(0, DeliveryBoard::Minutos)->text(), QStringLiteral("30"));
    QVERIFY(board->grid->item(0, DeliveryBoard::Minutos)->toolTip().isEmpty());
    world.fakes.clock.time = QTime(12, 11);
    board->atualiza();
    QCOMPARE(board->grid->item(0, DeliveryBoard::Minutos)->text(), QStringLiteral("41"));
    QCOMPARE(board->grid->item(0, DeliveryBoard::Minutos)->toolTip(), QStringLiteral("Atrasado"));
}

// While a backup or restore runs the board does not read the database it may hold; it catches
// up at the next refresh.
void TestDeliveryBoard::waitsForLongWork() {
    World world;
    world.addOrder(QTime(11, 30));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 1);
    world.addOrder(QTime(11, 45));
    {
        auto work = progressDisplay().open(&desk, QStringLiteral("Fazendo o backup..."));
        board->atualiza();
        QCOMPARE(board->grid->rowCount(), 1);
    }
    board->atualiza();
    QCOMPARE(board->grid->rowCount(), 2);
}

// What another desk stores or sends out shows here within a second, and what this board
// does reaches the other desk.
void TestDeliveryBoard::desksSeeEachOthersChanges() {
    if (!onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    World world;
    const int waiting = world.addOrder(QTime(11, 0));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 1);

    auto otherDesk = db::Database::connect(lastServerUrl());
    otherDesk->listen(Deliveries::channel());
    OrderStore store(*otherDesk);
    Order order;
    order.insere(u"1", Product{5, QStringLiteral("Pizza"), Money::fromUnits(30)}, 0, Money());
    const int stored = store.grava(
        order, OrderHeader{7, Money(), Today, QTime(11, 50), QString(), PaymentMethod::Pix, std::nullopt});
    QTRY_COMPARE_WITH_TIMEOUT(board->grid->rowCount(), 2, 1000);
    QCOMPARE(board->grid->item(1, DeliveryBoard::Pedido)->text(), QString::number(stored));
    QCOMPARE(board->grid->item(1, DeliveryBoard::Pagamento)->text(), QStringLiteral("PIX"));

    QVERIFY(Deliveries(*otherDesk).dispatch({waiting}, 2, QDateTime(Today, QTime(11, 55))).done());
    QTRY_COMPARE_WITH_TIMEOUT(board->grid->item(0, DeliveryBoard::Entregador)->text(),
                              QStringLiteral("Bruno"), 1000);
    QCOMPARE(board->grid->item(0, DeliveryBoard::Situacao)->text(), QStringLiteral("Em rota"));

    // This board marks the new one delivered (it never left: the operator agrees and names who
    // took it); the other desk is told.
    otherDesk->notifications();
    board->grid->setCurrentCell(1, 0);
    board->grid->setFocus();
    world.fakes.messages.answers.enqueue(true);
    world.fakes.opener.onOpen = [](QDialog* dialog) {
        QVERIFY(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 2000));
        press(Qt::Key_Return);
    };
    press(Qt::Key_E);
    QCOMPARE(world.row(stored).situacao, QStringLiteral("E"));
    QCOMPARE(world.row(stored).codEnt, 2);
    bool told = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto& notice : otherDesk->notifications())
                told = told || notice.channel == Deliveries::channel();
            return told;
        }(),
        1000);
    QCOMPARE(board->grid->rowCount(), 1);
}

// Orders deleted in order maintenance at another desk leave this board within a second, not
// at its next refresh.
void TestDeliveryBoard::deletedElsewhereLeavesTheBoard() {
    if (!onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    World world;
    world.addOrder(QTime(11, 0));
    const int deleted = world.addOrder(QTime(11, 10));
    MainWindow desk;
    desk.applyRights(session().rights);
    DeliveryBoard* board = openFromDesk(desk);
    QVERIFY(board);
    QCOMPARE(board->grid->rowCount(), 2);

    auto otherDesk = db::Database::connect(lastServerUrl());
    QVERIFY(OrderMaintenanceRules(*otherDesk).exclui(deleted, deleted).done());
    QTRY_COMPARE_WITH_TIMEOUT(board->grid->rowCount(), 1, 1000);
}

QTEST_MAIN(TestDeliveryBoard)
#include "tst_deliveryboard.moc"
