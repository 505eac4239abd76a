#pragma once

#include "database.h"

#include <QList>
#include <QMap>
#include <QString>
#include <stdexcept>

namespace varunda {

// What a column holds, so a formula's value can be checked and bound the way it is stored.
enum class ValueKind { Text, Integer, Money, YesNo, Date, Time };

// "pedidos.data" -> its kind: the only columns a formula may name.
using KnownColumns = QMap<QString, ValueKind>;

// A selection formula as a condition on the data source: SQL text with "?" for every value
// and the values to bind, in order. An empty formula gives an empty condition.
struct Condition {
    QString sql;
    QList<db::Param> params;
};

// A formula that cannot be read; the message is for the operator.
class FormulaError : public std::runtime_error {
public:
    explicit FormulaError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Reads the selection formulas the program writes: comparisons of a column in braces
// ({table.column}) with =, >= or <= against TRUE/FALSE, a date #yyyy/mm/dd#, a text in
// quotes or a number, joined with "and". Anything else, or a column that is not known,
// throws FormulaError; nothing of the formula reaches the SQL text but the known column
// names and the operators.
Condition parseSelection(const QString& formula, const KnownColumns& known);

} // namespace varunda
