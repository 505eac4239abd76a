/*
 * Checks how DistrictFees turns a customer's district name into the fee an order takes. Each test
 * builds a fresh program database under FakeServices, fills the bairros table and asks
 * DistrictFees for the fee, with a general fee to fall back on. The data rows show which spellings
 * reach a stored district: other letter case, missing or other accents, blanks around or doubled
 * inside, and either Unicode normal form. They also show which fall back: unknown names, a name's
 * start, or blanks. A stored null fee falls back too, while a stored zero is the district's own.
 * The upgrade test drops bairros, sets the level back to 118 and checks that schema::atualiza_base
 * makes the table again, with its limits.
 */
#include "database.h"
#include "districtfees.h"
#include "fakes.h"
#include "schema.h"
#include "testdb.h"

#include <QtTest>

using namespace varunda;

// The fee a customer's district gives an order, on either engine.
class tst_DistrictFees : public QObject {
    Q_OBJECT

private slots:
    void feeOfDistrict_data();
    void feeOfDistrict();
    void sameDistrictInEitherNormalForm_data();
    void sameDistrictInEitherNormalForm();
    void nullFeeIsNoFee();
    void upgradeFrom118AddsTable();
};

void tst_DistrictFees::feeOfDistrict_data() {
    QTest::addColumn<QString>("bairro");
    // Fees are compared as formatted text, so "7,5" stored comes back as "7,50".
    QTest::addColumn<QString>("taxa"); // what the order takes, general fee 3,00

    QTest::newRow("as stored") << "Centro"
                               << "5,00";
    QTest::newRow("small letters") << "centro"
                                   << "5,00";
    QTest::newRow("capitals") << "CENTRO"
                              << "5,00";
    QTest::newRow("without accents") << "Sao Joao"
                                     << "7,50";
    QTest::newRow("capital accents") << "SÃO JOÃO"
                                     << "7,50";
    QTest::newRow("other accents") << "são jôão"
                                   << "7,50";
    QTest::newRow("blanks around") << "  Centro \t"
                                   << "5,00";
    // Two blanks inside still find "São João", so a run of inner blanks counts as one.
    QTest::newRow("doubled blank inside") << "São  João"
                                          << "7,50";
    // Here the accent is on the stored side only: "Água Verde" is found from "Agua Verde".
    QTest::newRow("accent stored, plain typed") << "Agua Verde"
                                                << "4,25";
    QTest::newRow("fee 0,00") << "vila nova"
                              << "0,00";
    QTest::newRow("unknown district") << "Cidade Baixa"
                                      << "3,00";
    // Matching takes the whole name: a start of "Centro" does not find it.
    QTest::newRow("only the start") << "Cent"
                                    << "3,00";
    QTest::newRow("no district") << ""
                                 << "3,00";
    // A name of blanks only is treated like no name at all.
    QTest::newRow("blanks only") << "   "
                                 << "3,00";
}

void tst_DistrictFees::feeOfDistrict() {
    QFETCH(QString, bairro);
    QFETCH(QString, taxa);
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    // Each fee is parsed from text with a decimal comma and the result is dereferenced, so every
    // literal here must be a valid amount.
    const auto add = [&db](const char* name, const char* fee) {
        db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                 {QString::fromUtf8(name), *Money::parse(QString::fromUtf8(fee))});
    };
    add("Centro", "5");
    add("São João", "7,5");
    add("Vila Nova", "0");
    add("Água Verde", "4,25");

    const Money general = *Money::parse(u"3");
    QCOMPARE(DistrictFees(*db).taxa(bairro, general).format(u"##0.00"), taxa);
    // No stored district has the fee 3,00, so any other result means taxaDoBairro found the
    // district; for "vila nova" the result 0,00 gives own = true, so a zero fee is reported as
    // present, not absent.
    const bool own = taxa != QLatin1String("3,00");
    QCOMPARE(DistrictFees(*db).taxaDoBairro(bairro).has_value(), own);
}

