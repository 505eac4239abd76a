#include "backup.h"

#include "backupreminder.h"
#include "database.h"
#include "filecopy.h"
#include "ordernumbers.h"
#include "programfolders.h"
#include "progressshare.h"
#include "schema.h"
#include "services.h"
#include "session.h"
#include "startup.h"
#include "transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace varunda {

namespace {

class RealDisks final : public Disks {
public:
    QList<Volume> volumes() const override {
        QList<Volume> out;
        for (const auto& s : QStorageInfo::mountedVolumes()) {
            if (s.isValid())
                out.append(from(s));
        }
        return out;
    }
    Volume volumeOf(const QString& folder) const override { return from(QStorageInfo(folder)); }

private:
    static Volume from(const QStorageInfo& s) {
        Volume v;
        v.root = s.rootPath();
        v.label = s.name();
        v.freeBytes = s.isValid() ? s.bytesAvailable() : 0;
        v.readOnly = s.isReadOnly();
        v.ready = s.isValid() && s.isReady();
        return v;
    }
};

RealDisks realDisks;
Disks* currentDisks = &realDisks;

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

// Replaces `to` with `from` in one step where the system allows it, so `to` is always
// either the old or the new file.
bool replaceFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        qWarning("backup: could not rename %s over %s: %s", qPrintable(from), qPrintable(to),
                 ec.message().c_str());
    return !ec;
}

void removeDatabaseFile(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// A name in the folder that nothing uses yet, for a file written there next.
QString freshName(const QString& folder, const QString& pattern) {
    return files::unusedName(folder, pattern);
}

// The tables every level of this program's file has had.
bool holdsProgramTables(db::Database& db) {
    const QStringList tables = db.tables();
    for (const char* name : {"geral", "usuarios", "produtos", "saidas", "entradas", "clientes", "cidades",
                             "pedidos", "itens_pedido"}) {
        if (!tables.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
            return false;
    }
    if (!db.hasColumn(QStringLiteral("geral"), QStringLiteral("versao")) ||
        !db.hasColumn(QStringLiteral("usuarios"), QStringLiteral("senha")))
        return false;
    auto geral = db.query(QStringLiteral("select versao from geral"));
    return geral.next() && geral.integer(u"versao").has_value();
}

// What start-up does to a file it opens: raise an older level, set a missing currency mode,
// put the order counter past every number used there and past `usedElsewhere`.
void bringUpToDate(db::Database& db, std::int64_t usedElsewhere = 0) {
    db.useRollbackJournal();
    std::int64_t versao = schema::Level;
    {
        auto geral = db.query(QStringLiteral("select versao from geral"));
        if (geral.next())
            versao = geral.integer(u"versao").value_or(schema::Level);
    }
    if (versao < schema::Level)
        schema::atualiza_base(db, int(versao));
    db.exec(QStringLiteral("update geral set moeda = 0 where moeda is null"));
    ordernumbers::continueAbove(db, usedElsewhere);
}

// Opens the database file as the run's database again. A file that will not open leaves
// the old, closed connection in place: its uses then fail with a message instead of
// finding no database at all.
bool reopen(const QString& path) {
    try {
        std::shared_ptr<db::Database> db = db::Database::open(path, startup::databaseKey());
        bringUpToDate(*db);
        session().base_dados = std::move(db);
        return true;
    } catch (const db::Error& e) {
        qWarning("backup: could not reopen the database: %s", e.what());
        return false;
    }
}

// While a backup or a restore runs, its connection to the server has the long jobs' limits:
// the session waits inside its transaction while a whole table goes into the file, longer
// than a desk's limit allows for a large database. The desk's own come back afterwards.
class LongJobLimits {
public:
    explicit LongJobLimits(db::Database& db) : db_(db), desk_(db.serverLimits()) {
        auto limits = db::ServerLimits::longJob();
        limits.lockMs = desk_.lockMs;
        db_.setServerLimits(limits);
    }
    ~LongJobLimits() {
        try {
            db_.setServerLimits(desk_);
        } catch (const db::Error& e) {
            // Kept for the next connection, which the broken one is replaced with.
            qWarning("backup: the desk's server limits were not set again: %s", e.what());
        }
    }
    LongJobLimits(const LongJobLimits&) = delete;
    LongJobLimits& operator=(const LongJobLimits&) = delete;

private:
    db::Database& db_;
    db::ServerLimits desk_;
};

// A copy of the server's database in the file format of this desk's own engine, encrypted
// with the file's key, from one consistent view of the server's rows: a restore brings it
// back into the server, and a desk without a server opens it as its database.
void writeFileCopy(db::Database& server, const QString& path, Progress& progress) {
    LongJobLimits longJob(server);
    db::Transaction snapshot(server, db::Transaction::Snapshot);
    auto file = db::Database::create(path, startup::databaseKey());
    transfer::copyAll(server, *file, progress);
    file->close();
    snapshot.commit();
}

// The desks sharing the server read what they keep of it again; a failure costs them only
// the news, the restore itself is done.
void tellOtherDesks(db::Database& server) {
    try {
        server.notify(QStringLiteral("base"));
    } catch (const db::Error& e) {
        qWarning("backup: the other desks were not told of the restore: %s", e.what());
    }
}

} // namespace

Disks& disks() {
    return *currentDisks;
}

void setDisks(Disks* d) {
    currentDisks = d ? d : &realDisks;
}

QString DatabaseBackup::databasePath() {
    if (const auto& db = session().base_dados; db && !db->isShared())
        return db->path();
    return startup::databasePath();
}

QString DatabaseBackup::databaseName() {
    if (const auto& db = session().base_dados; db && db->isShared())
        return QStringLiteral("servidor ") + db->location();
    return QDir::toNativeSeparators(databasePath());
}

QString DatabaseBackup::copyPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("backup"));
}

