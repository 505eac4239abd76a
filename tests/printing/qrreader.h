#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace varunda::test {

// Debian's zbarimg (package zbar-tools), the real reader the QR codes are checked with; empty
// when it is not installed.
inline QString qrReader() {
    return QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
}

// What the reader makes of the image: every code it finds, one a line, without the last line
// end; nullopt when it could not be run or found nothing.
inline std::optional<QByteArray> readQrCodes(const QString& reader, const QImage& image) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("codigo.png"));
    if (!dir.isValid() || !image.save(file))
        return std::nullopt;
    QProcess zbar;
    zbar.start(reader, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(60000) || zbar.exitStatus() != QProcess::NormalExit || zbar.exitCode() != 0)
        return std::nullopt;
    QByteArray read = zbar.readAllStandardOutput();
    if (!read.endsWith('\n'))
        return std::nullopt;
    read.chop(1);
    return read;
}

} // namespace varunda::test
