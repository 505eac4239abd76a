/*
 * Checks the PIX keys an operator types, builds the static PIX "BR Code" text for a charge, and
 * turns that text into a QR code, either as an image or as ESC/POS commands for a ticket printer.
 * payload runs first: it calls checkKey to classify and normalise the key, and fold to reduce the
 * name and city to plain ASCII. It then writes the id-length-value fields and appends the crc16
 * checksum. Its text is the input to qrModules, then qrImage, or to escPosQr. All members are
 * static and keep no state between calls.
 */
#include "pixcode.h"

#include "phonenumbers.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <qrencode.h>

namespace varunda {

namespace {

// The refusal message checkKey gives for any text that matches none of the key kinds.
const QString InvalidKey = QStringLiteral("Chave PIX inválida.");

// The longest key the merchant account field can hold: that field's 99 bytes less the
// domain's subfield and the key's own id and length.
constexpr int KeyLength = 77;

// The largest amount field 54 holds: 13 characters, "9999999999.99".
constexpr Money MaxAmount = Money::fromRaw(999'999'999'999 * (Money::Scale / 100));

bool allDigits(const QString& s) {
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Empty text is not all digits, so an empty key never passes as a CPF or CNPJ.
    return !s.isEmpty();
}

bool allSame(const QString& s) {
    // The callers check the size first, so front() is never reached on an empty string.
    return s.count(s.front()) == s.size();
}

int digitAt(const QString& s, int i) {
    // Callers have already checked allDigits, so each character is '0' to '9'.
    return s.at(i).unicode() - '0';
}

// Modulo-11 check digit over the first weights.size() digits.
int checkDigit(const QString& digits, std::initializer_list<int> weights, bool cpf) {
    int sum = 0;
    int i = 0;
    for (const int w : weights)
        sum += digitAt(digits, i++) * w;
    if (cpf) {
        // CPF rule: ten times the sum, modulo 11, with 10 becoming 0. For 111.444.777-35 the first
        // sum is 162, 1620 % 11 = 3, and that matches digit 9.
        const int r = sum * 10 % 11;
        return r == 10 ? 0 : r;
    }
    const int r = sum % 11;
    // CNPJ rule: a remainder of 0 or 1 gives 0, any other r gives 11 - r (r = 5 gives 6).
    return r < 2 ? 0 : 11 - r;
}

bool validCpf(const QString& d) {
    if (d.size() != 11 || !allDigits(d) || allSame(d))
        return false;
    // Digit 9 is checked over the first nine digits, and digit 10 over the first ten, which
    // include digit 9. For 11144477735 the second sum is 204, 2040 % 11 = 5, and that matches the
    // last digit.
    return checkDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}, true) == digitAt(d, 9) &&
           checkDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}, true) == digitAt(d, 10);
}

bool validCnpj(const QString& d) {
    if (d.size() != 14 || !allDigits(d) || allSame(d))
        return false;
    // The same two-step check on 14 digits, with weights that restart at 9 after the 2.
    return checkDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, false) == digitAt(d, 12) &&
           checkDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}, false) == digitAt(d, 13);
}

// The digits of a CPF or CNPJ typed bare or with its usual punctuation.
QString documentDigits(const QString& key) {
    static const QRegularExpression masked(QStringLiteral(
        R"(^([0-9]{3}\.[0-9]{3}\.[0-9]{3}-[0-9]{2}|[0-9]{2}\.[0-9]{3}\.[0-9]{3}/[0-9]{4}-[0-9]{2})$)"));
    // Only the exact masks 000.000.000-00 and 00.000.000/0000-00 are stripped. Anything else is
    // passed on untouched, so the CPF and CNPJ checks reject it.
    return masked.match(key).hasMatch() ? digitsOf(key) : key;
}

// A telephone as the code writes it, +55 with the area code and the number, from the
// spellings people type: "+55 11 98765-4321", "(11) 98765-4321", "11 3333-4444". Bare digits
// without "+55" are left alone: eleven of them may as well be a mistyped CPF. Empty when the
// text is no telephone.
QString phoneKey(const QString& key) {
    static const QRegularExpression written(QStringLiteral(R"(^\+55[0-9]{10,11}$)"));
    // Text already in the code's own form is kept as it is.
    if (written.match(key).hasMatch())
        return key;
    static const QRegularExpression spelled(QStringLiteral(
        R"(^(\+ *55 *)?(\( *[1-9]{2} *\)|[1-9]{2}) *-? *(9 ?[0-9]{4}|[2-8][0-9]{3})[ .-]?[0-9]{4}$)"));
    const auto match = spelled.match(key);
    if (!match.hasMatch())
        return {};
    const bool country = !match.captured(1).isEmpty();
    // Text that is bare digits with no "+55" is rejected even when it matches the pattern.
    if (!country && key == digitsOf(key))
        return {};
    QString digits = digitsOf(key);
    // When "+55" was typed, the country's two digits lead the digit string and are dropped here
    // before "+55" is put back. The result is always "+55" followed by the area code and the
    // number.
    if (country)
        digits.remove(0, 2);
    return QStringLiteral("+55") + digits;
}

