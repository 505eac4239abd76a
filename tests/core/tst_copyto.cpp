// `varunda --copy-to URL`: a desk's encrypted file, of any level, into an empty server database.

#include "commandline.h"
#include "database.h"
#include "fakes.h"
#include "order.h"
#include "ordermaintenance.h"
#include "orderstore.h"
#include "schema.h"
#include "startup.h"
#include "terminalprogress.h"
#include "testdb.h"

#include <QTest>

using namespace varunda;
using varunda::test::FakeServices;

namespace {

// A file as a release of level 111 wrote it: no currency mode, no caption mode, no print
// table, no deletion right, customer keys padded with blanks.
void buildLevel111(const QString& path, const QString& longName = {}) {
    auto db = db::Database::create(path, startup::databaseKey());
    for (const char* sql : {
             "create table geral (versao INTEGER, linha1 TEXT, linha2 TEXT, linha3 TEXT, impressora INTEGER, "
             "linha4 TEXT, taxa INTEGER)",
             "create table usuarios (codigo INTEGER, usuario TEXT, senha TEXT, data_cadastro TEXT, ped "
             "INTEGER, "
             "pro INTEGER, cli INTEGER, rel INTEGER, usu INTEGER, con INTEGER, ent INTEGER, bac INTEGER)",
             "create table produtos (codigo INTEGER, produto TEXT, valor INTEGER, controle_estoque INTEGER, "
             "estoque_atual INTEGER)",
             "create table saidas (numero INTEGER, cod_pro INTEGER, quantidade INTEGER)",
             "create table entradas (cod_pro INTEGER, quantidade INTEGER, data TEXT)",
             "create table clientes (codigo INTEGER, fone TEXT, nome TEXT, endereco TEXT, bairro TEXT, cep "
             "TEXT, "
             "cidade TEXT, data_aniv TEXT)",
             "create table cidades (cidade TEXT)",
             "create table pedidos (numero INTEGER PRIMARY KEY AUTOINCREMENT, cod_cli INTEGER, taxa INTEGER, "
             "total INTEGER, data TEXT, hora TEXT, obs TEXT, cancelado INTEGER)",
             "create table itens_pedido (numero INTEGER, cod_pro INTEGER, qtde INTEGER, desc_pro TEXT, "
             "valor_tot INTEGER)",
         })
        db->exec(QString::fromLatin1(sql));
    db->exec(QStringLiteral("insert into geral (versao, linha1, linha2, linha3, impressora, linha4, taxa) "
                            "values (111, 'Disk Pizza', '', '', 2, '', 30000)"));
    db->exec(QStringLiteral("insert into usuarios (codigo, usuario, senha, data_cadastro, ped, bac) "
                            "values (1, 'ana', 'segredo', '2009-05-01 00:00:00', 1, 0)"));
    db->exec(QStringLiteral("insert into produtos values (5, ?, 255000, 1, 80000)"),
             {longName.isEmpty() ? QStringLiteral("Pizza de calabresa") : longName});
    db->exec(QStringLiteral("insert into clientes (codigo, fone, nome, cidade, data_aniv) "
                            "values (9, '3333    ', 'Rui Gonçalves', 'Curitiba', '2000-03-14 00:00:00')"));
    db->exec(QStringLiteral("insert into cidades values ('Curitiba')"));
    for (int numero : {4, 17}) {
        db->exec(QStringLiteral("insert into pedidos values (?, 9, 30000, 285000, '2009-06-01 00:00:00', "
                                "'1899-12-30 20:15:00', 'sem cebola', 0)"),
                 {numero});
        db->exec(
            QStringLiteral("insert into itens_pedido values (?, 5, 10000, 'Pizza de calabresa', 255000)"),
            {numero});
        db->exec(QStringLiteral("insert into saidas values (?, 5, 10000)"), {numero});
    }
    db->exec(QStringLiteral("insert into entradas values (5, 100000, '2009-05-30 00:00:00')"));
}

// Stores an order of one pizza (product 5) for customer 9, as the desk does.
std::int32_t storeOrder(db::Database& db) {
    Order order;
    if (!order.insere(u"1", Product{5, QStringLiteral("Pizza"), Money::fromUnits(30)}, 0, Money()).done())
        return 0;
    return OrderStore(db).grava(
        order, {9, Money(), QDate(2026, 3, 14), QTime(20, 0), QString(), PaymentMethod::Cash, std::nullopt});
}

std::int64_t number(db::Database& db, const QString& sql) {
    auto row = db.query(sql);
    return row.next() ? row.integer(u"n").value_or(-1) : -1;
}

} // namespace

