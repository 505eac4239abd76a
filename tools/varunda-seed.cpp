// Makes a demo or benchmark database: products, customers, orders with their items, stock
// exits and stock entries, all as the program itself would have stored them.
#include "database.h"
#include "schema.h"
#include "seed.h"
#include "startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace varunda;

// Builds or extends a seeded database from the command line: options are parsed and range-checked,
// then the file is opened if it exists or created with its schema if not. seed::generate fills it
// using the requested counts, and the totals it returns are printed with the elapsed time after
// the database is closed. Usage errors exit with 2, a db::Error with 1, and success with 0.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varunda-seed"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates (or adds to) a Varunda database with generated data. The file is encrypted with "
        "VARUNDA_DB_PASSWORD, or the program's default password when that is unset."));
    parser.addHelpOption();
    const QCommandLineOption products(QStringLiteral("products"), QStringLiteral("Products to add."),
                                      QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption customers(QStringLiteral("customers"), QStringLiteral("Customers to add."),
                                       QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption orders(QStringLiteral("orders"),
                                    QStringLiteral("Orders to add (1 to 6 items each)."), QStringLiteral("n"),
                                    QStringLiteral("10000"));
    const QCommandLineOption entries(
        QStringLiteral("entries"),
        QStringLiteral("Stock entries to add (default: two per stock-controlled product)."),
        QStringLiteral("n"), QStringLiteral("-1"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed number: the same seed gives the same data."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption user(
        QStringLiteral("user"), QStringLiteral("Adds an operator with every right."), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("That operator's password."),
                                      QStringLiteral("password"));
    parser.addOptions({products, customers, orders, entries, seed, user, password});
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The database file (e.g. build/src/app/varunda.mdb)."));
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    // Exactly one file must be given; showHelp prints the help text and ends the process with code
    // 2.
    if (files.size() != 1)
        parser.showHelp(2);
    bool ok = true;
    // Each count must parse as an integer from -1 up to 100000000, or ok becomes false; -1 passes
    // here so that entries can use it to mean the default.
    const auto number = [&](const QCommandLineOption& option) {
        bool good = false;
        const long long n = parser.value(option).toLongLong(&good);
        ok = ok && good && n >= -1 && n <= 100000000;
        return n;
    };
    seed::Options options;
    options.products = int(number(products));
    options.customers = int(number(customers));
    options.orders = int(number(orders));
    options.entries = int(number(entries));
    options.seed = std::uint64_t(parser.value(seed).toULongLong(&ok));
    options.user = parser.value(user);
    options.password = parser.value(password);
    // Products, customers and orders may not be -1, so --orders -1 passes the range check but is
    // rejected here with exit code 2.
    if (!ok || options.products < 0 || options.customers < 0 || options.orders < 0) {
        std::fprintf(stderr, "varunda-seed: counts must be whole numbers, 0 or more\n");
        return 2;
    }
    // The operator is optional, but when a name is given it must be at most 10 characters and come
    // with a password.
    if (!options.user.isEmpty() && (options.user.size() > 10 || options.password.isEmpty())) {
        std::fprintf(stderr, "varunda-seed: --user takes at most 10 characters and needs --password\n");
        return 2;
    }

    const QString path = files.first();
    try {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<db::Database> db;
        // An existing file is only opened, so new rows are added to its current contents; a new
        // file gets its schema from schema::cria_base before any data is generated.
        if (QFileInfo::exists(path)) {
            db = db::Database::open(path, startup::databaseKey());
            db->useRollbackJournal();
        } else {
            db = db::Database::create(path, startup::databaseKey());
            schema::cria_base(*db);
        }
        // Room for the indexes being filled, so that the run is not bound by the disk.
        db->setCacheSize(1024 * 1024);
        const auto counts = seed::generate(*db, options);
        // The database is closed before the summary, so the reported time includes the close.
        db->close();
        // items is cast to long long to match the %lld conversion.
        std::printf("%s: %d products, %d customers, %d orders with %lld items, %d stock entries in %.1f s\n",
                    qPrintable(path), counts.products, counts.customers, counts.orders,
                    static_cast<long long>(counts.items), counts.entries, clock.elapsed() / 1000.0);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "varunda-seed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