// Letters that no accent stripping turns into ASCII, spelled out as they are read.
struct Spelling {
    char16_t letter;
    const char* ascii;
};
// NFKD decomposition leaves these letters whole. Without this table, fold would drop them instead
// of spelling them out.
constexpr Spelling Spellings[] = {
    {u'ß', "ss"}, {u'ẞ', "SS"}, {u'Æ', "AE"}, {u'æ', "ae"}, {u'Œ', "OE"}, {u'œ', "oe"}, {u'Ø', "O"},
    {u'ø', "o"},  {u'Đ', "D"},  {u'đ', "d"},  {u'Ð', "D"},  {u'ð', "d"},  {u'Þ', "TH"}, {u'þ', "th"},
    {u'Ł', "L"},  {u'ł', "l"},  {u'ı', "i"},  {u'Ŋ', "NG"}, {u'ŋ', "ng"},
};

QByteArray field(const char* id, const QByteArray& value) {
    Q_ASSERT(value.size() <= 99);
    // Id, then the value's length as two digits, then the value: field("00", "01") gives "000201".
    // Values longer than 99 bytes cannot be written.
    return QByteArray(id) + QByteArray::number(value.size()).rightJustified(2, '0') + value;
}

// Dot and two decimals, no grouping: the form field 54 takes.
QByteArray amountText(Money cents) {
    // Cents come from dividing the raw value by the scale per cent. 1234 cents gives "12.34" and 5
    // cents gives "0.05". payload passes only positive amounts.
    const std::int64_t c = cents.raw() / (Money::Scale / 100);
    return QByteArray::number(c / 100) + '.' + QByteArray::number(c % 100).rightJustified(2, '0');
}

} // namespace

PixCode::KeyCheck PixCode::checkKey(const QString& typed) {
    KeyCheck check;
    const QString key = typed.trimmed();
    const QString digits = documentDigits(key);
    static const QRegularExpression random(
        QStringLiteral(R"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)"));
    static const QRegularExpression email(
        QStringLiteral(R"(^[A-Za-z0-9_%+-]+(\.[A-Za-z0-9_%+-]+)*@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)"
                       R"((\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,}$)"));
    // The order of the tests matters. A valid CPF or CNPJ wins first, then a telephone, so eleven
    // bare digits are read only as a CPF, and a telephone is never read as a random key or an
    // e-mail.
    if (validCpf(digits)) {
        check.kind = PixKeyKind::Cpf;
        check.key = digits;
    } else if (validCnpj(digits)) {
        check.kind = PixKeyKind::Cnpj;
        check.key = digits;
    } else if (const QString phone = phoneKey(key); !phone.isEmpty()) {
        check.kind = PixKeyKind::Phone;
        check.key = phone;
    } else if (random.match(key).hasMatch()) {
        check.kind = PixKeyKind::Random;
        // Random keys are stored in lower case, so the upper- and lower-case spellings of one key
        // give the same code.
        check.key = key.toLower();
    } else if (key.size() <= KeyLength && email.match(key).hasMatch()) {
        check.kind = PixKeyKind::Email;
        check.key = key;
    } else {
        check.status = Answer::Status::Refused;
        check.message = InvalidKey;
    }
    return check;
}

QString PixCode::fold(const QString& text, int maxLength) {
    QString out;
    // The compatibility form also splits ligatures such as "ﬁ" and "ĳ" into their letters.
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        const auto spelling = std::find_if(std::begin(Spellings), std::end(Spellings),
                                           [c](const Spelling& s) { return s.letter == c.unicode(); });
        if (spelling != std::end(Spellings))
            out += QLatin1String(spelling->ascii);
        else if (c.isSpace())
            out += QLatin1Char(' ');
        else if (c.unicode() > 0x20 && c.unicode() <= 0x7e)
            out += c;
    }
    // A cut that ends on a space would leave it at the field's end.
    return out.simplified().left(maxLength).trimmed();
}

