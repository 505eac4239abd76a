/*
 * Exercises the report forms and reports::run over a PrintingWorld, whose fakes record what
 * reaches the viewer, the message boxes, the progress dialog, the window opener and the form
 * directory. Most tests seed rows with the world's add helpers and call reports::run with a
 * ReportRun of form file, window title, selection formula and formula values. They then read the
 * BuiltReport the viewer received: records, tableRows, totals, count, labels and pages. Refusals
 * are checked through the recorded messages and an empty viewer. ReportForm::parse and
 * reports::build are also called directly, for the form syntax and for forms run without a
 * selection.
 */
#include "printingtest.h"
#include "reportengine.h"
#include "reportform.h"

#include <QAction>
#include <QRegularExpression>
#include <QTest>

using namespace varunda;
using test::money;
using test::PrintingWorld;
using test::writeForm;

namespace {

// QFINDTESTDATA looks up the forms folder two levels up, searching where Qt Test looks for test
// data.
QString formsDir() {
    return QFINDTESTDATA("../../forms");
}

// Every product as stored, for seeing that nothing changed.
QStringList products(db::Database& db) {
    QStringList out;
    // Ordered by code and carrying the raw money value, so any deleted, added or repriced product
    // changes the list.
    auto all = db.query(QStringLiteral("select codigo, produto, valor from produtos order by codigo"));
    while (all.next())
        out << QStringLiteral("%1 %2 %3")
                   .arg(all.integer(u"codigo").value_or(-1))
                   .arg(all.text(u"produto").value_or(QString()))
                   .arg(all.money(u"valor").value_or(Money()).raw());
    return out;
}

// value(c) yields an empty string for a row shorter than c + 1.
QStringList column(const QList<QStringList>& rows, int c) {
    QStringList out;
    for (const auto& r : rows)
        out << r.value(c);
    return out;
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void everyFormReads_data();
    void everyFormReads();
    void malformedForms_data();
    void malformedForms();
    void salesBetweenDates();
    void salesTitleAndDocument();
    void progressAndCancel_data();
    void progressAndCancel();
    void priceList();
    void stockListOnlyControlled();
    void customersGroupedByCity();
    void labelsForBirthdays();
    void orderForm_data();
    void orderForm();
    void missingForm();
    void unreadableFormula();
    void unreadableForm();
    void formulaValues();
    void previewWindow();
    void pdf();
    void onlyAQueryIsRun_data();
    void onlyAQueryIsRun();
    void selectionInTwoPlaces();
};

// The nine forms in the forms folder; each must load and run.
void TestReportEngine::everyFormReads_data() {
    QTest::addColumn<QString>("file");
    for (const char* f : {"pedido.rpt", "pedido_dolar.rpt", "pedido_metade.rpt", "pedido_metade_dolar.rpt",
                          "rel_ven.rpt", "rel_lis.rpt", "rel_est.rpt", "rel_cli.rpt", "mal_cli.rpt"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// Builds straight from the loaded form on an empty database, giving no records yet one page. The
// half-sheet forms, whose names contain metade, must be 210 by 148 mm.
void TestReportEngine::everyFormReads() {
    QFETCH(QString, file);
    PrintingWorld w(formsDir());
    // formExists and formPath resolve the bare file name against the forms folder the world was
    // given.
    QVERIFY(reports::formExists(file));
    const ReportForm form = ReportForm::load(reports::formPath(file));
    // Each runs against the program's own tables with no selection.
    const BuiltReport r = reports::build(*w.db, form, {file, {}, {}, {}});
    QCOMPARE(r.count, 0);
    QVERIFY(r.pages);
    QCOMPARE(r.pages->pageCount(), 1);
    if (file.contains(QLatin1String("metade"))) {
        QCOMPARE(form.pageSize.size(QPageSize::Millimeter), QSizeF(210, 148));
    }
}

// Each row is a form text plus a piece of the FormError message it must raise. ok has a source
// with the {selection} slot and one field but no column, so on its own it fails only for lacking
// columns. Its three lines put the next key on the form's fourth line, hence linha 4 and, after
// one column line, linha 5. The amounts base adds two money fields, so a stored-figure field lands
// on linha 6.
void TestReportEngine::malformedForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString ok =
        QStringLiteral("source:\n  select nome from clientes where {selection}\nfield: nome | text\n");
    QTest::newRow("no source") << "field: nome | text\ncolumn: nome | Nome | 50\n"
                               << "falta a fonte";
    QTest::newRow("no selection slot")
        << "source: select nome from clientes\nfield: nome | text\ncolumn: nome | N | 5\n"
        << "não tem {selection}";
    QTest::newRow("unknown key") << ok + "colour: red\ncolumn: nome | Nome | 50\n"
                                 << "linha 4: chave desconhecida";
    QTest::newRow("unknown kind") << ok + "field: x | blob\ncolumn: nome | Nome | 50\n"
                                  << "campo inválido";
    QTest::newRow("column of no field") << ok + "column: idade | Idade | 10\n"
                                        << "coluna inválida";
    QTest::newRow("unknown field in line") << ok + "column: nome | Nome | 50\nheader: {idade}\n"
                                           << "campo desconhecido {idade}";
    QTest::newRow("unknown field in the code") << ok + "column: nome | Nome | 50\npixqr: {idade}\n"
                                               << "linha 5: campo desconhecido {idade}";
    QTest::newRow("sum of text") << ok + "column: nome | Nome | 50\nsum: nome | Total\n"
                                 << "só se somam";
    const QString amounts = ok + "field: a | money\nfield: b | money\n";
    QTest::newRow("stored figure not declared")
        << amounts + "field: u | money | c or a / b\ncolumn: u | U | 50\n"
        << "linha 6: esperava um campo em dinheiro já declarado antes de \"or\"";
    QTest::newRow("stored figure of text")
        << amounts + "field: u | money | nome or a / b\ncolumn: u | U | 50\n"
        << "antes de \"or\"";
    QTest::newRow("ratio after or") << amounts + "field: u | money | a or b\ncolumn: u | U | 50\n"
                                    << "esperava a divisão de dois campos";
    QTest::newRow("bad where") << ok + "where: clientes.nome;drop text\ncolumn: nome | Nome | 50\n"
                               << "tabela.coluna tipo";
    QTest::newRow("bad page") << ok + "page: letter\ncolumn: nome | Nome | 50\n"
                              << "página desconhecida";
    QTest::newRow("no columns") << ok << "nenhuma coluna";
}

// parse must throw; if it accepts a text, the row fails.
void TestReportEngine::malformedForms() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        ReportForm::parse(text);
        QFAIL("accepted");
    } catch (const FormError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// Orders one day on either side of the month's bounds, and a cancelled one inside them, must stay
// out. The three orders shown add up to 10,50 + 1.000,00 + 20,00 = 1.030,50.
void TestReportEngine::salesBetweenDates() {
    PrintingWorld w(formsDir());
    w.addCustomer(1, QStringLiteral("Ana"));
    w.addCustomer(2, QStringLiteral("Bruno"));
    w.addOrder(1, QDate(2005, 2, 28), money("99"));
    const auto first = w.addOrder(1, QDate(2005, 3, 1), money("10,5"));
    w.addOrder(2, QDate(2005, 3, 10), money("500"), /*cancelado*/ true);
    const auto middle = w.addOrder(2, QDate(2005, 3, 15), money("1000"));
    // Stored before cancelling was kept: a null cancelado is a sale.
    w.db->exec(QStringLiteral("update pedidos set cancelado = null where numero = ?"), {middle});
    const auto last = w.addOrder(1, QDate(2005, 3, 31), money("20"));
    w.addOrder(2, QDate(2005, 4, 1), money("77"));

    // The run carries the form, the window title, a selection over pedidos.data and the titulo
    // formula value.
    const ReportRun run{QStringLiteral("rel_ven.rpt"),
                        QStringLiteral("Varunda - Relatório de Vendas"),
                        QStringLiteral("{pedidos.data}>=#2005/03/01# and {pedidos.data}<=#2005/03/31#"),
                        {QStringLiteral("titulo='Pedidos realizados entre 01/03/2005 e 31/03/2005.'")}};
    QVERIFY(reports::run(run));
    // A successful run shows no message and opens exactly one window, with the run's title.
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.viewer.titles, QStringList{run.title});
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(column(r.records, 0),
             (QStringList{QString::number(first), QString::number(middle), QString::number(last)}));
    QCOMPARE(column(r.records, 1), (QStringList{"01/03/2005", "15/03/2005", "31/03/2005"}));
    QCOMPARE(column(r.records, 3), (QStringList{"Ana", "Bruno", "Ana"}));
    QCOMPARE(column(r.records, 5), (QStringList{"10,50", "1.000,00", "20,00"}));
    QCOMPARE(r.count, 3);
    QCOMPARE(r.totals.value(QStringLiteral("total")), money("1030,5"));
    // The last table row is the grand total; its fee column reads 0,00 because these orders were
    // added without a fee.
    QCOMPARE(r.tableRows.last(), (QStringList{"Total geral", "", "", "", "0,00", "1.030,50"}));
}

// cancelInPart names the progress part during which the progress fake reports a cancel.
void TestReportEngine::progressAndCancel_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("cancelInPart"); // empty: left to finish
    QTest::newRow("sales, finished") << QStringLiteral("rel_ven.rpt") << QString();
    QTest::newRow("sales, stopped while reading")
        << QStringLiteral("rel_ven.rpt") << QStringLiteral("Lendo os dados");
    QTest::newRow("sales, stopped while laying out")
        << QStringLiteral("rel_ven.rpt") << QStringLiteral("Montando as páginas");
    QTest::newRow("labels, finished") << QStringLiteral("mal_cli.rpt") << QString();
    QTest::newRow("labels, stopped while laying out")
        << QStringLiteral("mal_cli.rpt") << QStringLiteral("Montando as páginas");
}

// A report shows its progress while it is prepared; stopped, it shows nothing and says nothing.
void TestReportEngine::progressAndCancel() {
    QFETCH(QString, form);
    QFETCH(QString, cancelInPart);
    // Adds 300 customers, each with one order of 10, in one transaction; the day 1 + c % 28 stays
    // between 1 and 28.
    PrintingWorld w(formsDir());
    {
        db::Transaction tx(*w.db);
        for (int c = 1; c <= 300; ++c) {
            w.addCustomer(c, QStringLiteral("Cliente %1").arg(c));
            w.addOrder(c, QDate(2005, 3, 1 + c % 28), money("10"));
        }
        tx.commit();
    }
    w.fakes.progress.cancelInPart = cancelInPart;
    const bool shown = reports::run({form, QStringLiteral("Varunda - Teste"), {}, {}});
    // run returns true only when the report was shown, so a cancel must return false and give no
    // message.
    QCOMPARE(shown, cancelInPart.isEmpty());
    QCOMPARE(w.viewer.shown.size(), shown ? 1 : 0);
    QCOMPARE(w.fakes.messages.log.size(), 0);
    // Each report makes one progress run. A cancelled run never reaches 100 percent; a finished
    // one reaches it exactly once, after the reading and layout parts in that order.
    QCOMPARE(w.fakes.progress.runs.size(), 1);
    const auto& run = w.fakes.progress.runs.first();
    QCOMPARE(run.text, QStringLiteral("Preparando o relatório..."));
    QCOMPARE(run.cancelled, !shown);
    QCOMPARE(run.percents.count(100), shown ? 1 : 0);
    if (shown) {
        QCOMPARE(run.parts, (QStringList{"Lendo os dados", "Montando as páginas"}));
        QCOMPARE(run.percents.last(), 100);
        QVERIFY(w.viewer.shown.first().count == 300);
    }
}

// The report title is the form's title with the titulo formula value on a second line. Both must
// appear in the laid-out pages, along with the grand total and the order count, on A4.
void TestReportEngine::salesTitleAndDocument() {
    PrintingWorld w(formsDir());
    w.addCustomer(1, QStringLiteral("Ana"));
    w.addOrder(1, QDate(2005, 3, 1), money("10,5"));
    QVERIFY(reports::run({QStringLiteral("rel_ven.rpt"),
                          QStringLiteral("t"),
                          {},
                          {QStringLiteral("titulo='Pedidos realizados entre 01/03/2005 e 31/03/2005.'")}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.title,
             QStringLiteral("Relatório de Vendas\nPedidos realizados entre 01/03/2005 e 31/03/2005."));
    const QString text = r.pages->plainText();
    for (const char* part : {"Relatório de Vendas", "Pedidos realizados entre 01/03/2005 e 31/03/2005.",
                             "Cliente", "Ana", "10,50", "Total geral", "Pedidos: 1"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    QCOMPARE(r.pageSize.id(), QPageSize::A4);
}

// Rows come out by product name, with lowercase bolo between Água and Pizza, and prices are
// grouped in thousands, as in 1.234,50.
void TestReportEngine::priceList() {
    PrintingWorld w(formsDir());
    w.addProduct(2, QStringLiteral("Água"), money("3"), false);
    w.addProduct(1, QStringLiteral("Pizza"), money("1234,5"), true, money("4"));
    w.addProduct(3, QStringLiteral("bolo"), money("12"), false);
    QVERIFY(
        reports::run({QStringLiteral("rel_lis.rpt"), QStringLiteral("Varunda - Lista de Preços"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.headings, (QStringList{"Código", "Produto", "Preço"}));
    QCOMPARE(r.records,
             (QList<QStringList>{{"2", "Água", "3,00"}, {"3", "bolo", "12,00"}, {"1", "Pizza", "1.234,50"}}));
}

// The selection keeps only stock-controlled products, so Refrigerante, with the largest stock, is
// left out. Rows are ordered by name, and stock prints without fixed decimals: 2,5 and 4.
void TestReportEngine::stockListOnlyControlled() {
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Pizza"), money("30"), true, money("4"));
    w.addProduct(2, QStringLiteral("Refrigerante"), money("8"), false, money("99"));
    w.addProduct(3, QStringLiteral("Farinha"), money("5"), true, money("2,5"));
    QVERIFY(reports::run({QStringLiteral("rel_est.rpt"),
                          QStringLiteral("Varunda - Relatório de Estoque"),
                          QStringLiteral("{produtos.controle_estoque}=TRUE"),
                          {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.records, (QList<QStringList>{{"3", "Farinha", "2,5"}, {"1", "Pizza", "4"}}));
    QCOMPARE(r.count, 2);
}

// tableRows opens with the heading row. Then comes a Cidade group row for each city in name order,
// each followed by its customers ordered by name, so Bia (3) precedes Carla (1).
void TestReportEngine::customersGroupedByCity() {
    PrintingWorld w(formsDir());
    w.addCustomer(1, QStringLiteral("Carla"), QStringLiteral("Recife"));
    w.addCustomer(2, QStringLiteral("Ana"), QStringLiteral("Olinda"));
    w.addCustomer(3, QStringLiteral("Bia"), QStringLiteral("Recife"));
    QVERIFY(reports::run({QStringLiteral("rel_cli.rpt"), QStringLiteral("x"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(column(r.tableRows, 0),
             (QStringList{"Código", "Cidade: Olinda", "2", "Cidade: Recife", "3", "1"}));
    QCOMPARE(column(r.records, 2), (QStringList{"Ana", "Bia", "Carla"}));
    QCOMPARE(r.orientation, QPageLayout::Landscape);
}

// Ana and Davi fall one day outside the birthday range and Eva has no birthday, so two labels
// result. Caio's label gains the complemento line, while Bia's, with none, has no empty line.
// Without a selection every customer gets a label, Eva included.
void TestReportEngine::labelsForBirthdays() {
    PrintingWorld w(formsDir());
    w.addCustomer(1, QStringLiteral("Ana"), QStringLiteral("Recife"), QDate(2000, 2, 28));
    w.addCustomer(2, QStringLiteral("Bia"), QStringLiteral("Olinda"), QDate(2000, 2, 29));
    w.addCustomer(3, QStringLiteral("Caio"), QStringLiteral("Recife"), QDate(2000, 3, 1));
    w.addCustomer(4, QStringLiteral("Davi"), QStringLiteral("Recife"), QDate(2000, 3, 2));
    w.addCustomer(5, QStringLiteral("Eva"), QStringLiteral("Recife"));
    // The point of reference under the address; a label without one has no gap.
    w.db->exec(QStringLiteral("update clientes set complemento=? where codigo=3"), {"Fundos, portão azul"});
    QVERIFY(reports::run(
        {QStringLiteral("mal_cli.rpt"),
         QStringLiteral("x"),
         QStringLiteral("{clientes.data_aniv}>=#2000/02/29# and {clientes.data_aniv}<=#2000/03/01#"),
         {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.labels,
             (QList<QStringList>{{"Bia", "Rua 2", "Centro", "12345-000 Olinda"},
                                 {"Caio", "Rua 3", "Fundos, portão azul", "Centro", "12345-000 Recife"}}));
    QVERIFY(r.pages->plainText().contains(QStringLiteral("Caio")));

    w.viewer.shown.clear();
    QVERIFY(reports::run({QStringLiteral("mal_cli.rpt"), QStringLiteral("x"), {}, {}}));
    QCOMPARE(w.viewer.shown.first().labels.size(), 5);
}

void TestReportEngine::orderForm_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("currency"); // after the captions of the dollar forms
    QTest::newRow("full sheet") << "pedido.rpt"
                                << "";
    QTest::newRow("half sheet") << "pedido_metade.rpt"
                                << "";
    // The stored amounts are already converted by the rate: the dollar forms print the
    // order's own number, fee and total, and the quantity as it is.
    QTest::newRow("full sheet, dollars") << "pedido_dolar.rpt"
                                         << " US$";
    QTest::newRow("half sheet, dollars") << "pedido_metade_dolar.rpt"
                                         << " US$";
}

// The other order's item must not appear. For lines without a stored price, the unit price column
// divides amount by quantity: 45 / 2 = 22,50 and 1020 / 1,5 = 680,00. For Pote it shows the stored
// 33,33. The subtotal adds the amounts, 45 + 1020 + 16,67 = 1.081,67, while the footer prints the
// order's stored fee and total.
void TestReportEngine::orderForm() {
    QFETCH(QString, file);
    QFETCH(QString, currency);
    PrintingWorld w(formsDir());
    w.addCustomer(1, QStringLiteral("Ana"), QStringLiteral("Recife"));
    const auto other = w.addOrder(1, QDate(2026, 3, 13), money("9"));
    w.addItem(other, 9, money("1"), QStringLiteral("Outro pedido"), money("9"));
    const auto numero = w.addOrder(1, QDate(2026, 3, 14), money("1.068,5"), false, money("3,5"));
    w.addItem(numero, 12, money("2"), QStringLiteral("Pizza"), money("45"));
    w.addItem(numero, 7, money("1,5"), QStringLiteral("Suco"), money("1020"));
    // A line with the price it was sold at, which its amount would read back as 33,34; the
    // lines above were stored before the price was kept.
    w.addItem(numero, 8, money("0,5"), QStringLiteral("Pote"), money("16,67"));
    w.db->exec(QStringLiteral("update itens_pedido set preco=? where cod_pro=8"), {money("33,33")});
    QVERIFY(reports::run({file,
                          QStringLiteral("Varunda - Pedido(Papel Ofício/A4)"),
                          QStringLiteral("{pedidos.numero}=%1").arg(numero),
                          {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.records, (QList<QStringList>{{"2", "12", "Pizza", "22,50", "45,00"},
                                            {"1,5", "7", "Suco", "680,00", "1.020,00"},
                                            {"0,5", "8", "Pote", "33,33", "16,67"}}));
    QCOMPARE(r.tableRows.last(), (QStringList{"Subtotal" + currency, "", "", "", "1.081,67"}));
    QCOMPARE(r.title, QStringLiteral("Pedido nº %1").arg(numero) + (currency.isEmpty() ? "" : " (US$)"));
    // The header reads the customer and order rows the world's helpers stored; with no complemento
    // set, that line ends after its caption.
    QCOMPARE(r.header, (QStringList{"Cliente: Ana    Fone: 1001", "Endereço: Rua 1",
                                    "Complemento: ", "Bairro: Centro    Cidade: Recife",
                                    "Data: 14/03/2026    Hora: 12:00:00"}));
    // How the order is paid is a formula the order printing gives; none was given here.
    QCOMPARE(r.footer, (QStringList{"Taxa de entrega" + currency + ": 3,50",
                                    "Total do pedido" + currency + ": 1.068,50", "Obs.: ", "Pagamento: "}));
    QVERIFY(r.pixqr.isEmpty());
}

// The form file is deleted from the world's form directory. run must refuse with an information
// message giving the full path in native separators, and show nothing.
void TestReportEngine::missingForm() {
    PrintingWorld w(formsDir());
    QFile::remove(w.fakes.directory.file(QStringLiteral("rel_lis.rpt")));
    QVERIFY(!reports::run({QStringLiteral("rel_lis.rpt"), QStringLiteral("t"), {}, {}}));
    QCOMPARE(w.fakes.messages.texts(),
             QStringList{QStringLiteral("Arquivo ") + QDir::toNativeSeparators(w.fakes.directory.path()) +
                         QDir::separator() + QStringLiteral("rel_lis.rpt não encontrado.")});
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QVERIFY(w.viewer.shown.isEmpty());
}

// A selection the formula reader refuses gives exactly one message and no report.
void TestReportEngine::unreadableFormula() {
    PrintingWorld w(formsDir());
    QVERIFY(!reports::run(
        {QStringLiteral("rel_lis.rpt"), QStringLiteral("t"), QStringLiteral("1=1 or 1=1"), {}}));
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(w.fakes.messages.log.size(), 1);
    QVERIFY(w.fakes.messages.lastText().startsWith(QStringLiteral("Fórmula de seleção inválida")));
    // A column the form does not offer is refused as well.
    QVERIFY(!reports::run(
        {QStringLiteral("rel_lis.rpt"), QStringLiteral("t"), QStringLiteral("{usuarios.senha}='x'"), {}}));
    QVERIFY(w.fakes.messages.lastText().contains(QStringLiteral("{usuarios.senha}")));
}

// The form is overwritten with a text holding only a title key, so run must report it as
// unreadable and show nothing.
void TestReportEngine::unreadableForm() {
    PrintingWorld w(formsDir());
    QFile f(w.fakes.directory.file(QStringLiteral("rel_lis.rpt")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("title: x\n");
    f.close();
    QVERIFY(!reports::run({QStringLiteral("rel_lis.rpt"), QStringLiteral("t"), {}, {}}));
    QVERIFY2(w.fakes.messages.lastText().contains(QStringLiteral("não pôde ser lido")),
             qPrintable(w.fakes.messages.lastText()));
    QVERIFY(w.viewer.shown.isEmpty());
}

// Each entry is name='value'. Text inside the quotes is kept as is, with its = sign and a doubled
// quote left doubled; blanks around the name and the = are trimmed; an empty entry adds nothing.
// That leaves three values.
void TestReportEngine::formulaValues() {
    const auto v = reports::formulaValues({QStringLiteral("titulo='a = b'"), QStringLiteral(""),
                                           QStringLiteral("obs='it''s'"), QStringLiteral(" x = 'y' ")});
    QCOMPARE(v.value(QStringLiteral("titulo")), QStringLiteral("a = b"));
    QCOMPARE(v.value(QStringLiteral("obs")), QStringLiteral("it''s"));
    QCOMPARE(v.value(QStringLiteral("x")), QStringLiteral("y"));
    QCOMPARE(v.size(), 3);
}

// With no viewer installed, run opens the preview dialog through the opener fake, whose callback
// checks the title, the maximized state and the salvarPdf action. The world's viewer is then
// installed again.
void TestReportEngine::previewWindow() {
    PrintingWorld w(formsDir());
    setReportViewer(nullptr);
    bool seen = false;
    w.fakes.opener.onOpen = [&seen](QDialog* d) {
        seen = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Varunda - Lista de Preços"));
        QVERIFY(d->windowState() & Qt::WindowMaximized);
        QVERIFY(d->findChild<QAction*>(QStringLiteral("salvarPdf")));
    };
    QVERIFY(
        reports::run({QStringLiteral("rel_lis.rpt"), QStringLiteral("Varunda - Lista de Preços"), {}, {}}));
    setReportViewer(&w.viewer);
    QVERIFY(seen);
    QCOMPARE(w.fakes.opener.opened, QStringList{QStringLiteral("preview")});
}

void TestReportEngine::onlyAQueryIsRun_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("delete") << "delete from produtos where {selection}";
    QTest::newRow("update") << "update produtos set valor = 0 where {selection}";
    QTest::newRow("two statements")
        << "select codigo, produto from produtos where {selection}; delete from produtos";
    QTest::newRow("insert select")
        << "insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
           "select codigo + 100, produto, valor, controle_estoque, estoque_atual "
           "from produtos where {selection}";
    QTest::newRow("pragma") << "pragma user_version = 7 /* {selection} */";
    QTest::newRow("transaction") << "commit /* {selection} */";
    // These rows need test::onServer(): they write or lock through what is a single select, or
    // switch the read-only mode back off.
    if (test::onServer()) {
        // Only the server lets a query write: through a CTE or a function it calls.
        QTest::newRow("writing cte") << "with apagados as (delete from produtos where {selection} returning "
                                        "codigo, produto) select codigo, produto from apagados";
        QTest::newRow("writing function")
            << "select codigo, produto from produtos where {selection} and apaga_produtos() = 1";
        QTest::newRow("locking select")
            << "select codigo, produto from produtos where {selection} for update";
        QTest::newRow("read-write again") << "set transaction read write /* {selection} */";
    }
}

// Every source must be refused with one message. It must also log a warning starting with "report
// mau.rpt: ", which ignoreMessage requires to be emitted. The products must be left exactly as
// before.
void TestReportEngine::onlyAQueryIsRun() {
    QFETCH(QString, source);
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Gás P13"), money("110"), true);
    w.addProduct(2, QStringLiteral("Água 20 l"), money("12,5"), false);
    // On the server, this function empties produtos; it is what the writing-function row calls.
    if (test::onServer())
        w.db->exec(QStringLiteral("create function apaga_produtos() returns integer language plpgsql as "
                                  "$$ begin delete from produtos; return 1; end $$"));
    const QStringList before = products(*w.db);
    writeForm(w, QStringLiteral("mau.rpt"), source);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^report mau\\.rpt: ")));
    QVERIFY(!reports::run(
        {QStringLiteral("mau.rpt"), QStringLiteral("Produtos"), QStringLiteral("{produtos.codigo}>=1"), {}}));
    QCOMPARE(
        w.fakes.messages.texts(),
        QStringList{QStringLiteral("O relatório \"mau.rpt\" foi recusado: a origem dos dados deve ser uma "
                                   "única consulta de leitura.")});
    QVERIFY(w.viewer.shown.isEmpty());
    QCOMPARE(products(*w.db), before);
    // The connection writes again as before: the refusal's read-only mode ended with it.
    QVERIFY(!w.db->inTransaction());
    w.addProduct(3, QStringLiteral("Pizza"), money("30"), false);
    QCOMPARE(products(*w.db).size(), before.size() + 1);
    // And a form that reads still runs, twice, on the same connection.
    writeForm(w, QStringLiteral("bom.rpt"),
              QStringLiteral("select codigo, produto from produtos where {selection} order by codigo"));
    for (int run = 0; run < 2; ++run)
        QVERIFY(reports::run({QStringLiteral("bom.rpt"),
                              QStringLiteral("Produtos"),
                              QStringLiteral("{produtos.codigo}>=2"),
                              {}}));
    // Each good run adds a report; the selection keeps codes 2 and 3, and code 3 was added after
    // the refusal.
    QCOMPARE(w.viewer.shown.size(), 2);
    QCOMPARE(column(w.viewer.shown.last().records, 0), (QStringList{"2", "3"}));
}

// Every {selection} slot in a source is replaced, so both halves of the union are filtered to
// codes 2 and 3. The second half's codes, shifted by 100, give 2, 3, 102, 103.
void TestReportEngine::selectionInTwoPlaces() {
    PrintingWorld w(formsDir());
    for (int codigo = 1; codigo <= 4; ++codigo)
        w.addProduct(codigo, QStringLiteral("Produto %1").arg(codigo), money("1"), false);
    writeForm(w, QStringLiteral("dois.rpt"),
              QStringLiteral("select codigo, produto from produtos where {selection} union all "
                             "select codigo + 100 as codigo, produto from produtos where {selection} "
                             "order by codigo"));
    QVERIFY(reports::run({QStringLiteral("dois.rpt"),
                          QStringLiteral("Produtos"),
                          QStringLiteral("{produtos.codigo}>=2 and {produtos.codigo}<=3"),
                          {}}));
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(column(w.viewer.shown.first().records, 0), (QStringList{"2", "3", "102", "103"}));
}

// savePdf writes a file that starts with the %PDF signature, and returns false when the target
// directory does not exist.
void TestReportEngine::pdf() {
    PrintingWorld w(formsDir());
    w.addProduct(1, QStringLiteral("Pizza"), money("30"), true);
    QVERIFY(reports::run({QStringLiteral("rel_lis.rpt"), QStringLiteral("t"), {}, {}}));
    const QString path = w.fakes.directory.file(QStringLiteral("lista.pdf"));
    QVERIFY(reports::savePdf(w.viewer.shown.first(), path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(4) == "%PDF");
    QVERIFY(!reports::savePdf(w.viewer.shown.first(),
                              w.fakes.directory.file(QStringLiteral("no/such/dir/x.pdf"))));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
