#include "datetime.h"
#include "maskededit.h"
#include "payment.h"
#include "printingtest.h"
#include "reportrequests.h"
#include "reportwindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <map>

using namespace varunda;
using test::money;
using Report = ReportRequests::Report;

namespace {

struct World : test::PrintingWorld {
    World() : PrintingWorld(QFINDTESTDATA("../../forms")) {}
    QString missing(const QString& file) const {
        return QStringLiteral("Arquivo ") + QDir::toNativeSeparators(fakes.directory.path()) +
               QDir::separator() + file + QStringLiteral(" não encontrado.");
    }
};

void typeInto(MaskedEdit* box, const QString& digits) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClicks(box, digits);
}

// An order as the desk stores it since payments are kept; a null code or note is left null.
void addPaidOrder(World& w, QDate data, const char* pagamento, const char* total, const char* taxa,
                  const char* trocoPara = nullptr, bool cancelado = false) {
    w.db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado, "
                              "pagamento, troco_para) values (?,?,?,?,?,?,?,?,?)"),
               {1, money(taxa), money(total), data, QTime(12, 0, 0), "", cancelado,
                pagamento ? db::Param(QString::fromLatin1(pagamento)) : db::Param(nullptr),
                trocoPara ? db::Param(money(trocoPara)) : db::Param(nullptr)});
}

// Three days of orders of every method, with and without notes, some cancelled; one note
// below its total, as an older desk could store it.
void addClosingOrders(World& w) {
    w.addCustomer(1, QStringLiteral("Ana"));
    const QDate before(2026, 3, 13), day(2026, 3, 14), after(2026, 3, 15);
    addPaidOrder(w, before, "D", "18", "2", "20");
    addPaidOrder(w, before, "C", "40", "5");
    addPaidOrder(w, before, "P", "9", "0", nullptr, true);
    addPaidOrder(w, day, "D", "30", "5");
    addPaidOrder(w, day, "D", "42,5", "5", "50");
    addPaidOrder(w, day, "D", "61,9", "0", "100");
    addPaidOrder(w, day, "D", "20", "5", "20");
    addPaidOrder(w, day, "D", "45", "5", "40");
    addPaidOrder(w, day, "C", "25", "0");
    addPaidOrder(w, day, "C", "33,33", "3,5");
    addPaidOrder(w, day, "P", "80", "5");
    addPaidOrder(w, day, nullptr, "10", "0");
    addPaidOrder(w, day, "D", "20", "5", "50", true);
    addPaidOrder(w, day, "C", "15", "0", nullptr, true);
    addPaidOrder(w, after, "D", "99", "5", "100");
    addPaidOrder(w, after, nullptr, "12", "0");
}

// The closing's table worked out from the stored orders one by one: the column headings,
// then for the orders and the cancelled ones a heading, a row per method met and a total.
QList<QStringList> closingRows(db::Database& db, QDate day) {
    struct Sums {
        int count = 0;
        Money taxa, total, troco;
    };
    // Sections: 0 the orders, 1 the cancelled ones; methods in the desk's order, unknown last.
    std::array<std::map<int, Sums>, 2> methods;
    std::array<Sums, 2> totals;
    auto row =
        db.query(QStringLiteral("select data, cancelado, pagamento, taxa, total, troco_para from pedidos"));
    while (row.next()) {
        if (row.date(u"data") != day)
            continue;
        const int section = row.boolean(u"cancelado").value_or(false) ? 1 : 0;
        const auto method = paymentFromCode(row.text(u"pagamento").value_or(QString()));
        const Money total = *row.money(u"total");
        const Money change = section == 0 && method == PaymentMethod::Cash
                                 ? changeToCarry(row.money(u"troco_para"), total)
                                 : Money();
        for (Sums* s : {&methods[section][method ? int(*method) : 99], &totals[section]}) {
            ++s->count;
            s->taxa += *row.money(u"taxa");
            s->total += total;
            s->troco += change;
        }
    }
    const auto shown = [](Money m) { return m.format(u"###,##0.00"); };
    QList<QStringList> out{{"Forma de pagamento", "Pedidos", "Taxas", "Total", "Troco"}};
    for (int section : {0, 1}) {
        out << QStringList{section == 0 ? QStringLiteral("Pedidos") : QStringLiteral("Pedidos cancelados")};
        for (const auto& [key, s] : methods[section]) {
            const auto method = key == 99 ? std::nullopt : std::optional(PaymentMethod(key));
            const bool cash = section == 0 && method == PaymentMethod::Cash;
            out << QStringList{paymentName(method), QString::number(s.count), shown(s.taxa), shown(s.total),
                               cash ? shown(s.troco) : QString()};
        }
        const Sums& t = totals[section];
        out << QStringList{"Total", QString::number(t.count), shown(t.taxa), shown(t.total),
                           section == 0 ? shown(t.troco) : QString()};
    }
    return out;
}

} // namespace

