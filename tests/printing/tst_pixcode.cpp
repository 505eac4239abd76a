/*
 * Tests the PIX charge code: its CRC-16 text, the payload's id-length-value fields, refusals with
 * their messages, key checking and rewriting, the QR symbol and image made from the payload, and
 * the printer bytes that carry it. Payloads are read back field by field with parseFields and
 * valueOf; only payloadInTheManualsLayout pins one full text. qrReadBack hands the image to an
 * outside reader and is skipped when none is found. Each case is a data row, so a new input needs
 * only a new row.
 */
#include "pixcode.h"
#include "qrreader.h"

#include <QTest>

using namespace varunda;

Q_DECLARE_METATYPE(varunda::PixKeyKind)
Q_DECLARE_METATYPE(varunda::PixCharge)

namespace {

using Fields = QList<QPair<QByteArray, QByteArray>>;

// The parse result is used without a check, so every amount in the tables must be text
// Money::parse accepts, including the zero, negative and sub-cent ones. Refusing bad amounts is
// left to payload.
Money money(const QString& text) {
    return *Money::parse(text);
}

// Reads the code's id-length-value fields back; nullopt when a length runs past the end
// or is not two digits.
std::optional<Fields> parseFields(const QByteArray& text) {
    // Each field is a two-character id, a two-digit length and that many bytes. For example,
    // "62070503ABC" gives id "62" with value "0503ABC", and parsing that value again gives "05"
    // with "ABC". Empty text gives an empty list, not nullopt.
    Fields fields;
    qsizetype i = 0;
    while (i < text.size()) {
        if (i + 4 > text.size())
            return std::nullopt;
        bool ok = false;
        // The id itself is not checked; only the two length characters must read as a number.
        const int length = text.mid(i + 2, 2).toInt(&ok);
        if (!ok || i + 4 + length > text.size())
            return std::nullopt;
        fields.append({text.mid(i, 2), text.mid(i + 4, length)});
        i += 4 + length;
    }
    return fields;
}

// The first field with the id wins. A missing id gives an empty array, which looks the same as an
// empty value.
QByteArray valueOf(const Fields& fields, const QByteArray& id) {
    for (const auto& [fieldId, value] : fields)
        if (fieldId == id)
            return value;
    return {};
}

// The receiver from crc_data's first row, with an order number and an amount of one unit, which
// the payload writes as "1.00".
PixCharge manualCharge() {
    PixCharge c;
    c.key = QStringLiteral("123e4567-e12b-12d1-a456-426655440000");
    c.name = QStringLiteral("Fulano de Tal");
    c.city = QStringLiteral("BRASILIA");
    c.txid = QStringLiteral("ABC");
    c.amount = Money::fromUnits(1);
    return c;
}

// The error correction level written in the symbol's format information, beside the top left
// finder: its two highest bits sit at row 8, columns 0 and 1, masked with 0b10.
// L is 1, M 0, Q 3, H 2.
int errorCorrectionLevel(const QrModules& m) {
    // Read bits 0 and 0 give 0 ^ 2 = 2, which is H; bits 1 and 0 give 2 ^ 2 = 0, which is M.
    return ((int(m.at(0, 8)) << 1) | int(m.at(1, 8))) ^ 2;
}

} // namespace

class tst_PixCode : public QObject {
    Q_OBJECT
private slots:
    void crc_data();
    void crc();
    void payloadInTheManualsLayout();
    void payloadFields_data();
    void payloadFields();
    void refusals_data();
    void refusals();
    void keys_data();
    void keys();
    void qrReadBack_data();
    void qrReadBack();
    void escPos_data();
    void escPos();
};

void tst_PixCode::crc_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    // The CRC covers the text up to and including "6304", the checksum field's own id and length;
    // its four hex digits then complete that field.
    QTest::newRow("the manual's example") << QByteArray("00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-"
                                                        "a456-4266554400005204000053039865802BR5913Fulano "
                                                        "de Tal6008BRASILIA62070503***6304")
                                          << QByteArray("1D3D");
    QTest::newRow("the algorithm's check value") << QByteArray("123456789") << QByteArray("29B1");
    // With no bytes the result is the register's starting value.
    QTest::newRow("nothing") << QByteArray() << QByteArray("FFFF");
    // The result is written as four hex digits padded with zeros, as 0003 shows.
    QTest::newRow("leading zeros kept") << QByteArray("HM") << QByteArray("0003");
}

