/*
 * Drives the deliverers' settlement window over a fixture database and fake services (clock,
 * question boxes, report viewer, directory), and checks what it lists, sums, stamps and prints.
 * Each test builds World before OpenWindow, so the orders, rights and report forms are in place
 * when the window opens. A question box's answer is queued on the fake messages before the click
 * that asks it, and a settlement is stamped with the fake clock's time. Printed reports are
 * checked through a recorder that collects every text drawn on every page.
 */
#include "../printing/printingtest.h"
#include "../printing/textrecorder.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "settlementfixture.h"
#include "settlementwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace varunda;
using test::amount;
using test::order;
using test::OrderRow;

namespace {

// A fixed day, so the expected stamps and dates in the assertions are literal strings; Yesterday
// lets one order fall before midnight.
const QDate Today(2026, 12, 14);
const QDate Yesterday = Today.addDays(-1);

// Formats money the way the window's labels and the printed reports do, e.g. 33.33 becomes "33,33"
// under the test locale, as the literal comparisons beside each use show.
QString shown(Money m) {
    return m.format(u"###,##0.00");
}

// A shop just past midnight: Zeca brought in four orders across it, one of each way of
// paying, and Bruno one; the report forms beside the program, the deliveries right given.
struct World : test::SettlementWorld {
    test::FakeViewer viewer;
    QList<std::int32_t> zeca;

    World() {
        fakes.clock.date = Today;
        // The stamps compared later read "00:41:03", so the 627 ms must be dropped on the way into
        // the database and the messages.
        fakes.clock.time = QTime(0, 41, 3, 627); // the real clock has milliseconds
        session().rights.ped = true;
        session().rights.etg = true;
        const QDir forms(QFINDTESTDATA("../../forms"));
        for (const auto& name : forms.entryList({QStringLiteral("*.rpt")}, QDir::Files))
            QFile::copy(forms.filePath(name), fakes.directory.file(name));
        // Only this cash order gives a paid amount: 50 paid on 40 gives the "10,00" change the
        // window shows, and its 23:58 time on the day before puts it first in the list.
        zeca << add(order(Yesterday, QTime(23, 58), "D", "40", "5", amount("50")));
        zeca << add(order(Today, QTime(0, 1), "C", "33,33", "4,50"));
        zeca << add(order(Today, QTime(0, 3), "P", "25", "5"));
        // An empty way of paying is what the window shows as "Não informado". Zeca's four fees, 5
        // + 4,50 + 5 + 2, give the "16,50" expected for taxas.
        zeca << add(order(Today, QTime(0, 9), "", "20", "2"));
        // Not kept in zeca: the list shows this order as Bruno's one open order, and it is the
        // single unsettled "-" left after Zeca settles.
        add(order(Today, QTime(0, 5), "D", "99", "5", std::nullopt, 2));
    }
};

// Each page of a shown report as the printer gets it: every text drawn, in order.
QStringList printed(const BuiltReport& report) {
    QStringList out;
    test::Recorder device(report.pages->pageSize());
    for (int p = 0; p < report.pages->pageCount(); ++p)
        for (const auto& d : device.page(*report.pages, p))
            out << d.text;
    return out;
}

// Matches by prefix because an item's text carries a suffix such as " — 4 em aberto" that changes
// after settling; gives nullptr when no item matches.
QListWidgetItem* delivererItem(SettlementWindow& w, const QString& prefix) {
    for (int i = 0; i < w.entregadores->count(); ++i)
        if (w.entregadores->item(i)->text().startsWith(prefix))
            return w.entregadores->item(i);
    return nullptr;
}

// The settlement window opened over the test, Zeca chosen by the keyboard.
struct OpenWindow {
    SettlementWindow win;
    explicit OpenWindow() {
        win.show();
        // A window that fails to become active only warns here; the key presses in later tests
        // would then fail on their own assertions.
        if (!QTest::qWaitForWindowActive(&win))
            qWarning("window not active");
        win.entregadores->setCurrentItem(delivererItem(win, QStringLiteral("Zeca")));
    }
};

} // namespace

