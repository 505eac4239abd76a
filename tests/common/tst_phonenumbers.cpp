/*
 * Tests three functions from phonenumbers.h through QtTest data tables read with QFETCH.
 * normalizaNumero takes raw caller text and a local area code and returns an optional number,
 * whose digits, restricted flag and shown() text are checked. chavesDeBusca turns typed text into
 * an ordered list of lookup keys, and dddValido checks an area code. The ddd argument is the local
 * area code that shorter numbers gain and that matching longer numbers may drop.
 */
#include "phonenumbers.h"

#include <QTest>

using namespace varunda;

class TestPhoneNumbers : public QObject {
    Q_OBJECT

private slots:
    void normaliza_data();
    void normaliza();
    void keys_data();
    void keys();
    void areaCode_data();
    void areaCode();
};

void TestPhoneNumbers::normaliza_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("ddd");
    QTest::addColumn<QString>("shown"); // "-" for no usable number

    // Ten or eleven digits already carry an area code, so ddd is not prefixed.
    QTest::newRow("mobile with area code") << "11987654321"
                                           << "11"
                                           << "11987654321";
    QTest::newRow("landline with area code") << "5133334444"
                                             << "11"
                                             << "5133334444";
    QTest::newRow("punctuated") << "(51) 3333-4444"
                                << "11"
                                << "5133334444";
    // A leading 0 is stripped, and so is a 0 followed by a two-digit carrier: 0215133334444 gives
    // 5133334444; a +55 prefix is stripped likewise.
    QTest::newRow("leading 0") << "05133334444"
                               << "11"
                               << "5133334444";
    QTest::newRow("0, carrier and area code") << "0215133334444"
                                              << "11"
                                              << "5133334444";
    QTest::newRow("0, carrier, mobile") << "014 21 98765-4321"
                                        << "11"
                                        << "21987654321";
    QTest::newRow("country code") << "+55 51 99876-5432"
                                  << "11"
                                  << "51998765432";
    // Eight or nine digits gain ddd as a prefix; with an empty ddd they stay as typed.
    QTest::newRow("local 8 gets the local code") << "33334444"
                                                 << "11"
                                                 << "1133334444";
    QTest::newRow("local 9 gets the local code") << "987654321"
                                                 << "51"
                                                 << "51987654321";
    QTest::newRow("local without a local code") << "33334444"
                                                << ""
                                                << "33334444";
    // P, O and PRIVATE, matched after trimming and in either case as " o " shows, give a
    // restricted number whose shown() is the fixed restricted text.
    QTest::newRow("private P") << "P"
                               << "11"
                               << "Número restrito";
    QTest::newRow("unavailable O") << " o "
                                   << "11"
                                   << "Número restrito";
    QTest::newRow("PRIVATE") << "PRIVATE"
                             << "11"
                             << "Número restrito";
    // Too few digits, too many digits or none at all give no value, which the table writes as "-".
    QTest::newRow("too short") << "1234"
                               << "11"
                               << "-";
    QTest::newRow("too long") << "123456789012345"
                              << "11"
                              << "-";
    QTest::newRow("no digits") << "NO NUMBER"
                               << "11"
                               << "-";
    QTest::newRow("empty") << ""
                           << "11"
                           << "-";
    // Whatever else a line carries, only its digits are kept.
    QTest::newRow("text around digits") << "51'; delete from clientes; --33334444"
                                        << "11"
                                        << "5133334444";
}

void TestPhoneNumbers::normaliza() {
    QFETCH(QString, raw);
    QFETCH(QString, ddd);
    QFETCH(QString, shown);
    const auto number = normalizaNumero(raw, ddd);
    // shown() is compared for every row; digits must equal it for unrestricted numbers and be
    // empty for restricted ones.
    QCOMPARE(number ? number->shown() : QStringLiteral("-"), shown);
    if (number && !number->restricted) {
        QCOMPARE(number->digits, shown);
    } else if (number) {
        QVERIFY(number->digits.isEmpty());
    }
}

void TestPhoneNumbers::keys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ddd");
    QTest::addColumn<QStringList>("keys");

    // Each list starts with the typed digits; an 8 or 9 digit number adds the form with ddd in
    // front, and a 10 or 11 digit number that begins with ddd adds the form without it.
    QTest::newRow("8 digits") << "33334444"
                              << "11" << QStringList{"33334444", "1133334444"};
    QTest::newRow("9 digits") << "987654321"
                              << "11" << QStringList{"987654321", "11987654321"};
    QTest::newRow("10 with the local code") << "1133334444"
                                            << "11" << QStringList{"1133334444", "33334444"};
    QTest::newRow("11 with the local code") << "11987654321"
                                            << "11" << QStringList{"11987654321", "987654321"};
    // A number from another area gives only itself.
    QTest::newRow("10 of another area") << "2133334444"
                                        << "11" << QStringList{"2133334444"};
    QTest::newRow("11 of another area") << "21987654321"
                                        << "11" << QStringList{"21987654321"};
    QTest::newRow("8 without a local code") << "33334444"
                                            << "" << QStringList{"33334444"};
    // An invalid ddd such as "0" acts as no local code.
    QTest::newRow("invalid local code ignored") << "33334444"
                                                << "0" << QStringList{"33334444"};
    QTest::newRow("short customer number") << "42"
                                           << "11" << QStringList{"42"};
    QTest::newRow("mask blanks") << "1133334444 "
                                 << "11" << QStringList{"1133334444", "33334444"};
    // Input of only blanks gives an empty list.
    QTest::newRow("nothing") << "           "
                             << "11" << QStringList{};
    // Non-digits are dropped before keys are built; "333311" has six digits, so no area-code
    // variant is added.
    QTest::newRow("only digits reach a key") << "3333' or '1'='1"
                                             << "11" << QStringList{"333311"};
}

void TestPhoneNumbers::keys() {
    QFETCH(QString, typed);
    QFETCH(QString, ddd);
    QFETCH(QStringList, keys);
    // The comparison is element by element, so key order matters.
    QCOMPARE(chavesDeBusca(typed, ddd), keys);
}

void TestPhoneNumbers::areaCode_data() {
    QTest::addColumn<QString>("ddd");
    QTest::addColumn<bool>("valid");
    // In these rows two digits not starting with 0 pass, while a leading 0, the wrong length,
    // letters and empty text fail.
    QTest::newRow("11") << "11" << true;
    QTest::newRow("99") << "99" << true;
    QTest::newRow("01") << "01" << false;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("111") << "111" << false;
    QTest::newRow("letters") << "ab" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPhoneNumbers::areaCode() {
    QFETCH(QString, ddd);
    QFETCH(bool, valid);
    QCOMPARE(dddValido(ddd), valid);
}

QTEST_MAIN(TestPhoneNumbers)
#include "tst_phonenumbers.moc"