void tst_PixCode::crc() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(PixCode::crc16(bytes), expected);
}

// The manual's receiver with an amount and an order number: the manual's fields in its order,
// the amount after the currency, the checksum worked out apart.
void tst_PixCode::payloadInTheManualsLayout() {
    // Against the manual's text in crc_data, field 54 "1.00" follows field 53's currency, and the
    // order number ABC replaces "***" in field 62. These changes turn the checksum from 1D3D into
    // A3F9.
    const PixCode::Payload p = PixCode::payload(manualCharge());
    QVERIFY2(p.done(), qPrintable(p.message));
    QCOMPARE(p.text,
             QByteArray(
                 "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-42665544000052040000530398654041.00"
                 "5802BR5913Fulano de Tal6008BRASILIA62070503ABC6304A3F9"));
}

void tst_PixCode::payloadFields_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QByteArray>("keyField");
    QTest::addColumn<QByteArray>("nameField");
    QTest::addColumn<QByteArray>("cityField");
    QTest::addColumn<QByteArray>("amountField");

    const QString uuid = QStringLiteral("123e4567-e12b-12d1-a456-426655440000");
    // The name is cut to 25 characters and the city to 15, after folding and spelling out. Runs of
    // blanks become one blank, and a blank left at the end of a cut is dropped. Amounts use a
    // point and two decimals and carry no thousands separator, so "15,5" becomes 15.50.
    QTest::newRow("accents folded, case kept")
        << uuid << QStringLiteral("José Conceição Ávila") << QStringLiteral("São João")
        << QStringLiteral("15,5") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Jose Conceicao Avila") << QByteArray("Sao Joao") << QByteArray("15.50");
    // The cup and the guillemets are dropped and the tab becomes a blank. The two blanks left
    // where the cup was collapse into one.
    QTest::newRow("characters outside the set dropped")
        << uuid << QStringLiteral("Café ☕ «Bom» Gosto") << QStringLiteral("Ñandú\tCity")
        << QStringLiteral("3") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Cafe Bom Gosto") << QByteArray("Nandu City") << QByteArray("3.00");
    QTest::newRow("name and city at their lengths")
        << uuid << QStringLiteral("Pastelaria do Joao Ltda A") << QStringLiteral("Rio de Janeiro1")
        << QStringLiteral("0,01") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Pastelaria do Joao Ltda A") << QByteArray("Rio de Janeiro1") << QByteArray("0.01");
    QTest::newRow("name and city beyond their lengths")
        << uuid << QStringLiteral("Pastelaria do Joao Ltda AB") << QStringLiteral("Rio de Janeiro12")
        << QStringLiteral("99.999,99") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Pastelaria do Joao Ltda A") << QByteArray("Rio de Janeiro1") << QByteArray("99999.99");
    // Folded first, so each accented letter takes one place.
    QTest::newRow("accented, cut after folding")
        << uuid << QStringLiteral("Ângela Conceição Gonçalves Araújo") << QStringLiteral("Florianópolis SC")
        << QStringLiteral("1.234,5") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Angela Conceicao Goncalve") << QByteArray("Florianopolis S") << QByteArray("1234.50");
    // Cutting "Pastelaria do Bom Sabore X" at 25 leaves a trailing blank, which is dropped, giving
    // 24 characters. The double blank in the city collapses, so "Porto Alegre RS" fits in 15.
    // 12,3456 rounds to 12.35.
    QTest::newRow("cut on a space") << uuid << QStringLiteral("Pastelaria do Bom Sabore X")
                                    << QStringLiteral("Porto  Alegre RS") << QStringLiteral("12,3456")
                                    << QByteArray("123e4567-e12b-12d1-a456-426655440000")
                                    << QByteArray("Pastelaria do Bom Sabore") << QByteArray("Porto Alegre RS")
                                    << QByteArray("12.35");
    // A CPF key loses its punctuation, so only the eleven digits reach field 26.
    QTest::newRow("CPF typed with its punctuation")
        << QStringLiteral("529.982.247-25") << QStringLiteral("Ana") << QStringLiteral("Recife")
        << QStringLiteral("7") << QByteArray("52998224725") << QByteArray("Ana") << QByteArray("Recife")
        << QByteArray("7.00");
    // Field 54 holds 13 characters: amounts of a hundred thousand and more fit.
    QTest::newRow("100.000,00") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                                << QStringLiteral("100.000")
                                << QByteArray("123e4567-e12b-12d1-a456-426655440000") << QByteArray("Ana")
                                << QByteArray("Recife") << QByteArray("100000.00");
    // "9999999999.99" is 13 characters; one cent more is refused in refusals_data.
    QTest::newRow("the largest amount field 54 holds")
        << uuid << QStringLiteral("Ana") << QStringLiteral("Recife") << QStringLiteral("9.999.999.999,99")
        << QByteArray("123e4567-e12b-12d1-a456-426655440000") << QByteArray("Ana") << QByteArray("Recife")
        << QByteArray("9999999999.99");
    // Letters no accent stripping reaches are spelled out, not dropped.
    QTest::newRow("ß, Æ, Œ and ligatures spelled out")
        << uuid << QStringLiteral("Weißbier Æsir Œuvre") << QStringLiteral("Cæsar Sœur ﬁ")
        << QStringLiteral("1") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Weissbier AEsir OEuvre") << QByteArray("Caesar Soeur fi") << QByteArray("1.00");
    QTest::newRow("Ø, Ł, Þ and Đ spelled out")
        << uuid << QStringLiteral("Øster Łódź Þór Đurić") << QStringLiteral("ĳssel") << QStringLiteral("1")
        << QByteArray("123e4567-e12b-12d1-a456-426655440000") << QByteArray("Oster Lodz THor Duric")
        << QByteArray("ijssel") << QByteArray("1.00");
    // Spelled out first, then cut: "ß" takes two places.
    QTest::newRow("spelled out, then cut")
        << uuid << QStringLiteral("Bäckerei Weißenfels Straße") << QStringLiteral("Straßburg Süd ß")
        << QStringLiteral("1") << QByteArray("123e4567-e12b-12d1-a456-426655440000")
        << QByteArray("Backerei Weissenfels Stra") << QByteArray("Strassburg Sud") << QByteArray("1.00");
    // Blanks and the hyphen are removed from a telephone key, and the leading + is kept.
    QTest::newRow("telephone spelled with punctuation")
        << QStringLiteral("+55 11 98765-4321") << QStringLiteral("Ana") << QStringLiteral("Recife")
        << QStringLiteral("7") << QByteArray("+5511987654321") << QByteArray("Ana") << QByteArray("Recife")
        << QByteArray("7.00");
    QTest::newRow("telephone") << QStringLiteral("+5511987654321") << QStringLiteral("Ana")
                               << QStringLiteral("Recife") << QStringLiteral("7")
                               << QByteArray("+5511987654321") << QByteArray("Ana") << QByteArray("Recife")
                               << QByteArray("7.00");
}