class tst_SettlementWindow : public QObject {
    Q_OBJECT

private slots:
    void showsEveryDelivererAndTheOpenOrders();
    void settleByKeyboardThenAgain();
    void declinedChangesNothing();
    void settledElsewhereMeanwhile();
    void printedSettlementShowsTheWindowsFigures();
    void settlementsReportShowsTheWindowsFigures();
    void escCloses();
    void menuFollowsTheDeliveriesRight();
};

void tst_SettlementWindow::showsEveryDelivererAndTheOpenOrders() {
    World w;
    OpenWindow o;
    SettlementWindow& win = o.win;
    QCOMPARE(win.objectName(), QStringLiteral("acerto_ent"));
    QCOMPARE(win.windowTitle(), QStringLiteral("Acerto de Entregadores"));
    QCOMPARE(win.entregadores->count(), 3);
    QCOMPARE(win.entregadores->item(0)->text(), QStringLiteral("Amaro (inativo)"));
    QCOMPARE(win.entregadores->item(1)->text(), QStringLiteral("Bruno — 1 em aberto"));
    QCOMPARE(win.entregadores->item(2)->text(), QStringLiteral("Zeca — 4 em aberto"));

    // Oldest first across midnight, with the change carried on the cash order.
    QCOMPARE(win.pedidos->rowCount(), 4);
    // The fixture's scan gives the expected order numbers, in list order, and the sums the
    // window's labels are compared with.
    const auto scan = w.scan(1);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(win.pedidos->item(r, 0)->text().toInt(), scan.numeros[r]);
    QCOMPARE(win.pedidos->item(0, 1)->text(), QStringLiteral("13/12/2026 23:58"));
    QCOMPARE(win.pedidos->item(0, 3)->text(), QStringLiteral("Dinheiro"));
    // Column 6 holds the change taken out, the 50 paid minus the 40 total of the first row.
    QCOMPARE(win.pedidos->item(0, 6)->text(), QStringLiteral("10,00"));
    QCOMPARE(win.pedidos->item(3, 3)->text(), QStringLiteral("Não informado"));

    // The sum label is checked twice: once against the fixture's own sum, in the shared format,
    // and once as a literal, so both must agree.
    QCOMPARE(win.dinheiro->text(), shown(scan.dinheiro) + QStringLiteral("  (1 pedido)"));
    QCOMPARE(win.dinheiro->text(), QStringLiteral("40,00  (1 pedido)"));
    QCOMPARE(win.troco->text(), shown(scan.troco));
    QCOMPARE(win.troco->text(), QStringLiteral("10,00"));
    QCOMPARE(win.cartao->text(), QStringLiteral("33,33  (1 pedido)"));
    QCOMPARE(win.pix->text(), QStringLiteral("25,00  (1 pedido)"));
    QCOMPARE(win.naoInformado->text(), QStringLiteral("20,00  (1 pedido)"));
    QCOMPARE(win.taxas->text(), shown(scan.taxas));
    QCOMPARE(win.taxas->text(), QStringLiteral("16,50"));
    QVERIFY(win.acertar->isEnabled());

    // The inactive deliverer has nothing open: nothing to settle or print.
    win.entregadores->setCurrentRow(0);
    QCOMPARE(win.pedidos->rowCount(), 0);
    QVERIFY(!win.acertar->isEnabled());
    QVERIFY(!win.imprimir->isEnabled());
}