class TestReportWindow : public QObject {
    Q_OBJECT
private slots:
    void salesChecks_data();
    void salesChecks();
    void otherReports_data();
    void otherReports();
    void birthdayChecks_data();
    void birthdayChecks();
    void missingFiles_data();
    void missingFiles();
    void windowLayout();
    void optionsEnableDates();
    void salesFromWindow();
    void priceListAfterSales();
    void refusedDateFromWindow();
    void birthdayLabelsFromWindow();
    void closeButtons();
    void closingChecks_data();
    void closingChecks();
    void closingFromWindow_data();
    void closingFromWindow();
    void refusedClosingDayFromWindow();
};

void TestReportWindow::salesChecks_data() {
    QTest::addColumn<QString>("dat1");
    QTest::addColumn<QString>("dat2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("formula");

    QTest::newRow("march")
        << "01/03/2005"
        << "31/03/2005"
        << ""
        << ""
        << "{pedidos.cancelado}=FALSE and {pedidos.data}>=#2005/03/01# and {pedidos.data}<=#2005/03/31#"
        << "titulo='Pedidos realizados entre 01/03/2005 e 31/03/2005.'";
    QTest::newRow("same day")
        << "15/03/2005"
        << "15/03/2005"
        << ""
        << ""
        << "{pedidos.cancelado}=FALSE and {pedidos.data}>=#2005/03/15# and {pedidos.data}<=#2005/03/15#"
        << "titulo='Pedidos realizados entre 15/03/2005 e 15/03/2005.'";
    QTest::newRow("blank first") << "  /  /    "
                                 << "31/03/2005"
                                 << "Data inicial inválida."
                                 << "dat1"
                                 << ""
                                 << "";
    QTest::newRow("impossible first") << "31/04/2005"
                                      << "31/03/2005"
                                      << "Data inicial inválida."
                                      << "dat1"
                                      << ""
                                      << "";
    QTest::newRow("bad last") << "01/03/2005"
                              << "32/03/2005"
                              << "Data final inválida."
                              << "dat2"
                              << ""
                              << "";
    QTest::newRow("both bad") << "99/99/9999"
                              << "  /  /    "
                              << "Data inicial inválida."
                              << "dat1"
                              << ""
                              << "";
    QTest::newRow("reversed") << "02/03/2005"
                              << "01/03/2005"
                              << "Data inicial maior que data final."
                              << "dat1"
                              << ""
                              << "";
}

void TestReportWindow::salesChecks() {
    QFETCH(QString, dat1);
    QFETCH(QString, dat2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, selection);
    QFETCH(QString, formula);
    World w;
    const auto o = ReportRequests::relatorio(Report::Vendas, dat1, dat2);
    QCOMPARE(o.message, message);
    QCOMPARE(o.focus, focus);
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("rel_ven.rpt"));
        QCOMPARE(o.run->title, QStringLiteral("Varunda - Relatório de Vendas"));
        QCOMPARE(o.run->selection, selection);
        QCOMPARE(o.run->formulas, QStringList{formula});
    }
}