void tst_PixCode::payloadFields() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, city);
    QFETCH(QString, amount);
    QFETCH(QByteArray, keyField);
    QFETCH(QByteArray, nameField);
    QFETCH(QByteArray, cityField);
    QFETCH(QByteArray, amountField);

    // Every row uses the same order number, so field 62 is the same for all of them.
    const PixCode::Payload p = PixCode::payload({key, name, city, QStringLiteral("PED42"), money(amount)});
    // Every byte must be printable ASCII, 0x20 to 0x7e, whatever the name and city held.
    QVERIFY2(p.done(), qPrintable(p.message));
    for (const char c : p.text)
        QVERIFY2(c >= 0x20 && c <= 0x7e, p.text.constData());

    const auto fields = parseFields(p.text);
    QVERIFY2(fields, p.text.constData());
    QList<QByteArray> ids;
    for (const auto& f : *fields)
        ids << f.first;
    // The fields must come in exactly this order, which parseFields keeps as it reads.
    QCOMPARE(ids, (QList<QByteArray>{"00", "26", "52", "53", "54", "58", "59", "60", "62", "63"}));
    QCOMPARE(valueOf(*fields, "00"), QByteArray("01"));
    QCOMPARE(valueOf(*fields, "52"), QByteArray("0000"));
    QCOMPARE(valueOf(*fields, "53"), QByteArray("986"));
    QCOMPARE(valueOf(*fields, "54"), amountField);
    QCOMPARE(valueOf(*fields, "58"), QByteArray("BR"));
    QCOMPARE(valueOf(*fields, "59"), nameField);
    QCOMPARE(valueOf(*fields, "60"), cityField);

    // Field 26 nests its own id-length-value fields: the fixed domain under 00 and the key under
    // 01. Field 62 holds the order number under 05.
    const auto account = parseFields(valueOf(*fields, "26"));
    QVERIFY(account);
    QCOMPARE(*account, (Fields{{"00", "br.gov.bcb.pix"}, {"01", keyField}}));
    const auto extra = parseFields(valueOf(*fields, "62"));
    QVERIFY(extra);
    QCOMPARE(*extra, (Fields{{"05", "PED42"}}));

    // The payload must end with field 63 of length 04. Its value is the CRC of all text before
    // those four hex digits, "6304" included.
    QVERIFY(p.text.endsWith("6304" + valueOf(*fields, "63")));
    QCOMPARE(valueOf(*fields, "63"), PixCode::crc16(p.text.left(p.text.size() - 4)));
}

