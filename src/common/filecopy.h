#pragma once

#include "progress.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class QIODevice;

namespace varunda::files {

// Files are read and written a slice at a time; long work tells its progress once a slice.
constexpr qint64 Slice = 1024 * 1024;

// The permissions of every file the program writes with the shop's data: its user's alone.
constexpr QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Copies what is left of `source` into `target` through `buffer`, counting each slice's bytes
// on `progress` (which may throw Cancelled). False when a read or a write fails.
bool copyBytes(QIODevice& source, QIODevice& target, QByteArray& buffer, Progress& progress);

// Copies the file `from` to `to`, synced to the disk, counting its bytes on `progress`, started
// at the file's size, in one part named `part`. False, with a warning, when it fails. On
// failure and on Cancelled nothing is left at `to`.
// The copy is its user's alone from its first byte (a target already there keeps its own).
bool copyFile(const QString& from, const QString& to, const QString& part, Progress& progress);

// A name in `folder` after `pattern` (ending in "XXXXXX") that nothing uses yet, for a file
// written there next; empty when none can be had.
QString unusedName(const QString& folder, const QString& pattern);

} // namespace varunda::files
