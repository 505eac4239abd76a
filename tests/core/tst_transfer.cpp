// The rows copy between two databases that the server's backup and restore and
// `varunda --copy-to` share: its progress, table by table, and its "Cancelar".

#include "database.h"
#include "fakes.h"
#include "progresschecks.h"
#include "schema.h"
#include "startup.h"
#include "testdb.h"
#include "transfer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

// A file of the program's layout whose rows are nearly all customers, so that a cancel
// anywhere but at the very ends falls inside that one table.
std::unique_ptr<db::Database> sourceFile(const QString& path) {
    auto file = db::Database::create(path, startup::databaseKey());
    schema::cria_base(*file);
    db::Transaction tx(*file);
    for (int i = 1; i <= 400; ++i)
        file->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (?, ?, ?)"),
                   {qlonglong(i), QString::number(30000000 + i), QStringLiteral("Cliente %1").arg(i)});
    file->exec(QStringLiteral("insert into cidades (cidade) values ('Pelotas')"));
    // A line with the unit price it was sold at, which the copy carries like every column.
    file->exec(QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot, preco) "
                              "values (1, 77, ?, 'Pote', ?, ?)"),
               {Money::fromRaw(5000), Money::fromRaw(166700), Money::fromRaw(333300)});
    tx.commit();
    return file;
}

QStringList lowered(QStringList names) {
    for (QString& name : names)
        name = name.toLower();
    names.sort();
    return names;
}

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each table is one part, in the order copied, its rows counted as they go.
    void copyTellsEveryTableInTurn() {
        FakeServices fakes;
        QTemporaryDir dir;
        auto from = sourceFile(dir.filePath(QStringLiteral("origem.mdb")));
        auto to = test::createEmptyDatabase();
        const auto progress = progressDisplay().open(nullptr, QStringLiteral("Copiando..."));
        const auto copied = transfer::copyAll(*from, *to, *progress);
        QCOMPARE(fakes.progress.runs.size(), 1);
        // The copy leaves the end to its caller.
        QVERIFY(!fakes.progress.runs[0].percents.contains(100));
        progress->finish();
        const auto& run = fakes.progress.runs[0];

        QStringList tables;
        for (const auto& table : copied)
            tables << table.table;
        QCOMPARE(lowered(tables), lowered(schema::tableNames()));
        QCOMPARE(run.parts, tables);
        QVERIFY(test::finishedOnce(run));
        // The customers, nearly all the rows, move the bar a step at a time.
        QVERIFY(run.percents.size() > 50);
        QCOMPARE(test::allRows(*to), test::allRows(*from));
    }

    void cancelledCopyLeavesNoTable_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("no começo da tabela") << 5;
        QTest::newRow("no meio da tabela") << 50;
        QTest::newRow("no fim da tabela") << 95;
    }
    void cancelledCopyLeavesNoTable() {
        QFETCH(int, cancelAt);
        FakeServices fakes;
        QTemporaryDir dir;
        auto from = sourceFile(dir.filePath(QStringLiteral("origem.mdb")));
        auto to = test::createEmptyDatabase();
        fakes.progress.cancelAt = cancelAt;
        {
            const auto progress = progressDisplay().open(nullptr, QStringLiteral("Copiando..."));
            QVERIFY_THROWS_EXCEPTION(Cancelled, transfer::copyAll(*from, *to, *progress));
        }
        const auto run = fakes.progress.runs.value(0);
        QVERIFY(test::stoppedShort(run));
        QCOMPARE(run.parts.last(), QStringLiteral("clientes"));
        QCOMPARE(to->tables(), QStringList());
        QVERIFY(!to->inTransaction());
        // The same target takes the whole copy afterwards.
        transfer::copyAll(*from, *to);
        QCOMPARE(test::allRows(*to), test::allRows(*from));
    }

    void cancelledReplaceKeepsTheRows_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("no começo da tabela") << 5;
        QTest::newRow("no meio da tabela") << 50;
        QTest::newRow("no fim da tabela") << 95;
    }
    void cancelledReplaceKeepsTheRows() {
        QFETCH(int, cancelAt);
        FakeServices fakes;
        QTemporaryDir dir;
        auto from = sourceFile(dir.filePath(QStringLiteral("origem.mdb")));
        auto to = test::createProgramDatabase();
        to->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '33334444', 'Rui')"));
        to->exec(QStringLiteral("insert into cidades (cidade) values ('Canoas')"));
        const QStringList before = test::allRows(*to);
        fakes.progress.cancelAt = cancelAt;
        {
            const auto progress = progressDisplay().open(nullptr, QStringLiteral("Restaurando..."));
            QVERIFY_THROWS_EXCEPTION(Cancelled, transfer::replaceAll(*from, *to, *progress));
        }
        const auto run = fakes.progress.runs.value(0);
        QVERIFY(test::stoppedShort(run));
        QCOMPARE(run.parts.last(), QStringLiteral("clientes"));
        QCOMPARE(test::allRows(*to), before);
        to->exec(QStringLiteral("insert into cidades (cidade) values ('Pelotas')"));
        auto st = to->query(QStringLiteral("select count(*) as n from cidades"));
        QVERIFY(st.next());
        QCOMPARE(*st.integer(u"n"), 2);
    }
};

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
