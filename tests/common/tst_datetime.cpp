/*
 * Table-driven checks of the date and time helpers. Each parse function takes the text a masked
 * field shows and returns an optional value, which is empty when the text is refused. Each format
 * function produces that text. The rows fix the exact shape: two-digit day and month, a four-digit
 * year, colons in times and no extra characters. They also fix calendar rules such as leap years
 * and month lengths. formats() checks that what is formatted parses back to the same value.
 */
#include "datetime.h"

#include <QTest>

using namespace varunda;

class TestDateTime : public QObject {
    Q_OBJECT
private slots:
    void parseDate_data();
    void parseDate();
    void parseTime_data();
    void parseTime();
    void parseDayMonth_data();
    void parseDayMonth();
    void formats();
    void invalidFormatsEmpty();
};

// An invalid expected QDate/QTime means the text must be refused.
void TestDateTime::parseDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("ordinary") << "25/12/2024" << QDate(2024, 12, 25);
    QTest::newRow("first day") << "01/01/1999" << QDate(1999, 1, 1);
    QTest::newRow("leap day 2000") << "29/02/2000" << QDate(2000, 2, 29);
    QTest::newRow("leap day 2024") << "29/02/2024" << QDate(2024, 2, 29);
    QTest::newRow("31 of a long month") << "31/01/2024" << QDate(2024, 1, 31);

    QTest::newRow("31 April") << "31/04/2024" << QDate();
    QTest::newRow("29 Feb non-leap") << "29/02/2001" << QDate();
    // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000, above, is divisible by
    // 400 and is one.
    QTest::newRow("29 Feb 1900") << "29/02/1900" << QDate();
    QTest::newRow("month 13") << "01/13/2024" << QDate();
    QTest::newRow("day zero") << "00/01/2024" << QDate();
    // Year 0000 must be refused even though its day and month are valid.
    QTest::newRow("year zero") << "01/01/0000" << QDate();
    // A blank in any digit position, as a partly filled mask leaves it, refuses the whole text.
    QTest::newRow("blank mask") << "  /  /    " << QDate();
    QTest::newRow("half typed") << "25/12/20  " << QDate();
    QTest::newRow("short day") << "1/12/2024" << QDate();
    QTest::newRow("two-digit year") << "25/12/24" << QDate();
    QTest::newRow("trailing text") << "25/12/2024 " << QDate();
    QTest::newRow("dashes") << "25-12-2024" << QDate();
    QTest::newRow("year first") << "2024/12/25" << QDate();
    // The '+' must be refused, so a number conversion that accepts a leading sign would not be
    // enough to read the day.
    QTest::newRow("sign in digits") << "+1/12/2024" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestDateTime::parseDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> d = varunda::parseDate(text);
    // Presence is compared first, so an accepted text in a row that expects refusal fails here,
    // and so does the reverse; the dates themselves are compared only when both agree on a value.
    QCOMPARE(d.has_value(), expected.isValid());
    if (d)
        QCOMPARE(*d, expected);
}

void TestDateTime::parseTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected");

    QTest::newRow("midnight") << "00:00:00" << QTime(0, 0, 0);
    QTest::newRow("afternoon") << "14:05:09" << QTime(14, 5, 9);
    QTest::newRow("last second") << "23:59:59" << QTime(23, 59, 59);

    QTest::newRow("hour 24") << "24:00:00" << QTime();
    QTest::newRow("minute 60") << "10:60:00" << QTime();
    QTest::newRow("second 60") << "10:00:60" << QTime();
    QTest::newRow("no seconds") << "10:00" << QTime();
    QTest::newRow("single-digit hour") << "9:00:00" << QTime();
    QTest::newRow("dots") << "10.00.00" << QTime();
    QTest::newRow("blank") << "  :  :  " << QTime();
    QTest::newRow("letters") << "ab:cd:ef" << QTime();
    QTest::newRow("too long") << "10:00:000" << QTime();
}

void TestDateTime::parseTime() {
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    const std::optional<QTime> t = varunda::parseTime(text);
    QCOMPARE(t.has_value(), expected.isValid());
    if (t)
        QCOMPARE(*t, expected);
}

void TestDateTime::parseDayMonth_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    // Day and month alone come back in the year 2000, a leap year, so 29 February is accepted
    // while 30 February is still refused.
    QTest::newRow("birthday") << "07/09" << QDate(2000, 9, 7);
    QTest::newRow("29 February") << "29/02" << QDate(2000, 2, 29);
    QTest::newRow("31 December") << "31/12" << QDate(2000, 12, 31);

    QTest::newRow("30 February") << "30/02" << QDate();
    QTest::newRow("31 June") << "31/06" << QDate();
    QTest::newRow("month 00") << "10/00" << QDate();
    QTest::newRow("blank mask") << "  /  " << QDate();
    QTest::newRow("with year") << "07/09/2000" << QDate();
    QTest::newRow("single digits") << "7/9" << QDate();
}

void TestDateTime::parseDayMonth() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> d = varunda::parseDayMonth(text);
    QCOMPARE(d.has_value(), expected.isValid());
    if (d)
        QCOMPARE(*d, expected);
}

void TestDateTime::formats() {
    const QDate d(2024, 3, 7);
    QCOMPARE(formatDate(d), QStringLiteral("07/03/2024"));
    QCOMPARE(formatDayMonth(d), QStringLiteral("07/03"));
    QCOMPARE(formatSlashDate(d), QStringLiteral("2024/03/07"));
    QCOMPARE(formatTime(QTime(8, 5, 3)), QStringLiteral("08:05:03"));
    // A year below 1000 is padded with zeros to four digits.
    QCOMPARE(formatDate(QDate(999, 12, 31)), QStringLiteral("31/12/0999"));

    // What is shown reads back as the same value.
    QCOMPARE(varunda::parseDate(formatDate(d)), std::optional<QDate>(d));
    // The seconds field survives the round trip with its leading zero: 23:59:01 formats and parses
    // back unchanged.
    QCOMPARE(varunda::parseTime(formatTime(QTime(23, 59, 1))), std::optional<QTime>(QTime(23, 59, 1)));
    QCOMPARE(varunda::parseDayMonth(formatDayMonth(QDate(2000, 2, 29))),
             std::optional<QDate>(QDate(2000, 2, 29)));
}

void TestDateTime::invalidFormatsEmpty() {
    // An invalid value formats to an empty string, never to a blank mask or placeholder.
    QVERIFY(formatDate(QDate()).isEmpty());
    QVERIFY(formatDayMonth(QDate()).isEmpty());
    QVERIFY(formatSlashDate(QDate()).isEmpty());
    QVERIFY(formatTime(QTime()).isEmpty());
}

QTEST_MAIN(TestDateTime)
#include "tst_datetime.moc"
