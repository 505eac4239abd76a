#pragma once

#include "progress.h"

#include <QList>
#include <QString>
#include <stdexcept>

namespace varunda::db {
class Database;
}

namespace varunda::transfer {

struct CopiedTable {
    QString table;
    qint64 rows = 0;
};

// A copy that did not come out whole; the message is for the operator.
class CopyError : public std::runtime_error {
public:
    explicit CopyError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Copies every table of the program's layout, row by row, from `from` (at the program's level)
// into `to`, which holds no table yet: the layout is made there first, then the rows, all in
// one transaction of `to`. The rows of every table are counted on both sides before it
// commits; a difference throws CopyError and leaves `to` as it was. Order numbers are kept,
// and new orders in `to` continue above every number `from` has used (ordernumbers). Throws
// db::Error on an engine error.
// The rows count on `progress`: start() with the rows of every table, counted first; then, table
// by table in the order copied, part() named as the table with its rows, and advance() by one
// for each row written. A Cancelled from it rolls `to` back. Nothing calls finish(): the
// caller does, once it has what it needs.
QList<CopiedTable> copyAll(db::Database& from, db::Database& to, Progress& progress = Progress::none());

// Puts the rows of `from` in place of every row of `to`, both at the program's level, in
// one transaction of `to`, with the same counts checked. New orders in `to` continue above
// the numbers either has used. No other connection reads or writes the program's tables of
// `to` meanwhile: those that are in them are waited for, the others wait. Reports as copyAll,
// after the old rows are gone; a Cancelled rolls `to` back, its rows as they were.
QList<CopiedTable> replaceAll(db::Database& from, db::Database& to, Progress& progress = Progress::none());

} // namespace varunda::transfer
