#pragma once

#include <cstdint>

namespace varunda::db {
class Database;
}

// Order numbers are given once. A deleted order leaves its stock exits behind, matched by
// number when an order is stored, so a number given again would take them for the new
// order's own. Wherever numbers arrive with rows (a copy, a restore), the counter of pedidos
// is set past them.
namespace varunda::ordernumbers {

// The highest order number the database has used: in its orders, their items and their
// stock exits, or handed out by its counter.
std::int64_t highestUsed(db::Database& db);

// The next order's number is above `highest` and above every number the database has used.
void continueAbove(db::Database& db, std::int64_t highest = 0);

} // namespace varunda::ordernumbers
