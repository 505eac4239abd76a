// Another desk, for the tests of several desks on one server: stores orders of one unit of
// each product given, in the order given, and prints each order's number on a line.
//   varunda_orderwriter <connection string> <orders> <product code>...
// Exits 0 when every order was stored, 1 (saying why on stderr) otherwise.

#include "database.h"
#include "order.h"
#include "orderstore.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

using namespace varunda;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fputs("uso: varunda_orderwriter <url> <pedidos> <produto>...\n", stderr);
        return 2;
    }
    try {
        auto db = db::Database::connect(args[1]);
        OrderStore store(*db);
        QList<Product> products;
        for (qsizetype i = 3; i < args.size(); ++i) {
            const auto product = store.product(args[i].toLongLong());
            if (!product) {
                std::fprintf(stderr, "produto %s não existe\n", qPrintable(args[i]));
                return 1;
            }
            products << *product;
        }
        const int orders = args[2].toInt();
        for (int n = 0; n < orders; ++n) {
            Order order;
            for (const Product& p : products)
                order.insere(u"1", p, 0, Money());
            const OrderHeader header{
                1,           Money(), QDate(2026, 12, 13), QTime(12, 0, 0), QString(), PaymentMethod::Cash,
                std::nullopt};
            std::printf("%d\n", store.grava(order, header));
        }
    } catch (const db::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
