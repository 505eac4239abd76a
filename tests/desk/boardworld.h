/*
 * Builds the deliveries board's test fixture. BoardWorld's constructor seeds a fresh program
 * database and sets the fake clock. addOrder inserts orders for customer 7 and returns their ids,
 * which row passes to deliveryState to read the stored state back. rowTexts reads one grid row,
 * and openFromDesk reaches the board through the desk window.
 */
#pragma once

// The deliveries board's tests: a desk with a customer, three deliverers (one inactive) and
// orders added at will, the clock at noon of Today.

#include "database.h"
#include "deliveryboard.h"
#include "deliverystate.h"
#include "fakes.h"
#include "mainwindow.h"
#include "session.h"
#include "testdb.h"

#include <QApplication>
#include <QTableWidget>
#include <QTest>

namespace varunda::test {

// A fixed date for the fake clock and the default order date, so results do not depend on the real
// day.
inline const QDate Today(2026, 3, 14);

struct BoardWorld {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = createProgramDatabase();

    BoardWorld() {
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

inline QStringList rowTexts(const QTableWidget* grid, int r) {
    QStringList out;
    // Each cell in row r must hold an item, because text() is called on it unchecked.
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->item(r, c)->text();
    return out;
}

// The board the desk opens with F6.
inline DeliveryBoard* openFromDesk(MainWindow& desk) {
    desk.showDesk();
    // F6 is pressed only once the desk is active; if it never becomes active, the result is
    // nullptr.
    if (!QTest::qWaitForWindowActive(&desk))
        return nullptr;
    QTest::keyClick(&desk, Qt::Key_F6);
    auto* board = desk.findChild<DeliveryBoard*>(QStringLiteral("entregas"));
    // Null unless a child named "entregas" exists and becomes the active window within 2000 ms.
    if (!board || !QTest::qWaitFor([board] { return QApplication::activeWindow() == board; }, 2000))
        return nullptr;
    return board;
}

} // namespace varunda::test
