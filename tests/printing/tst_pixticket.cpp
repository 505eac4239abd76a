#include "orderprinting.h"
#include "orderprintingworld.h"
#include "pixcode.h"
#include "printingtest.h"
#include "qrreader.h"
#include "session.h"
#include "ticketencoder.h"

#include <QRegularExpression>
#include <QTest>

// A PIX order's ticket as the printer receives it: the code for amounts of every size, read
// back from the bytes and by a real reader; the line and the message saying why when there is
// no code; and every amount on the paper in one form.

using namespace varunda;
using test::money;
using World = test::OrderPrintingWorld;

namespace {

using Fields = QList<QPair<QByteArray, QByteArray>>;

// The code's id-length-value fields; nullopt when a length runs past the end.
std::optional<Fields> parseFields(const QByteArray& text) {
    Fields fields;
    for (qsizetype i = 0; i < text.size();) {
        bool ok = false;
        const int length = text.mid(i + 2, 2).toInt(&ok);
        if (i + 4 > text.size() || !ok || i + 4 + length > text.size())
            return std::nullopt;
        fields.append({text.mid(i, 2), text.mid(i + 4, length)});
        i += 4 + length;
    }
    return fields;
}

QByteArray valueOf(const Fields& fields, const QByteArray& id) {
    for (const auto& [fieldId, value] : fields)
        if (fieldId == id)
            return value;
    return {};
}

// The data of the ESC/POS "store the QR code" command (GS ( k pL pH 49 80 48) in the bytes;
// empty when the ticket carries none.
QByteArray storedQr(const QByteArray& bytes) {
    const qsizetype at = bytes.indexOf(QByteArray("\x1d\x28\x6b", 3));
    for (qsizetype i = at; i >= 0; i = bytes.indexOf(QByteArray("\x1d\x28\x6b", 3), i + 1)) {
        if (bytes.mid(i + 5, 3) != QByteArray("\x31\x50\x30", 3))
            continue;
        const int length = quint8(bytes.at(i + 3)) + 256 * quint8(bytes.at(i + 4)) - 3;
        return bytes.mid(i + 8, length);
    }
    return {};
}

// The paper's text: the bytes without line ends and blanks, so that a wrapped line reads whole.
QString paperText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes)
        .remove(QLatin1Char('\r'))
        .remove(QLatin1Char('\n'))
        .remove(QLatin1Char(' '));
}

// A PIX order of the world's customer with one line of `subtotal` and the fee.
std::int32_t pixOrder(World& w, const char* subtotal, const char* taxa) {
    const Money total = money(subtotal) + money(taxa);
    const auto numero = w.addOrder(1, QDate(2026, 3, 14), total, false, money(taxa));
    w.addItem(numero, 12, money("1"), QStringLiteral("Pizza"), money(subtotal));
    w.db->exec(QStringLiteral("update pedidos set pagamento='P' where numero=?"), {numero});
    return numero;
}

// The receiver in the settings, and an ESC/POS printer, so that it is sent the code to draw.
void setReceiver(World& w, const QString& key, const QString& name = QStringLiteral("Pizzaria Bella"),
                 int moeda = 0) {
    w.db->exec(QStringLiteral("update geral set pix_chave=?, pix_nome=?, pix_cidade=?, moeda=?"),
               {key, name, QStringLiteral("Recife"), moeda});
    session().settings.moeda = moeda;
    session().settings.cupom = {};
    session().settings.cupom.cupom_protocolo = 1;
}

} // namespace

class TestPixTicket : public QObject {
    Q_OBJECT
private slots:
    void codeForEveryAmount_data();
    void codeForEveryAmount();
    void noCodeSaysWhy_data();
    void noCodeSaysWhy();
};

void TestPixTicket::codeForEveryAmount_data() {
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QByteArray>("amountField");
    QTest::newRow("a cent") << "0,01"
                            << "0"
                            << "0,01" << QByteArray("0.01");
    QTest::newRow("99.999,99 in all") << "99.999,98"
                                      << "0,01"
                                      << "99.999,99" << QByteArray("99999.99");
    QTest::newRow("100.000,00 in all") << "99.999,99"
                                       << "0,01"
                                       << "100.000,00" << QByteArray("100000.00");
    QTest::newRow("millions") << "1.234.567,89"
                              << "3,50"
                              << "1.234.571,39" << QByteArray("1234571.39");
}