void TestReportWindow::otherReports_data() {
    QTest::addColumn<Report>("report");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("selection");
    QTest::newRow("price list") << Report::ListaPrecos << "rel_lis.rpt"
                                << "Varunda - Lista de Preços"
                                << "";
    QTest::newRow("stock") << Report::Estoque << "rel_est.rpt"
                           << "Varunda - Relatório de Estoque"
                           << "{produtos.controle_estoque}=TRUE";
    QTest::newRow("customers") << Report::Clientes << "rel_cli.rpt"
                               << "Varunda - Relatório de Clientes"
                               << "";
}

void TestReportWindow::otherReports() {
    QFETCH(Report, report);
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, selection);
    World w;
    // The dates do not matter to these reports.
    const auto o = ReportRequests::relatorio(report, QStringLiteral("  /  /    "), QStringLiteral("xx"));
    QVERIFY(o.run);
    QCOMPARE(o.run->file, file);
    QCOMPARE(o.run->title, title);
    QCOMPARE(o.run->selection, selection);
    QVERIFY(o.run->formulas.isEmpty());
}

void TestReportWindow::birthdayChecks_data() {
    QTest::addColumn<bool>("aniversariantes");
    QTest::addColumn<QString>("dia1");
    QTest::addColumn<QString>("dia2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("selection");

    QTest::newRow("all") << false << "  /  "
                         << "  /  "
                         << ""
                         << ""
                         << "Varunda - Mala Direta(Todos Clientes)"
                         << "";
    QTest::newRow("leap day") << true << "29/02"
                              << "31/03"
                              << ""
                              << ""
                              << "Varunda - Mala Direta(Aniversariantes)"
                              << "{clientes.data_aniv}>=#2000/02/29# and {clientes.data_aniv}<=#2000/03/31#";
    QTest::newRow("same day") << true << "10/05"
                              << "10/05"
                              << ""
                              << ""
                              << "Varunda - Mala Direta(Aniversariantes)"
                              << "{clientes.data_aniv}>=#2000/05/10# and {clientes.data_aniv}<=#2000/05/10#";
    QTest::newRow("across new year") << true << "20/12"
                                     << "10/01"
                                     << "Dia/mês inicial maior que dia/mês final."
                                     << "dia1"
                                     << ""
                                     << "";
    QTest::newRow("blank first") << true << "  /  "
                                 << "10/01"
                                 << "Dia/mês inicial inválido."
                                 << "dia1"
                                 << ""
                                 << "";
    QTest::newRow("bad first") << true << "30/02"
                               << "10/03"
                               << "Dia/mês inicial inválido."
                               << "dia1"
                               << ""
                               << "";
    QTest::newRow("bad last") << true << "01/01"
                              << "01/13"
                              << "Dia/mês final inválido."
                              << "dia2"
                              << ""
                              << "";
}

void TestReportWindow::birthdayChecks() {
    QFETCH(bool, aniversariantes);
    QFETCH(QString, dia1);
    QFETCH(QString, dia2);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, title);
    QFETCH(QString, selection);
    World w;
    const auto o = ReportRequests::etiquetas(aniversariantes, dia1, dia2);
    QCOMPARE(o.message, message);
    QCOMPARE(o.focus, focus);
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("mal_cli.rpt"));
        QCOMPARE(o.run->title, title);
        QCOMPARE(o.run->selection, selection);
    }
}

void TestReportWindow::missingFiles_data() {
    QTest::addColumn<int>("choice"); // 0..3 reports, 4 all labels, 5 birthday labels, 6 closing
    QTest::addColumn<QString>("file");
    QTest::newRow("sales") << 0 << "rel_ven.rpt";
    QTest::newRow("price list") << 1 << "rel_lis.rpt";
    QTest::newRow("stock") << 2 << "rel_est.rpt";
    QTest::newRow("customers") << 3 << "rel_cli.rpt";
    QTest::newRow("all labels") << 4 << "mal_cli.rpt";
    QTest::newRow("birthday labels") << 5 << "mal_cli.rpt";
    QTest::newRow("closing") << 6 << "fechamento.rpt";
}

