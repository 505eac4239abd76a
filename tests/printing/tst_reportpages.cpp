/*
 * Exercises the report page layout end to end: `TablePages` built by hand, reports built by
 * `reports::run` over a `PrintingWorld` fixture, the `ReportPreview` widget, and PDFs written by
 * `reports::savePdf` or the preview. Most tests draw each page into a `Recorder` device and
 * inspect the texts it captured, with their positions and fonts, then compare those against page
 * edges, headings, furniture and column alignments. Helpers in the anonymous namespace build a
 * small orders table and read back a saved PDF's page count and title. Pages are always drawn
 * through `device.page` after the whole table has been added, since page counts are only final
 * then.
 */
#include "printingtest.h"
#include "reportpages.h"
#include "reportpreview.h"
#include "textrecorder.h"

#include <QFileInfo>
#include <QLabel>
#include <QPaintEngine>
#include <QSpinBox>
#include <QTest>

using namespace varunda;
using test::Drawn;
using test::money;
using test::PrintingWorld;
using test::Recorder;

namespace {

// Keeps only the strings of the recorded draws, in draw order, so whole pages can be compared as
// text lists.
QStringList textsOf(const QList<Drawn>& drawn) {
    QStringList out;
    for (const auto& d : drawn)
        out << d.text;
    return out;
}

// Two columns; the tests below treat the first number as a width share (60 and 40), so on a
// 400-wide page the name column ends at 4 + 392 × 0.6 = 239.2, and the second column is the
// right-aligned one.
QList<TablePages::Column> nameAndTotal() {
    return {{60, false, true}, {40, true, false}};
}

// Title paragraph, one heading row, `records` rows named "Cliente 1" to "Cliente n", a grand-total
// row and a closing paragraph. On the default 400×200 page, more than five records spill onto a
// second page.
std::shared_ptr<TablePages> ordersPages(int records, QSizeF size = {400, 200}) {
    auto pages = std::make_shared<TablePages>(size, nameAndTotal());
    pages->addParagraph(QStringLiteral("Relatório de Vendas"), TablePages::Style::Title, Qt::AlignHCenter);
    pages->addRow({QStringLiteral("Cliente"), QStringLiteral("Total")}, TablePages::RowKind::Heading);
    for (int i = 1; i <= records; ++i)
        pages->addRow({QStringLiteral("Cliente %1").arg(i), QStringLiteral("%1,00").arg(i)},
                      TablePages::RowKind::Record);
    pages->addRow({QStringLiteral("Total geral"), QStringLiteral("999,00")}, TablePages::RowKind::Total);
    pages->addParagraph(QStringLiteral("Pedidos: %1").arg(records), TablePages::Style::Bold);
    return pages;
}

// Counts page objects by their "/Type /Page" entry followed by newline, space, slash or '>'.
// Listing the followers excludes "/Type /Pages", the page-tree node, which would otherwise be
// counted as an extra page. Returns -1 when the file cannot be opened.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

// The text of the /Title entry of a PDF's document information, decoded.
QString pdfTitle(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    const QByteArray pdf = f.readAll();
    // Only the first "/Title" in the file is read; a later document information dictionary would
    // be ignored.
    qsizetype i = pdf.indexOf("/Title");
    if (i < 0)
        return QStringLiteral("<no title>");
    // Skips the six characters of "/Title" itself, then any spaces, to reach the string's opening
    // delimiter.
    i += 6;
    while (i < pdf.size() && pdf.at(i) == ' ')
        ++i;
    QByteArray bytes;
    // A hex string such as <FEFF0041> is decoded up to the next '>'.
    if (pdf.at(i) == '<') {
        bytes = QByteArray::fromHex(pdf.mid(i + 1, pdf.indexOf('>', i) - i - 1));
    } else if (pdf.at(i) == '(') {
        // A literal string may hold balanced, unescaped parentheses, so depth counts them and only
        // the ')' that brings it back to zero ends the string.
        int depth = 1;
        for (++i; i < pdf.size(); ++i) {
            char c = pdf.at(i);
            if (c == '\\') {
                c = pdf.at(++i);
                // An octal escape takes one to three digits; "\101" yields code 65.
                if (c >= '0' && c <= '7') {
                    int code = 0;
                    for (int k = 0; k < 3 && pdf.at(i) >= '0' && pdf.at(i) <= '7'; ++k, ++i)
                        code = code * 8 + (pdf.at(i) - '0');
                    // The digit loop stops one past the last digit, and the outer loop's ++i
                    // advances again, so step back once.
                    --i;
                    c = char(code);
                } else if (c == 'n') {
                    c = '\n';
                } else if (c == 'r') {
                    c = '\r';
                }
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                break;
            }
            bytes += c;
        }
    }
    // A leading FE FF byte-order mark means big-endian UTF-16, decoded two bytes per code unit.
    // Without it, the bytes are taken as Latin-1.
    if (bytes.startsWith("\xFE\xFF")) {
        QString out;
        for (qsizetype k = 2; k + 1 < bytes.size(); k += 2)
            out += QChar(char16_t((uchar(bytes.at(k)) << 8) | uchar(bytes.at(k + 1))));
        return out;
    }
    return QString::fromLatin1(bytes);
}

// The right end of a drawn text.
double rightOf(const Drawn& d, QPaintDevice* device) {
    // Right end of the text = baseline start plus advance width, measured with the font the text
    // was drawn in and the device's resolution.
    return d.at.x() + QFontMetricsF(d.font, device).horizontalAdvance(d.text);
}

// The highest of the texts drawn that read `text`.
const Drawn* find(const QList<Drawn>& drawn, const QString& text) {
    // "Highest" means smallest y, so a text repeated lower on the page (in the body or footer)
    // does not hide the topmost one.
    const Drawn* found = nullptr;
    for (const auto& d : drawn)
        if (d.text == text && (!found || d.at.y() < found->at.y()))
            found = &d;
    return found;
}

// The shop name the fixtures put on ticket lines; pages show it as furniture, and the label test
// filters it out.
const QString Shop = QStringLiteral("Pizzaria Bom Gosto");

} // namespace

