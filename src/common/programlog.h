#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace varunda {

// The program's log file: one line per message, with its date-time and level, kept to a
// size. The file (and its folder, private) is made with the first line written. Past the size the file
// becomes the one older file (".1"; any older one goes) and a new one starts. Every write is whole and safe
// from any thread. Passwords in connection addresses and the secrets it is told of are masked before anything
// is written.
class ProgramLog {
public:
    static constexpr qint64 DefaultCap = 1024 * 1024;

    explicit ProgramLog(const QString& path, qint64 cap = DefaultCap);
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    QString path() const { return path_; }
    // The one older file kept.
    QString olderPath() const { return path_ + QStringLiteral(".1"); }
    // Whether the file is open or could be made and written, nothing made meanwhile.
    bool ready() const;

    void write(QtMsgType type, const QString& message);
    // Masked from then on in everything written, wherever it appears.
    void maskSecret(const QString& secret);
    // The text as it would be written: passwords and secrets replaced by "***".
    QString scrubbed(const QString& text) const;

private:
    bool openFile();
    QString path_;
    qint64 cap_;
    QFile file_;
    QStringList secrets_;
    mutable QMutex mutex_;
};

namespace programlog {

// The log's name in the data folder.
inline constexpr char FileName[] = "varunda.log";

// Writes every message of the program to `folder`/varunda.log as well as where it went
// before (the standard error). The file, and the folder (private) when missing, are made
// with the first message, not before. False when the file could not be written: then
// messages go on only as before.
bool install(const QString& folder, qint64 cap = ProgramLog::DefaultCap);
// Back to the messages' earlier handling, the file closed.
void uninstall();
// The file in use; empty when none is.
QString currentPath();
// Masks `secret` (a database key, a password) in everything logged from then on; kept for
// a log installed later too.
void maskSecret(const QString& secret);

// The operator's sentence on where the details went: the file's path when there is one.
QString detailsSentence();

} // namespace programlog

} // namespace varunda
