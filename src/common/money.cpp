/*
 * Parses, formats, rounds and computes amounts kept as signed 64-bit counts of ten-thousandths.
 * Intermediate values go through 128-bit integers, so a product or a scaled value never overflows
 * before it is rounded. Rounding works on the magnitude alone and then puts the sign back, which
 * gives half away from zero. The checked forms return nullopt beyond 64 bits, while times and
 * dividedBy saturate through fromSigned.
 */
#include "money.h"

#include <limits>

namespace varunda {

namespace {

constexpr std::int64_t maxRaw = std::numeric_limits<std::int64_t>::max();

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Magnitude divided by divisor, rounded half away from zero.
unsigned __int128 roundedQuotient(unsigned __int128 magnitude, unsigned __int128 divisor) {
    unsigned __int128 q = magnitude / divisor;
    // Example: magnitude 25 and divisor 10 give q = 2, and the remainder 5 doubled is 10 >= 10, so
    // the result is 3. A negative value rounds its magnitude the same way, so -2,5 becomes -3.
    if ((magnitude % divisor) * 2 >= divisor)
        ++q;
    return q;
}

unsigned __int128 magnitudeOf(__int128 v) {
    // The negation is done in 128 bits, so even the magnitude of INT64_MIN fits.
    return v < 0 ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
}

// Products and quotients far beyond any amount the desk handles saturate rather than wrap.
Money fromSigned(bool negative, unsigned __int128 magnitude) {
    // Clamped to maxRaw, so the negative end saturates at -maxRaw rather than INT64_MIN.
    if (magnitude > static_cast<unsigned __int128>(maxRaw))
        magnitude = maxRaw;
    const auto m = static_cast<std::int64_t>(magnitude);
    return Money::fromRaw(negative ? -m : m);
}

} // namespace

std::optional<Money> Money::parse(QStringView text) {
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }

    // Whole part; once a "." appears the first group has one to three digits and every
    // later one exactly three.
    unsigned __int128 units = 0;
    int digitCount = 0;
    int groupLength = 0;
    bool grouped = false;
    for (; i < s.size() && s[i] != QLatin1Char(','); ++i) {
        const QChar c = s[i];
        if (isAsciiDigit(c)) {
            units = units * 10 + (c.unicode() - '0');
            // Checking after every digit keeps units * 10 far inside 128 bits.
            if (units > static_cast<unsigned __int128>(maxRaw))
                return std::nullopt;
            ++digitCount;
            ++groupLength;
        } else if (c == QLatin1Char('.')) {
            // "1.234" passes. "1234.5" fails because its first group has four digits, and ".5"
            // fails because its first group is empty.
            if (groupLength == 0 || groupLength > 3 || (grouped && groupLength != 3))
                return std::nullopt;
            grouped = true;
            groupLength = 0;
        } else {
            return std::nullopt;
        }
    }
    // The last group must be complete too, so "1.23" fails here.
    if (grouped && groupLength != 3)
        return std::nullopt;

    unsigned __int128 fraction = 0; // in ten-thousandths
    bool roundUp = false;
    if (i < s.size()) {
        ++i; // the decimal comma
        int place = 0;
        for (; i < s.size(); ++i, ++place) {
            const QChar c = s[i];
            if (!isAsciiDigit(c))
                return std::nullopt;
            ++digitCount;
            const int d = c.unicode() - '0';
            // Only four decimals are kept, and the fifth alone decides rounding: "1,23456" keeps
            // 2345, and its fifth digit 5 adds one, giving raw 12346.
            if (place < 4)
                fraction = fraction * 10 + d;
            else if (place == 4)
                roundUp = d >= 5;
        }
        // Pads short fractions: ",5" ends with place 1, so it becomes 5000.
        for (; place < 4; ++place)
            fraction *= 10;
    }
    // Rejects text with no digit at all, such as "", "-" or ",".
    if (digitCount == 0)
        return std::nullopt;

    const unsigned __int128 magnitude = units * Scale + fraction + (roundUp ? 1 : 0);
    if (magnitude > static_cast<unsigned __int128>(maxRaw))
        return std::nullopt;
    const auto m = static_cast<std::int64_t>(magnitude);
    return Money(negative ? -m : m);
}