void TestReportWindow::missingFiles() {
    QFETCH(int, choice);
    QFETCH(QString, file);
    World w;
    QVERIFY(QFile::remove(w.fakes.directory.file(file)));
    // Bad dates too: the file is checked first.
    const auto o =
        choice < 4   ? ReportRequests::relatorio(Report(choice), QStringLiteral("x"), QStringLiteral("y"))
        : choice < 6 ? ReportRequests::etiquetas(choice == 5, QStringLiteral("x"), QStringLiteral("y"))
                     : ReportRequests::fechamento(QStringLiteral("x"));
    QVERIFY(!o.run);
    QCOMPARE(o.message, w.missing(file));
    QCOMPARE(o.focus, QString());
}

void TestReportWindow::windowLayout() {
    World w;
    ReportWindow rel;
    QCOMPARE(rel.objectName(), QStringLiteral("rel"));
    QCOMPARE(rel.windowTitle(), QStringLiteral("Relatórios"));
    QCOMPARE(rel.Frame1->title(), QStringLiteral("Relatórios"));
    QCOMPARE(rel.Frame2->title(), QStringLiteral("Mala Direta"));
    QCOMPARE(rel.Option1->text(), QStringLiteral("Vendas entre: "));
    QCOMPARE(rel.Option2->text(), QStringLiteral("Lista de Preços"));
    QCOMPARE(rel.Option3->text(), QStringLiteral("Estoque"));
    QCOMPARE(rel.Option4->text(), QStringLiteral("Clientes"));
    QCOMPARE(rel.Option7->text(), QStringLiteral("Fechamento do dia"));
    QCOMPARE(rel.Label3->text(), QStringLiteral("Data:"));
    QCOMPARE(rel.Option5->text(), QStringLiteral("Todos Clientes"));
    QCOMPARE(rel.Option6->text(), QStringLiteral("Aniversariantes entre:"));
    QCOMPARE(rel.Command1->text(), QStringLiteral("Gerar Relatório"));
    QCOMPARE(rel.Command2->text(), QStringLiteral("Fechar"));
    QCOMPARE(rel.Command3->text(), QStringLiteral("Gerar Etiquetas"));
    QCOMPARE(rel.Command4->text(), QStringLiteral("Fechar"));
    QCOMPARE(rel.Label1->buddy(), rel.dat2);
    QCOMPARE(rel.Label2->buddy(), rel.dia2);
    QCOMPARE(rel.Label3->buddy(), rel.dat3);
    QCOMPARE(rel.dat3->mask(), QStringLiteral("##/##/####"));
    QCOMPARE(rel.dat3->objectName(), QStringLiteral("dat3"));
    QVERIFY(!rel.dat3->isEnabled());
    QVERIFY(rel.Option1->isChecked());
    QVERIFY(rel.Option5->isChecked());
    QCOMPARE(rel.dat1->mask(), QStringLiteral("##/##/####"));
    QCOMPARE(rel.dia1->mask(), QStringLiteral("##/##"));
    // Start: the month so far, today's birthdays (the fake clock reads 14/03/2026).
    QCOMPARE(rel.dat1->text(), QStringLiteral("01/03/2026"));
    QCOMPARE(rel.dat2->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(rel.dat3->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(rel.dia1->text(), QStringLiteral("14/03"));
    for (auto* c : rel.findChildren<QWidget*>())
        QVERIFY2(!c->objectName().isEmpty() || !qobject_cast<QPushButton*>(c), "unnamed button");
    // Tab order.
    QList<QWidget*> order{rel.Option1, rel.dat1, rel.dat2,     rel.Option2,  rel.Option3, rel.Option4,
                          rel.Option7, rel.dat3, rel.Command1, rel.Command2, rel.Option5, rel.Option6,
                          rel.dia1,    rel.dia2, rel.Command3, rel.Command4};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order.at(i)->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, order.at(i + 1));
    }
}

