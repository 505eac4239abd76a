/*
 * Exercises the backup window's folder handling: opening on the last folder used, writing one
 * dated copy beside an older plain one, restoring from a plain "backup" file, making a new folder
 * with name checks, and finding folders by typed letters. Each test builds a Fixture that creates
 * a program database with one product and a logged-in user. It then opens a BackupWindow and
 * drives it with mouse and key clicks. FakeServices records the messages and dialogs the window
 * shows and supplies answers queued beforehand. restart() drops both the window and the database,
 * so only what start-up reopens carries over.
 */
#include "backup.h"
#include "backupreminder.h"
#include "backupwindow.h"
#include "database.h"
#include "fakes.h"
#include "services.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using test::FakeServices;

namespace {

// backup() expects exactly this one message after a click, so any extra or different message fails
// the comparison.
const QString Done = "Backup realizado com sucesso.";
// The dated copy of a backup made at the fake clock's moment.
const QString Dated = "backup-2026-03-14-092653";

// Paths are compared in absolute, cleaned form, so relative segments or doubled separators never
// make equal folders compare unequal.
QString clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Only files, hidden ones included and sorted by name, so a comparison with a literal list does
// not depend on the directory's order.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened gives an empty array, which compares unequal to any written
// content.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The database of the engine under test, with one product to tell copies apart.
struct Fixture {
    // Members are destroyed in reverse order, so the window goes first, then the temporary folder,
    // then the fakes it may still use.
    FakeServices fakes;
    // Every folder the tests make lies under this temporary directory and is removed with it.
    QTemporaryDir copies;
    std::unique_ptr<BackupWindow> w;

    Fixture() {
        auto db = test::createProgramDatabase();
        // 'Gás P13' is the marker the restore tests read back after renaming the product to 'Gás
        // P45'.
        db->exec("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                 "values (1, 'Gás P13', 1100000, 0, 0)");
        test::insertUser(*db, {"ana", "x"});
        session().usuario = "ana";
    }

    // After restart() this names the database start-up opened, so callers must call it again
    // rather than keep the reference.
    db::Database& current() { return *session().base_dados; }
    QString product() {
        auto st = current().query("select produto from produtos where codigo = 1");
        // An empty text means there is no product with code 1.
        return st.next() ? st.text(u"produto").value_or(QString()) : QString();
    }
    QString folder(const QString& name) {
        // mkpath also makes intermediate folders, so a name such as "pen/copias" gives two levels.
        QDir(copies.path()).mkpath(name);
        return clean(copies.filePath(name));
    }
    void open() {
        // Each call builds a fresh window, which reads its starting folder anew; the earlier one
        // is destroyed when the pointer is replaced.
        w = std::make_unique<BackupWindow>(nullptr);
        w->show();
    }
    // Clicks the folder's entry, showing its parent first, as the operator does.
    void chooseFolder(const QString& path) {
        // The parent is shown first so the folder's own entry is listed, can be found by itemFor
        // and scrolled into view before the click lands on it.
        w->Dir1->setPath(QFileInfo(path).absolutePath());
        auto* item = w->Dir1->itemFor(path);
        QVERIFY(item);
        w->Dir1->scrollToItem(item);
        QTest::mouseClick(w->Dir1->viewport(), Qt::LeftButton, {}, w->Dir1->visualItemRect(item).center());
        QCOMPARE(w->Dir1->path(), clean(path));
    }
    // Messages are cleared so that only this click's message is compared.
    void backup() {
        fakes.messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(fakes.messages.texts(), QStringList{Done});
    }
    void restore() {
        fakes.messages.clear();
        QVERIFY(w->Command2->isEnabled());
        // The yes answer must be queued before the click, because the restore asks for
        // confirmation before doing anything.
        fakes.messages.answers.enqueue(true);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        // Only the start is compared, so the success message may carry more text after it.
        QVERIFY2(fakes.messages.lastText().startsWith("Restauração realizada com sucesso!"),
                 qPrintable(fakes.messages.lastText()));
    }
    // The program started again: the database opened anew by start-up.
    void restart() {
        // The window goes before the database it reads, and only then does start-up open the
        // database again.
        w.reset();
        session().base_dados.reset();
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Opened);
    }
};

} // namespace

class TestBackupFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheLastFolderUsed() {
        Fixture f;
        const QString pen = f.folder("pen/copias");
        const QString other = f.folder("outra");
        f.open();
        // Before any backup the window opens on the process's current folder.
        QCOMPARE(f.w->Dir1->path(), clean(QDir::currentPath()));
        f.chooseFolder(pen);
        f.backup();
        // The backup records its folder in the database, which is what the next window and a
        // restarted program read.
        QCOMPARE(backups::read(f.current()).pasta, pen);

        // The next window opens there, the copy listed and ready to restore.
        f.open();
        QCOMPARE(f.w->Dir1->path(), pen);
        QCOMPARE(f.w->lab_caminho->text(), QDir::toNativeSeparators(pen));
        QCOMPARE(f.w->lst_copias->count(), 1);
        QVERIFY(f.w->Command2->isEnabled());
        QCOMPARE(f.w->Dir1->currentItem()->text(), QStringLiteral("copias"));

        // So does the program started again.
        f.restart();
        f.open();
        QCOMPARE(f.w->Dir1->path(), pen);

        // A restore from another folder makes it the last one used, in the restored data.
        f.current().exec("update produtos set produto = 'Gás P45'");
        // other then holds a single dated copy made while the product was still 'Gás P13', so
        // reading 'Gás P13' back after the restore shows that this copy was used.
        QVERIFY(QFile::copy(DatabaseBackup::newestCopy(pen), QDir(other).filePath(Dated)));
        f.chooseFolder(other);
        f.restore();
        QCOMPARE(f.product(), QStringLiteral("Gás P13"));
        f.open();
        QCOMPARE(f.w->Dir1->path(), other);
        f.restart();
        f.open();
        QCOMPARE(f.w->Dir1->path(), other);

