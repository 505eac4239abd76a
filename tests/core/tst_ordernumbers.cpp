// An order number is given once: not again after the newest orders are deleted (their stock
// exits stay), after a restore, in a backup copy opened as a desk's database, nor in a
// database whose counter an earlier copy left behind the numbers it holds.

#include "backup.h"
#include "database.h"
#include "fakes.h"
#include "order.h"
#include "ordermaintenance.h"
#include "orderstore.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// A stock-controlled pizza (10 in stock) and a customer; each order is one pizza, stored as
// the desk stores it.
struct Shop {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    QList<std::int32_t> given; // every number handed out, in order

    Shop() {
        db->exec(
            QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                           "values (5, 'Pizza', ?, 1, ?)"),
            {money("30"), money("10")});
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '3333', 'Ana')"));
    }
    std::int32_t order(db::Database& on) {
        Order o;
        if (!o.insere(u"1", Product{5, QStringLiteral("Pizza"), money("30")}, 0, Money()).done())
            return 0;
        const std::int32_t numero = OrderStore(on).grava(o, {7, money("3"), QDate(2026, 3, 14), QTime(20, 0),
                                                             QString(), PaymentMethod::Cash, std::nullopt});
        given << numero;
        return numero;
    }
    std::int32_t highestGiven() const { return *std::max_element(given.begin(), given.end()); }
};

Money stockOf(db::Database& db) {
    auto row = db.query(QStringLiteral("select estoque_atual from produtos where codigo = 5"));
    return row.next() ? row.money(u"estoque_atual").value_or(Money()) : Money();
}

qlonglong exitsOf(db::Database& db, std::int32_t numero) {
    auto row = db.query(QStringLiteral("select count(*) as n from saidas where numero = ?"), {numero});
    return row.next() ? row.integer(u"n").value_or(-1) : -1;
}

// The next order takes a number above every one given so far, and its pizza leaves the stock
// with an exit of its own.
void checkNextOrder(Shop& shop, db::Database& db) {
    const std::int32_t highest = shop.highestGiven();
    const Money before = stockOf(db);
    const std::int32_t numero = shop.order(db);
    QVERIFY2(numero > highest,
             qPrintable(QStringLiteral("pedido nº %1 depois do nº %2").arg(numero).arg(highest)));
    QCOMPARE(stockOf(db), before - money("1"));
    QCOMPARE(exitsOf(db, numero), 1);
}

} // namespace

class TestOrderNumbers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The database layer's counter of pedidos goes up only, alike on both engines.
    void counterGoesUpOnly() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        const QString pedidos = QStringLiteral("pedidos"), numero = QStringLiteral("numero");
        const auto insert = [&] {
            db->exec(QStringLiteral("insert into pedidos (cod_cli) values (7)"));
            return db->lastInsertId();
        };
        QCOMPARE(db->counterValue(pedidos, numero), 0);
        db->raiseCounter(pedidos, numero, 41);
        QCOMPARE(db->counterValue(pedidos, numero), 41);
        QCOMPARE(insert(), 42);
        QCOMPARE(db->counterValue(pedidos, numero), 42);
        db->raiseCounter(pedidos, numero, 10);
        QCOMPARE(db->counterValue(pedidos, numero), 42);
        QCOMPARE(insert(), 43);
        QVERIFY(!db->inTransaction());

        // Only a counter is one.
        QVERIFY_THROWS_EXCEPTION(db::Error, db->counterValue(QStringLiteral("saidas"), numero));
        QVERIFY_THROWS_EXCEPTION(db::Error, db->raiseCounter(pedidos, QStringLiteral("cod_cli"), 50));
        QVERIFY_THROWS_EXCEPTION(db::Error, db->counterValue(QStringLiteral("fornecedores"), numero));
        QCOMPARE(insert(), 44);
    }

    // Steps after three orders: "apaga" deletes the two newest through order maintenance,
    // "backup" copies the database to a folder, "pedido" stores one more order, "restaura"
    // brings the folder's copy back, "abre a cópia" makes the copy the database of a desk.
    void nextOrderAboveEveryNumberGiven_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("pedidos mais novos apagados") << QStringList{"apaga"};
        QTest::newRow("apagados, backup e restauração") << QStringList{"apaga", "backup", "restaura"};
        QTest::newRow("pedido depois do backup, restauração") << QStringList{"backup", "pedido", "restaura"};
        QTest::newRow("apagados, restauração e mais um pedido")
            << QStringList{"apaga", "backup", "pedido", "restaura"};
        QTest::newRow("cópia de backup aberta como base") << QStringList{"apaga", "backup", "abre a cópia"};
    }
    void nextOrderAboveEveryNumberGiven() {
        QFETCH(QStringList, steps);
        Shop shop;
        for (int i = 0; i < 3; ++i)
            QVERIFY(shop.order(*shop.db) > 0);
        QTemporaryDir folder;
        std::shared_ptr<db::Database> db = shop.db;
        for (const QString& step : steps) {
            if (step == "apaga") {
                QVERIFY(OrderMaintenanceRules(*db).exclui(shop.given[1], shop.given[2]).done());
            } else if (step == "backup") {
                QCOMPARE(DatabaseBackup::backup(folder.path()).outcome, DatabaseBackup::Outcome::Done);
            } else if (step == "pedido") {
                QVERIFY(shop.order(*db) > 0);
            } else if (step == "restaura") {
                QCOMPARE(DatabaseBackup::restore(folder.path()).outcome, DatabaseBackup::Outcome::Done);
                db = session().base_dados;
            } else if (step == "abre a cópia") {
                db = db::Database::open(DatabaseBackup::newestCopy(folder.path()), startup::databaseKey());
            }
        }
        checkNextOrder(shop, *db);
    }

    // A copy made by an earlier release could leave the counter behind numbers the database
    // holds; opening it sets the counter past them.
    void openingPutsTheCounterPastNumbersHeld_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("saída de um pedido apagado")
            << "saidas (numero, cod_pro, quantidade) values (9, 5, 10000)";
        QTest::newRow("item sem pedido") << "itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                            "values (9, 5, 10000, 'Pizza', 300000)";
        QTest::newRow("pedido copiado com o número")
            << "pedidos (numero, cod_cli, total) values (9, 7, 330000)";
    }
    void openingPutsTheCounterPastNumbersHeld() {
        QFETCH(QString, table);
        Shop shop;
        shop.db->exec("insert into " + table);
        shop.given << 9;
        session().base_dados.reset();
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Opened);
        checkNextOrder(shop, *session().base_dados);
    }
};

QTEST_MAIN(TestOrderNumbers)
#include "tst_ordernumbers.moc"