class TestCopyTo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (!test::onServer())
            QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");
    }

    void commandLine() {
        const QStringList base{QStringLiteral("varunda")};
        QCOMPARE(startup::copyToRequested(base), std::nullopt);
        QCOMPARE(startup::copyToRequested(base + QStringList{"--copy-to", "postgresql://a@b/c"}),
                 QStringLiteral("postgresql://a@b/c"));
        QCOMPARE(startup::copyToRequested(base + QStringList{"--copy-to=host=x"}), QStringLiteral("host=x"));
        QCOMPARE(startup::copyToRequested(base + QStringList{"--copy-to"}), QString());
    }

    void copiesALevel111File() {
        FakeServices fakes;
        buildLevel111(startup::databasePath());
        const QString url = test::newServerSchemaUrl();

        const auto report = startup::copyToServer(url);
        QVERIFY2(report.exitCode == 0, qPrintable(report.text));
        QVERIFY(report.text.contains(QRegularExpression(QStringLiteral("pedidos: +2 linhas"))));
        QVERIFY(report.text.contains(QRegularExpression(QStringLiteral("geral: +1 linha\\n"))));
        QVERIFY(report.text.contains(QStringLiteral("As contagens de linhas conferem em todas as tabelas.")));

        auto server = db::Database::connect(url);
        QCOMPARE(server->tables().size(), schema::tableNames().size());
        QCOMPARE(number(*server, QStringLiteral("select count(*) as n from bairros")), 0);
        auto geral = server->query(QStringLiteral("select * from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"versao"), schema::Level);
        QCOMPARE(geral.text(u"linha1"), QStringLiteral("Disk Pizza"));
        QCOMPARE(geral.money(u"taxa"), Money::fromUnits(3));
        QCOMPARE(geral.integer(u"moeda"), 0);
        QVERIFY(!geral.next());
        auto customer = server->query(QStringLiteral("select * from clientes"));
        QVERIFY(customer.next());
        QCOMPARE(customer.text(u"fone"), QStringLiteral("3333")); // the upgrade's trimmed key
        QCOMPARE(customer.text(u"nome"), QStringLiteral("Rui Gonçalves"));
        QCOMPARE(customer.date(u"data_aniv"), QDate(2000, 3, 14));
        QCOMPARE(
            number(*server, QStringLiteral("select count(*) as n from itens_pedido where numero in (4, 17)")),
            2);
        QCOMPARE(number(*server, QStringLiteral("select sum(quantidade) as n from saidas")), 20000);
        auto user = server->query(QStringLiteral("select * from usuarios"));
        QVERIFY(user.next());
        QCOMPARE(user.boolean(u"ped"), true);
        QCOMPARE(user.boolean(u"bac"), false);
        QVERIFY(user.isNull(u"exc"));

        // The next order continues after the highest number copied.
        server->exec(QStringLiteral("insert into pedidos (cod_cli) values (9)"));
        QCOMPARE(server->lastInsertId(), 18);

        // A database that already has tables is not touched.
        const auto again = startup::copyToServer(url);
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.text.contains(QStringLiteral("não está vazia")));
        QCOMPARE(number(*server, QStringLiteral("select count(*) as n from pedidos")), 3);
    }

    // The newest orders, deleted in the file before the move, left their stock exits there: the
    // server does not give their numbers again, or the next order would take those exits for
    // its own and its stock would never move.
    void deletedOrdersAreNotNumberedAgain() {
        FakeServices fakes;
        {
            auto file = db::Database::create(startup::databasePath(), startup::databaseKey());
            schema::cria_base(*file);
            file->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque, "
                                      "estoque_atual) values (5, 'Pizza', 300000, 1, 100000)"));
            for (int i = 0; i < 3; ++i)
                QCOMPARE(storeOrder(*file), i + 1);
            QVERIFY(OrderMaintenanceRules(*file).exclui(2, 3).done());
            file->exec(QStringLiteral("insert into entradas (cod_pro, quantidade, data, chave) "
                                      "values (5, 10000, '2026-03-14 00:00:00', 'entrada-1')"));
        }
        const auto keys = [](db::Database& db) {
            QStringList out;
            auto rows =
                db.query(QStringLiteral("select chave from pedidos union all select chave from entradas "
                                        "order by 1"));
            while (rows.next())
                out << rows.text(u"chave").value_or(QStringLiteral("null"));
            return out;
        };
        const QStringList fileKeys =
            keys(*db::Database::open(startup::databasePath(), startup::databaseKey()));
        QCOMPARE(fileKeys.size(), 2);
        const QString url = test::newServerSchemaUrl();
        const auto report = startup::copyToServer(url);
        QVERIFY2(report.exitCode == 0, qPrintable(report.text));

        auto server = db::Database::connect(url);
        // The saves' keys go over: a save answered before the move is still found by its key.
        QCOMPARE(keys(*server), fileKeys);
        const std::int32_t numero = storeOrder(*server);
        QVERIFY2(numero > 3, qPrintable(QString::number(numero)));
        QCOMPARE(number(*server, QStringLiteral("select estoque_atual as n from produtos")), 60000);
        QCOMPARE(
            number(*server, QStringLiteral("select count(*) as n from saidas where numero = %1").arg(numero)),
            1);
    }

    // The districts' own fees go over with the rest.
    void districtFeesGoOver() {
        FakeServices fakes;
        {
            auto file = db::Database::create(startup::databasePath(), startup::databaseKey());
            schema::cria_base(*file);
            file->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                       {QStringLiteral("São João"), Money::fromRaw(75000)});
            file->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                       {QStringLiteral("Vila Nova"), Money()});
        }
        const QString url = test::newServerSchemaUrl();
        const auto report = startup::copyToServer(url);
        QVERIFY2(report.exitCode == 0, qPrintable(report.text));
        QVERIFY2(report.text.contains(QRegularExpression(QStringLiteral("bairros: +2 linhas"))),
                 qPrintable(report.text));

        auto server = db::Database::connect(url);
        QStringList rows;
        auto stored = server->query(QStringLiteral("select bairro, taxa from bairros order by bairro"));
        while (stored.next())
            rows << *stored.text(u"bairro") + QLatin1Char('=') + stored.money(u"taxa")->format(u"##0.00");
        QCOMPARE(rows, (QStringList{"São João=7,50", "Vila Nova=0,00"}));
    }

    // The last backup's folder and moment and the reminder's days go over with the settings.
    void backupSettingsGoOver() {
        FakeServices fakes;
        {
            auto file = db::Database::create(startup::databasePath(), startup::databaseKey());
            schema::cria_base(*file);
            file->exec(
                QStringLiteral("update geral set backup_pasta = ?, backup_data = ?, backup_aviso = ?"),
                {QStringLiteral("/media/pen/cópias"), QDateTime(QDate(2026, 3, 13), QTime(23, 59)), 5});
        }
        const QString url = test::newServerSchemaUrl();
        const auto report = startup::copyToServer(url);
        QVERIFY2(report.exitCode == 0, qPrintable(report.text));

        auto server = db::Database::connect(url);
        auto geral =
            server->query(QStringLiteral("select backup_pasta, backup_data, backup_aviso from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.text(u"backup_pasta"), QStringLiteral("/media/pen/cópias"));
        QCOMPARE(geral.dateTime(u"backup_data"), QDateTime(QDate(2026, 3, 13), QTime(23, 59)));
        QCOMPARE(geral.integer(u"backup_aviso"), 5);
    }

    // A value the server refuses (a product name longer than the layout's 30 characters, which
    // the old file took) ends the copy with nothing written.
    void refusedRowLeavesTheServerEmpty() {
        FakeServices fakes;
        buildLevel111(startup::databasePath(), QString(31, u'x'));
        const QString url = test::newServerSchemaUrl();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("erro da base de dados")));
        const auto report = startup::copyToServer(url);
        QCOMPARE(report.exitCode, 1);
        QVERIFY(report.text.contains(QStringLiteral("Nada foi gravado no servidor.")));
        QVERIFY(db::Database::connect(url)->tables().isEmpty());
    }

    // The terminal shows a line per table as it is copied, and the whole reaches 100% once; a
    // Ctrl+C in the middle of a table writes nothing to the server.
    void progressLinePerTable_data() {
        QTest::addColumn<QString>("stopAt"); // the table whose line stops it; empty: none
        QTest::newRow("finished") << QString();
        QTest::newRow("stopped at the orders") << QStringLiteral("pedidos");
        QTest::newRow("stopped at the last table") << schema::tableNames().last();
    }
    void progressLinePerTable() {
        QFETCH(QString, stopAt);
        FakeServices fakes;
        buildLevel111(startup::databasePath());
        const QString url = test::newServerSchemaUrl();
        QString written;
        startup::CopyReport report;
        {
            TerminalProgress progress([&](const QString& text) {
                written += text;
                if (!stopAt.isEmpty() && text.contains(QStringLiteral("  ") + stopAt + QLatin1Char(':')))
                    TerminalProgress::interrupt();
            });
            report = startup::copyToServer(url, progress);
        }
        QStringList lines, tables; // each line where the terminal leaves it, and its table
        for (const QString& line : written.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines << line.mid(line.lastIndexOf(QLatin1Char('\r')) + 1).trimmed();
            tables << lines.last().section(QLatin1Char(':'), 0, 0);
        }
        // Every table copied is left at 100%; a stopped one at its own figure.
        for (qsizetype i = 0; i < lines.size() - (stopAt.isEmpty() ? 0 : 1); ++i)
            QVERIFY2(lines[i].contains(QStringLiteral(": 100% (total")), qPrintable(lines[i]));
        if (stopAt.isEmpty()) {
            QVERIFY2(report.exitCode == 0, qPrintable(report.text));
            QCOMPARE(written.count(QStringLiteral("(total 100%)")), 1);
            QCOMPARE(tables.size(), schema::tableNames().size());
            QCOMPARE(db::Database::connect(url)->tables().size(), schema::tableNames().size());
        } else {
            QCOMPARE(report.exitCode, 1);
            QCOMPARE(report.text, QStringLiteral("Cópia interrompida.\nNada foi gravado no servidor.\n"));
            QCOMPARE(tables.last(), stopAt);
            QVERIFY(!written.contains(QStringLiteral("(total 100%)")));
            QVERIFY(db::Database::connect(url)->tables().isEmpty());
        }
    }

    // A table of an older release that the program no longer uses is named, not dropped unseen.
    void unusedTableIsNamed() {
        FakeServices fakes;
        buildLevel111(startup::databasePath());
        {
            auto file = db::Database::open(startup::databasePath(), startup::databaseKey());
            file->exec(QStringLiteral("create table fornecedores (codigo integer, cidade text)"));
            file->exec(QStringLiteral("insert into fornecedores values (1, 'Recife'), (2, 'Olinda')"));
        }
        const auto report = startup::copyToServer(test::newServerSchemaUrl());
        QVERIFY2(report.exitCode == 0, qPrintable(report.text));
        QVERIFY2(report.text.contains(
                     QStringLiteral("Não copiada (o programa não usa esta tabela; ela continua no "
                                    "arquivo): fornecedores, 2 linhas")),
                 qPrintable(report.text));
    }

    // A file of a newer program keeps what this one does not know: it is not copied at all.
    void newerFileIsRefused() {
        FakeServices fakes;
        buildLevel111(startup::databasePath());
        {
            auto file = db::Database::open(startup::databasePath(), startup::databaseKey());
            schema::atualiza_base(*file, 111);
            file->exec(QStringLiteral("alter table geral add column extra integer"));
            file->exec(QStringLiteral("update geral set versao = ?, extra = 7"), {schema::Level + 1});
        }
        const QString url = test::newServerSchemaUrl();
        const auto report = startup::copyToServer(url);
        QCOMPARE(report.exitCode, 1);
        QVERIFY2(report.text.contains(QStringLiteral("versão mais nova do programa")),
                 qPrintable(report.text));
        QVERIFY(report.text.contains(QStringLiteral("Nada foi gravado no servidor.")));
        QVERIFY(db::Database::connect(url)->tables().isEmpty());
    }

    // Neither the report nor the log repeats an address the client library cannot read.
    void unreadableAddressKeepsThePassword_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("dois-pontos em vez de igual") << QStringLiteral("host=servidor password:segredo123");
        QTest::newRow("escape inválido na URL")
            << QStringLiteral("postgresql://ana:segr%zzedo123@servidor/loja");
    }
    void unreadableAddressKeepsThePassword() {
        QFETCH(QString, url);
        FakeServices fakes;
        buildLevel111(startup::databasePath());
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
        const auto report = startup::copyToServer(url);
        qInstallMessageHandler(previous);
        QCOMPARE(report.exitCode, 1);
        QVERIFY(report.text.contains(QStringLiteral("Nada foi gravado no servidor.")));
        QVERIFY(!logged.isEmpty());
        // The list is built first: a range over a temporary's operator<< would dangle.
        const QStringList said = QStringList(logged) << report.text;
        for (const QString& text : said)
            QVERIFY2(!text.contains(QLatin1String("segr")), qPrintable(text));
    }

    void noFileNoCopy() {
        FakeServices fakes;
        const auto report = startup::copyToServer(test::newServerSchemaUrl());
        QCOMPARE(report.exitCode, 1);
        QVERIFY(report.text.startsWith(QStringLiteral("Base de dados não encontrada")));
    }
};

QTEST_MAIN(TestCopyTo)
#include "tst_copyto.moc"