void tst_SettlementWindow::settleByKeyboardThenAgain() {
    World w;
    OpenWindow o;
    SettlementWindow& win = o.win;
    win.entregadores->setFocus();
    // Enter on the deliverer goes on to "Acertar"; Alt+A asks, "Não" as the default.
    QTest::keyClick(win.entregadores, Qt::Key_Return);
    // Enter on the deliverer list must move focus to "Acertar", since the Alt+A below is sent to
    // whichever widget has the focus.
    QCOMPARE(QApplication::focusWidget(), win.acertar);
    w.fakes.messages.answers.enqueue(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    // A button's key clicks it a moment later, as a click would look.
    QTRY_COMPARE(w.fakes.messages.log.size(), 2);
    const auto& asked = w.fakes.messages.log.first();
    QCOMPARE(asked.kind, test::FakeMessages::Kind::Question);
    QCOMPARE(asked.defaultButton, test::FakeMessages::Button::No);
    QVERIFY2(asked.text.startsWith(QStringLiteral("Acertar 4 pedidos de Zeca?")), qPrintable(asked.text));
    QVERIFY2(asked.text.contains(QStringLiteral("Dinheiro a entregar: 40,00")), qPrintable(asked.text));
    QCOMPARE(w.fakes.messages.lastText(),
             QStringLiteral("Acerto gravado em 14/12/2026 00:41:03: 4 pedidos."));

    auto stamped = w.acertos();
    for (auto numero : w.zeca)
        QCOMPARE(stamped.value(numero), QStringLiteral("2026-12-14 00:41:03"));
    // Exactly one order stays unsettled, Bruno's; the other four are Zeca's, stamped above.
    QCOMPARE(stamped.values().count(QStringLiteral("-")), 1); // Bruno's
    // The window now shows the settling up just done, ready to print.
    QCOMPARE(win.ver->currentText(), QStringLiteral("Acerto de 14/12/2026 00:41:03 — 4 pedidos"));
    QCOMPARE(win.pedidos->rowCount(), 4);
    QVERIFY(!win.acertar->isEnabled());
    QCOMPARE(QApplication::focusWidget(), win.imprimir);
    // Once Zeca has nothing open, his entry loses its count suffix.
    QCOMPARE(delivererItem(win, QStringLiteral("Zeca"))->text(), QStringLiteral("Zeca"));

    // A second "Acertar": nothing open, nothing asked, nothing changed.
    w.fakes.clock.time = QTime(0, 50);
    w.fakes.messages.clear();
    // Index 0 of ver is the open-orders view: after the settlement it has no rows, so "Acertar" is
    // off.
    win.ver->setCurrentIndex(0);
    QCOMPARE(win.pedidos->rowCount(), 0);
    QVERIFY(!win.acertar->isEnabled());
    // Both the shortcut and a direct call to acertar_click are tried. The 200 ms wait lets a
    // delayed click land, and the message log must still be empty with no stamp changed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    QTest::qWait(200);
    win.acertar_click();
    QVERIFY(w.fakes.messages.log.isEmpty());
    QCOMPARE(w.acertos(), stamped);
}

void tst_SettlementWindow::declinedChangesNothing() {
    World w;
    OpenWindow o;
    const auto before = w.acertos();
    // Declines the question, so the settlement must not be written.
    w.fakes.messages.answers.enqueue(false);
    o.win.acertar->click();
    // Only the question is logged; no confirmation follows a "no".
    QCOMPARE(w.fakes.messages.log.size(), 1);
    QCOMPARE(w.acertos(), before);
    QCOMPARE(o.win.pedidos->rowCount(), 4);
}

void tst_SettlementWindow::settledElsewhereMeanwhile() {
    World w;
    OpenWindow o;
    // Another desk settles Zeca's PIX order while the window shows it.
    w.db->exec(QStringLiteral("update pedidos set acerto = '2026-12-14 00:40:00' where numero = ?"),
               {w.zeca[2]});
    w.fakes.messages.answers.enqueue(true);
    o.win.acertar->click();
    // The window refuses the whole settlement, naming the order: the cash order zeca[0] stays
    // unsettled, and the outside stamp is kept as written.
    QVERIFY2(w.fakes.messages.lastText().startsWith(
                 QStringLiteral("O pedido nº %1 já foi acertado").arg(w.zeca[2])),
             qPrintable(w.fakes.messages.lastText()));
    const auto stamped = w.acertos();
    QCOMPARE(stamped.value(w.zeca[0]), QStringLiteral("-"));
    QCOMPARE(stamped.value(w.zeca[2]), QStringLiteral("2026-12-14 00:40:00"));
    // The list was read again: what is still open, with its sums.
    QCOMPARE(o.win.pedidos->rowCount(), 3);
    // After rereading, PIX has no order, shown with the plural "0 pedidos".
    QCOMPARE(o.win.pix->text(), QStringLiteral("0,00  (0 pedidos)"));
}

void tst_SettlementWindow::printedSettlementShowsTheWindowsFigures() {
    World w;
    OpenWindow o;
    SettlementWindow& win = o.win;

    // Before settling: the open orders, said to be not yet settled.
    win.imprimir->click();
    QCOMPARE(w.viewer.shown.size(), 1);
    QVERIFY2(w.viewer.shown[0].title.contains(
                 QStringLiteral("Pedidos em aberto em 14/12/2026 00:41:03 (ainda não acertados)")),
             qPrintable(w.viewer.shown[0].title));
    QCOMPARE(w.viewer.shown[0].count, 4);

    w.fakes.messages.answers.enqueue(true);
    win.acertar->click();
    // The sums are read after settling, so the expected lines use the figures of the settlement
    // just printed.
    const SettlementSums sums = win.somas();
    win.imprimir->click();
    QCOMPARE(w.viewer.shown.size(), 2);
    QCOMPARE(w.viewer.titles[1], QStringLiteral("Varunda - Acerto de entregador"));
    const BuiltReport& report = w.viewer.shown[1];
    QCOMPARE(report.count, 4);
    const QStringList page = printed(report);
    const QStringList expected{
        QStringLiteral("Acerto de 14/12/2026 00:41:03"),
        QStringLiteral("Entregador: Zeca"),
        QStringLiteral("Dinheiro a entregar: %1  (1 pedido(s) em dinheiro)").arg(shown(sums.dinheiro)),
        QStringLiteral("Troco levado: %1").arg(shown(sums.troco)),
        QStringLiteral("Cartão: %1  (1 pedido(s); nada a entregar)").arg(shown(sums.cartao)),
        QStringLiteral("PIX: %1  (1 pedido(s); nada a entregar)").arg(shown(sums.pix)),
        QStringLiteral("Forma não informada: %1  (1 pedido(s); a conferir)").arg(shown(sums.naoInformado)),
        QStringLiteral("Taxas de entrega: %1").arg(shown(sums.taxas)),
        QStringLiteral("Assinatura do entregador: Zeca")};
    for (const auto& line : expected)
        QVERIFY2(page.contains(line),
                 qPrintable(line + QStringLiteral("\n---\n") + page.join(QLatin1Char('\n'))));
    // The figures the window showed, in the same words.
    QCOMPARE(shown(sums.dinheiro), QStringLiteral("40,00"));
    QCOMPARE(shown(sums.taxas), QStringLiteral("16,50"));
    // Each order once, and the table's total row.
    for (auto numero : w.zeca)
        QCOMPARE(page.count(QString::number(numero)), 1);
    QCOMPARE(report.totals.value(QStringLiteral("total")), sums.total);
    QCOMPARE(report.totals.value(QStringLiteral("taxa")), sums.taxas);
    QCOMPARE(report.totals.value(QStringLiteral("troco")), sums.troco);
}

void tst_SettlementWindow::settlementsReportShowsTheWindowsFigures() {
    World w;
    OpenWindow o;
    SettlementWindow& win = o.win;
    w.fakes.messages.answers.enqueue(true);
    win.acertar->click();
    const SettlementSums zeca = win.somas();
    // Bruno settles a minute later; an order settled last month stays out of this month.
    w.fakes.clock.time = QTime(0, 42, 0);
    win.entregadores->setCurrentItem(delivererItem(win, QStringLiteral("Bruno")));
    w.fakes.messages.answers.enqueue(true);
    win.acertar->click();
    const SettlementSums bruno = win.somas();
    OrderRow old = order(QDate(2026, 11, 20), QTime(12, 0), "D", "500", "5");
    // Settled one second before the period's first day, so the default period must leave it out.
    old.acerto = QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59));
    w.add(old);

    // The default period runs from the first of the fake clock's month to its day.
    QCOMPARE(win.dat1->text(), QStringLiteral("01/12/2026"));
    QCOMPARE(win.dat2->text(), QStringLiteral("14/12/2026"));
    win.relatorio->click();
    QCOMPARE(w.viewer.titles.value(0), QStringLiteral("Varunda - Acertos de entregadores"));
    const BuiltReport& report = w.viewer.shown[0];
    QCOMPARE(report.records.size(), 2);
    const auto line = [](const QString& nome, const QString& quando, int pedidos, const SettlementSums& s) {
        return QStringList{nome,
                           quando,
                           QString::number(pedidos),
                           shown(s.dinheiro),
                           shown(s.troco),
                           shown(s.cartao),
                           shown(s.pix),
                           shown(s.naoInformado),
                           shown(s.taxas)};
    };
    QCOMPARE(report.records[0], line(QStringLiteral("Zeca"), QStringLiteral("14/12/2026 00:41:03"), 4, zeca));
    QCOMPARE(report.records[1],
             line(QStringLiteral("Bruno"), QStringLiteral("14/12/2026 00:42:00"), 1, bruno));
    // As printed: every figure of both lines on the page, and the totals of the period.
    const QStringList page = printed(report);
    for (const auto& record : report.records)
        for (const auto& cell : record)
            QVERIFY2(page.contains(cell),
                     qPrintable(cell + QStringLiteral("\n---\n") + page.join(QLatin1Char('\n'))));
    QCOMPARE(report.totals.value(QStringLiteral("dinheiro")), zeca.dinheiro + bruno.dinheiro);
    QCOMPARE(report.totals.value(QStringLiteral("taxas")), zeca.taxas + bruno.taxas);
    QVERIFY(page.contains(shown(zeca.dinheiro + bruno.dinheiro)));
    QVERIFY(page.contains(QStringLiteral("Acertos: 2")));

    // Enter in the period runs it too; a period that is not one is refused at its box.
    win.dat2->setText(QStringLiteral("30/11/2026"));
    win.dat2->setFocus();
    QTest::keyClick(win.dat2, Qt::Key_Return);
    QCOMPARE(w.fakes.messages.lastText(), QStringLiteral("Data inicial maior que data final."));
    QCOMPARE(QApplication::focusWidget(), win.dat1);
    QCOMPARE(w.viewer.shown.size(), 1);
    // A one-day period of 30/11 takes in the settlement at 23:59:59, so the end date covers its
    // whole day.
    win.dat1->setText(QStringLiteral("30/11/2026"));
    QTest::keyClick(win.dat1, Qt::Key_Return);
    QCOMPARE(w.viewer.shown.size(), 2);
    QCOMPARE(w.viewer.shown[1].records.size(), 1); // last month's, settled at 23:59:59 on the 30th
}