// Each `_data` slot supplies rows for the test of the same name without the suffix.
class TestReportPages : public QObject {
    Q_OBJECT
private slots:
    void everyRowOnceInOrderWithinItsPage_data();
    void everyRowOnceInOrderWithinItsPage();
    void longTextEndsInEllipsisNumbersAlignRight();
    void salesReportPagesAndPdf();
    void labelsStillDrawn();
    void previewDrawsOnlyPagesInView();
    void everyPageCarriesItsFurniture_data();
    void everyPageCarriesItsFurniture();
    void sumsStandUnderTheirColumns();
    void salesReportTotalsTheFees();
    void groupHeadingRepeatsOnContinuationPage();
    void groupEndedOrStartingOnNewPageIsNotContinued();
    void labelsNeverBeginBlank();
    void labelsStayWholeOnOnePage();
    void orderFormsCarryTheShopLines_data();
    void orderFormsCarryTheShopLines();
    void savedPdfCarriesItsTitle();
    void pdfFileNameFromTitle_data();
    void pdfFileNameFromTitle();
    void qrKeptWholeBesideItsLines();
};

// Covers a single page, many pages, and a table with no records at all.
void TestReportPages::everyRowOnceInOrderWithinItsPage_data() {
    QTest::addColumn<int>("records");
    QTest::newRow("fits one page") << 3;
    QTest::newRow("many pages") << 60;
    QTest::newRow("none") << 0;
}

// For every page, checks that something is drawn and that it lies within the page height. It
// checks what opens each page, then collects the record names in drawing order and compares them
// with 1..n, which proves no row is lost, repeated or reordered across page breaks.
void TestReportPages::everyRowOnceInOrderWithinItsPage() {
    QFETCH(int, records);
    const auto pages = ordersPages(records);
    Recorder device(pages->pageSize());
    QStringList names;
    for (int p = 0; p < pages->pageCount(); ++p) {
        const auto drawn = device.page(*pages, p);
        QVERIFY(!drawn.isEmpty());
        for (const auto& d : drawn)
            QVERIFY2(d.at.y() > 0 && d.at.y() <= pages->pageSize().height(), qPrintable(d.text));
        const QStringList texts = textsOf(drawn);
        if (p == 0) {
            // Only the first page carries the title paragraph.
            QCOMPARE(texts.first(), QStringLiteral("Relatório de Vendas"));
        } else {
            // A page that goes on with the table starts with its heading again.
            QCOMPARE(texts.mid(0, 2), (QStringList{"Cliente", "Total"}));
        }
        for (const auto& t : texts)
            if (t.startsWith(QLatin1String("Cliente ")))
                names << t;
    }
    QStringList expected;
    for (int i = 1; i <= records; ++i)
        expected << QStringLiteral("Cliente %1").arg(i);
    QCOMPARE(names, expected);
    // The last page must end with the total row's two cells and the closing paragraph, even with
    // zero records.
    const QStringList last = textsOf(device.page(*pages, pages->pageCount() - 1));
    QCOMPARE(last.mid(last.size() - 3),
             (QStringList{"Total geral", "999,00", QStringLiteral("Pedidos: %1").arg(records)}));
    // Ties page breaking to the numbers: five records still fit a 200-high page with the title,
    // heading, total and paragraph, and six do not.
    QCOMPARE(pages->pageCount() > 1, records > 5);
    // `plainText` joins a row's cells with a tab.
    QVERIFY(pages->plainText().contains(QStringLiteral("Total geral\t999,00")));
}