namespace {
// The moment a dated copy was made, as its name carries it.
const QString DatedCopyForm = QStringLiteral("yyyy-MM-dd-HHmmss");
} // namespace

QString DatabaseBackup::datedCopyPath(const QString& folder, const QDateTime& madeAt) {
    return QDir(folder).filePath(QStringLiteral("backup-") + madeAt.toString(DatedCopyForm));
}

QList<BackupCopy> DatabaseBackup::datedCopies(const QString& folder) {
    static const QRegularExpression dated(QStringLiteral("^backup-(\\d{4}-\\d{2}-\\d{2}-\\d{6})$"));
    QList<BackupCopy> out;
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("backup-*")}, QDir::Files)) {
        const auto match = dated.match(file.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime madeAt = QDateTime::fromString(match.captured(1), DatedCopyForm);
        if (madeAt.isValid())
            out.append({file.absoluteFilePath(), madeAt});
    }
    std::sort(out.begin(), out.end(),
              [](const BackupCopy& a, const BackupCopy& b) { return a.madeAt > b.madeAt; });
    return out;
}

QList<BackupCopy> DatabaseBackup::copies(const QString& folder) {
    QList<BackupCopy> out = datedCopies(folder);
    // The plain file an earlier version wrote is offered beside the dated ones, by the time
    // it was written.
    const QFileInfo plain(copyPath(folder));
    if (plain.isFile()) {
        out.append({plain.absoluteFilePath(), plain.lastModified(), true});
        std::stable_sort(out.begin(), out.end(),
                         [](const BackupCopy& a, const BackupCopy& b) { return a.madeAt > b.madeAt; });
    }
    return out;
}

bool DatabaseBackup::hasCopy(const QString& folder) {
    return !copies(folder).isEmpty();
}

DatabaseBackup::Result DatabaseBackup::backup(const QString& folder, Progress& progress) {
    if (!session().base_dados)
        return {Outcome::Failed};
    const Volume volume = disks().volumeOf(folder);
    if (volume.readOnly || volume.freeBytes <= 0)
        return {Outcome::ReadOnlyVolume};
    const qint64 size = QFileInfo(databasePath()).size();
    // The new copy is whole before any older one is removed: room for one more copy.
    if (size > volume.freeBytes)
        return {Outcome::NoSpace};
    const QDateTime madeAt = Services::clock().moment();
    const QString target = datedCopyPath(folder, madeAt);
    const bool server = session().base_dados->isShared();

    // One file only: a second copy under another name doubled the time, and a program that
    // reads only the plain name is too old to restore this one's copy anyway.
    progress.start(100);
    const QString partial = freshName(folder, QStringLiteral("backup.XXXXXX"));
    if (partial.isEmpty())
        return {Outcome::Failed};
    try {
        ProgressShare copying(progress, 100);
        if (server)
            writeFileCopy(*session().base_dados, partial, copying);
        else
            session().base_dados->backupTo(partial, copying);
        copying.close();
    } catch (const db::Error& e) {
        qWarning("backup: copying the database failed: %s", e.what());
        removeDatabaseFile(partial);
        return {Outcome::Failed};
    } catch (const transfer::CopyError& e) {
        qWarning("backup: the copy does not match the database: %s", qPrintable(e.message()));
        removeDatabaseFile(partial);
        return {Outcome::Failed};
    } catch (const Cancelled&) {
        removeDatabaseFile(partial);
        return {Outcome::Cancelled};
    }
    keepPrivate(partial);
    if (!replaceFile(partial, target)) {
        removeDatabaseFile(partial);
        return {Outcome::Failed};
    }
    progress.finish();
    const QList<BackupCopy> kept = datedCopies(folder);
    for (qsizetype i = KeptCopies; i < kept.size(); ++i) {
        if (!QFile::remove(kept[i].path))
            qWarning("backup: could not remove the old copy %s", qPrintable(kept[i].path));
    }
    // The copy is made: a reminder or a folder not remembered costs only the next opening.
    try {
        backups::recordBackup(*session().base_dados, QDir::cleanPath(QFileInfo(folder).absoluteFilePath()),
                              madeAt);
    } catch (const db::Error& e) {
        qWarning("backup: the moment of the backup was not stored: %s", e.what());
    }
    return {Outcome::Done};
}

