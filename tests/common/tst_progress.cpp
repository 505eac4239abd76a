#include "progress.h"
#include "terminalprogress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>

using varunda::Cancelled;
using varunda::Progress;

namespace {

// Every percentage and part it is told, and "stop" from a given update on.
class Recorder final : public Progress {
public:
    QList<int> percents;
    QList<int> partPercents;
    int stopAfter = -1; // updates answered before "stop"

protected:
    bool update() override {
        percents << percent();
        partPercents << partPercent();
        return stopAfter < 0 || percents.size() <= stopAfter;
    }
};

} // namespace

class TestProgress : public QObject {
    Q_OBJECT
private slots:
    void hundredOnlyAtTheEnd_data();
    void hundredOnlyAtTheEnd();
    void partsHaveTheirOwnPercent();
    void stopThrowsAndKeepsThrowing();
    void dialogCancelStopsTheWork();
    void stepBesideEndsBeforeTheStop();
    void terminalLinePerPart();
    void ctrlCStopsTheTerminalWork();
};

void TestProgress::hundredOnlyAtTheEnd_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("counted"); // units counted before finish()
    QTest::newRow("exact") << qint64(250) << qint64(250);
    QTest::newRow("one unit") << qint64(1) << qint64(1);
    QTest::newRow("more than told") << qint64(10) << qint64(15);
    QTest::newRow("nothing to do") << qint64(0) << qint64(0);
}

// However the work counts, 100% is shown once and only when it says it is done.
void TestProgress::hundredOnlyAtTheEnd() {
    QFETCH(qint64, total);
    QFETCH(qint64, counted);
    Recorder p;
    p.start(total);
    for (qint64 i = 0; i < counted; ++i)
        p.advance();
    QVERIFY(!p.percents.contains(100));
    QVERIFY(p.percent() <= 99);
    p.finish();
    p.finish();
    QCOMPARE(p.percents.count(100), 1);
    QCOMPARE(p.percents.last(), 100);
    // Shown in order, never going back.
    QVERIFY(std::is_sorted(p.percents.begin(), p.percents.end()));
}

void TestProgress::partsHaveTheirOwnPercent() {
    Recorder p;
    p.start(300);
    p.part(QStringLiteral("clientes"), 100);
    p.advance(50);
    QCOMPARE(p.partName(), QStringLiteral("clientes"));
    QCOMPARE(p.partPercent(), 50);
    QCOMPARE(p.percent(), 16);
    p.advance(50);
    p.part(QStringLiteral("pedidos"), 200);
    QCOMPARE(p.partPercent(), 0);
    p.advance(100);
    QCOMPARE(p.partPercent(), 50);
    QCOMPARE(p.percent(), 66);
    // A part named again starts its own count again, the whole goes on.
    QCOMPARE(p.partPercents.last(), 50);
}

void TestProgress::stopThrowsAndKeepsThrowing() {
    Recorder p;
    p.stopAfter = 3;
    p.start(100);
    int counted = 0;
    QVERIFY_THROWS_EXCEPTION(Cancelled, {
        for (; counted < 100; ++counted)
            p.advance();
    });
    QVERIFY(counted < 100);
    // Work that goes on counting after it was stopped is stopped again.
    QVERIFY_THROWS_EXCEPTION(Cancelled, p.advance());
    QVERIFY_THROWS_EXCEPTION(Cancelled, p.check());
    QVERIFY(!p.percents.contains(100));
}

// The real dialog shows itself once the work lasts, keeps the program answering and turns a
// click on "Cancelar" into the work's stop.
void TestProgress::dialogCancelStopsTheWork() {
    auto progress = varunda::progressDisplay().open(nullptr, QStringLiteral("Fazendo o backup..."));
    QVERIFY(varunda::longWorkRunning());
    progress->start(1000000);
    bool clicked = false;
    QProgressDialog* shown = nullptr;
    try {
        for (int i = 0; i < 1000000; ++i) {
            progress->advance();
            QThread::usleep(20);
            if (!shown)
                for (auto* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
                        shown = d;
            if (shown && !clicked) {
                QCOMPARE(shown->objectName(), QStringLiteral("progresso"));
                QCOMPARE(shown->labelText(), QStringLiteral("Fazendo o backup..."));
                auto* cancel = shown->findChild<QPushButton*>();
                QVERIFY(cancel);
                QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
                // Busy, but with an arrow that says the button can be clicked.
                progress->check();
                QVERIFY(QApplication::overrideCursor());
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
                // Clicked from the event loop the work itself keeps turning.
                QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
                clicked = true;
            }
        }
        QFAIL("the work went to its end");
    } catch (const Cancelled&) {
    }
    QVERIFY(clicked);
    QVERIFY(progress->percent() < 100);
    progress.reset();
    QVERIFY(!varunda::longWorkRunning());
    QVERIFY(!QApplication::overrideCursor());
}

// A step run beside the window always runs to its end; a stop asked for meanwhile comes after.
void TestProgress::stepBesideEndsBeforeTheStop() {
    Recorder going;
    QCOMPARE(varunda::runBeside(going, [] { return 7; }), 7);

    Recorder stopped;
    stopped.stopAfter = 0;
    std::atomic<bool> ended = false;
    QVERIFY_THROWS_EXCEPTION(Cancelled, varunda::runBeside(stopped, [&ended] {
                                 QThread::msleep(100);
                                 ended = true;
                                 return 7;
                             }));
    QVERIFY(ended);
}

namespace {

// What a terminal shows of the text: each line as it stands after its last carriage return.
QStringList screenLines(const QString& written) {
    QStringList out;
    for (const QString& line : written.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.mid(line.lastIndexOf(QLatin1Char('\r')) + 1).trimmed();
    return out;
}

} // namespace

// One line per table, each left at 100% when the next begins, an empty one too; the total
// reaches 100% only on the last.
void TestProgress::terminalLinePerPart() {
    QString written;
    {
        varunda::TerminalProgress p([&written](const QString& text) { written += text; });
        p.start(301);
        p.part(QStringLiteral("geral"), 1);
        p.advance();
        p.part(QStringLiteral("clientes"), 200);
        p.advance(100);
        QCOMPARE(screenLines(written).last(), QStringLiteral("clientes: 50% (total 33%)"));
        p.advance(100);
        p.part(QStringLiteral("cidades"), 0);
        p.part(QStringLiteral("pedidos"), 100);
        p.advance(100);
        p.finish();
    }
    QCOMPARE(screenLines(written), (QStringList{"geral: 100% (total 0%)", "clientes: 100% (total 66%)",
                                                "cidades: 100% (total 66%)", "pedidos: 100% (total 100%)"}));
    QVERIFY(written.endsWith(QLatin1Char('\n')));
    QCOMPARE(written.count(QStringLiteral("(total 100%)")), 1);
}

void TestProgress::ctrlCStopsTheTerminalWork() {
    QString written;
    varunda::TerminalProgress p([&written](const QString& text) { written += text; });
    p.start(100);
    p.part(QStringLiteral("pedidos"), 100);
    p.advance(10);
    std::raise(SIGINT);
    QVERIFY_THROWS_EXCEPTION(Cancelled, p.check());
    QVERIFY(!written.contains(QStringLiteral("100%")));
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
