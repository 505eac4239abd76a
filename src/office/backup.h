#pragma once

#include "answer.h"
#include "progress.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace varunda {

// One mounted volume (a drive on Windows), as the backup window lists it.
struct Volume {
    QString root;          // its root folder, "C:/" or "/media/pen"
    QString label;         // volume name; may be empty
    qint64 freeBytes = 0;  // free space available to the program
    bool readOnly = false; // a CD-ROM or a write-protected medium
    bool ready = true;     // a medium is present and can be read
};

// The disk facts the backup needs. Tests install a fake disk.
class Disks {
public:
    virtual ~Disks() = default;
    virtual QList<Volume> volumes() const = 0;
    // The volume that holds the folder.
    virtual Volume volumeOf(const QString& folder) const = 0;
};

// The disks of the run; nullptr puts the real ones back. The caller keeps ownership.
Disks& disks();
void setDisks(Disks* d);

// One copy found in a backup folder.
struct BackupCopy {
    QString path;
    QDateTime madeAt;   // from the file's name; a plain "backup" file's from its time of writing
    bool plain = false; // the plain "backup" file of an earlier version
};

// Backup and restore of the run's database, without widgets. Each backup is one dated file in
// the chosen folder ("backup-2026-12-12-183000"), encrypted with the database's own key. A
// plain "backup" file that earlier versions wrote is still offered for a restore.
class DatabaseBackup {
public:
    // Dated copies kept in a folder; older ones go after a successful backup.
    static constexpr int KeptCopies = 10;

    // The database file backed up and restored: the open one, else where start-up keeps it.
    static QString databasePath();
    // What the window names: that file, or the server's database the desks share.
    static QString databaseName();
    // The plain copy file of a folder, as earlier versions named it.
    static QString copyPath(const QString& folder);
    // The dated copy file of a backup made at that moment.
    static QString datedCopyPath(const QString& folder, const QDateTime& madeAt);
    // The copies of a folder, newest first: the dated ones and a plain "backup" file.
    static QList<BackupCopy> copies(const QString& folder);
    // Only the dated ones, newest first: those a backup writes and removes.
    static QList<BackupCopy> datedCopies(const QString& folder);
    // The newest copy's file; empty when the folder holds none.
    static QString newestCopy(const QString& folder) { return copies(folder).value(0).path; }
    static bool hasCopy(const QString& folder);

    enum class Outcome {
        Done,
        ReadOnlyVolume, // no free space at all: a CD-ROM or a write-protected medium
        NoSpace,        // the database does not fit beside what the folder holds
        NoCopy,         // restore: the folder holds no copy
        NotACopy,       // restore: the file does not open with the key or lacks the tables
        NewerCopy,      // restore: the copy was made by a newer program; message says so
        WrongKey,       // restore: the copy has another password, and the one typed did not open it
        KeyDeclined,    // restore: the copy has another password, and the operator cancelled
        Failed,         // the copy could not be written or put in place; nothing was lost
        Cancelled       // the operator stopped it; everything is as it was before
    };
    struct Result {
        Result(Outcome o, QString copy = {}, QString text = {})
            : outcome(o), safetyCopy(std::move(copy)), message(std::move(text)) {}
        Outcome outcome;
        QString safetyCopy; // restore: where the replaced database was kept
        QString message;    // restore: why the copy was refused, in the operator's words
    };

    // Writes a consistent copy of the open database to a temporary file in the folder, only
    // then renames it to its dated name, so a failure keeps any earlier copy. Dated copies
    // beyond the newest KeptCopies are removed afterwards, and the settings row keeps the
    // folder and the moment (backupreminder.h). A cancel on `progress` until the rename leaves the
    // folder and the database as they were.
    static Result backup(const QString& folder, Progress& progress = Progress::none());

    // Checks the folder's copy (key, tables), upgrades it when it is older, keeps the
    // current database beside itself as a safety copy and puts the copy in its place. The
    // database is open again afterwards whatever happens. A copy made before the password
    // was changed asks for its own password and is put in place under the current one, so
    // the database keeps the password the operator knows it by. A cancel on `progress` is
    // taken until the copy is put in place, and leaves the database as it was.
    static Result restoreCopy(const QString& copyFile, Progress& progress = Progress::none());
    // Makes a folder of that name in `parent` for copies. The name is taken without
    // surrounding blanks; one no system can keep on every disk (a pen drive is read on
    // Windows too) is refused, as is one already used there.
    struct FolderAnswer : Answer {
        FolderAnswer(Answer answer, QString made = {}) : Answer(std::move(answer)), folder(std::move(made)) {}
        QString folder; // the folder made, when done
    };
    static FolderAnswer makeFolder(const QString& parent, const QString& name);
    static inline const QString NoFolderName = QStringLiteral("Digite o nome da nova pasta.");
    static inline const QString BadFolderName =
        QStringLiteral("Nome de pasta inválido. Não use os caracteres \\ / : * ? \" < > |, nem um nome "
                       "só de pontos ou terminado em ponto.");
    static inline const QString LongFolderName = QStringLiteral("Nome de pasta longo demais.");
    static inline const QString FolderExists =
        QStringLiteral("Já existe uma pasta ou arquivo com este nome aqui.");

    // Restores the folder's newest copy.
    static Result restore(const QString& folder, Progress& progress = Progress::none());
};

} // namespace varunda