// A name typed or pasted with its accents as combining marks (NFD) looks the same as the
// composed one (NFC) and is the same district, whichever side holds which.
void tst_DistrictFees::sameDistrictInEitherNormalForm_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("customer");
    const QString nfc = QStringLiteral("São José");
    const QString nfd = QStringLiteral("Sa\u0303o Jose\u0301");
    // Guards the data: if the two literals were equal, or the NFD one did not compose to the NFC
    // one, the rows below would test nothing.
    QVERIFY(nfc != nfd && nfd.normalized(QString::NormalizationForm_C) == nfc);
    QTest::newRow("NFC stored, NFC typed") << nfc << nfc;
    QTest::newRow("NFC stored, NFD typed") << nfc << nfd;
    QTest::newRow("NFD stored, NFC typed") << nfd << nfc;
    QTest::newRow("NFD stored, NFD typed") << nfd << nfd;
    QTest::newRow("NFC stored, NFD capitals") << nfc << QStringLiteral("SA\u0303O JOSE\u0301");
    QTest::newRow("NFD stored, plain capitals") << nfd << QStringLiteral("SAO JOSE");
    QTest::newRow("cedilla and circumflex decomposed")
        << QStringLiteral("Conceição do Lôbo") << QStringLiteral("Conceic\u0327a\u0303o do Lo\u0302bo");
}

void tst_DistrictFees::sameDistrictInEitherNormalForm() {
    QFETCH(QString, stored);
    QFETCH(QString, customer);
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
             {stored, Money::fromUnits(9)});
    // "Sao" holds fee 1 and is what the first word of these names becomes without its accent, so a
    // match on only part of the name would give 1 instead of 9.
    db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
             {"Sao", Money::fromUnits(1)});
    // The customer's district read back from the row, as the desk reads it.
    db->exec(QStringLiteral("insert into clientes (codigo, fone, nome, bairro) values (1, '1', 'Ana', ?)"),
             {customer});
    auto row = db->query(QStringLiteral("select bairro from clientes where codigo=1"));
    QVERIFY(row.next());
    const QString bairro = *row.text(u"bairro");
    // The customer's text comes back in the form it was written, so the lookup itself must bring
    // the two normal forms together.
    QCOMPARE(bairro, customer);
    QCOMPARE(DistrictFees(*db).taxa(bairro, Money::fromUnits(3)), Money::fromUnits(9));
    // Both names must reduce to the same key, whichever normal form each one uses.
    QCOMPARE(DistrictFees::key(stored), DistrictFees::key(customer));
}

void tst_DistrictFees::nullFeeIsNoFee() {
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    // The row exists, but its fee is null.
    db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"), {"Centro", nullptr});
    // A null fee counts as no fee, so the general 3 is given, not zero.
    QCOMPARE(DistrictFees(*db).taxa("Centro", Money::fromUnits(3)), Money::fromUnits(3));
}

void tst_DistrictFees::upgradeFrom118AddsTable() {
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    db->exec(QStringLiteral("drop table bairros"));
    // Sets the level the upgrade starts from and a general fee that must survive it.
    db->exec(QStringLiteral("update geral set versao = 118, taxa = ?"), {Money::fromUnits(3)});
    QVERIFY(!db->tables().contains("bairros"));

    schema::atualiza_base(*db, 118);
    // The upgrade must leave no transaction open behind it.
    QVERIFY(!db->inTransaction());

    QVERIFY(db->tables().contains("bairros"));
    auto g = db->query(QStringLiteral("select versao, taxa from geral"));
    QVERIFY(g.next());
    // After the upgrade the level is schema::Level and the general fee is still 3.
    QCOMPARE(g.integer(u"versao"), std::optional<std::int64_t>(schema::Level));
    QCOMPARE(g.money(u"taxa"), std::optional(Money::fromUnits(3)));
    QVERIFY(db->hasColumn("bairros", "bairro") && db->hasColumn("bairros", "taxa"));
    // The new table keeps the layout's rules and serves the fee at once.
    db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
             {QString(30, u'b'), Money::fromRaw(65000)});
    // A 30-character name is accepted, and typed in capitals it still finds the stored lowercase
    // one; the raw amount comes back as it was stored.
    QCOMPARE(DistrictFees(*db).taxa(QString(30, u'B'), Money::fromUnits(3)), Money::fromRaw(65000));
    // One character more, 31, is refused by the table with db::Error.
    QVERIFY_THROWS_EXCEPTION(db::Error,
                             db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                                      {QString(31, u'b'), Money()}));
    // An empty name is refused as well.
    QVERIFY_THROWS_EXCEPTION(
        db::Error,
        db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"), {"", Money()}));
}

QTEST_MAIN(tst_DistrictFees)
#include "tst_districtfees.moc"