void tst_PixCode::refusals_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("txid");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");

    const QString uuid = QStringLiteral("123e4567-e12b-12d1-a456-426655440000");
    const QString amountMessage =
        QStringLiteral("O valor do PIX deve ser maior que zero e no máximo 9.999.999.999,99.");
    const QString txidMessage =
        QStringLiteral("O identificador do PIX deve ter de 1 a 25 letras ou números.");
    // The same digits as the valid CPF in keys_data, except the last check digit, so the key is
    // refused.
    QTest::newRow("invalid key") << QStringLiteral("52998224724") << QStringLiteral("Ana")
                                 << QStringLiteral("Recife") << QStringLiteral("1") << QStringLiteral("1")
                                 << QStringLiteral("Chave PIX inválida.");
    QTest::newRow("zero") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife") << QStringLiteral("1")
                          << QStringLiteral("0") << amountMessage;
    // 0,0049 rounds to 0.00 at two places and is refused with the same message as zero.
    QTest::newRow("under a cent") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                                  << QStringLiteral("1") << QStringLiteral("0,0049") << amountMessage;
    QTest::newRow("negative") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                              << QStringLiteral("1") << QStringLiteral("-5") << amountMessage;
    QTest::newRow("a cent too much") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                                     << QStringLiteral("1") << QStringLiteral("10.000.000.000")
                                     << amountMessage;
    // A name of blanks only counts as no name.
    QTest::newRow("no name") << uuid << QStringLiteral("  ") << QStringLiteral("Recife")
                             << QStringLiteral("1") << QStringLiteral("1")
                             << QStringLiteral("Informe o nome do recebedor do PIX.");
    // A name whose letters neither fold nor spell out is left empty and is refused as if it were
    // missing.
    QTest::newRow("name with nothing the code takes")
        << uuid << QStringLiteral("日本料理") << QStringLiteral("Recife") << QStringLiteral("1")
        << QStringLiteral("1") << QStringLiteral("Informe o nome do recebedor do PIX.");
    QTest::newRow("no city") << uuid << QStringLiteral("Ana") << QString() << QStringLiteral("1")
                             << QStringLiteral("1")
                             << QStringLiteral("Informe a cidade do recebedor do PIX.");
    QTest::newRow("no order number") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife") << QString()
                                     << QStringLiteral("1") << txidMessage;
    // The manual's "***" is refused, because an order number here must be 1 to 25 letters or
    // digits.
    QTest::newRow("the manual's txid") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                                       << QStringLiteral("***") << QStringLiteral("1") << txidMessage;
    QTest::newRow("order number with a dash") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                                              << QStringLiteral("12-3") << QStringLiteral("1") << txidMessage;
    QTest::newRow("accented order number") << uuid << QStringLiteral("Ana") << QStringLiteral("Recife")
                                           << QStringLiteral("PEDIDOÃ") << QStringLiteral("1") << txidMessage;
    // 26 characters is one over the 25 allowed.
    QTest::newRow("order number of 26")
        << uuid << QStringLiteral("Ana") << QStringLiteral("Recife") << QString(26, QLatin1Char('7'))
        << QStringLiteral("1") << txidMessage;
}

void tst_PixCode::refusals() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, city);
    QFETCH(QString, txid);
    QFETCH(QString, amount);
    QFETCH(QString, message);

    const PixCode::Payload p = PixCode::payload({key, name, city, txid, money(amount)});
    QVERIFY(p.refused());
    QCOMPARE(p.message, message);
    QVERIFY(p.text.isEmpty());
}

