#include "programlog.h"

#include "programfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace varunda {

namespace {

QString levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEPURAÇÃO");
    case QtInfoMsg:
        return QStringLiteral("INFORMAÇÃO");
    case QtWarningMsg:
        return QStringLiteral("AVISO");
    case QtCriticalMsg:
        return QStringLiteral("ERRO");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    }
    return QStringLiteral("AVISO");
}

} // namespace

// Nothing is made here: a run that writes no line leaves no file, nor the folder for it.
ProgramLog::ProgramLog(const QString& path, qint64 cap) : path_(path), cap_(cap) {
    // A file left by an earlier run may have been made with wider permissions.
    if (QFileInfo(path_).isFile())
        keepPrivate(path_);
}

bool ProgramLog::openFile() {
    if (!makePrivateFolder(QFileInfo(path_).absolutePath()))
        return false;
    file_.setFileName(path_);
    // Made for its user alone from the start: a message may still name a customer.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // A file left by an earlier run may have been made with wider permissions.
    keepPrivate(path_);
    return true;
}

bool ProgramLog::ready() const {
    QMutexLocker lock(&mutex_);
    if (file_.isOpen())
        return true;
    const QFileInfo file(path_);
    if (file.exists())
        return file.isFile() && file.isWritable();
    // The folder that would hold it, or the nearest one that is there, must take a new entry.
    const QStringList missing = missingFolders(file.absolutePath());
    const QFileInfo folder(missing.isEmpty() ? file.absolutePath()
                                             : QFileInfo(missing.last()).absolutePath());
    return folder.isDir() && folder.isWritable();
}

void ProgramLog::maskSecret(const QString& secret) {
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&mutex_);
    if (secrets_.contains(secret))
        return;
    secrets_ << secret;
    // The longest first, so that a secret inside another does not leave the rest of it.
    std::sort(secrets_.begin(), secrets_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString ProgramLog::scrubbed(const QString& text) const {
    // A URL's password, "postgresql://user:SECRET@host".
    static const QRegularExpression inUrl(QStringLiteral("(postgres(?:ql)?://[^\\s:/@?#]*:)[^\\s@]*@"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A URL's parameter, "?password=SECRET&...".
    static const QRegularExpression inQuery(QStringLiteral("([?&]password=)[^&#\\s]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The client library's key=value form, "password=SECRET" or "password = 'SE CRET'" (and
    // variables such as PGPASSWORD=SECRET).
    static const QRegularExpression inKeyValue(
        QStringLiteral("((?<![?&])password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|[^\\s']\\S*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // The expressions are shared: matched one thread at a time.
    QMutexLocker lock(&mutex_);
    for (const QString& secret : secrets_)
        out.replace(secret, QStringLiteral("***"));
    out.replace(inUrl, QStringLiteral("\\1***@"));
    out.replace(inQuery, QStringLiteral("\\1***"));
    out.replace(inKeyValue, QStringLiteral("\\1***"));
    return out;
}

void ProgramLog::write(QtMsgType type, const QString& message) {
    QString text = scrubbed(message);
    // A message of several lines stays one entry: its further lines are indented.
    text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') +
         levelName(type) + QLatin1Char(' ') + text + QLatin1Char('\n'))
            .toUtf8();
    QMutexLocker lock(&mutex_);
    if (!file_.isOpen() && !openFile())
        return;
    if (file_.size() > 0 && file_.size() + line.size() > cap_) {
        file_.close();
        QFile::remove(olderPath());
        QFile::rename(path_, olderPath());
        if (!openFile())
            return;
    }
    file_.write(line);
    file_.flush();
}

namespace programlog {

namespace {

struct Installed {
    QMutex mutex;
    std::shared_ptr<ProgramLog> log;
    QtMessageHandler previous = nullptr;
    bool handling = false; // our handler is the one installed
    QStringList secrets;
};

Installed& installed() {
    static Installed i;
    return i;
}

// Set while this thread writes a message, so that a message about the writing itself
// (the file system's) goes on as before instead of coming round again.
thread_local bool writing = false;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    std::shared_ptr<ProgramLog> log;
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&installed().mutex);
        log = installed().log;
        previous = installed().previous;
    }
    QString text = message;
    if (log && !writing) {
        writing = true;
        text = log->scrubbed(message);
        log->write(type, message);
        writing = false;
    }
    if (previous)
        previous(type, context, text);
}

} // namespace

bool install(const QString& folder, qint64 cap) {
    if (folder.isEmpty())
        return false;
    auto log = std::make_shared<ProgramLog>(QDir(folder).filePath(QLatin1String(FileName)), cap);
    if (!log->ready())
        return false;
    QMutexLocker lock(&installed().mutex);
    for (const QString& secret : std::as_const(installed().secrets))
        log->maskSecret(secret);
    installed().log = std::move(log);
    if (!installed().handling) {
        installed().handling = true;
        installed().previous = qInstallMessageHandler(handler);
    }
    return true;
}

void uninstall() {
    QMutexLocker lock(&installed().mutex);
    if (installed().handling) {
        qInstallMessageHandler(installed().previous);
        installed().handling = false;
        installed().previous = nullptr;
    }
    installed().log.reset();
}

QString currentPath() {
    QMutexLocker lock(&installed().mutex);
    return installed().log ? installed().log->path() : QString();
}

void maskSecret(const QString& secret) {
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&installed().mutex);
    if (!installed().secrets.contains(secret))
        installed().secrets << secret;
    if (installed().log)
        installed().log->maskSecret(secret);
}

QString detailsSentence() {
    const QString path = currentPath();
    if (path.isEmpty())
        return QStringLiteral("Os detalhes foram registrados no log do programa.");
    return QStringLiteral("Os detalhes foram registrados em \"%1\".").arg(QDir::toNativeSeparators(path));
}

} // namespace programlog

} // namespace varunda
