#include "filecopy.h"

#include <QFile>
#include <QSaveFile>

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
    // Written under a name of its own until it is whole; given up, that file goes.
    QSaveFile target(to);
    QByteArray buffer(Slice, Qt::Uninitialized);
    if (!target.open(QIODevice::WriteOnly) || !copyBytes(source, target, buffer, progress) ||
        !target.commit()) {
        qWarning("files: could not copy %s to %s: %s", qPrintable(from), qPrintable(to),
                 qPrintable(target.errorString()));
        return false;
    }
    return true;
}

} // namespace varunda::files