void tst_PixCode::keys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<PixKeyKind>("kind");
    QTest::addColumn<QString>("written");

    // For refused rows the kind column is never compared, because keys returns after checking the
    // message.
    QTest::newRow("CPF") << QStringLiteral("52998224725") << true << PixKeyKind::Cpf
                         << QStringLiteral("52998224725");
    QTest::newRow("CPF, check digit 0")
        << QStringLiteral("00000000191") << true << PixKeyKind::Cpf << QStringLiteral("00000000191");
    QTest::newRow("CPF with punctuation")
        << QStringLiteral("123.456.789-09") << true << PixKeyKind::Cpf << QStringLiteral("12345678909");
    QTest::newRow("CPF, first check digit wrong")
        << QStringLiteral("52998224735") << false << PixKeyKind::Cpf << QString();
    QTest::newRow("CPF, second check digit wrong")
        << QStringLiteral("52998224726") << false << PixKeyKind::Cpf << QString();
    // 11111111111 passes both check-digit sums, each giving 1, so it is refused by a separate rule
    // against repeated digits. The same holds for the fourteen zeros in the CNPJ row.
    QTest::newRow("CPF, all alike") << QStringLiteral("11111111111") << false << PixKeyKind::Cpf << QString();
    QTest::newRow("CPF, punctuation misplaced")
        << QStringLiteral("529.982.24-725") << false << PixKeyKind::Cpf << QString();
    QTest::newRow("CNPJ") << QStringLiteral("11222333000181") << true << PixKeyKind::Cnpj
                          << QStringLiteral("11222333000181");
    QTest::newRow("CNPJ with punctuation") << QStringLiteral("04.597.062/0001-83") << true << PixKeyKind::Cnpj
                                           << QStringLiteral("04597062000183");
    QTest::newRow("CNPJ, check digit wrong")
        << QStringLiteral("11222333000182") << false << PixKeyKind::Cnpj << QString();
    QTest::newRow("CNPJ, all alike") << QStringLiteral("00000000000000") << false << PixKeyKind::Cnpj
                                     << QString();
    // Twelve digits are neither a CPF nor a CNPJ length.
    QTest::newRow("12 digits") << QStringLiteral("112223330001") << false << PixKeyKind::Cnpj << QString();
    QTest::newRow("e-mail") << QStringLiteral("vendas.loja@pastelaria-sao-joao.com.br") << true
                            << PixKeyKind::Email << QStringLiteral("vendas.loja@pastelaria-sao-joao.com.br");
    QTest::newRow("e-mail, spaces around") << QStringLiteral(" ana+pix@exemplo.org ") << true
                                           << PixKeyKind::Email << QStringLiteral("ana+pix@exemplo.org");
    QTest::newRow("e-mail without domain")
        << QStringLiteral("ana@") << false << PixKeyKind::Email << QString();
    QTest::newRow("e-mail without @")
        << QStringLiteral("ana.exemplo.org") << false << PixKeyKind::Email << QString();
    QTest::newRow("e-mail with two dots")
        << QStringLiteral("ana..b@exemplo.org") << false << PixKeyKind::Email << QString();
    QTest::newRow("e-mail with accent")
        << QStringLiteral("joão@exemplo.org") << false << PixKeyKind::Email << QString();
    // 65 letters plus "@exemplo.org" make 77 characters. With this key, field 26 holds 18 bytes of
    // domain, 4 of id and length and 77 of key, 99 in all, the most a two-digit length holds; 78
    // is refused.
    QTest::newRow("e-mail of 77") << QString(65, QLatin1Char('a')) + QStringLiteral("@exemplo.org") << true
                                  << PixKeyKind::Email
                                  << QString(65, QLatin1Char('a')) + QStringLiteral("@exemplo.org");
    QTest::newRow("e-mail of 78") << QString(66, QLatin1Char('a')) + QStringLiteral("@exemplo.org") << false
                                  << PixKeyKind::Email << QString();
    // The accepted forms are +55, a two-digit area code, then nine digits starting with 9 for a
    // mobile or eight digits for a landline. Each refused phone row breaks one of these.
    QTest::newRow("mobile") << QStringLiteral("+5511987654321") << true << PixKeyKind::Phone
                            << QStringLiteral("+5511987654321");
    QTest::newRow("landline") << QStringLiteral("+555133334444") << true << PixKeyKind::Phone
                              << QStringLiteral("+555133334444");
    QTest::newRow("phone of 9 digits")
        << QStringLiteral("+55513333444") << false << PixKeyKind::Phone << QString();
    QTest::newRow("phone of 12 digits")
        << QStringLiteral("+55119876543210") << false << PixKeyKind::Phone << QString();
    // Bare digits without "+55" could as well be a CPF typed wrong.
    QTest::newRow("phone without country")
        << QStringLiteral("11987654321") << false << PixKeyKind::Phone << QString();
    const QString mobile = QStringLiteral("+5511987654321");
    const QString landline = QStringLiteral("+555133334444");
    // Spelled forms with blanks, brackets, hyphens or dots are read as phones and written in the
    // bare +55 form, even when they lack the +55 that bare digits need.
    QTest::newRow("mobile, spaced and hyphenated")
        << QStringLiteral("+55 11 98765-4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, area code in brackets")
        << QStringLiteral("(11) 98765-4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, brackets without blank")
        << QStringLiteral("(11)98765-4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, country and brackets")
        << QStringLiteral("+55 (11) 98765-4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, the 9 apart")
        << QStringLiteral("(11) 9 8765-4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, blanks only")
        << QStringLiteral("11 98765 4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, country then digits")
        << QStringLiteral("+55 11987654321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("mobile, hyphens and dots")
        << QStringLiteral("11-98765.4321") << true << PixKeyKind::Phone << mobile;
    QTest::newRow("landline, brackets")
        << QStringLiteral("(51) 3333-4444") << true << PixKeyKind::Phone << landline;
    QTest::newRow("landline, country, blanks")
        << QStringLiteral("+55 51 3333 4444") << true << PixKeyKind::Phone << landline;
    QTest::newRow("spelled, a digit short")
        << QStringLiteral("(11) 98765-432") << false << PixKeyKind::Phone << QString();
    QTest::newRow("spelled, a digit too many")
        << QStringLiteral("(11) 98765-43210") << false << PixKeyKind::Phone << QString();
    QTest::newRow("spelled, nine digits not starting with 9")
        << QStringLiteral("(11) 88765-4321") << false << PixKeyKind::Phone << QString();
    // An area code starting with 0 is refused.
    QTest::newRow("spelled, area code with 0")
        << QStringLiteral("(01) 98765-4321") << false << PixKeyKind::Phone << QString();
    QTest::newRow("spelled, no area code")
        << QStringLiteral("98765-4321") << false << PixKeyKind::Phone << QString();
    QTest::newRow("spelled, another country")
        << QStringLiteral("+54 11 98765-4321") << false << PixKeyKind::Phone << QString();
    QTest::newRow("spelled, letters")
        << QStringLiteral("(11) 98765-43a1") << false << PixKeyKind::Phone << QString();
    QTest::newRow("phone of another country")
        << QStringLiteral("+5411987654321") << false << PixKeyKind::Phone << QString();
    // A random key is five hex groups of 8, 4, 4, 4 and 12 characters, written in lower case.
    QTest::newRow("random") << QStringLiteral("123e4567-e12b-12d1-a456-426655440000") << true
                            << PixKeyKind::Random << QStringLiteral("123e4567-e12b-12d1-a456-426655440000");
    QTest::newRow("random in capitals")
        << QStringLiteral("123E4567-E12B-12D1-A456-426655440000") << true << PixKeyKind::Random
        << QStringLiteral("123e4567-e12b-12d1-a456-426655440000");
    QTest::newRow("random, group short")
        << QStringLiteral("123e4567-e12b-12d1-a456-42665544000") << false << PixKeyKind::Random << QString();
    QTest::newRow("random, not hex") << QStringLiteral("123e4567-e12b-12d1-a456-42665544000g") << false
                                     << PixKeyKind::Random << QString();
    // An empty key is refused, and its kind is not compared.
    QTest::newRow("empty") << QString() << false << PixKeyKind::Random << QString();
}

