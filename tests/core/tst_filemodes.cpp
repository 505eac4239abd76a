/*
 * Checks that every file the program writes with the shop's data has mode 0600 each time it is
 * looked at, even under a umask that would leave new files readable by all. Each data row runs one
 * piece of work: creating or opening the database, a backup, a file copy, a restore, a key change,
 * or the log. Files are looked at through start-up checkpoints, through a Progress that looks on
 * every report, during an uncommitted save and once at the end. This catches half-written and
 * short-lived files as well. Every mode seen is gathered by file name and checked at the end,
 * along with the names the work must have made or found.
 */
#include "backup.h"
#include "database.h"
#include "fakes.h"
#include "filecopy.h"
#include "loginwindow.h"
#include "programlog.h"
#include "session.h"
#include "shopfile.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace varunda;
using test::FakeServices;

namespace {

// The modes each file of the watched folders had whenever it was looked at.
using Seen = QMap<QString, QSet<int>>;

// Returns the permission bits, such as 0644 for rw-r--r--, or -1 when the status cannot be read,
// as happens when a file listed a moment before is already gone.
int modeOf(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(fs::path(path.toStdString()), ec);
    return ec ? -1 : int(status.permissions() & fs::perms::mask);
}

// Modes are gathered under the bare file name, so the same name in two folders adds to one set.
void look(const QStringList& folders, Seen& seen) {
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            seen[name].insert(modeOf(dir.filePath(name)));
    }
}

// Looks at the folders every time long work tells how far it got: files half written too.
class Watch final : public Progress {
public:
    // seen_ is a reference, so the Seen map must outlive the Watch.
    Watch(QStringList folders, Seen& seen) : folders_(std::move(folders)), seen_(seen) {}

protected:
    bool update() override {
        look(folders_, seen_);
        return true;
    }

private:
    QStringList folders_;
    Seen& seen_;
};

// The desk factory gives no window, so load() opens the database without showing a desk.
LoginWindow loginWindow() {
    return LoginWindow([]() -> DeskWindow* { return nullptr; });
}

// A write of the desk's own, looked at before it commits: the journal is there.
void lookDuringASave(db::Database& db, const QString& folder, Seen& seen) {
    // The open transaction keeps the insert uncommitted, so the journal file exists while look
    // runs.
    db::Transaction save(db);
    db.exec(QStringLiteral("insert into cidades (cidade) values ('Lages')"));
    look({folder}, seen);
    save.commit();
}

} // namespace

