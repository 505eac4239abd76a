/*
 * Finds the highest order number used anywhere in the database and raises the pedidos counter past
 * it.
 */
#include "ordernumbers.h"

#include "database.h"

#include <algorithm>

namespace varunda::ordernumbers {

std::int64_t highestUsed(db::Database& db) {
    // The counter's value is the starting point; an empty table's max is null, which reads as 0.
    std::int64_t highest = db.counterValue(QStringLiteral("pedidos"), QStringLiteral("numero"));
    for (const char* table : {"pedidos", "itens_pedido", "saidas"}) {
        auto row = db.query(QStringLiteral("select max(numero) as n from %1").arg(QLatin1String(table)));
        if (row.next())
            highest = std::max(highest, row.integer(u"n").value_or(0));
    }
    return highest;
}

void continueAbove(db::Database& db, std::int64_t highest) {
    // Raised to the larger of the caller's number and the database's own highest.
    db.raiseCounter(QStringLiteral("pedidos"), QStringLiteral("numero"), std::max(highest, highestUsed(db)));
}

} // namespace varunda::ordernumbers
