#pragma once

// The order desk's tests: a catalogue, a known caller with three earlier orders and a caller
// without any, the print option "Sem Impressora"; and the operator's ways of typing.

#include "../printing/printingtest.h"
#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "keys.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "session.h"
#include "testdb.h"
#include "windowlinks.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <functional>
#include <memory>

using namespace varunda;
using test::press;
using test::typeText;
using varunda::test::FakeServices;

namespace {

Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// Stands in for the customer register: records the number it was opened with and lets
// the test act as the operator registering the caller.
class FakeRegister final : public CustomerRegisterLauncher {
public:
    void openCustomerRegister(const QString& fone) override {
        opened << fone;
        if (onOpen)
            onOpen(fone);
    }
    QStringList opened;
    std::function<void(const QString&)> onOpen;
};

class FakePrinter final : public OrderPrinter {
public:
    void imprime(std::int32_t numero, int option, QWidget*, PrintCopy copy) override {
        options << option;
        numbers << numero;
        copies << copy;
    }
    QList<int> options;
    QList<PrintCopy> copies;
    QList<std::int32_t> numbers;
};

// One test's world: a catalogue, a known caller with three earlier orders (two of them on
// one date) and a caller without orders; the print option "Sem Impressora".
struct World {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakeRegister customerRegister;
    FakePrinter printer;
    std::unique_ptr<MainWindow> w;
    std::int32_t oldest = 0, middle = 0, latest = 0;

    World(int moeda = 0, const char* cotacao = "0") {
        db->exec(QStringLiteral("update geral set impressora=4, taxa=?, moeda=?, cotacao=?"),
                 {money("3"), moeda, money(cotacao)});
        addProduct(5, "Pizza grande", "30", true, "10");
        addProduct(12, "Refrigerante 2L", "12,50", false, "0");
        addProduct(9, "Esfiha", "2,50", true, "100");
        addProduct(1234, "Batata frita", "15", true, "20");
        addProduct(12345678, "Açaí 500ml", "18", true, "50");
        db->exec(
            QStringLiteral("insert into clientes (codigo, fone, nome, endereco, bairro, cep, cidade, "
                           "data_aniv, complemento) values (7, '3333', 'Ana Souza', 'Rua A, 10', 'Centro', "
                           "'90000-000', 'Porto Alegre', ?, 'Fundos, portão azul')"),
            {QDate(2000, 3, 7)});
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (8, '44445555', 'Bruno')"));
        // The later number on the same date counts as the more recent.
        middle = addOrder(7, QDate(2026, 3, 10), "0", "10", "");
        latest = addOrder(7, QDate(2026, 3, 10), "2", "32", "");
        oldest = addOrder(7, QDate(2026, 1, 5), "1", "21", "primeiro");
        db->exec(QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                "values (?, 12, ?, 'Refrigerante 2L', ?)"),
                 {oldest, money("2"), money("20")});

        w = std::make_unique<MainWindow>();
        w->setCustomerRegisterLauncher(&customerRegister);
        w->showDesk();
    }
    void addProduct(qlonglong codigo, const char* produto, const char* valor, bool controle,
                    const char* estoque) {
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (?,?,?,?,?)"),
            {codigo, QString::fromUtf8(produto), money(valor), controle, money(estoque)});
    }
    std::int32_t addOrder(qlonglong cliente, QDate data, const char* taxa, const char* total,
                          const char* obs) {
        db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) "
                                "values (?,?,?,?,?,?,?)"),
                 {cliente, money(taxa), money(total), data, QTime(12, 0), QString::fromUtf8(obs), false});
        return std::int32_t(db->lastInsertId());
    }
    Money stock(qlonglong codigo) {
        auto row = db->query(QStringLiteral("select estoque_atual from produtos where codigo=?"), {codigo});
        row.next();
        return row.money(u"estoque_atual").value_or(Money());
    }
    qlonglong count(const QString& sql, std::initializer_list<db::Param> params = {}) {
        auto row = db->query(sql, params);
        row.next();
        return *row.integer(u"n");
    }
    QStringList log() const { return fakes.messages.texts(); }
};

// Types any text as keys into the focused control, accented letters too (which keyClicks
// takes only in ASCII).
void typeAccented(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(test::focused(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, test::focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCoreApplication::processEvents();
}

// Types the caller's number into fon and leaves it with Tab.
void callFrom(MainWindow& w, const QString& fone) {
    w.customer->fon->setFocus();
    QCoreApplication::processEvents();
    typeText(fone);
    press(Qt::Key_Tab);
}

// A line typed the quick way: quantity, Tab, code, Tab, Space.
void typeLine(const QString& qtde, const QString& code) {
    typeText(qtde);
    press(Qt::Key_Tab);
    typeText(code);
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
}

QStringList row(const QTableWidget* grid, int r) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return out;
}

QStringList empty(int columns) {
    return QStringList(columns, QString());
}

// The stored payment of an order: its letter and its note, "" for null.
std::pair<QString, QString> storedPayment(World& world, std::int32_t numero) {
    auto row =
        world.db->query(QStringLiteral("select pagamento, troco_para from pedidos where numero=?"), {numero});
    if (!row.next())
        return {QStringLiteral("(none)"), QString()};
    const auto troco = row.money(u"troco_para");
    return {row.text(u"pagamento").value_or(QString()), troco ? troco->format(u"##0.00") : QString()};
}

} // namespace