class TestFileModes : public QObject {
    Q_OBJECT
#ifndef Q_OS_WIN
    mode_t umask_ = 0;
#endif

private Q_SLOTS:
    // On Windows the whole case is skipped. Elsewhere umask 022 is set for the run, and the old
    // mask is kept for cleanupTestCase, so a file given no explicit mode would come out 0644 and
    // fail the check.
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps no such modes");
#else
        // What a desktop session usually gives: a file made without a mode of its own is
        // readable by all.
        umask_ = ::umask(022);
#endif
    }
    void cleanupTestCase() {
#ifndef Q_OS_WIN
        ::umask(umask_);
#endif
    }
    // Clears these variables so that values set outside the test do not reach start-up.
    void init() {
        qunsetenv("VARUNDA_DB_PASSWORD");
        qunsetenv("VARUNDA_DB_URL");
    }
    // The checkpoints are cleared because their lambdas capture a row's locals by reference; left
    // set, a later row's work would call into a finished row. The session database and the log are
    // closed so each row starts with nothing open.
    void cleanup() {
        startup::setKeyChangeCheckpoint({});
        startup::setCreationCheckpoint({});
        session().base_dados.reset();
        programlog::uninstall();
    }

    // Every file the program makes with the shop's data is its user's alone from its first
    // byte, whatever the folder's default; a file of its own found readable by all is
    // tightened when it is opened.
    void everyFileIsItsUsersAlone_data() {
        // The branches below compare against these names, and any other value runs the log work.
        QTest::addColumn<QString>("work");
        // The files the work must have made (or found), each seen at least once.
        QTest::addColumn<QStringList>("expected");
        // "varunda.mdb.criando" can only be seen through the creation checkpoint, while the
        // database is being made.
        QTest::newRow("database made at start-up, and its journal")
            << "create" << QStringList{"varunda.mdb.criando", "varunda.mdb", "varunda.mdb-journal"};
        QTest::newRow("database found readable by all, and its journal")
            << "existing" << QStringList{"varunda.mdb", "varunda.mdb-journal"};
        // The backup's file name is not known beforehand; its branch adds it once the backup
        // exists.
        QTest::newRow("backup copies") << "backup" << QStringList{};
        QTest::newRow("a file's copy (backup, restore)") << "copy" << QStringList{"varunda.mdb", "copia"};
        QTest::newRow("restore's copy and safety copy") << "restore" << QStringList{"varunda.mdb"};
        QTest::newRow("key change's copy") << "key" << QStringList{"varunda.mdb"};
        QTest::newRow("log, new and found readable by all") << "log" << QStringList{"varunda.log"};
    }
    void everyFileIsItsUsersAlone() {
        QFETCH(QString, work);
        QFETCH(QStringList, expected);
        FakeServices fakes;
        QTemporaryDir copies;
        const QString data = fakes.directory.path();
        const QString path = startup::databasePath();
        Seen seen;
        QStringList ignored;
        // The watch looks at both folders on every progress report of the work it is handed to.
        Watch watch({data, copies.path()}, seen);

        if (work == QLatin1String("create")) {
            // Looks at the data folder from inside start-up, while the database is being created.
            startup::setCreationCheckpoint([&](db::Database&) { look({data}, seen); });
            // Queues the answer true for the message start-up shows in this row.
            fakes.messages.answers.enqueue(true);
            auto acesso = loginWindow();
            QVERIFY(acesso.load());
            lookDuringASave(*session().base_dados, data, seen);
        } else if (work == QLatin1String("existing")) {
            test::createShopFile();
            // The file is made 0644 first and checked, so load() must tighten a file it finds, not
            // only a new one.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QCOMPARE(modeOf(path), 0644);
            auto acesso = loginWindow();
            QVERIFY(acesso.load());
            lookDuringASave(*session().base_dados, data, seen);
        } else if (work == QLatin1String("backup")) {
            test::createShopFile();
            auto acesso = loginWindow();
            QVERIFY(acesso.load());
            QCOMPARE(DatabaseBackup::backup(copies.path(), watch).outcome, DatabaseBackup::Outcome::Done);
            QCOMPARE(DatabaseBackup::copies(copies.path()).size(), 1);
            // Exactly one copy is expected, and its name joins the expected names.
            expected << QFileInfo(DatabaseBackup::copies(copies.path()).first().path).fileName();
        } else if (work == QLatin1String("copy")) {
            test::createShopFile();
            QVERIFY(files::copyFile(path, QDir(copies.path()).filePath(QStringLiteral("copia")),
                                    QStringLiteral("Copiando"), watch));
        } else if (work == QLatin1String("restore")) {
            test::createShopFile();
            auto acesso = loginWindow();
            QVERIFY(acesso.load());
            // This backup runs without the watch; only the restore below is watched.
            QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);
            // A copy brought from a pen drive may be readable by all.
            for (const QString& file : test::entriesIn(copies.path()))
                QVERIFY(QFile::setPermissions(QDir(copies.path()).filePath(file),
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther));
            const auto restored = DatabaseBackup::restore(copies.path(), watch);
            QCOMPARE(restored.outcome, DatabaseBackup::Outcome::Done);
            expected << QFileInfo(restored.safetyCopy).fileName();
            // The test itself loosened these copies, so their modes are dropped from what is
            // checked.
            ignored = test::entriesIn(copies.path()); // the copies as they were made readable
        } else if (work == QLatin1String("key")) {
            test::createShopFile();
            QString copyName;
            // Looks while the key change's copy exists and keeps its name, so the check can
            // require it was seen.
            startup::setKeyChangeCheckpoint([&](const QString& copy) {
                copyName = QFileInfo(copy).fileName();
                look({data}, seen);
            });
            test::typeNewKey(fakes.passwords, QStringLiteral("Chave-Nova-2207"));
            QCOMPARE(startup::changeDatabaseKey(nullptr).exitCode, 0);
            QVERIFY(copyName.startsWith(QStringLiteral("varunda.mdb.nova-senha.")));
            expected << copyName;
        } else {
            // The log is written and looked at, then closed and loosened to 0644; installing it
            // again must tighten it.
            QVERIFY(programlog::install(data));
            qWarning("uma linha");
            look({data}, seen);
            programlog::uninstall();
            QFile log(QDir(data).filePath(QStringLiteral("varunda.log")));
            QVERIFY(log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QVERIFY(programlog::install(data));
        }
        // A last look catches the files as the work left them.
        look({data, copies.path()}, seen);
        for (const QString& name : std::as_const(ignored))
            seen.remove(name);

        for (const QString& name : std::as_const(expected))
            QVERIFY2(seen.contains(name), qPrintable(name + QStringLiteral(" was never there")));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            for (int mode : it.value()) {
                // The mode is shown in octal, so 420 prints as 644.
                const QString what = QStringLiteral("%1 was seen with mode %2").arg(it.key()).arg(mode, 0, 8);
                // -1 is let through for a file that vanished between listing it and reading its
                // mode.
                QVERIFY2(mode == 0600 || mode == -1, qPrintable(what));
            }
        }
    }
};

QTEST_MAIN(TestFileModes)
#include "tst_filemodes.moc"
