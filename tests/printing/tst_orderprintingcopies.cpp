/*
 * Checks how OrderPrinting lays out an order for each kind of output. Option 1 writes a ticket to
 * the fake port in World, and options 2 and 3 hand one built report to the fake viewer. Each test
 * builds a fresh World, edits the order or client rows through its database and sets the session's
 * ticket or currency settings. It then prints and compares what the port or viewer received. An
 * empty message log after a print means no error was reported.
 */
#include "loopback.h"
#include "orderprinting.h"
#include "orderprintingworld.h"
#include "pixcode.h"
#include "printingtest.h"
#include "qrreader.h"
#include "reportpages.h"
#include "session.h"
#include "ticket.h"
#include "ticketencoder.h"
#include "ticketport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using test::FakeMessages;
using test::money;
using test::receiveOne;

using test::afterFailure;
using test::storedNote;
using FakePort = test::FakeTicketPort;
using World = test::OrderPrintingWorld;

// The ticket at the settings' width, copies printed again and cancelled orders, and the
// address's complement on the forms.
class TestOrderPrintingCopies : public QObject {
    Q_OBJECT

private slots:
    void ticketAtSettingsWidth_data();
    void ticketAtSettingsWidth();
    void testTicketAtSettingsWidth();
    void reprintedTicket_data();
    void reprintedTicket();
    void headedForms_data();
    void headedForms();
    void complementOnForms();
};

// A stored width of 40 is not one of the accepted widths, so the ticket falls back to 48 columns;
// every other row prints at the width stored.
void TestOrderPrintingCopies::ticketAtSettingsWidth_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("columns");
    QTest::newRow("48") << 48 << 48;
    QTest::newRow("42") << 42 << 42;
    QTest::newRow("32") << 32 << 32;
    QTest::newRow("a width no printer has") << 40 << 48;
}

void TestOrderPrintingCopies::ticketAtSettingsWidth() {
    QFETCH(int, stored);
    QFETCH(int, columns);
    World w;
    // The complement is 45 characters, longer than 32 or 42 columns, so at those widths it must be
    // broken for the widest-line check below to hold.
    w.db->exec(QStringLiteral("update clientes set complemento=?"),
               {"Em frente ao mercadinho, casa de muro amarelo"});
    session().settings.cupom.cupom_colunas = stored;
    OrderPrinting().imprime(w.numero, 1);
    QCOMPARE(w.fakes.messages.log.size(), 0);
    // The expected bytes come from loading the same order and laying it out at the row's column
    // count, so only the width taken from settings can make them differ.
    QCOMPARE(w.port.written, ticketBytes(ticketLines(*loadTicket(*w.db, w.numero), columns)));
    int widest = 0;
    // Lines end in \r\n, so after splitting on '\n' each piece keeps its '\r' and one is taken
    // off. The empty piece after the last '\n' gives -1 and never wins, and the widest line must
    // fill the width exactly.
    for (const QByteArray& line : w.port.written.split('\n'))
        widest = std::max(widest, int(line.size()) - 1);
    QCOMPARE(widest, columns);
}

void TestOrderPrintingCopies::testTicketAtSettingsWidth() {
    World w;
    // For every supported width the test ticket is compared whole. Its rule of dashes must then be
    // exactly that width, since a run of columns + 1 dashes would mean it ran over.
    for (const int columns : TicketWidths) {
        // The port still holds what the previous width wrote, so it is emptied before each print.
        w.port.written.clear();
        const TicketSettings settings{0, QStringLiteral("LPT1:"), false, false, columns};
        QVERIFY(OrderPrinting().imprimeTeste(settings).done());
        QCOMPARE(w.port.written, ticketBytes(testTicketLines(QStringLiteral("Texto simples"),
                                                             QStringLiteral("LPT1:"), columns)));
        QVERIFY(w.port.written.contains(QByteArray(columns, '-') + "\r\n"));
        QVERIFY(!w.port.written.contains(QByteArray(columns + 1, '-')));
    }
}

void TestOrderPrintingCopies::reprintedTicket_data() {
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("cancelado");
    QTest::newRow("plain text") << 0 << false;
    QTest::newRow("Epson, cancelled") << 1 << true;
}