PixCode::Payload PixCode::payload(const PixCharge& charge) {
    Payload p;
    // Each refusal returns the payload with an empty text. The checks run in order, so the message
    // names the first problem found.
    const auto refuse = [&p](const QString& message) {
        p.status = Answer::Status::Refused;
        p.message = message;
        return p;
    };
    const KeyCheck key = checkKey(charge.key);
    if (!key.done())
        return refuse(key.message);
    // The amount is rounded to cents before the range check, so an amount that rounds to zero is
    // refused.
    const Money amount = charge.amount.roundedToCents();
    if (amount <= Money() || amount > MaxAmount)
        return refuse(QStringLiteral("O valor do PIX deve ser maior que zero e no máximo 9.999.999.999,99."));
    const QString name = fold(charge.name, NameLength);
    if (name.isEmpty())
        return refuse(QStringLiteral("Informe o nome do recebedor do PIX."));
    const QString city = fold(charge.city, CityLength);
    if (city.isEmpty())
        return refuse(QStringLiteral("Informe a cidade do recebedor do PIX."));
    static const QRegularExpression txid(QStringLiteral("^[A-Za-z0-9]{1,25}$"));
    if (!txid.match(charge.txid).hasMatch())
        return refuse(QStringLiteral("O identificador do PIX deve ter de 1 a 25 letras ou números."));

    QByteArray text = field("00", "01");
    // Merchant account field: the domain subfield and then the normalised key. Every key kind is
    // ASCII, so toLatin1 keeps it whole.
    text += field("26", field("00", "br.gov.bcb.pix") + field("01", key.key.toLatin1()));
    text += field("52", "0000");
    text += field("53", "986");
    text += field("54", amountText(amount));
    text += field("58", "BR");
    text += field("59", name.toLatin1());
    text += field("60", city.toLatin1());
    // The transaction id goes in the additional-data field as subfield 05. The regex above limits
    // it to 1–25 ASCII letters and digits.
    text += field("62", field("05", charge.txid.toLatin1()));
    // The checksum covers its own id and length.
    text += "6304";
    // The CRC's four hex digits are the value of the "6304" field that was just opened.
    text += crc16(text);
    p.text = text;
    return p;
}

QByteArray PixCode::crc16(const QByteArray& bytes) {
    // CCITT polynomial 0x1021 with a start value of 0xFFFF, processed most significant bit first,
    // one byte at a time.
    quint16 crc = 0xFFFF;
    for (const char b : bytes) {
        crc ^= static_cast<quint16>(static_cast<quint8>(b)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
    }
    // Hex with no leading zeros, padded and upper-cased: 0x0A1F gives "a1f", then "0a1f", then
    // "0A1F".
    return QByteArray::number(crc, 16).rightJustified(4, '0').toUpper();
}

std::optional<QrModules> PixCode::qrModules(const QByteArray& bytes) {
    // Version 0 lets libqrencode pick the smallest version that holds the bytes at
    // error-correction level M.
    QRcode* code =
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!code)
        return std::nullopt;
    QrModules modules;
    modules.width = code->width;
    const std::size_t count = static_cast<std::size_t>(code->width) * code->width;
    modules.dark.reserve(count);
    // The library's low bit is the module's colour; the others say what the module is for.
    for (std::size_t i = 0; i < count; ++i)
        modules.dark.push_back(code->data[i] & 1);
    // The library owns the code's memory, so it is freed only after the module colours have been
    // copied out.
    QRcode_free(code);
    return modules;
}

QImage PixCode::qrImage(const QrModules& modules, int scale) {
    if (modules.width <= 0 || scale <= 0)
        return {};
    constexpr int quiet = 4;
    // With a 25-module code and scale 8, the side is (25 + 8) * 8 = 264 pixels.
    const int side = (modules.width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules.width; ++y) {
        for (int x = 0; x < modules.width; ++x) {
            if (!modules.at(x, y))
                continue;
            for (int py = 0; py < scale; ++py) {
                uchar* line = image.scanLine((y + quiet) * scale + py);
                // Format_Grayscale8 uses one byte per pixel, so each dark module blackens `scale`
                // bytes on each of its `scale` lines.
                std::fill_n(line + (x + quiet) * scale, scale, uchar(0));
            }
        }
    }
    return image;
}

QByteArray PixCode::escPosQr(const QByteArray& bytes) {
    const auto gsk = [](std::initializer_list<char> rest) {
        QByteArray out("\x1d\x28\x6b", 3);
        for (const char c : rest)
            out += c;
        return out;
    };
    // The store command's two-byte little-endian length counts the three bytes after it plus the
    // data. For 200 bytes it is 203, written as 0xCB 0x00.
    const int stored = static_cast<int>(bytes.size()) + 3;
    QByteArray out;
    out += gsk({0x04, 0x00, 0x31, 0x41, 0x32, 0x00}); // model 2
    out += gsk({0x03, 0x00, 0x31, 0x43, 0x06});       // module size 6
    out += gsk({0x03, 0x00, 0x31, 0x45, 0x31});       // error correction M
    out += gsk({char(stored & 0xff), char((stored >> 8) & 0xff), 0x31, 0x50, 0x30}) + bytes;
    out += gsk({0x03, 0x00, 0x31, 0x51, 0x30}); // print
    return out;
}

} // namespace varunda