void tst_PixCode::keys() {
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QFETCH(PixKeyKind, kind);
    QFETCH(QString, written);

    const PixCode::KeyCheck check = PixCode::checkKey(key);
    if (!valid) {
        QVERIFY(check.refused());
        QCOMPARE(check.message, QStringLiteral("Chave PIX inválida."));
        return;
    }
    QVERIFY2(check.done(), qPrintable(check.message));
    QCOMPARE(check.kind, kind);
    QCOMPARE(check.key, written);
}

void tst_PixCode::qrReadBack_data() {
    QTest::addColumn<PixCharge>("charge");
    QTest::addColumn<int>("scale");
    QTest::newRow("the manual's receiver") << manualCharge() << 4;
    // Uses the longest key, a 25-digit order number, and a name and city that must be cut, so each
    // field is as long as it can get.
    PixCharge longest{QString(65, QLatin1Char('a')) + QStringLiteral("@exemplo.org"),
                      QStringLiteral("Pastelaria São João da Praça"), QStringLiteral("Florianópolis SC"),
                      QString(25, QLatin1Char('9')), money(QStringLiteral("99.999,99"))};
    QTest::newRow("every field at its longest") << longest << 3;
    PixCharge large{QStringLiteral("(11) 98765-4321"), QStringLiteral("Œuvre Weißbier Æ"),
                    QStringLiteral("São Paulo"), QStringLiteral("42"), money(QStringLiteral("100.000"))};
    QTest::newRow("a telephone spelled out, 100.000,00, spelled letters") << large << 4;
}

