/*
 * Checks the two stored password forms. One is the legacy scrambling by codifica_senha, tested
 * with its inverse decodifica_senha on fixed pairs and on inputs it must refuse. The other is the
 * salted hash from passwords::hash and its check. passwords::matches is tested on both forms.
 */
#include "passwords.h"

#include <QTest>

using namespace varunda;

class TestPasswords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrambling_data() {
        QTest::addColumn<QString>("clear");
        QTest::addColumn<QString>("scrambled");
        // An empty string scrambles to an empty string both ways.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("abc") << "abc"
                             << "nkp";
        // From the fifth character on the shifts turn negative and alternate 7 and 9.
        QTest::newRow("eight") << "abcdefgh"
                               << "nkpm^]`_";
        QTest::newRow("digits") << "12345678"
                                << ">;@=.-0/";
        // Codes 0x80..0x9F of the code page are not Unicode's.
        QTest::newRow("euro") << QString(QChar(0x20AC)) << QString(QChar(0x008D));
        QTest::newRow("into euro") << "s" << QString(QChar(0x20AC)); // 0x73 + 13 = 0x80
        QTest::newRow("latin-1 letter") << QStringLiteral("ç") << QString(QChar(0xE7 + 13));
    }
    void scrambling() {
        QFETCH(QString, clear);
        QFETCH(QString, scrambled);
        // Each pair is checked in both directions, so decodifica_senha must undo codifica_senha
        // exactly.
        QCOMPARE(codifica_senha(clear), std::optional<QString>(scrambled));
        QCOMPARE(decodifica_senha(scrambled), std::optional<QString>(clear));
    }

    // Each row gives a text and which direction must refuse it: encode when true, decode when
    // false.
    void unscramblable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("encode");
        QTest::newRow("243 first") << QString(QChar(243)) << true;
        QTest::newRow("247 second") << QStringLiteral("a") + QChar(247) << true;
        QTest::newRow("low fifth") << QStringLiteral("aaaa") + QChar(6) << true;
        QTest::newRow("outside code page") << QStringLiteral("Ł") << true;
        // Decoding this low code would go below zero, so it has no clear text.
        QTest::newRow("decode below zero") << QString(QChar(12)) << false;
    }
    void unscramblable() {
        QFETCH(QString, text);
        QFETCH(bool, encode);
        // Reported rather than wrapped around into another character.
        QCOMPARE(encode ? codifica_senha(text) : decodifica_senha(text), std::nullopt);
    }

    // verify compares with case, and two hashes of the same password differ, so hashes can only be
    // checked through verify or matches, never compared as strings.
    void hashing() {
        const QString h = passwords::hash(QStringLiteral("Segredo1"));
        QVERIFY(passwords::isHash(h));
        QVERIFY(!h.contains(QStringLiteral("Segredo1")));
        QVERIFY(passwords::verify(h, QStringLiteral("Segredo1")));
        QVERIFY(!passwords::verify(h, QStringLiteral("segredo1")));
        QVERIFY(passwords::hash(QStringLiteral("Segredo1")) != h); // salted
        QVERIFY(passwords::matches(h, QStringLiteral("Segredo1")));
    }

    // A scrambled value is not taken for a hash, and matches still needs the exact text: a change
    // of case or a missing character fails.
    void legacyMatching() {
        const QString stored = *codifica_senha(QStringLiteral("Abc12"));
        QVERIFY(!passwords::isHash(stored));
        QVERIFY(passwords::matches(stored, QStringLiteral("Abc12")));
        QVERIFY(!passwords::matches(stored, QStringLiteral("abc12")));
        QVERIFY(!passwords::matches(stored, QStringLiteral("Abc1")));
    }
};

// Runs without an application object, since none of these checks uses widgets.
QTEST_APPLESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