DatabaseBackup::FolderAnswer DatabaseBackup::makeFolder(const QString& parent, const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return {Answer::refused(NoFolderName)};
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // The names Windows keeps for its devices, with or without an extension.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (name.contains(forbidden) || name.endsWith(QLatin1Char('.')) || device.match(name).hasMatch())
        return {Answer::refused(BadFolderName)};
    if (name.toUtf8().size() > 255)
        return {Answer::refused(LongFolderName)};
    const QDir dir(parent);
    const QString path = QDir::cleanPath(dir.absoluteFilePath(name));
    if (QFileInfo::exists(path))
        return {Answer::refused(FolderExists)};
    if (!dir.mkdir(name))
        return {
            Answer::failed(QStringLiteral("Não foi possível criar a pasta. A unidade pode estar protegida "
                                          "contra gravação ou cheia."),
                           QStringLiteral("could not make the folder ") + path)};
    return {Answer::ok(), path};
}

DatabaseBackup::Result DatabaseBackup::restore(const QString& folder, Progress& progress) {
    const QList<BackupCopy> found = copies(folder);
    if (found.isEmpty())
        return {Outcome::NoCopy};
    return restoreCopy(found.first().path, progress);
}

DatabaseBackup::Result DatabaseBackup::restoreCopy(const QString& source, Progress& progress) {
    if (!QFileInfo(source).isFile())
        return {Outcome::NoCopy};
    const QString path = databasePath();
    const QString dir = QFileInfo(path).absolutePath();
    // A desk on a server may never have made its data folder: the safety copy goes there.
    makePrivateFolder(dir);
    const bool server = session().base_dados && session().base_dados->isShared();

    // Shares of the bar: the copy brought beside the database, its checks, the safety copy
    // and, on a server, the rows put in place (the rows take far longer than a file).
    progress.start(100);
    // The copy is checked and upgraded as a file of its own beside the database; the
    // database is not touched until that copy is known to be good.
    QString staged = freshName(dir, QStringLiteral("varunda.restauracao.XXXXXX"));
    try {
        ProgressShare copying(progress, server ? 10 : 40);
        if (staged.isEmpty() ||
            !files::copyFile(source, staged, QStringLiteral("Copiando o backup"), copying)) {
            qWarning("backup: could not copy %s beside the database", qPrintable(source));
            removeDatabaseFile(staged);
            return {Outcome::Failed};
        }
        copying.close();
    } catch (const Cancelled&) {
        removeDatabaseFile(staged);
        return {Outcome::Cancelled};
    }
    // A copy from a shared medium may be readable by all: the database is its user's alone
    // and needs writing.
    keepPrivate(staged);
    // Numbers given since the copy was made were printed on tickets and may have stock exits
    // in the safety copy: the restored orders go on above them. A database that cannot be
    // read any more is what the restore is for, and does not stop it.
    std::int64_t usedBefore = 0;
    if (const auto& current = session().base_dados) {
        try {
            usedBefore = ordernumbers::highestUsed(*current);
        } catch (const db::Error& e) {
            qWarning("backup: the order numbers in use could not be read: %s", e.what());
        }
    }
    const QByteArray key = startup::databaseKey();
    try {
        progress.part(QStringLiteral("Conferindo o backup"), 0);
        auto opened = startup::openAskingKey(staged, key, nullptr,
                                             QStringLiteral("O backup foi feito com outra senha.\n\n"
                                                            "Senha do backup:"));
        if (!opened.db) {
            qWarning("backup: the copy to restore is not usable: %s",
                     opened.refused ? "none of the passwords typed opens it"
                                    : "no password was typed for it");
            removeDatabaseFile(staged);
            return {opened.refused ? Outcome::WrongKey : Outcome::KeyDeclined};
        }
        auto copy = std::move(opened.db);
        if (!copy->isIntact(progress) || !holdsProgramTables(*copy)) {
            copy->close();
            removeDatabaseFile(staged);
            return {Outcome::NotACopy};
        }
        // A newer program's copy would bring its layout and triggers into this one's use.
        if (const auto newer = schema::newerLevel(*copy)) {
            copy->close();
            removeDatabaseFile(staged);
            return {Outcome::NewerCopy, {}, schema::newerLevelMessage(*newer)};
        }
        progress.check();
        bringUpToDate(*copy, usedBefore);
        progress.check();
        if (opened.key != key) {
            // Written again under the current password and checked, then used instead.
            const QString rekeyed = freshName(dir, QStringLiteral("varunda.restauracao.XXXXXX"));
            if (rekeyed.isEmpty())
                throw db::Error(db::Error::Kind::CannotOpen, QStringLiteral("no name for the copy"), {}, {});
            try {
                copy->copyWithKey(rekeyed, key);
            } catch (const db::Error& e) {
                qWarning("backup: the copy could not take the current password: %s", e.what());
                copy->close();
                removeDatabaseFile(staged);
                return {Outcome::Failed};
            }
            copy->close();
            removeDatabaseFile(staged);
            staged = rekeyed;
        }
        copy->close();
        progress.advance(10);
    } catch (const db::Error& e) {
        qWarning("backup: the copy to restore is not usable: %s", e.what());
        removeDatabaseFile(staged);
        return {Outcome::NotACopy};
    } catch (const Cancelled&) {
        removeDatabaseFile(staged);
        return {Outcome::Cancelled};
    }

    const QString stamp = Services::clock().moment().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString safety = QDir(dir).filePath(QStringLiteral("varunda-antes-da-restauracao-%1.mdb").arg(stamp));
    for (int n = 2; QFileInfo::exists(safety); ++n)
        safety =
            QDir(dir).filePath(QStringLiteral("varunda-antes-da-restauracao-%1-%2.mdb").arg(stamp).arg(n));

    // The server's database stays open: its rows are kept in a safety copy beside the data
    // folder, then replaced by the copy's in one transaction, which other desks see whole.
    if (server) {
        db::Database& shared = *session().base_dados;
        try {
            {
                ProgressShare keeping(progress, 35);
                writeFileCopy(shared, safety, keeping);
                keeping.close();
            }
            keepPrivate(safety);
            auto copy = db::Database::open(staged, startup::databaseKey());
            ProgressShare replacing(progress, 45);
            LongJobLimits longJob(shared);
            transfer::replaceAll(*copy, shared, replacing);
            copy->close();
            progress.finish();
            tellOtherDesks(shared);
        } catch (const Cancelled&) {
            removeDatabaseFile(staged);
            removeDatabaseFile(safety);
            return {Outcome::Cancelled};
        } catch (const db::Error& e) {
            qWarning("backup: restoring into the server failed: %s", e.what());
            removeDatabaseFile(staged);
            removeDatabaseFile(safety);
            return {Outcome::Failed};
        } catch (const transfer::CopyError& e) {
            qWarning("backup: restoring into the server failed: %s", qPrintable(e.message()));
            removeDatabaseFile(staged);
            removeDatabaseFile(safety);
            return {Outcome::Failed};
        }
        removeDatabaseFile(staged);
        return {Outcome::Done, safety};
    }

    // The database stays open while its safety copy is made, in a read transaction that keeps
    // every write out: a cancel until the copy is in place leaves the file untouched, not even
    // opened again. One that cannot be read any more is closed first: the restore is for it.
    // Once closed, every way out opens it again.
    std::shared_ptr<db::Database> current = session().base_dados;
    std::optional<db::Transaction> reading;
    bool closed = !current;
    if (current) {
        try {
            reading.emplace(*current);
            current->query(QStringLiteral("select count(*) as n from geral")).next();
        } catch (const db::Error& e) {
            qWarning("backup: the database is copied closed: %s", e.what());
            reading.reset();
            current->close();
            closed = true;
        }
    }
    try {
        ProgressShare keeping(progress, 50);
        if (!files::copyFile(path, safety, QStringLiteral("Guardando a base de dados atual"), keeping)) {
            qWarning("backup: could not keep a safety copy of %s", qPrintable(path));
            reading.reset();
            removeDatabaseFile(staged);
            QFile::remove(safety);
            if (closed)
                reopen(path);
            return {Outcome::Failed};
        }
    } catch (const Cancelled&) {
        reading.reset();
        removeDatabaseFile(staged);
        QFile::remove(safety);
        if (closed)
            reopen(path);
        return {Outcome::Cancelled};
    }
    reading.reset();
    if (current)
        current->close();
    // The shop's data, readable by its user only, like the database it was.
    keepPrivate(safety);
    if (!replaceFile(staged, path)) {
        removeDatabaseFile(staged);
        QFile::remove(safety);
        reopen(path);
        return {Outcome::Failed};
    }
    if (!reopen(path)) {
        // The restored file would not open after all: the safety copy goes back in place.
        replaceFile(safety, path);
        reopen(path);
        return {Outcome::Failed};
    }
    progress.finish();
    return {Outcome::Done, safety};
}

} // namespace varunda
