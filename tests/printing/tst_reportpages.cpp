#include "printingtest.h"
#include "reportpages.h"
#include "reportpreview.h"

#include <QLabel>
#include <QPaintEngine>
#include <QSpinBox>
#include <QTest>

using namespace varunda;
using test::money;
using test::PrintingWorld;

namespace {

// A paint device that keeps each text drawn on it with its position and font, so a test
// reads a page as the printer would receive it.
struct Drawn {
    QString text;
    QPointF at; // baseline start, device units
    QFont font;
};

class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        texts.append({item.text(), painter()->transform().map(p), painter()->font()});
    }
    Type type() const override { return QPaintEngine::User; }
    QList<Drawn> texts;
};

class Recorder final : public QPaintDevice {
public:
    explicit Recorder(QSizeF size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    // Draws one page and returns its texts.
    QList<Drawn> page(const ReportPages& pages, int page) {
        engine.texts.clear();
        QPainter painter(this);
        pages.paintPage(painter, page);
        return engine.texts;
    }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return int(size_.width());
        case PdmHeight:
            return int(size_.height());
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96; // device units are layout units
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    QSizeF size_;
};

QStringList textsOf(const QList<Drawn>& drawn) {
    QStringList out;
    for (const auto& d : drawn)
        out << d.text;
    return out;
}

QList<TablePages::Column> nameAndTotal() {
    return {{60, false, true}, {40, true, false}};
}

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

int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

} // namespace

class TestReportPages : public QObject {
    Q_OBJECT
private slots:
    void everyRowOnceInOrderWithinItsPage_data();
    void everyRowOnceInOrderWithinItsPage();
    void longTextEndsInEllipsisNumbersAlignRight();
    void salesReportPagesAndPdf();
    void labelsStillDrawn();
    void previewDrawsOnlyPagesInView();
};

void TestReportPages::everyRowOnceInOrderWithinItsPage_data() {
    QTest::addColumn<int>("records");
    QTest::newRow("fits one page") << 3;
    QTest::newRow("many pages") << 60;
    QTest::newRow("none") << 0;
}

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
    const QStringList last = textsOf(device.page(*pages, pages->pageCount() - 1));
    QCOMPARE(last.mid(last.size() - 3),
             (QStringList{"Total geral", "999,00", QStringLiteral("Pedidos: %1").arg(records)}));
    QCOMPARE(pages->pageCount() > 1, records > 5);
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
    QCOMPARE(drawn.size(), 6);
    const Drawn& name = drawn.at(2);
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
    QVERIFY(reports::run({QStringLiteral("rel_ven.rpt"), QStringLiteral("t"), {}, {"titulo='Tudo'"}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.count, 150);
    QVERIFY2(r.pages->pageCount() >= 3, qPrintable(QString::number(r.pages->pageCount())));
    Recorder device(r.pages->pageSize());
    int records = 0;
    for (int p = 0; p < r.pages->pageCount(); ++p) {
        const QStringList texts = textsOf(device.page(*r.pages, p));
        if (p > 0)
            QCOMPARE(texts.mid(0, 6), r.headings);
        records += int(texts.count(QStringLiteral("Ana")));
    }
    QCOMPARE(records, 150);
    const QString path = w.fakes.directory.file(QStringLiteral("vendas.pdf"));
    QVERIFY(reports::savePdf(r, path));
    QCOMPARE(pdfPages(path), r.pages->pageCount());
}

void TestReportPages::labelsStillDrawn() {
    PrintingWorld w(QFINDTESTDATA("../../forms"));
    w.addCustomer(1, QStringLiteral("Caio"), QStringLiteral("Recife"));
    QVERIFY(reports::run({QStringLiteral("mal_cli.rpt"), QStringLiteral("x"), {}, {}}));
    const BuiltReport& r = w.viewer.shown.first();
    QCOMPARE(r.pages->pageCount(), 1);
    Recorder device(r.pages->pageSize());
    QVERIFY(textsOf(device.page(*r.pages, 0)).join(QLatin1Char(' ')).contains(QStringLiteral("Caio")));
}

void TestReportPages::previewDrawsOnlyPagesInView() {
    test::FakeServices fakes;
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
    QCOMPARE(preview.total->text(), QStringLiteral(" de %1").arg(pages->pageCount()));
    QVERIFY2(preview.view->pagesDrawn() >= 1 && preview.view->pagesDrawn() <= 2,
             qPrintable(QString::number(preview.view->pagesDrawn())));

    preview.pagina->setValue(30);
    QCOMPARE(preview.view->currentPage(), 29);
    preview.view->viewport()->repaint();
    QTest::keyClick(preview.view, Qt::Key_PageDown);
    preview.view->viewport()->repaint();
    QCOMPARE(preview.pagina->value(), 31);
    QTest::keyClick(preview.view, Qt::Key_End);
    preview.view->viewport()->repaint();
    QCOMPARE(preview.pagina->value(), pages->pageCount());
    // Only the pages that came into view were drawn, not the thousands of the report.
    QVERIFY2(preview.view->pagesDrawn() <= 8, qPrintable(QString::number(preview.view->pagesDrawn())));
}

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
