#pragma once

#include "money.h"

#include <QObject>
#include <QStringView>
#include <optional>

class QLineEdit;

namespace varunda {

// Key filter of money and quantity fields: digits, "," and Backspace pass; every other typed
// character is dropped. Keys that type nothing (arrows, Tab, Enter, Delete, shortcuts with
// Ctrl) pass, so pasted text still reaches the field and is caught by the window's numeric
// checks. The numeric keypad's decimal key always types ",". A "." from the main keyboard
// becomes "," in a field of decimals (quantities); in a field of amounts it stays, to be read
// by readTypedAmount: "1.000" is a thousand.
class NumericKeyFilter : public QObject {
    Q_OBJECT
public:
    enum class Point { Decimal, Grouping };

    // Installs one filter on the field; the filter is owned by the field.
    static void install(QLineEdit* field, Point point = Point::Decimal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NumericKeyFilter(QObject* parent, Point point) : QObject(parent), point_(point) {}
    Point point_;
};

// An amount as typed in a field of amounts. With a "," the text is read in the Brazilian form
// ("1.000,50"). Without one, a "." followed by groups of exactly three digits groups thousands
// ("1.000", "12.345.678"), and a single "." followed by anything else is the decimal point,
// as many type it ("12.5" is 12,50; "0.500" is 0,50). nullopt for text that is none of these.
std::optional<Money> readTypedAmount(QStringView text);

} // namespace varunda