void TestPixTicket::codeForEveryAmount() {
    QFETCH(QString, subtotal);
    QFETCH(QString, taxa);
    QFETCH(QString, total);
    QFETCH(QByteArray, amountField);
    World w;
    setReceiver(w, QStringLiteral("(11) 98765-4321"), QStringLiteral("Weißbier Æsir Œuvre"));
    const auto numero = pixOrder(w, qPrintable(subtotal), qPrintable(taxa));
    OrderPrinting().imprime(numero, 1);
    QCOMPARE(w.fakes.messages.texts(), QStringList());

    // Every amount in one form, thousands grouped: no figure of four digits before its comma.
    const QByteArray& bytes = w.port.written;
    const QList<QByteArray> lines = bytes.split('\n');
    const auto lineOf = [&lines](const QByteArray& caption) {
        for (const QByteArray& line : lines)
            if (line.trimmed().startsWith(caption))
                return line.simplified();
        return QByteArray();
    };
    QCOMPARE(lineOf("Subtotal:"), "Subtotal: " + subtotal.toLatin1());
    QCOMPARE(lineOf("Total:"), "Total: " + total.toLatin1());
    QCOMPARE(lineOf("Valor do PIX:"), "Valor do PIX: " + total.toLatin1());
    static const QRegularExpression ungrouped(QStringLiteral("[0-9]{4},[0-9]{2}"));
    QVERIFY2(!QString::fromLatin1(bytes).contains(ungrouped), bytes.constData());
    QVERIFY(!bytes.contains("Sem c"));

    // The code the printer is sent: a valid BR Code for the stored total.
    const QByteArray code = storedQr(bytes);
    const auto fields = parseFields(code);
    QVERIFY2(fields, code.constData());
    QCOMPARE(valueOf(*fields, "54"), amountField);
    QCOMPARE(valueOf(*fields, "59"), QByteArray("Weissbier AEsir OEuvre"));
    QCOMPARE(valueOf(*fields, "62"),
             "05" + QByteArray::number(QByteArray::number(numero).size()).rightJustified(2, '0') +
                 QByteArray::number(numero));
    const auto account = parseFields(valueOf(*fields, "26"));
    QVERIFY(account);
    QCOMPARE(valueOf(*account, "01"), QByteArray("+5511987654321"));
    QVERIFY(code.endsWith("6304" + valueOf(*fields, "63")));
    QCOMPARE(valueOf(*fields, "63"), PixCode::crc16(code.left(code.size() - 4)));

    const QString reader = test::qrReader();
    if (reader.isEmpty())
        QSKIP("zbarimg was not found: install the Debian package zbar-tools to read the QR code back");
    const auto modules = PixCode::qrModules(code);
    QVERIFY(modules);
    const auto read = test::readQrCodes(reader, PixCode::qrImage(*modules, 4));
    QVERIFY(read);
    QCOMPARE(*read, code);
}

// Wherever the code can't be made, the ticket prints why instead, and the operator is told.
void TestPixTicket::noCodeSaysWhy_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("why");
    QTest::newRow("no key") << ""
                            << "Pizzaria Bella" << 0 << "Chave PIX não configurada.";
    QTest::newRow("a key that is none") << "123"
                                        << "Pizzaria Bella" << 0 << "Chave PIX inválida.";
    QTest::newRow("no receiver's name") << "loja@exemplo.com.br"
                                        << "" << 0 << "Informe o nome do recebedor do PIX.";
    QTest::newRow("dollars") << "loja@exemplo.com.br"
                             << "Pizzaria Bella" << 1 << "Valores em dólar.";
}

void TestPixTicket::noCodeSaysWhy() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(int, moeda);
    QFETCH(QString, why);
    World w;
    setReceiver(w, key, name, moeda);
    const auto numero = pixOrder(w, "99.999,99", "0,01");
    OrderPrinting().imprime(numero, 1);

    const QByteArray& bytes = w.port.written;
    QVERIFY(!bytes.isEmpty());
    QVERIFY(storedQr(bytes).isEmpty());
    QVERIFY(!bytes.contains("Chave PIX:"));
    // Code page 850, as the ESC/POS printer takes it.
    QVERIFY2(paperText(bytes).contains(
                 paperText(TicketEncoder::toCodePage850(QStringLiteral("Sem código PIX: ") + why))),
             bytes.constData());
    QCOMPARE(w.fakes.messages.texts(),
             QStringList{QStringLiteral("O pedido nº %1 foi impresso sem o código PIX. ").arg(numero) + why});
}

QTEST_MAIN(TestPixTicket)
#include "tst_pixticket.moc"
