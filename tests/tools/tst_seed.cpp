#include "database.h"
#include "fakes.h"
#include "passwords.h"
#include "registerpattern.h"
#include "seed.h"
#include "testdb.h"

#include <QCryptographicHash>
#include <QTest>
#include <memory>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

qlonglong number(db::Database& db, const QString& sql) {
    auto row = db.query(sql);
    row.next();
    return row.integer(u"n").value_or(-1);
}

// Every stored row of the generated tables, in a fixed order, boiled down to one digest.
QByteArray digest(db::Database& db) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QStringList queries = {
        QStringLiteral("select * from produtos order by codigo"),
        QStringLiteral("select * from clientes order by codigo"),
        QStringLiteral("select * from cidades order by cidade"),
        QStringLiteral("select * from entradas order by cod_pro, data, quantidade"),
        QStringLiteral("select * from pedidos order by numero"),
        QStringLiteral("select * from itens_pedido order by numero, cod_pro"),
        QStringLiteral("select * from saidas order by numero, cod_pro"),
    };
    for (const QString& sql : queries) {
        auto rows = db.query(sql);
        while (rows.next()) {
            for (int c = 0; c < rows.columnCount(); ++c)
                hash.addData(rows.text(rows.columnName(c)).value_or(QStringLiteral("<null>")).toUtf8() + '|');
        }
    }
    return hash.result();
}

seed::Options small(std::uint64_t seedNumber = 7) {
    seed::Options o;
    o.products = 40;
    o.customers = 150;
    o.orders = 400;
    o.seed = seedNumber;
    return o;
}

} // namespace

class TestSeed : public QObject {
    Q_OBJECT

private slots:
    // The rules the program keeps, checked on a small generated file, once filled from empty
    // and once more added to (codes must then continue, telephones stay unique).
    void generatedFileKeepsTheRules_data() {
        QTest::addColumn<int>("runs");
        QTest::newRow("fresh file") << 1;
        QTest::newRow("filled twice") << 2;
    }
    void generatedFileKeepsTheRules() {
        QFETCH(int, runs);
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        seed::Counts total;
        for (int run = 0; run < runs; ++run) {
            const auto counts = seed::generate(*db, small(7 + run));
            total.items += counts.items;
            total.entries += counts.entries;
        }
        const auto o = small();

        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from produtos")), o.products * runs);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from clientes")), o.customers * runs);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from pedidos")), o.orders * runs);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from itens_pedido")), total.items);
        QVERIFY(total.entries > 0);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from entradas")), qlonglong(total.entries));

        // Codes as the registers give them: 1, 2, 3... with no gap and no repeat, so the
        // registers' next code follows the last one.
        for (const char* table : {"produtos", "clientes"}) {
            const QString t = QString::fromLatin1(table);
            const qlonglong rows = number(*db, QStringLiteral("select count(*) as n from ") + t);
            QCOMPARE(number(*db, QStringLiteral("select count(distinct codigo) as n from ") + t), rows);
            QCOMPARE(number(*db, QStringLiteral("select min(codigo) as n from ") + t), 1);
            QCOMPARE(number(*db, QStringLiteral("select max(codigo) as n from ") + t), rows);
            QCOMPARE(registerpattern::nextCode(*db, t), rows + 1);
        }
        // Product names once each; telephones once each, eight characters.
        QCOMPARE(number(*db, QStringLiteral("select count(distinct produto) as n from produtos")),
                 qlonglong(o.products * runs));
        QCOMPARE(number(*db, QStringLiteral("select count(distinct fone) as n from clientes")),
                 qlonglong(o.customers * runs));
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from clientes where length(fone) <> 8")),
                 0);
        // Every customer's city is one of the city register's.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from clientes where cidade not in "
                                            "(select cidade from cidades)")),
                 0);

        // Orders: 1 to 6 lines, an existing customer, the total its lines plus the fee.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from pedidos p where (select count(*) from "
                                            "itens_pedido i where i.numero = p.numero) not between 1 and 6")),
                 0);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from pedidos p where p.cod_cli not in "
                                            "(select codigo from clientes)")),
                 0);
        QCOMPARE(number(*db, QStringLiteral(
                                 "select count(*) as n from pedidos p where p.total <> p.taxa + "
                                 "(select sum(valor_tot) from itens_pedido i where i.numero = p.numero)")),
                 0);
        // Lines carry their product's description and price at the time.
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from itens_pedido i join produtos p on "
                                            "p.codigo = i.cod_pro where i.desc_pro <> p.produto or "
                                            "i.valor_tot <> i.qtde * p.valor / 10000")),
                 0);

        // One exit per item line, and no exit without its line.
        QCOMPARE(
            number(*db, QStringLiteral("select count(*) as n from itens_pedido i where (select count(*) "
                                       "from saidas s where s.numero = i.numero and s.cod_pro = i.cod_pro "
                                       "and s.quantidade = i.qtde) <> 1")),
            0);
        QCOMPARE(number(*db, QStringLiteral("select count(*) as n from saidas")), total.items);

        // Stock of a controlled product: its entries minus its exits; none for the others.
        QVERIFY(number(*db, QStringLiteral("select count(*) as n from produtos where controle_estoque = 1")) >
                0);
        QCOMPARE(number(*db, QStringLiteral(
                                 "select count(*) as n from produtos p where controle_estoque = 1 and "
                                 "estoque_atual <> coalesce((select sum(quantidade) from entradas e where "
                                 "e.cod_pro = p.codigo), 0) - coalesce((select sum(quantidade) from saidas s "
                                 "where s.cod_pro = p.codigo), 0)")),
                 0);
        QCOMPARE(
            number(*db, QStringLiteral("select count(*) as n from produtos where controle_estoque = 0 and "
                                       "estoque_atual is not null")),
            0);
        // No stock entry the stock entry window would refuse as a repeat.
        QCOMPARE(
            number(*db, QStringLiteral("select count(*) as n from (select cod_pro from entradas group by "
                                       "cod_pro, quantidade, data having count(*) > 1) as d")),
            0);
        QVERIFY(db->isIntact());
    }

    // The same seed makes the same file; another seed another one.
    void sameSeedSameData() {
        const auto made = [](std::uint64_t seedNumber) {
            FakeServices fakes;
            auto db = test::createProgramDatabase();
            seed::generate(*db, small(seedNumber));
            const QByteArray d = digest(*db);
            db->close();
            return d;
        };
        const QByteArray a = made(11);
        QCOMPARE(made(11), a);
        QVERIFY(made(12) != a);
    }

    // An operator to log in with, with every right and a password that checks.
    void addsAnOperator() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        auto o = small();
        o.orders = 5;
        o.user = QStringLiteral("demo");
        o.password = QStringLiteral("demo123");
        seed::generate(*db, o);
        auto row = db->query(QStringLiteral("select * from usuarios where usuario = 'demo'"));
        QVERIFY(row.next());
        QCOMPARE(row.integer(u"codigo"), 1);
        for (const char* right : {"ped", "pro", "cli", "rel", "usu", "con", "ent", "bac", "exc", "etg"})
            QCOMPARE(row.boolean(QString::fromLatin1(right)), true);
        QVERIFY(passwords::verify(*row.text(u"senha"), QStringLiteral("demo123")));
    }
};

QTEST_MAIN(TestSeed)
#include "tst_seed.moc"
