#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace varunda {

// Fixed-point amount with four decimal places (value x 10000), the way prices, fees,
// quantities and stock are kept. Never goes through a double on its way to storage.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t raw) { return Money(raw); }
    static constexpr Money fromUnits(std::int64_t units) { return Money(units * Scale); }

    constexpr std::int64_t raw() const { return raw_; }
    constexpr bool isZero() const { return raw_ == 0; }

    // Brazilian-form text: optional surrounding spaces, optional leading sign, digits with
    // "." grouping thousands in proper groups of three, and an optional decimal ",".
    // "1.234,50", "12,5", "-3", ",5" are numbers; "", "1.23", "1,2,3", "abc" are not.
    // More than four decimals are rounded half away from zero.
    static std::optional<Money> parse(QStringView text);

    // Formats with one of the patterns the windows use: "###,##0.00", "#,##0.00",
    // "##0.00", "###0.00", "#0.00". A "," in the pattern groups thousands with ".";
    // the decimal separator is always ",". Two decimals, rounded half away from zero.
    QString format(QStringView pattern) const;

    // Whole units, rounded half away from zero (for whole-number columns).
    std::int64_t roundedUnits() const;
    // To whole cents, half away from zero: an amount charged, shown and stored alike.
    Money roundedToCents() const;

    // The largest amount an order, a line or a fee may come to: 99.999.999,99. Nothing the
    // desk stores goes past it, so sums of a day or a year stay far inside 64 bits.
    static constexpr Money largest() { return Money(999'999'999'900); }
    constexpr bool withinLimit() const { return raw_ >= -largest().raw_ && raw_ <= largest().raw_; }

    // Sums and products that say when the result leaves 64 bits (nullopt) instead of wrapping.
    std::optional<Money> checkedPlus(Money other) const;
    std::optional<Money> checkedMinus(Money other) const;
    std::optional<Money> checkedTimes(Money other) const;

    // The plain operators saturate at the ends of 64 bits rather than wrap around to the
    // other sign; amounts that may come near them go through the checked forms.
    friend constexpr Money operator+(Money a, Money b) { return Money(saturatedSum(a.raw_, b.raw_)); }
    friend constexpr Money operator-(Money a, Money b) {
        return b.raw_ == Min ? Money(saturatedSum(saturatedSum(a.raw_, Max), 1)) : a + Money(-b.raw_);
    }
    constexpr Money operator-() const { return Money(raw_ == Min ? Max : -raw_); }
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    // Product of two amounts (quantity x price), rounded half away from zero to four decimals;
    // saturates like the operators.
    Money times(Money other) const;
    // Quotient (price / exchange rate), rounded half away from zero to four decimals.
    // Dividing by zero yields nullopt.
    std::optional<Money> dividedBy(Money other) const;

    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr bool operator==(Money, Money) = default;

private:
    static constexpr std::int64_t Max = INT64_MAX;
    static constexpr std::int64_t Min = INT64_MIN;
    static constexpr std::int64_t saturatedSum(std::int64_t a, std::int64_t b) {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a, b, &sum))
            return a < 0 ? Min : Max;
        return sum;
    }
    constexpr explicit Money(std::int64_t raw) : raw_(raw) {}
    std::int64_t raw_ = 0;
};

// The unit price of a stored line: the one it was sold at when kept (`preco`), else read
// back from the line's amount and quantity, as rows stored before the price was kept show it.
Money unitPrice(std::optional<Money> preco, Money total, Money quantity);

// An amount as every window, ticket, form and report shows it: thousands grouped by ".",
// two decimals after "," ("99.999,99", "-3,50").
QString formatAmount(Money m);

// A whole number with its thousands grouped by "." ("16.977"), as counts are shown.
QString formatCount(std::int64_t n);

// What the windows call "numeric": text that Money::parse accepts.
bool isNumeric(QStringView text);

} // namespace varunda