void TestReportWindow::optionsEnableDates() {
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option3->click();
    QVERIFY(!rel.dat1->isEnabled());
    QVERIFY(!rel.dat2->isEnabled());
    rel.Option1->click();
    QVERIFY(rel.dat1->isEnabled());
    QVERIFY(rel.dat2->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.dat1);
    QTRY_COMPARE(rel.dat1->selectedText(), rel.dat1->text());
    QVERIFY(!rel.dat3->isEnabled());
    rel.Option7->click();
    QVERIFY(!rel.dat1->isEnabled());
    QVERIFY(!rel.dat2->isEnabled());
    QVERIFY(rel.dat3->isEnabled());
    QCOMPARE(QApplication::focusWidget(), rel.dat3);
    QTRY_COMPARE(rel.dat3->selectedText(), rel.dat3->text());
    rel.Option4->click();
    QVERIFY(!rel.dat3->isEnabled());
    rel.Option7->click();
    rel.Option1->click();
    QVERIFY(!rel.dat3->isEnabled());
    rel.Option6->click();
    QCOMPARE(QApplication::focusWidget(), rel.dia1);
    QTRY_COMPARE(rel.dia1->selectedText(), rel.dia1->text());
}

void TestReportWindow::salesFromWindow() {
    World w;
    w.addCustomer(1, QStringLiteral("Ana"));
    w.addOrder(1, QDate(2005, 2, 28), money("1"));
    w.addOrder(1, QDate(2005, 3, 1), money("10"));
    w.addOrder(1, QDate(2005, 3, 31), money("20"));
    w.addOrder(1, QDate(2005, 4, 1), money("1"));
    ReportWindow rel;
    rel.show();
    typeInto(rel.dat1, QStringLiteral("01032005"));
    typeInto(rel.dat2, QStringLiteral("31032005"));
    QCOMPARE(rel.dat1->text(), QStringLiteral("01/03/2005"));
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Relatório de Vendas")});
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.count, 2);
    QCOMPARE(r.totals.value(QStringLiteral("total")), money("30"));
    QVERIFY(r.title.endsWith(QStringLiteral("Pedidos realizados entre 01/03/2005 e 31/03/2005.")));
}

void TestReportWindow::priceListAfterSales() {
    World w;
    w.addProduct(1, QStringLiteral("Pizza"), money("30"), true);
    w.addProduct(2, QStringLiteral("Suco"), money("5"), false);
    ReportWindow rel;
    rel.Command1->click();
    rel.Option2->click();
    rel.Command1->click();
    QCOMPARE(w.viewer.titles, (QStringList{"Varunda - Relatório de Vendas", "Varunda - Lista de Preços"}));
    const BuiltReport& r = w.viewer.shown.last();
    QCOMPARE(r.count, 2);
    QCOMPARE(r.title, QStringLiteral("Lista de Preços"));
    rel.Option3->click();
    rel.Command1->click();
    QCOMPARE(w.viewer.shown.last().records, (QList<QStringList>{{"1", "Pizza", "0"}}));
}

void TestReportWindow::refusedDateFromWindow() {
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    typeInto(rel.dat2, QStringLiteral("28022026"));
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList{QStringLiteral("Data inicial maior que data final.")});
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QCOMPARE(QApplication::focusWidget(), rel.dat1);
    QVERIFY(w.viewer.shown.isEmpty());
}

void TestReportWindow::birthdayLabelsFromWindow() {
    World w;
    w.addCustomer(1, QStringLiteral("Ana"), QStringLiteral("Recife"), QDate(2000, 2, 29));
    w.addCustomer(2, QStringLiteral("Bia"), QStringLiteral("Recife"), QDate(2000, 6, 1));
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option6->click();
    typeInto(rel.dia1, QStringLiteral("2002"));
    typeInto(rel.dia2, QStringLiteral("1003"));
    rel.Command3->click();
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Mala Direta(Aniversariantes)")});
    QCOMPARE(w.viewer.shown.first().labels.size(), 1);
    QCOMPARE(w.viewer.shown.first().labels.first().first(), QStringLiteral("Ana"));

    typeInto(rel.dia1, QStringLiteral("2012"));
    typeInto(rel.dia2, QStringLiteral("1001"));
    rel.Command3->click();
    QCOMPARE(w.fakes.messages.lastText(), QStringLiteral("Dia/mês inicial maior que dia/mês final."));
    QCOMPARE(QApplication::focusWidget(), rel.dia1);
    QCOMPARE(w.viewer.shown.size(), 1);

    rel.Option5->click();
    rel.Command3->click();
    QCOMPARE(w.viewer.titles.last(), QStringLiteral("Varunda - Mala Direta(Todos Clientes)"));
    QCOMPARE(w.viewer.shown.last().labels.size(), 2);
}