void TestReportPages::longTextEndsInEllipsisNumbersAlignRight() {
    TablePages pages({400, 300}, nameAndTotal());
    const QString longName =
        QStringLiteral("Maria Aparecida dos Santos Figueiredo de Albuquerque Cavalcanti");
    pages.addRow({QStringLiteral("Cliente"), QStringLiteral("Total")}, TablePages::RowKind::Heading);
    pages.addRow({longName, QStringLiteral("1,00")}, TablePages::RowKind::Record);
    pages.addRow({QStringLiteral("Ana"), QStringLiteral("1.234.567,00")}, TablePages::RowKind::Record);
    Recorder device(pages.pageSize());
    const auto drawn = device.page(pages, 0);
    // Three rows of two cells give six draws in row order; indices 1, 3 and 5 are the right-hand
    // column.
    QCOMPARE(drawn.size(), 6);
    const Drawn& name = drawn.at(2);
    // The long name is cut and ended with U+2026, the horizontal ellipsis. What remains before it
    // must be a prefix of the original, and the whole must end before the first column's edge.
    QVERIFY2(name.text.endsWith(QChar(0x2026)), qPrintable(name.text));
    QVERIFY(longName.startsWith(name.text.chopped(1)));
    const QFontMetricsF metrics(name.font, &device);
    const double columnEnd = 4 + (400 - 8) * 0.6;
    QVERIFY(name.at.x() + metrics.horizontalAdvance(name.text) <= columnEnd);
    // Numbers of any length end at the same place, the column's right edge less its padding.
    const double right = 4 + (400 - 8) - 4;
    for (int i : {1, 3, 5}) {
        const Drawn& d = drawn.at(i);
        const double end = d.at.x() + QFontMetricsF(d.font, &device).horizontalAdvance(d.text);
        QVERIFY2(qAbs(end - right) < 1.0, qPrintable(QStringLiteral("%1 ends at %2").arg(d.text).arg(end)));
    }
    QCOMPARE(drawn.at(5).text, QStringLiteral("1.234.567,00"));
}