void tst_SettlementWindow::escCloses() {
    World w;
    OpenWindow o;
    QVERIFY(o.win.isVisible());
    QTest::keyClick(o.win.entregadores, Qt::Key_Escape);
    QVERIFY(!o.win.isVisible());
}

namespace {
// Counts the times the main window asks for the settlement window, instead of opening one.
class FakeLauncher final : public SettlementLauncher {
public:
    void openSettlement() override { ++opened; }
    int opened = 0;
};
} // namespace

void tst_SettlementWindow::menuFollowsTheDeliveriesRight() {
    World w;
    // A fresh main window for each value of the deliveries right, with every other right granted,
    // so only etg changes between the two runs.
    for (bool etg : {false, true}) {
        MainWindow desk;
        FakeLauncher launcher;
        desk.setSettlementLauncher(&launcher);
        AccessRights rights;
        rights.ped = rights.pro = rights.cli = rights.rel = rights.usu = true;
        rights.etg = etg;
        desk.applyRights(rights);
        QCOMPARE(desk.menuAcerto->isEnabled(), etg);
        QVERIFY(desk.menuMovimento->actions().contains(desk.menuAcerto));
        // With the right off, the entry is disabled and triggering it must not reach the launcher.
        desk.menuAcerto->trigger();
        QCOMPARE(launcher.opened, etg ? 1 : 0);
    }
}

QTEST_MAIN(tst_SettlementWindow)
#include "tst_settlementwindow.moc"
