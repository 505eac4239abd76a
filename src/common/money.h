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

    friend constexpr Money operator+(Money a, Money b) { return Money(a.raw_ + b.raw_); }
    friend constexpr Money operator-(Money a, Money b) { return Money(a.raw_ - b.raw_); }
    constexpr Money operator-() const { return Money(-raw_); }
    Money& operator+=(Money o) {
        raw_ += o.raw_;
        return *this;
    }
    Money& operator-=(Money o) {
        raw_ -= o.raw_;
        return *this;
    }
    // Product of two amounts (quantity x price), rounded half away from zero to four decimals.
    Money times(Money other) const;
    // Quotient (price / exchange rate), rounded half away from zero to four decimals.
    // Dividing by zero yields nullopt.
    std::optional<Money> dividedBy(Money other) const;

    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr bool operator==(Money, Money) = default;

private:
    constexpr explicit Money(std::int64_t raw) : raw_(raw) {}
    std::int64_t raw_ = 0;
};

// An amount as every window, ticket, form and report shows it: thousands grouped by ".",
// two decimals after "," ("99.999,99", "-3,50").
QString formatAmount(Money m);

// A whole number with its thousands grouped by "." ("16.977"), as counts are shown.
QString formatCount(std::int64_t n);

// What the windows call "numeric": text that Money::parse accepts.
bool isNumeric(QStringView text);

} // namespace varunda
