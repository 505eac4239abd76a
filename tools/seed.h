#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace varunda::db {
class Database;
}

namespace varunda::seed {

struct Options {
    int products = 500;
    int customers = 2000;
    int orders = 10000;
    int entries = -1;           // stock entries; -1 for two per stock-controlled product
    std::uint64_t seed = 1;     // the same seed and counts give the same file
    QDate firstDay{2016, 1, 2}; // orders are spread evenly over these days, in number order
    QDate lastDay{2025, 12, 31};
    QString user;     // an operator with every right, when given
    QString password; // that operator's password
};

struct Counts {
    int products = 0;
    int customers = 0;
    int orders = 0;
    std::int64_t items = 0;
    int entries = 0;
};

// Adds generated products, cities, customers, stock entries and orders to a database that
// holds the program's layout, in one transaction. Everything follows the program's own
// rules: codes continue from the highest stored one, telephones and product names are not
// repeated, each item line has exactly one stock exit and the stock of every
// stock-controlled product is its entries minus its exits. Throws db::Error, leaving the
// file as it was.
Counts generate(db::Database& db, const Options& options);

} // namespace varunda::seed
