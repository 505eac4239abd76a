#pragma once

#include "progress.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace varunda::files {

// Files are read and written a slice at a time; long work tells its progress once a slice.
constexpr qint64 Slice = 1024 * 1024;

// Copies what is left of `source` into `target` through `buffer`, counting each slice's bytes
// on `progress` (which may throw Cancelled). False when a read or a write fails.
bool copyBytes(QIODevice& source, QIODevice& target, QByteArray& buffer, Progress& progress);

// Copies the file `from` to `to`, synced to the disk, counting its bytes on `progress`, started
// at the file's size, in one part named `part`. False, with a warning, when it fails. On
// failure and on Cancelled nothing is left at `to`.
bool copyFile(const QString& from, const QString& to, const QString& part, Progress& progress);

} // namespace varunda::files
