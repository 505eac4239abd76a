#include "textwrap.h"

#include <QTest>

using namespace varunda;

class TestTextWrap : public QObject {
    Q_OBJECT

private slots:
    void wrap_data();
    void wrap();
    void nothingLost_data();
    void nothingLost();
};

void TestTextWrap::wrap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("fits") << "Rua A, 1" << 10 << QStringList{"Rua A, 1"};
    QTest::newRow("exactly the width") << "0123456789" << 10 << QStringList{"0123456789"};
    QTest::newRow("empty") << "" << 10 << QStringList{""};
    QTest::newRow("blanks only") << "   " << 10 << QStringList{""};
    QTest::newRow("at the last blank") << "Rua das Flores 100" << 10 << QStringList{"Rua das", "Flores 100"};
    QTest::newRow("blank right at the width") << "0123456789 ab" << 10 << QStringList{"0123456789", "ab"};
    QTest::newRow("long word broken") << "abcdefghijklmnop" << 6 << QStringList{"abcdef", "ghijkl", "mnop"};
    QTest::newRow("long word after a short one")
        << "ab cdefghijklmn" << 6 << QStringList{"ab", "cdefgh", "ijklmn"};
    QTest::newRow("leading blanks kept when it fits") << "   Pizzaria" << 12 << QStringList{"   Pizzaria"};
    QTest::newRow("leading blanks kept on the first line")
        << "  Pizzaria Bella Napoli" << 12 << QStringList{"  Pizzaria", "Bella Napoli"};
    QTest::newRow("leading blanks give way to a long word")
        << "    abcdefghij" << 10 << QStringList{"abcdefghij"};
    QTest::newRow("doubled blanks kept inside a line")
        << "a  b  cccccc" << 6 << QStringList{"a  b", "cccccc"};
    QTest::newRow("blanks at a break dropped") << "aaaa     bbbb" << 6 << QStringList{"aaaa", "bbbb"};
    QTest::newRow("line ends are blanks")
        << "Sem\ncebola\r\ne sal" << 10 << QStringList{"Sem cebola", "e sal"};
    QTest::newRow("trailing blanks dropped") << "abc   " << 4 << QStringList{"abc"};
    QTest::newRow("width of one") << "ab c" << 1 << QStringList{"a", "b", "c"};
}

void TestTextWrap::wrap() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, expected);
    QCOMPARE(wrapText(text, width), expected);
}

void TestTextWrap::nothingLost_data() {
    QTest::addColumn<QString>("text");
    const QString long60 = QStringLiteral("Apartamento 1203 bloco B, ao lado da padaria do Seu Manoel!!");
    QTest::newRow("complement") << long60;
    QTest::newRow("one long word") << QString(95, QLatin1Char('x'));
    QTest::newRow("words and blanks")
        << QStringLiteral("  Pizza   grande de calabresa com borda recheada de catupiry   ");
}

// Every character but the blanks comes out, in order, at every width a ticket has.
void TestTextWrap::nothingLost() {
    QFETCH(QString, text);
    QString expected = text;
    expected.remove(QLatin1Char(' '));
    for (int width : {48, 42, 32, 7}) {
        const QStringList lines = wrapText(text, width);
        for (const QString& line : lines) {
            QVERIFY2(line.size() <= width, qPrintable(line));
            QVERIFY(!line.endsWith(QLatin1Char(' ')));
        }
        QCOMPARE(lines.join(QString()).remove(QLatin1Char(' ')), expected);
    }
}

QTEST_MAIN(TestTextWrap)
#include "tst_textwrap.moc"