QString Money::format(QStringView pattern) const {
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? pattern : pattern.left(point);
    const bool group = whole.contains(QLatin1Char(','));
    const int minWholeDigits = int(whole.count(QLatin1Char('0')));
    // Decimals are counted after the ".", capped at four. "#,##0.00" gives 2 decimals, grouping
    // on, and at least one whole digit.
    const int decimals = point < 0 ? 0 : int(qMin<qsizetype>(pattern.size() - point - 1, 4));

    std::int64_t divisor = 1;
    for (int k = decimals; k < 4; ++k)
        divisor *= 10;
    // Example: raw 12345 with two decimals gives divisor 100, so shown = 123 and the output is
    // "1,23".
    const unsigned __int128 shown = roundedQuotient(magnitudeOf(raw_), divisor);
    std::int64_t decimalBase = 1;
    for (int k = 0; k < decimals; ++k)
        decimalBase *= 10;

    QString digits = QString::number(static_cast<quint64>(shown / decimalBase));
    // A pattern whose whole part has no "0" shows a zero whole part as nothing: ",50".
    if (digits == QLatin1String("0") && minWholeDigits == 0)
        digits.clear();
    while (digits.size() < minWholeDigits)
        digits.prepend(QLatin1Char('0'));
    if (group) {
        // Dots go in from the right every three digits: "1234567" becomes "1.234.567".
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, QLatin1Char('.'));
    }

    QString out;
    // A value that rounds to zero shows no sign.
    if (raw_ < 0 && shown != 0)
        out += QLatin1Char('-');
    out += digits;
    if (decimals > 0) {
        out += QLatin1Char(',');
        out += QStringLiteral("%1").arg(static_cast<quint64>(shown % decimalBase), decimals, 10,
                                        QLatin1Char('0'));
    }
    return out;
}

std::int64_t Money::roundedUnits() const {
    const auto units = static_cast<std::int64_t>(roundedQuotient(magnitudeOf(raw_), Scale));
    return raw_ < 0 ? -units : units;
}

Money Money::roundedToCents() const {
    // Example: raw 12350 rounds to 124 cents, giving raw 12400.
    constexpr std::int64_t PerCent = Scale / 100;
    const auto cents = static_cast<std::int64_t>(roundedQuotient(magnitudeOf(raw_), PerCent));
    return Money(raw_ < 0 ? -cents * PerCent : cents * PerCent);
}

std::optional<Money> Money::checkedPlus(Money other) const {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(raw_, other.raw_, &sum))
        return std::nullopt;
    return Money(sum);
}

std::optional<Money> Money::checkedMinus(Money other) const {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(raw_, other.raw_, &difference))
        return std::nullopt;
    return Money(difference);
}

std::optional<Money> Money::checkedTimes(Money other) const {
    const __int128 product = static_cast<__int128>(raw_) * other.raw_;
    // The product of two raws carries Scale twice, so one division by Scale brings it back to four
    // decimals.
    const unsigned __int128 magnitude = roundedQuotient(magnitudeOf(product), Scale);
    // The negative end holds one more than the positive; no amount comes near either.
    if (magnitude > static_cast<unsigned __int128>(maxRaw))
        return std::nullopt;
    const auto m = static_cast<std::int64_t>(magnitude);
    return Money(product < 0 ? -m : m);
}

Money Money::times(Money other) const {
    const __int128 product = static_cast<__int128>(raw_) * other.raw_;
    return fromSigned(product < 0, roundedQuotient(magnitudeOf(product), Scale));
}

std::optional<Money> Money::dividedBy(Money other) const {
    if (other.raw_ == 0)
        return std::nullopt;
    // Scaling the dividend first keeps four decimals in the quotient: 10 / 4 is 100000 * 10000 /
    // 40000 = 25000, which is 2,5.
    const __int128 numerator = static_cast<__int128>(raw_) * Scale;
    // A zero numerator is never negative, so the result is never a signed zero.
    const bool negative = (numerator < 0) != (other.raw_ < 0) && numerator != 0;
    return fromSigned(negative, roundedQuotient(magnitudeOf(numerator), magnitudeOf(other.raw_)));
}

Money unitPrice(std::optional<Money> preco, Money total, Money quantity) {
    // With no kept price and a zero quantity, the unit price falls back to zero.
    return preco ? *preco : total.dividedBy(quantity).value_or(Money());
}

bool isNumeric(QStringView text) {
    return Money::parse(text).has_value();
}

QString formatAmount(Money m) {
    return m.format(u"#,##0.00");
}

QString formatCount(std::int64_t n) {
    QString digits = QString::number(n);
    if (n < 0)
        digits.remove(0, 1);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A point goes before each digit that leaves a multiple of three digits after it.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits[i];
    }
    return n < 0 ? QLatin1Char('-') + out : out;
}

} // namespace varunda
