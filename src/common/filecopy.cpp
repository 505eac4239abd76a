#include "filecopy.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

namespace varunda::files {

bool copyBytes(QIODevice& source, QIODevice& target, QByteArray& buffer, Progress& progress) {
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n <= 0)
            return n == 0;
        if (target.write(buffer.constData(), n) != n)
            return false;
        progress.advance(n);
    }
}

bool copyFile(const QString& from, const QString& to, const QString& part, Progress& progress) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qWarning("files: could not read %s: %s", qPrintable(from), qPrintable(source.errorString()));
        return false;
    }
    progress.start(source.size());
    progress.part(part, source.size());
    // The shop's data is its user's alone from the first byte: the file written beside a
    // target takes the target's permissions, and without a target the folder's default ones.
    QFile made(to);
    const bool ours = made.open(QIODevice::WriteOnly | QIODevice::NewOnly, PrivateFile);
    made.close();
    // Written under a name of its own until it is whole; given up, that file goes.
    QSaveFile target(to);
    QByteArray buffer(Slice, Qt::Uninitialized);
    bool copied = false;
    try {
        copied = target.open(QIODevice::WriteOnly) && copyBytes(source, target, buffer, progress) &&
                 target.commit();
    } catch (...) {
        if (ours)
            QFile::remove(to);
        throw;
    }
    if (!copied) {
        qWarning("files: could not copy %s to %s: %s", qPrintable(from), qPrintable(to),
                 qPrintable(target.errorString()));
        if (ours)
            QFile::remove(to);
        return false;
    }
    return true;
}

QString unusedName(const QString& folder, const QString& pattern) {
    QTemporaryFile probe(QDir(folder).filePath(pattern));
    probe.setAutoRemove(false);
    if (!probe.open())
        return {};
    const QString name = probe.fileName();
    probe.close();
    QFile::remove(name);
    return name;
}

} // namespace varunda::files