void TestReportPages::salesReportPagesAndPdf() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Ana"));
    for (int i = 0; i < 150; ++i)
        w.addOrder(1, QDate(2025, 1, 1).addDays(i), money("10"));
    // Runs the sales report with an extra parameter for its title. The fixture captures the built
    // report in `w.viewer.shown`.
    QVERIFY(reports::run({QStringLiteral("rel_ven.rpt"), QStringLiteral("t"), {}, {"titulo='Tudo'"}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.count, 150);
    QVERIFY2(r.pages->pageCount() >= 3, qPrintable(QString::number(r.pages->pageCount())));
    Recorder device(r.pages->pageSize());
    int records = 0;
    for (int p = 0; p < r.pages->pageCount(); ++p) {
        const QStringList texts = textsOf(device.page(*r.pages, p));
        // From the second page on, the first six texts repeat the report's column headings.
        if (p > 0)
            QCOMPARE(texts.mid(0, 6), r.headings);
        records += int(texts.count(QStringLiteral("Ana")));
    }
    QCOMPARE(records, 150);
    const QString path = w.fakes.directory.file(QStringLiteral("vendas.pdf"));
    QVERIFY(reports::savePdf(r, path));
    // The PDF written from the same pages has exactly as many page objects as the layout reports.
    QCOMPARE(pdfPages(path), r.pages->pageCount());
}

void TestReportPages::labelsStillDrawn() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Caio"), QStringLiteral("Recife"));
    QVERIFY(reports::run({QStringLiteral("mal_cli.rpt"), QStringLiteral("x"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    // A single customer gives one page of labels, and its name must still be among the drawn
    // texts.
    QCOMPARE(r.pages->pageCount(), 1);
    Recorder device(r.pages->pageSize());
    QVERIFY(textsOf(device.page(*r.pages, 0)).join(QLatin1Char(' ')).contains(QStringLiteral("Caio")));
}

void TestReportPages::previewDrawsOnlyPagesInView() {
    test::FakeServices fakes;
    // Three thousand records on 700×1000 pages give dozens of pages, enough that drawing them all
    // would show in `pagesDrawn`.
    const auto pages = ordersPages(3000, {700, 1000});
    QVERIFY(pages->pageCount() > 40);
    ReportPreview preview(pages,
                          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {12, 12, 12, 12},
                                      QPageLayout::Millimeter),
                          QStringLiteral("Vendas"));
    preview.resize(900, 700);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCoreApplication::processEvents();
    // The label beside the page spin box reads " de N", with N the total page count.
    QCOMPARE(preview.total->text(), QStringLiteral(" de %1").arg(pages->pageCount()));
    // After the first exposure, only the visible page and possibly its neighbour are painted.
    QVERIFY2(preview.view->pagesDrawn() >= 1 && preview.view->pagesDrawn() <= 2,
             qPrintable(QString::number(preview.view->pagesDrawn())));

    // The spin box counts from 1 and the view from 0, so 30 selects page index 29.
    preview.pagina->setValue(30);
    QCOMPARE(preview.view->currentPage(), 29);
    // Repaint is forced after each move so `pagesDrawn` counts what each position actually
    // painted.
    preview.view->viewport()->repaint();
    QTest::keyClick(preview.view, Qt::Key_PageDown);
    preview.view->viewport()->repaint();
    // PageDown advances exactly one page, from 30 to 31, and End jumps to the last.
    QCOMPARE(preview.pagina->value(), 31);
    QTest::keyClick(preview.view, Qt::Key_End);
    preview.view->viewport()->repaint();
    QCOMPARE(preview.pagina->value(), pages->pageCount());
    // Only the pages that came into view were drawn, not the thousands of the report.
    QVERIFY2(preview.view->pagesDrawn() <= 8, qPrintable(QString::number(preview.view->pagesDrawn())));
}

// Each row pairs a report file with the window title it is run under and the heading expected on
// every page. Order forms use the order number as their heading.
void TestReportPages::everyPageCarriesItsFurniture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QString>("heading");
    QTest::newRow("sales") << "rel_ven.rpt"
                           << "Varunda - Relatório de Vendas"
                           << "Relatório de Vendas";
    QTest::newRow("customers") << "rel_cli.rpt"
                               << "Varunda - Relatório de Clientes"
                               << "Relatório de Clientes";
    QTest::newRow("prices") << "rel_lis.rpt"
                            << "Varunda - Lista de Preços"
                            << "Lista de Preços";
    QTest::newRow("labels") << "mal_cli.rpt"
                            << "Varunda - Mala Direta(Todos Clientes)"
                            << "Mala Direta(Todos Clientes)";
    QTest::newRow("order form") << "pedido.rpt"
                                << "Varunda - Pedido(Papel Ofício/A4)"
                                << "Pedido nº 1";
    QTest::newRow("half-sheet order form") << "pedido_metade.rpt"
                                           << "Varunda - Pedido(Metade Papel A4)"
                                           << "Pedido nº 1";
}

void TestReportPages::everyPageCarriesItsFurniture() {
    QFETCH(QString, file);
    QFETCH(QString, windowTitle);
    QFETCH(QString, heading);
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    // The clock is fixed so the footer reads a known "Impresso em" date and time.
    w.fakes.clock.date = QDate(2026, 3, 5);
    w.fakes.clock.time = QTime(14, 30, 12);
    w.setTicketLines(Shop, QStringLiteral("Rua das Flores, 10"));
    db::Transaction fixture(*w.db);
    for (int i = 1; i <= 120; ++i)
        w.addCustomer(i, QStringLiteral("Cliente %1").arg(i), QStringLiteral("Recife"));
    const auto numero = w.addOrder(1, QDate(2026, 3, 1), money("10"));
    for (int i = 1; i <= 150; ++i) {
        // `i % 120 + 1` spreads the 150 orders over customers 1 to 120.
        w.addOrder(i % 120 + 1, QDate(2026, 3, 2), money("10"));
        w.addProduct(i, QStringLiteral("Produto %1").arg(i), money("2"), false);
        // Seventy items on the one selected order make even the order forms run past one page.
        if (i <= 70)
            w.addItem(numero, i, money("1"), QStringLiteral("Produto %1").arg(i), money("2"));
    }
    fixture.commit();
    // Order forms are run for the single first order, and the other reports for everything.
    const QString selection = file.startsWith(QLatin1String("pedido"))
                                  ? QStringLiteral("{pedidos.numero}=%1").arg(numero)
                                  : QString();
    QVERIFY(reports::run({file, windowTitle, selection, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    const int count = r.pages->pageCount();
    QVERIFY2(count > 1, qPrintable(QString::number(count)));
    Recorder device(r.pages->pageSize());
    const QString printed = QStringLiteral("Impresso em 05/03/2026 14:30");
    for (int p = 0; p < count; ++p) {
        const auto drawn = device.page(*r.pages, p);
        const QString where = QStringLiteral("page %1 of %2").arg(p + 1).arg(count);
        const Drawn* shop = find(drawn, Shop);
        const Drawn* title = find(drawn, heading);
        const Drawn* date = find(drawn, printed);
        const Drawn* number = find(drawn, QStringLiteral("Página %1 de %2").arg(p + 1).arg(count));
        // All four furniture texts must be found on every page.
        QVERIFY2(shop && title && date && number, qPrintable(where));
        // Shop and title head the page, date and number close it, the body between them.
        for (const auto& d : drawn) {
            QVERIFY2(d.at.y() > 0 && d.at.y() <= r.pages->pageSize().height(), qPrintable(d.text));
            // Compares addresses, not texts, so a body row that happens to read like furniture is
            // still checked.
            if (&d == shop || &d == title || &d == date || &d == number)
                continue;
            QVERIFY2(d.at.y() > shop->at.y() && d.at.y() > title->at.y(), qPrintable(where + d.text));
            QVERIFY2(d.at.y() < date->at.y() && d.at.y() < number->at.y(), qPrintable(where + d.text));
        }
        // Shop and date sit at the left and title and page number further right.
        QVERIFY(title->at.x() > shop->at.x());
        QVERIFY(number->at.x() > date->at.x());
    }
}

void TestReportPages::sumsStandUnderTheirColumns() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Ana"));
    // The extra amount is the order's fee. Fees sum to 5 + 2,5 + 12 = 19,50 and totals to 10 +
    // 1.234,5 + 7 = 1.251,50.
    w.addOrder(1, QDate(2025, 5, 1), money("10"), false, money("5"));
    w.addOrder(1, QDate(2025, 5, 2), money("1234,5"), false, money("2,5"));
    w.addOrder(1, QDate(2025, 5, 3), money("7"), false, money("12"));
    QVERIFY(reports::run({QStringLiteral("rel_ven.rpt"), QStringLiteral("t"), {}, {"titulo='Maio'"}}));
    const BuiltReport& r = w.viewer.shown.first();
    Recorder device(r.pages->pageSize());
    const auto drawn = device.page(*r.pages, 0);
    const Drawn* fee = find(drawn, QStringLiteral("12,00"));
    const Drawn* total = find(drawn, QStringLiteral("1.234,50"));
    const Drawn* feeSum = find(drawn, QStringLiteral("19,50"));
    const Drawn* totalSum = find(drawn, QStringLiteral("1.251,50"));
    const Drawn* caption = find(drawn, QStringLiteral("Total geral"));
    QVERIFY(fee && total && feeSum && totalSum && caption);
    // Each sum ends where the amounts of its column end, on the totals' line.
    QVERIFY2(
        qAbs(rightOf(*feeSum, &device) - rightOf(*fee, &device)) < 0.5,
        qPrintable(QStringLiteral("%1 / %2").arg(rightOf(*feeSum, &device)).arg(rightOf(*fee, &device))));
    QVERIFY(qAbs(rightOf(*totalSum, &device) - rightOf(*total, &device)) < 0.5);
    // Caption and both sums share one baseline, the caption ends before the fee sum starts, and
    // the table row keeps empty cells for the two middle columns.
    QCOMPARE(feeSum->at.y(), totalSum->at.y());
    QCOMPARE(caption->at.y(), totalSum->at.y());
    QVERIFY(rightOf(*caption, &device) < feeSum->at.x());
    QCOMPARE(r.tableRows.last(), (QStringList{"Total geral", "", "", "", "19,50", "1.251,50"}));
}

void TestReportPages::salesReportTotalsTheFees() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Ana"));
    w.addCustomer(2, QStringLiteral("Bruno"));
    db::Transaction fixture(*w.db);
    for (int i = 0; i < 40; ++i)
        w.addOrder(1 + i % 2, QDate(2025, 2, 20).addDays(i), money("30"), i % 7 == 3,
                   Money::fromRaw(12500 * (i % 5)));
    fixture.commit();
    const ReportRun run{QStringLiteral("rel_ven.rpt"),
                        QStringLiteral("Varunda - Relatório de Vendas"),
                        QStringLiteral("{pedidos.cancelado}=FALSE and {pedidos.data}>=#2025/03/01# and "
                                       "{pedidos.data}<=#2025/03/20#"),
                        {QStringLiteral("titulo='Março'")}};
    QVERIFY(reports::run(run));
    const BuiltReport& r = w.viewer.shown.first();
    // The expected fee sum and row count come straight from the database with the same filter as
    // the report's selection.
    auto stored = w.db->query(QStringLiteral("select sum(taxa) as fees, count(*) as n from pedidos where "
                                             "cancelado = ? and data >= ? and data <= ?"),
                              {false, QDate(2025, 3, 1), QDate(2025, 3, 20)});
    QVERIFY(stored.next());
    const Money fees = stored.money(u"fees").value_or(Money());
    QVERIFY(fees > Money());
    QCOMPARE(r.count, int(stored.integer(u"n").value_or(0)));
    QCOMPARE(r.totals.value(QStringLiteral("taxa")), fees);
    // The sum is shown with thousands separators and two decimals, both in the totals row's fifth
    // cell and drawn on the last page.
    const QString shown = fees.format(u"###,##0.00");
    QCOMPARE(r.tableRows.last().value(4), shown);
    Recorder device(r.pages->pageSize());
    QVERIFY(find(device.page(*r.pages, r.pages->pageCount() - 1), shown));
}

void TestReportPages::groupHeadingRepeatsOnContinuationPage() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    db::Transaction fixture(*w.db);
    for (int i = 1; i <= 3; ++i)
        w.addCustomer(i, QStringLiteral("Cliente %1").arg(i), QStringLiteral("Olinda"));
    // Three Olinda customers come first and 87 Recife customers follow, numbered with three digits
    // ("Cliente 004"). This way the Recife group is the one that spans pages.
    for (int i = 4; i <= 90; ++i)
        w.addCustomer(i, QStringLiteral("Cliente %1").arg(i, 3, 10, QLatin1Char('0')),
                      QStringLiteral("Recife"));
    fixture.commit();
    QVERIFY(reports::run({QStringLiteral("rel_cli.rpt"), QStringLiteral("t"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QVERIFY2(r.pages->pageCount() >= 3, qPrintable(QString::number(r.pages->pageCount())));
    Recorder device(r.pages->pageSize());
    const QStringList first = textsOf(device.page(*r.pages, 0));
    // Both group headings appear on the first page, so only the Recife group carries over.
    QVERIFY(first.contains(QStringLiteral("Cidade: Olinda")));
    QVERIFY(first.contains(QStringLiteral("Cidade: Recife")));
    for (int p = 1; p < r.pages->pageCount(); ++p) {
        const QStringList texts = textsOf(device.page(*r.pages, p));
        QCOMPARE(texts.mid(0, 6), r.headings);
        // On each later page, right after the six column headings, the open group is announced
        // again with " (continuação)".
        QCOMPARE(texts.value(6), QStringLiteral("Cidade: Recife (continuação)"));
        QVERIFY2(texts.value(9).startsWith(QLatin1String("Cliente ")), qPrintable(texts.value(9)));
    }
}

void TestReportPages::groupEndedOrStartingOnNewPageIsNotContinued() {
    using Kind = TablePages::RowKind;
    // Rows of 20 units or so on pages of 200: a page holds a handful.
    TablePages pages({400, 200}, nameAndTotal());
    pages.addRow({QStringLiteral("Cliente"), QStringLiteral("Total")}, Kind::Heading);
    int page = 0;
    QStringList firstOnPage;
    // Adds a row and, when that row pushed the table onto a new page, records the row's first cell
    // as that page's opening row.
    auto add = [&](const QStringList& cells, Kind kind) {
        pages.addRow(cells, kind);
        if (pages.pageCount() - 1 != page) {
            page = pages.pageCount() - 1;
            firstOnPage << cells.first();
        }
    };
    for (int g = 1; g <= 3; ++g) {
        add({QStringLiteral("Grupo %1").arg(g)}, Kind::Group);
        for (int i = 1; i <= 4; ++i)
            add({QStringLiteral("Cliente %1.%2").arg(g).arg(i), QStringLiteral("1,00")}, Kind::Record);
        add({QStringLiteral("Subtotal"), QStringLiteral("4,00")}, Kind::Total);
    }
    add({QStringLiteral("Total geral"), QStringLiteral("12,00")}, Kind::Total);
    QVERIFY(pages.pageCount() >= 3);
    Recorder device(pages.pageSize());
    for (int p = 1; p < pages.pageCount(); ++p) {
        const QStringList texts = textsOf(device.page(pages, p));
        const QString next = firstOnPage.value(p - 1);
        // Texts 0 and 1 are the repeated column headings, so index 2 is the first body line of the
        // page.
        QVERIFY2(texts.value(2) == next || texts.value(2).endsWith(u" (continuação)"),
                 qPrintable(texts.join(QLatin1Char('|'))));
        // Only a group that goes on is headed again: not one that begins on the page, nor
        // the grand total after the last group closed.
        if (next.startsWith(QLatin1String("Grupo")) || next == QLatin1String("Total geral"))
            QCOMPARE(texts.value(2), next);
        else
            QVERIFY2(texts.value(2).endsWith(u" (continuação)"), qPrintable(texts.join('|')));
    }
}

void TestReportPages::labelsNeverBeginBlank() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Ana"), QStringLiteral("Recife"));
    w.addCustomer(2, QStringLiteral("Bia"), QStringLiteral("Olinda"));
    w.addCustomer(3, QStringLiteral("Caio"), QStringLiteral("Recife"));
    // A name of blanks, an empty neighbourhood, no postcode.
    w.db->exec(QStringLiteral("update clientes set nome='   ', bairro='' where codigo=1"));
    w.db->exec(QStringLiteral("update clientes set bairro='', cep='' where codigo=3"));
    QVERIFY(reports::run(
        {QStringLiteral("mal_cli.rpt"), QStringLiteral("Varunda - Mala Direta(Todos Clientes)"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.labels.size(), 3);
    // Blank fields leave no line at all: Ana's label opens with her street, and Caio's last line
    // is only the city.
    QCOMPARE(r.labels, (QList<QStringList>{{"Rua 1", "12345-000 Recife"},
                                           {"Bia", "Rua 2", "Centro", "12345-000 Olinda"},
                                           {"Caio", "Rua 3", "Recife"}}));
    Recorder device(r.pages->pageSize());
    const auto drawn = device.page(*r.pages, 0);
    // The labels begin at the top of the body: the first line drawn below the page's
    // heading is the first label's first line, as high as the label's padding lets it.
    const Drawn* first = find(drawn, QStringLiteral("Rua 1"));
    QVERIFY(first);
    // Finds the highest draw that is not page furniture (shop, title, date, page number).
    double top = r.pages->pageSize().height();
    for (const auto& d : drawn)
        if (d.text != Shop && !d.text.startsWith(QLatin1String("Mala")) &&
            !d.text.startsWith(QLatin1String("Impresso")) && !d.text.startsWith(u"Página"))
            top = qMin(top, d.at.y());
    QCOMPARE(first->at.y(), top);
    const double bodyTop = furnitureHeight() / 2;
    // Below the body's top by the page's margin (4) and the label's padding (10) only; a
    // blank line before would push it a line further down.
    const double ascent = QFontMetricsF(first->font, &device).ascent();
    // Allows the margin, the padding, the font's ascent and 2 units of tolerance, which is less
    // than a full extra line.
    QVERIFY2(first->at.y() < bodyTop + 4 + 10 + ascent + 2,
             qPrintable(QStringLiteral("%1 below %2").arg(first->at.y()).arg(bodyTop)));
}

void TestReportPages::labelsStayWholeOnOnePage() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    db::Transaction fixture(*w.db);
    for (int i = 1; i <= 100; ++i)
        w.addCustomer(i, QStringLiteral("Cliente %1").arg(i, 3, 10, QLatin1Char('0')),
                      QStringLiteral("Recife"));
    fixture.commit();
    QVERIFY(reports::run({QStringLiteral("mal_cli.rpt"), QStringLiteral("x"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QVERIFY(r.pages->pageCount() >= 2);
    Recorder device(r.pages->pageSize());
    // A label's lines one under the other in the plain type, whole.
    const auto firstPage = device.page(*r.pages, 0);
    QList<const Drawn*> lines;
    for (const char* text : {"Cliente 001", "Rua 1", "Centro", "12345-000 Recife"})
        lines << find(firstPage, QString::fromUtf8(text));
    QVERIFY(!lines.contains(nullptr));
    // Lines of one label share an x and step down by one line spacing each: k = 3 lies 3 × spacing
    // below the name.
    const double spacing = QFontMetricsF(lines.first()->font, &device).lineSpacing();
    for (int k = 0; k < lines.size(); ++k) {
        QVERIFY(!lines.at(k)->font.bold());
        QCOMPARE(lines.at(k)->at.x(), lines.first()->at.x());
        QCOMPARE(lines.at(k)->at.y(), lines.first()->at.y() + k * spacing);
    }
    // The page each text was drawn on; for a label, the name line and the street line.
    QMap<QString, int> pageOf; // each line of a label: the page it is printed on
    for (int p = 0; p < r.pages->pageCount(); ++p)
        for (const auto& d : device.page(*r.pages, p))
            if (d.text.startsWith(QLatin1String("Cliente ")) || d.text.startsWith(QLatin1String("Rua ")))
                pageOf.insert(d.text, p);
    for (int i = 1; i <= 100; ++i) {
        const QString name = QStringLiteral("Cliente %1").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY2(pageOf.contains(name), qPrintable(name));
        // The default of -1 makes a missing street line fail the comparison, and a split label
        // shows as differing pages.
        QCOMPARE(pageOf.value(QStringLiteral("Rua %1").arg(i), -1), pageOf.value(name));
    }
}

void TestReportPages::qrKeptWholeBesideItsLines() {
    const QSizeF size(600, 400);
    TablePages pages(size, {{100, false, true}});
    // Rows down to where the code no longer fits below them.
    for (int i = 0; i < 18; ++i)
        pages.addRow({QStringLiteral("Linha %1").arg(i)}, TablePages::RowKind::Record);
    // Eighteen single-cell rows still fit the 400-high page.
    QCOMPARE(pages.pageCount(), 1);
    const auto qr = PixCode::qrModules("00020126360014br.gov.bcb.pix0114+558199999888852040000");
    QVERIFY(qr);
    pages.addBesideQr({QStringLiteral("Total do pedido: 63,50"), QStringLiteral("Pagamento: PIX")}, *qr);
    // The text block beside the code does not fit under them, so it moves whole to a second page
    // rather than splitting.
    QCOMPARE(pages.pageCount(), 2);
    QVERIFY(pages.plainText().endsWith(QStringLiteral("Total do pedido: 63,50\nPagamento: PIX")));

    Recorder device(size);
    QVERIFY(!find(device.page(pages, 0), QStringLiteral("Pagamento: PIX")));
    const auto second = device.page(pages, 1);
    const Drawn* total = find(second, QStringLiteral("Total do pedido: 63,50"));
    QVERIFY(total);
    QVERIFY(find(second, QStringLiteral("Pagamento: PIX")));

    // The code stands at the page's right edge, its quiet zone level with the first line.
    QImage image(size.toSize(), QImage::Format_RGB32);
    // Gives the image the same 96-per-inch resolution the recorder measures with, so pixel
    // positions match drawn coordinates.
    image.setDotsPerMeterX(qRound(96 / 0.0254));
    image.setDotsPerMeterY(qRound(96 / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        pages.paintPage(painter, 1);
    }
    // The code's side holds its width in modules plus 4 quiet modules on each side, so one module
    // is side / (width + 8).
    const double module = TablePages::qrSide() / (qr->width + 8);
    // The code's right edge sits at the page's inner edge (width − 4); its first dark module
    // starts 4 modules in from its left edge.
    const double left = size.width() - 4 - TablePages::qrSide() + 4 * module;
    const double top = 4 + 4 * module;
    const QFontMetricsF metrics(total->font, &device);
    // The first line's top (baseline minus ascent) is at the margin of 4, level with the code's
    // top.
    QVERIFY(qAbs(total->at.y() - metrics.ascent() - 4) < 1);
    QVERIFY(total->at.x() + metrics.horizontalAdvance(total->text) < left - 4 * module);
    // A pixel counts as dark when its gray level is under 128.
    const auto dark = [&](double x, double y) { return qGray(image.pixel(int(x), int(y))) < 128; };
    // The finder patterns' outer corners, and white just outside them.
    QVERIFY(dark(left + module / 2, top + module / 2));
    QVERIFY(dark(left + (qr->width - 0.5) * module, top + module / 2));
    QVERIFY(dark(left + module / 2, top + (qr->width - 0.5) * module));
    QVERIFY(!dark(left - module * 1.5, top + module / 2));
    QVERIFY(!dark(left + module / 2, top - module * 1.5));
}

void TestReportPages::orderFormsCarryTheShopLines_data() {
    QTest::addColumn<QString>("file");
    for (const char* f : {"pedido.rpt", "pedido_dolar.rpt", "pedido_metade.rpt", "pedido_metade_dolar.rpt"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestReportPages::orderFormsCarryTheShopLines() {
    QFETCH(QString, file);
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    // The shop line is given leading blanks, the second ticket line is left empty, and a phone
    // line follows.
    w.setTicketLines(QStringLiteral("  ") + Shop, QString(), QStringLiteral("Fone 3333-4444"));
    w.addCustomer(1, QStringLiteral("Ana"));
    const auto numero = w.addOrder(1, QDate(2025, 5, 1), money("10"));
    w.addItem(numero, 7, money("1"), QStringLiteral("Pizza"), money("10"));
    QVERIFY(reports::run({file, QStringLiteral("t"), QStringLiteral("{pedidos.numero}=%1").arg(numero), {}}));
    const BuiltReport& r = w.viewer.shown.first();
    Recorder device(r.pages->pageSize());
    const QStringList texts = textsOf(device.page(*r.pages, 0));
    // The body opens with the shop's lines, the blank one left out, then the order's title.
    QCOMPARE(texts.mid(0, 2), (QStringList{Shop, QStringLiteral("Fone 3333-4444")}));
    QVERIFY2(texts.value(2).startsWith(QStringLiteral("Pedido nº %1").arg(numero)),
             qPrintable(texts.value(2)));
}

void TestReportPages::savedPdfCarriesItsTitle() {
    test::FakeServices fakes;
    const auto pages = ordersPages(3);
    ReportPreview preview(pages,
                          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {12, 12, 12, 12},
                                      QPageLayout::Millimeter),
                          QStringLiteral("Varunda - Relatório de Vendas"));
    const QString path = fakes.directory.file(QStringLiteral("vendas.pdf"));
    // Saving through the preview writes the PDF and logs exactly one message giving the file's
    // native absolute path.
    QVERIFY(preview.saveTo(path));
    QCOMPARE(pdfTitle(path), QStringLiteral("Varunda - Relatório de Vendas"));
    QCOMPARE(fakes.messages.log.size(), 1);
    QCOMPARE(fakes.messages.lastText(),
             QStringLiteral("Arquivo salvo em %1.")
                 .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));

    // A report saved without its preview is titled with its heading.
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    QVERIFY(reports::run(
        {QStringLiteral("rel_est.rpt"), QStringLiteral("Varunda - Relatório de Estoque"), {}, {}}));
    const QString other = w.fakes.directory.file(QStringLiteral("estoque.pdf"));
    QVERIFY(reports::savePdf(w.viewer.shown.first(), other));
    // Without a preview, the PDF title is the report heading without the window title's prefix.
    QCOMPARE(pdfTitle(other), QStringLiteral("Relatório de Estoque"));
}

void TestReportPages::pdfFileNameFromTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::newRow("sales") << "Varunda - Relatório de Vendas"
                           << "Varunda - Relatório de Vendas.pdf";
    QTest::newRow("full sheet") << "Varunda - Pedido(Papel Ofício/A4)"
                                << "Varunda - Pedido(Papel Ofício-A4).pdf";
    QTest::newRow("every unfit character") << "a/b\\c:d*e?f\"g<h>i|j"
                                           << "a-b-c-d-e-f-g-h-i-j.pdf";
}

void TestReportPages::pdfFileNameFromTitle() {
    QFETCH(QString, title);
    QFETCH(QString, file);
    QCOMPARE(pdfFileName(title), file);
}

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
