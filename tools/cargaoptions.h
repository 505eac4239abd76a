#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace varunda::carga {

// What a desk does, each in a share of its actions.
enum class Action { Order, Repeat, Entry, Customer, Delivery, Cancel };
constexpr int ActionCount = 6;
// The names --mix takes: "order", "repeat", "entry", "customer", "delivery", "cancel".
QString actionName(Action action);

struct Options {
    int desks = 10;
    int seconds = 0;        // 0: until `orders` are stored
    int orders = 0;         // 0: for `seconds`
    double cutShare = 0;    // per cent of statements
    double stallShare = -1; // per cent; -1: as many as are cut
    int maxStallMs = 500;
    int thinkMs = 0;        // between a desk's actions, on average
    int singleSeconds = -1; // the one desk alone first; -1: a fifth of the run, 2 to 10 s
    int memoryEverySeconds = 30;
    quint64 seed = 1;
    // Relative weights, in Action order.
    QList<int> mix{70, 10, 5, 5, 7, 3};

    // Hidden: the desk this process is (from 1), and the moment it stops (ms since the epoch).
    int desk = 0;
    qint64 deadlineMs = 0;
};

// Reads the command line (without the program's name). nullopt with `error` set for options
// that cannot be taken; --help sets `help`.
std::optional<Options> parseOptions(const QStringList& arguments, QString& error, bool& help);
// The same options, for a desk process of the run.
QStringList deskArguments(const Options& options, int desk, qint64 deadlineMs, int orders);
QString usage();

} // namespace varunda::carga
