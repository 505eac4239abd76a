// The file engine's guards around a report's statement, used by database.cpp: a report may
// be stopped while the engine works, and reads only what it is allowed to.
#pragma once

#include "database.h"
#include "progress.h"

#include <QStringList>
#include <sqlite3.h>

namespace varunda::db {

// A report's statement on the file: the engine calls tell() every so many steps of its
// machine, so that a query that never ends can still be stopped from the progress window.
struct EngineWatch {
    static constexpr int Steps = 10000;
    Progress* progress = nullptr;
    bool stopped = false;
    static int tell(void* context) {
        auto* self = static_cast<EngineWatch*>(context);
        try {
            self->progress->advance(0);
            return 0;
        } catch (...) {
            // Nothing may cross the engine: it is interrupted and next() says why.
            self->stopped = true;
            return 1;
        }
    }
};

// The file's second wall around a report's statement, checked as it is prepared: it reads
// only the columns of the tables given and calls only the functions given.
struct ReadingWall {
    const ReadingLimits* limits;
    bool denied = false;
    static int authorize(void* context, int action, const char* first, const char* second, const char*,
                         const char*) {
        auto* self = static_cast<ReadingWall*>(context);
        const auto among = [](const QStringList& names, const char* name) {
            return name && names.contains(QString::fromUtf8(name), Qt::CaseInsensitive);
        };
        bool allowed = false;
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            allowed = true;
            break;
        case SQLITE_READ:
            allowed = among(self->limits->tables, first);
            break;
        case SQLITE_FUNCTION:
            allowed = among(self->limits->functions, second);
            break;
        default:
            break;
        }
        self->denied = self->denied || !allowed;
        return allowed ? SQLITE_OK : SQLITE_DENY;
    }
};

} // namespace varunda::db
