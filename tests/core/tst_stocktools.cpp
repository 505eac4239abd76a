#include "database.h"
#include "lookupdialog.h"
#include "schema.h"
#include "sortkey.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace varunda;
using namespace varunda::db;

namespace {

const QByteArray Key = "chave-do-tecnico";

// The engine's own shell (Debian: sqlcipher), from VARUNDA_SQLCIPHER_SHELL or the PATH.
QString shellProgram() {
    const QString named = qEnvironmentVariable("VARUNDA_SQLCIPHER_SHELL");
    return named.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("sqlcipher")) : named;
}

struct ShellRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a script in the shell on the file, keyed as a technician would: the key, then the
// file format's settings, then the script; the first failing statement ends it.
ShellRun shell(const QString& path, const QByteArray& script) {
    QByteArray input = "PRAGMA key = '" + Key + "';\n";
    for (const QByteArray& setting : Database::fileFormatSettings())
        input += setting + ";\n";
    input += script;
    QProcess p;
    p.start(shellProgram(), {QStringLiteral("-batch"), QStringLiteral("-bail"), path});
    ShellRun run;
    if (!p.waitForStarted())
        return run;
    p.write(input);
    p.closeWriteChannel();
    run.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// A file as level 116 left it: the names indexed with the program's collation, no sort keys,
// a product and customers stored before the upgrade.
void build116(const QString& path) {
    auto db = Database::create(path, Key);
    schema::cria_base(*db);
    for (const QString table : {"produtos", "clientes"}) {
        QString sql;
        {
            auto created =
                db->query("select sql from sqlite_master where type = 'table' and name = ?", {table});
            QVERIFY(created.next());
            sql = *created.text(u"sql");
        }
        // The table is made again without its key and the columns added after it, its
        // triggers and indexes going with the old one.
        const qsizetype key = sql.indexOf(QRegularExpression(QStringLiteral(", \\w+_ordem ")));
        QVERIFY(key > 0);
        db->exec("drop table " + table);
        db->exec(sql.left(key) + ')');
    }
    db->exec("create index indice_produtos on produtos (codigo)");
    db->exec("create index indice_clientes on clientes (codigo)");
    db->exec("create index indice_clientes_fone on clientes (fone)");
    db->exec("create index indice_produtos_produto on produtos (produto collate ptbr, codigo)");
    db->exec("create index indice_clientes_nome on clientes (nome collate ptbr, codigo)");
    db->exec("update geral set versao = 116");
    db->exec("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
             "values (5, 'Pizza', 250000, 0, 0)");
    db->exec("insert into clientes (codigo, fone, nome) values (9, '5133334444', 'Rui')");
    db->exec("insert into clientes (codigo, fone, nome) values (10, '5133335555', 'Édson')");
}

QStringList column(Database& db, const QString& sql, const QString& name) {
    QStringList out;
    for (auto st = db.query(sql); st.next();)
        out << st.text(name).value_or(QStringLiteral("<null>"));
    return out;
}

} // namespace

class tst_StockTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shellUsesTheFile_data();
    void shellUsesTheFile();

private:
    QTemporaryDir dir_;
};

void tst_StockTools::initTestCase() {
    // CI installs the shell (scripts/deps.sh): a missing one is a broken set-up, not a skip.
    const QString program = shellProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        QFAIL(
            "the sqlcipher shell was not found: install the Debian package sqlcipher or name the program in "
            "VARUNDA_SQLCIPHER_SHELL");
    QVERIFY(dir_.isValid());
}

void tst_StockTools::shellUsesTheFile_data() {
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("new file") << false;
    QTest::newRow("upgraded from 116") << true;
}

// What the program stores in the file needs nothing of the program's: the stock shell, given
// the key and the format, checks the file and writes the registers, and the database keeps
// the sort keys itself; the program then lists the shell's rows in reading order.
void tst_StockTools::shellUsesTheFile() {
    QFETCH(bool, upgraded);
    const QString path = dir_.filePath(upgraded ? "nivel116.mdb" : "novo.mdb");
    if (upgraded) {
        build116(path);
        if (QTest::currentTestFailed())
            return;
        auto db = Database::open(path, Key);
        schema::atualiza_base(*db, 116);
    } else {
        auto db = Database::create(path, Key);
        schema::cria_base(*db);
        db->exec("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                 "values (5, 'Pizza', 250000, 0, 0)");
        db->exec("insert into clientes (codigo, fone, nome) values (9, '5133334444', 'Rui')");
        db->exec("insert into clientes (codigo, fone, nome) values (10, '5133335555', 'Édson')");
    }

    const ShellRun run =
        shell(path, "PRAGMA integrity_check;\n"
                    "select 'ptbr:' || count(*) from sqlite_master where sql like '%ptbr%';\n"
                    "insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                    "values (20, 'água tônica', 35000, 0, 0);\n"
                    "insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                    "values (21, 'Café', 80000, 1, 0);\n"
                    "insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                    "values (22, 'Bolo', 90000, 0, 0);\n"
                    "update produtos set produto = 'Çoxinha' where codigo = 5;\n"
                    "delete from produtos where codigo = 22;\n"
                    "insert into clientes (codigo, fone, nome) values (30, '51999990000', 'ana');\n"
                    "insert into clientes (codigo, fone, nome) values (31, '51999990001', 'Zé');\n"
                    "insert into clientes (codigo, fone, nome) values (32, '51999990002', 'Bia');\n"
                    "update clientes set nome = 'Ênio' where codigo = 9;\n"
                    "delete from clientes where codigo = 32;\n"
                    "select 'keys:' || group_concat(produto_ordem, '|') from "
                    "(select produto_ordem from produtos order by codigo);\n"
                    "PRAGMA integrity_check;\n");
    QVERIFY2(run.finished, qPrintable(run.err));
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.err));
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"ok", "ptbr:0", "keys:COXINHA|AGUA TONICA|CAFE", "ok"}));

    auto db = Database::open(path, Key);
    QCOMPARE(column(*db, LookupDialog::products().listQuery(), "produto"),
             (QStringList{"água tônica", "Café", "Çoxinha"}));
    QCOMPARE(column(*db, LookupDialog::customers().listQuery(), "nome"),
             (QStringList{"ana", "Édson", "Ênio", "Zé"}));
    for (auto st = db->query("select nome, nome_ordem from clientes"); st.next();)
        QCOMPARE(*st.text(u"nome_ordem"), sortkey::fold(*st.text(u"nome")));
}

QTEST_MAIN(tst_StockTools)
#include "tst_stocktools.moc"