        // A folder no longer there (a pen drive taken out) leaves the process's folder.
        QVERIFY(QDir(other).removeRecursively());
        // With the recorded folder gone the window falls back, and with no copy listed the restore
        // button stays disabled.
        f.open();
        QCOMPARE(f.w->Dir1->path(), clean(QDir::currentPath()));
        QVERIFY(!f.w->Command2->isEnabled());
    }

    void oneFileWritten() {
        Fixture f;
        const QString folder = f.folder("copias");
        // A plain copy of an earlier version stays as it was.
        QFile plain(QDir(folder).filePath("backup"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("cópia antiga");
        plain.close();
        f.open();
        f.chooseFolder(folder);
        f.backup();
        QCOMPARE(filesIn(folder), QStringList({"backup", Dated}));
        QCOMPARE(bytesOf(QDir(folder).filePath("backup")), QByteArray("cópia antiga"));
        // Opening the copy with the program's key shows it is a readable database holding the
        // product, not merely a file with the right name.
        auto copy = db::Database::open(QDir(folder).filePath(Dated), startup::databaseKey());
        auto st = copy->query("select produto from produtos");
        QVERIFY(st.next());
        QCOMPARE(st.text(u"produto"), std::optional<QString>("Gás P13"));
        // The moment is kept for the desk's reminder.
        QCOMPARE(backups::read(f.current()).data,
                 std::optional(QDateTime(f.fakes.clock.date, f.fakes.clock.time)));
    }

    // A folder that holds only the plain "backup" an earlier version wrote is offered and
    // restored.
    void restoresAPlainBackupAlone() {
        Fixture f;
        const QString made = f.folder("feita");
        const QString old = f.folder("antiga");
        f.open();
        f.chooseFolder(made);
        f.backup();
        // Moving the dated copy leaves made empty and old holding only the plain name.
        QVERIFY(QFile::rename(QDir(made).filePath(Dated), QDir(old).filePath("backup")));
        f.current().exec("update produtos set produto = 'Gás P45'");

        f.chooseFolder(old);
        QCOMPARE(f.w->lst_copias->count(), 1);
        QVERIFY(f.w->lst_copias->item(0)->text().endsWith(QStringLiteral(" (arquivo \"backup\")")));
        f.restore();
        QCOMPARE(f.product(), QStringLiteral("Gás P13"));
        // The restore reads the plain file in place and writes nothing new into the folder.
        QCOMPARE(filesIn(old), QStringList({"backup"}));
    }

    // Each row gives the typed name and either the folder expected (trimmed of blanks) or the
    // refusal message; newFolder first makes "existente" and a file "arquivo" in the folder.
    void newFolder_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("made");    // the folder's name, empty when refused
        QTest::addColumn<QString>("message"); // what the operator is told, empty for nothing
        QTest::newRow("a name") << "Março 2026"
                                << "Março 2026"
                                << "";
        QTest::newRow("blanks around") << "  cópias  "
                                       << "cópias"
                                       << "";
        QTest::newRow("empty") << "   "
                               << "" << DatabaseBackup::NoFolderName;
        QTest::newRow("a slash") << "a/b"
                                 << "" << DatabaseBackup::BadFolderName;
        QTest::newRow("a backslash") << "a\\b"
                                     << "" << DatabaseBackup::BadFolderName;
        QTest::newRow("a colon") << "c:"
                                 << "" << DatabaseBackup::BadFolderName;
        QTest::newRow("a question mark") << "cópias?"
                                         << "" << DatabaseBackup::BadFolderName;
        QTest::newRow("dots only") << ".."
                                   << "" << DatabaseBackup::BadFolderName;
        QTest::newRow("ending in a dot") << "cópias."
                                         << "" << DatabaseBackup::BadFolderName;
        QTest::newRow("a device's name") << "CON"
                                         << "" << DatabaseBackup::BadFolderName;
        // 256 characters, refused for length alone since every character is a plain letter.
        QTest::newRow("too long") << QString(256, 'a') << "" << DatabaseBackup::LongFolderName;
        QTest::newRow("already there") << "existente"
                                       << "" << DatabaseBackup::FolderExists;
        // A file already holding the name is refused the same way as a folder.
        QTest::newRow("a file of that name") << "arquivo"
                                             << "" << DatabaseBackup::FolderExists;
    }
    void newFolder() {
        QFETCH(QString, typed);
        QFETCH(QString, made);
        QFETCH(QString, message);
        Fixture f;
        const QString here = f.folder("aqui");
        QDir(here).mkdir("existente");
        QFile file(QDir(here).filePath("arquivo"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The listing taken before the click shows that a refused name leaves the folder as it
        // was.
        const QStringList before = QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        f.open();
        f.chooseFolder(here);

        QString label;
        // The hook runs when the window opens its dialog; it records the label, types the row's
        // name and accepts.
        f.fakes.opener.onOpen = [&](QDialog* window) {
            auto* ask = qobject_cast<QInputDialog*>(window);
            QVERIFY(ask);
            label = ask->labelText();
            ask->setTextValue(typed);
            ask->accept();
        };
        f.fakes.messages.clear();
        QCOMPARE(f.w->Command4->text(), QStringLiteral("&Nova pasta"));
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        // Exactly one dialog, under this name, must be opened per click.
        QCOMPARE(f.fakes.opener.opened, QStringList{"nova_pasta"});
        QVERIFY(label.contains(QDir::toNativeSeparators(here)));
        if (made.isEmpty()) {
            QCOMPARE(f.fakes.messages.texts(), QStringList{message});
            QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            QCOMPARE(f.w->Dir1->path(), here);
            return;
        }
        // Made and opened: the next backup goes there.
        QVERIFY(f.fakes.messages.texts().isEmpty());
        const QString folder = QDir(here).filePath(made);
        QVERIFY(QFileInfo(folder).isDir());
        // The new folder becomes the current one; it holds no copy yet, so restore stays disabled.
        QCOMPARE(f.w->Dir1->path(), clean(folder));
        QVERIFY(!f.w->Command2->isEnabled());
        f.backup();
        QCOMPARE(filesIn(folder), QStringList{Dated});
    }

    void newFolderCancelledMakesNothing() {
        Fixture f;
        const QString here = f.folder("aqui");
        f.open();
        f.chooseFolder(here);
        f.fakes.opener.onOpen = [](QDialog* window) {
            static_cast<QInputDialog*>(window)->setTextValue("nova");
            // Rejecting after typing shows that the typed text alone makes nothing; the whole log
            // is checked, so no message of any kind may appear.
            window->reject();
        };
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        QVERIFY(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(f.fakes.messages.log.isEmpty());
    }

    // The medium taken out while the name was asked: the folder cannot be made, and the
    // operator is told so.
    void newFolderOnAMediumTakenOut() {
        Fixture f;
        const QString here = f.folder("pen");
        f.open();
        f.chooseFolder(here);
        f.fakes.opener.onOpen = [&here](QDialog* window) {
            // Removing the folder inside the hook makes it vanish between asking the name and
            // making the folder.
            QVERIFY(QDir(here).removeRecursively());
            static_cast<QInputDialog*>(window)->setTextValue("cópias");
            window->accept();
        };
        f.fakes.messages.clear();
        // QTest fails the test if this warning is not emitted, so the check also asserts that the
        // window logs it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not make the folder"));
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        QCOMPARE(f.fakes.messages.log.size(), 1);
        QCOMPARE(f.fakes.messages.log[0].kind, test::FakeMessages::Kind::Error);
        QCOMPARE(f.fakes.messages.log[0].text,
                 QStringLiteral("Não foi possível criar a pasta. A unidade pode "
                                "estar protegida contra gravação ou cheia."));
        // The removed parent must not come back, so making the new folder must not create missing
        // parents.
        QVERIFY(!QFileInfo::exists(here));
    }

    // Letters typed in the folder list move to the next folder whose name begins with them;
    // Enter opens it.
    void typedLettersFindFolders_data() {
        // Each row gives the letters typed and the folder name expected to be selected.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("a letter") << "b"
                                  << "beta";
        QTest::newRow("two letters") << "br"
                                     << "Bravo";
        QTest::newRow("another case") << "CA"
                                      << "caixa";
        QTest::newRow("accented") << "Ág"
                                  << "Água";
    }
    void typedLettersFindFolders() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        Fixture f;
        const QString here = f.folder("pastas");
        for (const char* name : {"alfa", "beta", "Bravo", "caixa", "Água"})
            QDir(here).mkdir(QString::fromUtf8(name));
        f.open();
        f.chooseFolder(here);
        // Entries hold the bare names; the depth draws the indentation.
        auto* entry = f.w->Dir1->itemFor(QDir(here).filePath("beta"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("beta"));
        // The child entry's depth is exactly one more than that of the current entry, its parent.
        QCOMPARE(entry->data(FolderList::DepthRole).toInt(),
                 f.w->Dir1->currentItem()->data(FolderList::DepthRole).toInt() + 1);

        f.w->activateWindow();
        f.w->Dir1->setFocus();
        // An empty search resets the view's pending search text, so the typed letters start a
        // fresh prefix.
        f.w->Dir1->keyboardSearch(QString());
        QTest::keyClicks(f.w->Dir1, typed);
        QVERIFY(f.w->Dir1->currentItem());
        QCOMPARE(f.w->Dir1->currentItem()->text(), found);
        // Return opens the selected entry, making it the current folder.
        QTest::keyClick(f.w->Dir1, Qt::Key_Return);
        QCOMPARE(f.w->Dir1->path(), clean(QDir(here).filePath(found)));
    }
};

QTEST_MAIN(TestBackupFolders)
#include "tst_backupfolders.moc"
