#pragma once

#include "cargaoptions.h"

#include <QString>

namespace varunda::carga {

// One desk of the run, in a process of its own: connects to `serverUrl` (through a fault
// proxy of its own when faults are asked for) and does what a desk does, with the program's
// own order, register and deliveries code, until the deadline or its orders are stored. Every
// save and action goes to stdout as one line of the run's journal:
//   save <key> ok|failed|unknown <number> <ms> <when>   an order's save, each attempt
//   entry <key> ok|failed|unknown <when>                a stock entry, each attempt
//   act <action> ok|refused|failed <when>               anything else a desk did
//   proxy <statements> <cuts> <stalls>                  at the end, with faults
// <when> is milliseconds since the epoch. A server that goes away is waited for.
// Returns the process's exit code.
int runDesk(const Options& options, const QString& serverUrl);

} // namespace varunda::carga