void TestReportWindow::closeButtons() {
    World w;
    for (int i = 0; i < 2; ++i) {
        ReportWindow rel;
        w.fakes.opener.onOpen = [i](QDialog* d) {
            auto* r = static_cast<ReportWindow*>(d);
            (i == 0 ? r->Command2 : r->Command4)->click();
            QVERIFY(!r->isVisible());
        };
        Services::opener().openModal(&rel);
    }
    QCOMPARE(w.fakes.opener.opened, (QStringList{"rel", "rel"}));
}

void TestReportWindow::closingChecks_data() {
    QTest::addColumn<QString>("dia");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("formula");
    QTest::newRow("day") << "05/03/2005"
                         << ""
                         << "{pedidos.data}=#2005/03/05#"
                         << "titulo='Pedidos do dia 05/03/2005.'";
    QTest::newRow("leap day") << "29/02/2028"
                              << ""
                              << "{pedidos.data}=#2028/02/29#"
                              << "titulo='Pedidos do dia 29/02/2028.'";
    QTest::newRow("blank") << "  /  /    "
                           << "Data inválida."
                           << ""
                           << "";
    QTest::newRow("half typed") << "14/03/20  "
                                << "Data inválida."
                                << ""
                                << "";
    QTest::newRow("no such day") << "29/02/2026"
                                 << "Data inválida."
                                 << ""
                                 << "";
    QTest::newRow("no such month") << "01/13/2026"
                                   << "Data inválida."
                                   << ""
                                   << "";
}

void TestReportWindow::closingChecks() {
    QFETCH(QString, dia);
    QFETCH(QString, message);
    QFETCH(QString, selection);
    QFETCH(QString, formula);
    World w;
    const auto o = ReportRequests::fechamento(dia);
    QCOMPARE(o.message, message);
    QCOMPARE(o.focus, message.isEmpty() ? QString() : QStringLiteral("dat3"));
    QCOMPARE(bool(o.run), message.isEmpty());
    if (o.run) {
        QCOMPARE(o.run->file, QStringLiteral("fechamento.rpt"));
        QCOMPARE(o.run->title, QStringLiteral("Varunda - Fechamento do dia"));
        QCOMPARE(o.run->selection, selection);
        QCOMPARE(o.run->formulas, QStringList{formula});
    }
}

void TestReportWindow::closingFromWindow_data() {
    QTest::addColumn<QString>("typed"); // digits typed into dat3; empty keeps today's date
    QTest::addColumn<QDate>("day");
    QTest::newRow("today as the window opens") << "" << QDate(2026, 3, 14);
    QTest::newRow("day before") << "13032026" << QDate(2026, 3, 13);
    QTest::newRow("day after") << "15032026" << QDate(2026, 3, 15);
    QTest::newRow("day without orders") << "01032026" << QDate(2026, 3, 1);
}

void TestReportWindow::closingFromWindow() {
    QFETCH(QString, typed);
    QFETCH(QDate, day);
    World w;
    addClosingOrders(w);
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option7->click();
    if (!typed.isEmpty())
        typeInto(rel.dat3, typed);
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.viewer.titles, QStringList{QStringLiteral("Varunda - Fechamento do dia")});
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.title,
             QStringLiteral("Fechamento do dia\nPedidos do dia ") + formatDate(day) + QStringLiteral("."));
    QCOMPARE(r.tableRows, closingRows(*w.db, day));
}

void TestReportWindow::refusedClosingDayFromWindow() {
    World w;
    ReportWindow rel;
    rel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rel));
    rel.Option7->click();
    typeInto(rel.dat3, QStringLiteral("31042026"));
    rel.Command1->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList{QStringLiteral("Data inválida.")});
    QCOMPARE(w.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    QCOMPARE(QApplication::focusWidget(), rel.dat3);
    QVERIFY(w.viewer.shown.isEmpty());
}

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
