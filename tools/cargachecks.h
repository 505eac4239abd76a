#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>

namespace varunda::db {
class Database;
}

namespace varunda::carga {

// A stock-controlled product's stock and the sums of its movements.
struct StockFigures {
    std::int64_t estoque = 0, entradas = 0, saidas = 0, devolucoes = 0; // Money's raw values
};

// The database before the run: what the checks compare the end with.
struct Baseline {
    std::int64_t lastOrder = 0; // the highest order number; the run's orders come after it
    QHash<std::int64_t, StockFigures> stock;
};
Baseline readBaseline(db::Database& db);

// What the desks were told about each save, by its key, over all its attempts.
struct SaveOutcomes {
    bool ok = false;
    bool unknown = false;
    bool failed = false;        // told that nothing was stored
    QSet<std::int32_t> numbers; // the numbers an order was told it was stored under
};

struct Journal {
    QHash<QString, SaveOutcomes> orders;
    QHash<QString, SaveOutcomes> entries;
    // Reads one line a desk wrote (cargadesk.h); other lines are left to the caller.
    bool take(const QString& line);
};

struct Check {
    QString what;
    bool ok = true;
    QString found;
};

// Every invariant of the run, each with what it found.
QList<Check> checkInvariants(db::Database& db, const Baseline& before, const Journal& journal);

} // namespace varunda::carga