// Printed again, the ticket is the first with its "2ª VIA" line, and nothing stored changes.
void TestOrderPrintingCopies::reprintedTicket() {
    QFETCH(int, protocol);
    QFETCH(bool, cancelado);
    World w;
    w.db->exec(QStringLiteral("update pedidos set cancelado=?, motivo=? where numero=?"),
               {cancelado, QStringLiteral("Endereço não encontrado"), w.numero});
    session().settings.cupom = {protocol, QString(), false, false, 42};
    // Snapshots every column of every row in the four tables as text, with NULL as "(null)".
    // Comparing the snapshots before and after shows that printing either copy changes nothing
    // stored.
    const auto rows = [&w] {
        QStringList out;
        for (const char* table : {"pedidos", "itens_pedido", "saidas", "clientes"}) {
            auto q = w.db->query(QStringLiteral("select * from %1").arg(QLatin1String(table)));
            while (q.next())
                for (int i = 0; i < q.columnCount(); ++i)
                    out << q.text(q.columnName(i)).value_or(QStringLiteral("(null)"));
        }
        return out;
    };
    const QStringList before = rows();
    OrderPrinting().imprime(w.numero, 1);
    const QByteArray first = w.port.written;
    w.port.written.clear();
    // The same order printed as PrintCopy::Second; the print above used the default copy.
    OrderPrinting().imprime(w.numero, 1, nullptr, PrintCopy::Second);
    const QByteArray second = w.port.written;
    QCOMPARE(w.fakes.messages.log.size(), 0);
    QCOMPARE(rows(), before);

    // The byte after the 2 differs between protocol 0 and protocol 1. The 18 blanks match (42 - 6)
    // / 2 for a six-character heading at the 42 columns set above.
    const QByteArray heading = QByteArray(18, ' ') + (protocol ? "2\xa6 VIA\r\n" : "2\xaa VIA\r\n");
    QCOMPARE(second.count(heading), 1);
    // Taking the one heading out of the second copy must leave the first copy byte for byte, so
    // the heading is the only difference.
    QCOMPARE(QByteArray(second).remove(second.indexOf(heading), heading.size()), first);
    QCOMPARE(first.contains("CANCELADO\r\n"), cancelado);
    // The reason is matched only up to "Endere", before its first accented letter, so the check
    // does not depend on how that letter is encoded.
    QCOMPARE(first.contains("Motivo: Endere"), cancelado);
}

void TestOrderPrintingCopies::headedForms_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QVariant>("cancelado");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("heading");
    // cancelado is a QVariant so that a row can store NULL. The heading column is the expected
    // second line of the title: its parts are joined by " - ", and the reason appears only for a
    // cancelled order, as the "Antigo" row shows.
    QTest::newRow("first copy") << 2 << 0 << false << QVariant(false) << ""
                                << "";
    QTest::newRow("null reads as not cancelled") << 3 << 0 << false << QVariant() << "Antigo"
                                                 << "";
    QTest::newRow("second copy") << 2 << 0 << true << QVariant(false) << ""
                                 << "2ª VIA";
    QTest::newRow("second copy, half sheet, dollars") << 3 << 1 << true << QVariant(false) << ""
                                                      << "2ª VIA";
    QTest::newRow("cancelled") << 2 << 1 << false << QVariant(true) << "Cliente desistiu"
                               << "CANCELADO - Motivo: Cliente desistiu";
    QTest::newRow("cancelled, no reason") << 3 << 0 << false << QVariant(true) << ""
                                          << "CANCELADO";
    QTest::newRow("cancelled, printed again") << 2 << 0 << true << QVariant(true) << "Pedido em dobro"
                                              << "2ª VIA - CANCELADO - Motivo: Pedido em dobro";
}

void TestOrderPrintingCopies::headedForms() {
    QFETCH(int, option);
    QFETCH(int, moeda);
    QFETCH(bool, second);
    QFETCH(QVariant, cancelado);
    QFETCH(QString, motivo);
    QFETCH(QString, heading);
    World w;
    session().settings.moeda = moeda;
    w.db->exec(QStringLiteral("update pedidos set cancelado=?, motivo=? where numero=?"),
               {cancelado.isNull() ? db::Param(nullptr) : db::Param(cancelado.toBool()), motivo, w.numero});
    OrderPrinting().imprime(w.numero, option, nullptr, second ? PrintCopy::Second : PrintCopy::First);
    QCOMPARE(w.fakes.messages.log.size(), 0);
    // Options 2 and 3 go to the viewer rather than the port, and each print must show exactly one
    // report.
    QCOMPARE(w.viewer.shown.size(), 1);
    const BuiltReport& r = w.viewer.shown.first();
    const QString title =
        QStringLiteral("Pedido nº %1").arg(w.numero) + (moeda ? QStringLiteral(" (US$)") : QString());
    // The title is the order number, with " (US$)" when moeda is nonzero, and any heading goes on
    // a second line.
    QCOMPARE(r.title, heading.isEmpty() ? title : title + QLatin1Char('\n') + heading);
    const QString text = r.pages->plainText();
    QCOMPARE(text.contains(QStringLiteral("CANCELADO")), heading.contains(QStringLiteral("CANCELADO")));
    // The body carries CANCELADO and "2ª VIA" exactly when the heading does, so those marks are
    // not confined to the title.
    QCOMPARE(text.contains(QStringLiteral("2ª VIA")), second);
    if (!heading.isEmpty())
        QVERIFY2(text.contains(heading), qPrintable(text));
}

void TestOrderPrintingCopies::complementOnForms() {
    World w;
    w.db->exec(QStringLiteral("update clientes set complemento=?"), {"Bloco C, apto 302, interfone 32"});
    // Each form option is printed in each currency. The viewer is cleared before every print, so
    // the count of one belongs to that print alone.
    for (const int option : {2, 3}) {
        for (const int moeda : {0, 1}) {
            session().settings.moeda = moeda;
            w.viewer.shown.clear();
            OrderPrinting().imprime(w.numero, option);
            QCOMPARE(w.viewer.shown.size(), 1);
            QVERIFY(w.viewer.shown.first().header.contains(
                QStringLiteral("Complemento: Bloco C, apto 302, interfone 32")));
        }
    }
}

QTEST_MAIN(TestOrderPrintingCopies)
#include "tst_orderprintingcopies.moc"
