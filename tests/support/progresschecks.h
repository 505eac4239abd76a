#pragma once

#include "database.h"
#include "fakes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <algorithm>

namespace varunda::test {

// Every file of a folder, hidden ones too, with a hash of its bytes: what long work stopped
// half way must leave as it found it.
inline QMap<QString, QByteArray> folderState(const QString& folder) {
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(dir.filePath(name));
        out.insert(name, file.open(QIODevice::ReadOnly)
                             ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                             : QByteArray("ilegível"));
    }
    return out;
}

// Every row of every table, each table's rows sorted: what a server's database stopped half way
// must keep.
inline QStringList allRows(db::Database& db) {
    QStringList out;
    QStringList tables = db.tables();
    tables.sort(Qt::CaseInsensitive);
    for (const QString& table : tables) {
        QStringList rows;
        auto st = db.query(QStringLiteral("select * from ") + table);
        while (st.next()) {
            QStringList cells;
            for (int c = 0; c < st.columnCount(); ++c)
                cells << st.text(st.columnName(c)).value_or(QStringLiteral("null"));
            rows << cells.join(u'|');
        }
        rows.sort();
        out << table + QLatin1Char(':') << rows;
    }
    return out;
}

// Finished work: the bar never went back and showed 100% once, at the end.
inline bool finishedOnce(const FakeProgressDisplay::Run& run) {
    return !run.cancelled && !run.percents.isEmpty() &&
           std::is_sorted(run.percents.begin(), run.percents.end()) && run.percents.count(100) == 1 &&
           run.percents.last() == 100;
}

// Cancelled work: the bar never went back and never showed 100%.
inline bool stoppedShort(const FakeProgressDisplay::Run& run) {
    return run.cancelled && std::is_sorted(run.percents.begin(), run.percents.end()) &&
           !run.percents.contains(100);
}

} // namespace varunda::test