// The image a real reader takes gives back the very text of the code.
void tst_PixCode::qrReadBack() {
    QFETCH(PixCharge, charge);
    QFETCH(int, scale);
    const QString reader = test::qrReader();
    if (reader.isEmpty())
        QSKIP("zbarimg was not found: install the Debian package zbar-tools to read the QR code back");

    const PixCode::Payload p = PixCode::payload(charge);
    QVERIFY2(p.done(), qPrintable(p.message));
    const auto modules = PixCode::qrModules(p.text);
    QVERIFY(modules);
    // dark holds one entry per module of a square symbol that is width modules on each side.
    QCOMPARE(modules->dark.size(), std::size_t(modules->width) * modules->width);
    // The symbol must carry error correction level M, which errorCorrectionLevel reports as 0.
    QCOMPARE(errorCorrectionLevel(*modules), 0);

    const QImage image = PixCode::qrImage(*modules, scale);
    // There are four modules of quiet zone on each side. At scale 3 a symbol of width w becomes (w
    // + 8) * 3 pixels, with a quiet band 12 pixels deep.
    QCOMPARE(image.width(), (modules->width + 8) * scale);
    QCOMPARE(image.height(), image.width());
    // The quiet zone is white all round.
    const int quiet = 4 * scale;
    // For each position along the edge, the outermost and innermost lines of the quiet band are
    // checked on all four sides: pixel(i, j) covers the rows and pixel(j, i) the columns.
    for (int i = 0; i < image.width(); ++i) {
        for (const int j : {0, quiet - 1, image.width() - quiet, image.width() - 1}) {
            QCOMPARE(qGray(image.pixel(i, j)), 255);
            QCOMPARE(qGray(image.pixel(j, i)), 255);
        }
    }
    // The finder pattern's corner is dark.
    QCOMPARE(qGray(image.pixel(quiet, quiet)), 0);

    // The reader's decoded text must equal the payload byte for byte.
    const auto read = test::readQrCodes(reader, image);
    QVERIFY(read);
    QCOMPARE(*read, p.text);
}

void tst_PixCode::escPos_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("storeLength");
    // The two length bytes are low byte first and count the data plus three. Three bytes of data
    // give 6; 300 give 303, which is 0x2f then 0x01. Past 252 bytes of data the count no longer
    // fits in the low byte alone.
    QTest::newRow("short") << QByteArray("ABC") << QByteArray("\x06\x00", 2);
    QTest::newRow("over 252 bytes") << QByteArray(300, 'x') << QByteArray("\x2f\x01", 2);
}

void tst_PixCode::escPos() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, storeLength);
    // Only the length bytes and the data vary between rows; the bytes before and after them are
    // the same for any data.
    const QByteArray expected = QByteArray::fromHex("1d286b0400314132"
                                                    "00"
                                                    "1d286b03003143"
                                                    "06"
                                                    "1d286b03003145"
                                                    "31"
                                                    "1d286b") +
                                storeLength + QByteArray::fromHex("315030") + data +
                                QByteArray::fromHex("1d286b0300315130");
    QCOMPARE(PixCode::escPosQr(data), expected);
}

QTEST_GUILESS_MAIN(tst_PixCode)
#include "tst_pixcode.moc"
