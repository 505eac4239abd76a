/*
 * Drives the backup window and DatabaseBackup through fake services. The tests check that a backup
 * writes a dated, encrypted copy into the chosen folder and keeps at most ten copies. They check
 * that a restore asks first, brings back the picked copy, keeps the replaced database beside it
 * and upgrades an older copy. Fixture builds a program database with one product, customer, order
 * and user, installs FakeDisks for its lifetime and opens the window. chooseFolder, backup and
 * restore click as the operator does, clearing the message log first. The cancel, failure and
 * refusal cases compare folder snapshots and the open connection before and after.
 */
#include "backup.h"
#include "backupwindow.h"
#include "database.h"
#include "fakes.h"
#include "mainwindow.h"
#include "orderpanel.h"
#include "progresschecks.h"
#include "schema.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;
using test::FakeMessages;
using test::FakeServices;

namespace {

// Expected message texts, compared against whole message lists so an extra or missing message
// fails the test.
const QString Done = "Backup realizado com sucesso.";
// The dated copy of a backup made at the fake clock's moment.
const QString Dated = "backup-2026-03-14-092653";
const QString CdRom = "Não é possível realizar backup em CD-ROMs.";
const QString NoSpace = "Espaço insuficiente para realizar o backup.";
const QString NotACopy = "O arquivo de backup está danificado ou não é uma cópia da base de dados deste "
                         "programa. Nada foi restaurado.";
const QString WrongKey = "O arquivo de backup está danificado ou a senha digitada não confere. Nada foi "
                         "restaurado.";
const QString KeyDeclined = "Sem a senha do backup, nada foi restaurado.";

// One disk for every folder, with the free space and protection a test sets; the drive
// list holds the system's drive and a drive with no medium.
class FakeDisks final : public Disks {
public:
    // Two drives, system first. windowAsDesigned expects index 0 selected, and
    // unavailableDriveGoesBackToTheSystemDrive selects index 1, the no-medium drive.
    QList<Volume> volumes() const override { return {system, empty}; }
    // Records whether the wait cursor was up at the moment of the call, so a test can tell the
    // cursor was set before the disk was asked. Only the no-medium drive's root gets the empty
    // volume. Every other folder, the temporary copies folder included, gets disk.
    Volume volumeOf(const QString& folder) const override {
        const QCursor* cursor = QApplication::overrideCursor();
        waitCursorSeen = cursor && cursor->shape() == Qt::WaitCursor;
        if (QDir::cleanPath(folder) == QDir::cleanPath(empty.root))
            return empty;
        return disk;
    }
    // disk starts identical to system, but tests change only disk. That way the drive list stays
    // fixed while the space and protection seen for the chosen folder vary.
    Volume system{QDir::rootPath(), "Sistema", 1'000'000'000'000, false, true};
    Volume empty{QDir::rootPath() + "varunda-sem-midia", "", 0, false, false};
    Volume disk{QDir::rootPath(), "Sistema", 1'000'000'000'000, false, true};
    mutable bool waitCursorSeen = false; // the hourglass was up when the disk was asked
};

// Absolute and normalized, so paths from the window and from QTemporaryDir compare equal despite
// relative parts or trailing separators.
QString clean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Includes hidden files and sorts by name, leaving subfolders out, so tests can compare a folder's
// exact file list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A table of no use to the program, only to give the file several slices of a copy.
void grow(db::Database& db, int rows) {
    // One transaction, so thousands of inserts commit once instead of one at a time. Each row is
    // the filler followed by its index, so no two rows are the same.
    db::Transaction tx(db);
    db.exec("create table lastro (dados TEXT)");
    const QString filler(1000, QLatin1Char('R'));
    for (int i = 0; i < rows; ++i)
        db.exec("insert into lastro (dados) values (?)", {filler + QString::number(i)});
    tx.commit();
}

// A file as level 112 left it: no usuarios.exc and no geral.fone_numero.
void buildLevel112(const QString& path) {
    // Created with the program's own key, so the restore opens it without asking for a password.
    auto db = db::Database::create(path, startup::databaseKey());
    db->exec("create table geral (versao INTEGER, linha1 TEXT, linha2 TEXT, linha3 TEXT, impressora INTEGER, "
             "linha4 TEXT, taxa INTEGER, moeda INTEGER, cotacao INTEGER)");
    db->exec(
        "create table usuarios (codigo INTEGER, usuario TEXT, senha TEXT, data_cadastro TEXT, ped INTEGER, "
        "pro INTEGER, cli INTEGER, rel INTEGER, usu INTEGER, con INTEGER, ent INTEGER, bac INTEGER)");
    db->exec("create table produtos (codigo INTEGER, produto TEXT, valor INTEGER, controle_estoque INTEGER, "
             "estoque_atual INTEGER)");
    db->exec("create table saidas (numero INTEGER, cod_pro INTEGER, quantidade INTEGER)");
    db->exec("create table entradas (cod_pro INTEGER, quantidade INTEGER, data TEXT)");
    db->exec(
        "create table clientes (codigo INTEGER, fone TEXT, nome TEXT, endereco TEXT, bairro TEXT, cep TEXT, "
        "cidade TEXT, data_aniv TEXT)");
    db->exec("create table cidades (cidade TEXT)");
    db->exec("create table pedidos (numero INTEGER PRIMARY KEY AUTOINCREMENT, cod_cli INTEGER, taxa INTEGER, "
             "total INTEGER, data TEXT, hora TEXT, obs TEXT, cancelado INTEGER)");
    db->exec("create table itens_pedido (numero INTEGER, cod_pro INTEGER, qtde INTEGER, desc_pro TEXT, "
             "valor_tot INTEGER)");
    db->exec("create table impressao_pedido (qtde INTEGER, codigo INTEGER, descricao TEXT, val_unit INTEGER, "
             "val_total INTEGER)");
    // moeda and cotacao are left null here. olderCopyIsUpgraded expects moeda to read 0 once the
    // restored copy has been upgraded.
    db->exec("insert into geral (versao, linha1, linha2, linha3, impressora, linha4, taxa) "
             "values (112, '', '', '', 1, '', 0)");
    db->exec("insert into produtos (codigo, produto, valor) values (8, 'Gás 13 kg', 1100000)");
}

// Members are built in declaration order and destroyed in reverse. The window w therefore goes
// first, before the copies folder, the fake disks and the fake services it relies on.
struct Fixture {
    FakeServices fakes;
    FakeDisks fakeDisks;
    QTemporaryDir copies;
    std::unique_ptr<BackupWindow> w;

    // dataDir: where the database lives, when not in the program's folder.
    explicit Fixture(const QString& dataDir = {}) {
        // Set before the database is made, so startup::databasePath points into dataDir when one
        // is given and into the program's folder when it is empty.
        fakes.dataDirectory.dir = dataDir;
        // The backup code asks this object about disks until the destructor resets the pointer to
        // null. fakeDisks lives as long as the fixture, so the pointer stays valid the whole time.
        setDisks(&fakeDisks);
        auto db = test::createProgramDatabase();
        db->exec("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                 "values (1, 'Pizza', 255000, 1, 100000)");
        db->exec("insert into clientes (codigo, fone, nome) values (1, '33334444', 'Rui')");
        // One order with one item, numero 1 from the autoincrement. Round trips can then be
        // checked by row counts and by the obs text.
        db->exec("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) "
                 "values (1, 30000, 285000, '2026-03-14 00:00:00', '1899-12-30 09:26:53', 'portão azul', 0)");
        db->exec("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                 "values (1, 1, 10000, 'Pizza', 255000)");
        // One user, so usuarios still counts 1 after a restore.
        test::insertUser(*db, {"ana", "x"});
    }
    ~Fixture() { setDisks(nullptr); }

    // Reads the session at call time, so after a restore it returns the reopened database, not the
    // one the constructor made.
    db::Database& current() { return *session().base_dados; }
    int count(const QString& table) {
        auto st = current().query("select count(*) as n from " + table);
        // -1 tells a failed count apart from an empty table.
        return st.next() ? int(*st.integer(u"n")) : -1;
    }
    QStringList products() {
        QStringList out;
        auto st = current().query("select produto from produtos order by codigo");
        while (st.next())
            out << *st.text(u"produto");
        return out;
    }
    // The plain copy file of an earlier version, in the folder of the copies.
    QString copyFile() const { return copies.filePath("backup"); }
    // The copy the last backup wrote.
    QString newest() const { return DatabaseBackup::newestCopy(copies.path()); }

    // QVERIFY inside a helper returns only from the helper. A window that never becomes active is
    // reported, and the calling test then goes on.
    void open() {
        w = std::make_unique<BackupWindow>(nullptr);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    // Shows the folder's parent and clicks the folder's entry, as the operator does.
    void chooseFolder(const QString& folder) {
        // The parent must be shown first so the folder has an entry that can be clicked. The last
        // check confirms the click moved the tree into the folder itself, in cleaned form.
        w->Dir1->setPath(QFileInfo(folder).absolutePath());
        auto* item = w->Dir1->itemFor(folder);
        QVERIFY(item);
        w->Dir1->scrollToItem(item);
        QTest::mouseClick(w->Dir1->viewport(), Qt::LeftButton, {}, w->Dir1->visualItemRect(item).center());
        QCOMPARE(w->Dir1->path(), clean(folder));
    }
    void backup() {
        // Cleared first, so texts() afterwards holds only what this backup said.
        fakes.messages.clear();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    }
    // Answers the question before the restore with Sim and leaves in the log what follows it.
    void restore() {
        fakes.messages.clear();
        QVERIFY(w->Command2->isEnabled());
        // The answer is queued before the click, since the question is asked during the click.
        fakes.messages.answers.enqueue(true);
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QVERIFY(!fakes.messages.log.isEmpty());
        QCOMPARE(fakes.messages.log.first().kind, FakeMessages::Kind::Question);
        // The question is dropped, so log holds only what follows it: one Information entry after
        // a successful restore, or the refusal or cancel notice.
        fakes.messages.log.removeFirst();
    }
};

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks captions and accelerators, the label buddies, that Restaurar starts disabled, that
    // the tree opens at the working directory, and that both fake drives are listed with the first
    // one selected.
    void windowAsDesigned() {
        Fixture f;
        f.open();
        QCOMPARE(f.w->objectName(), QString("bac"));
        QCOMPARE(f.w->windowTitle(), QString("Backup"));
        QCOMPARE(f.w->Command1->text(), QString("&Realizar backup"));
        QCOMPARE(f.w->Command2->text(), QString("Re&staurar backup"));
        QCOMPARE(f.w->Command3->text(), QString("&Fechar"));
        QCOMPARE(f.w->Command4->text(), QString("&Nova pasta"));
        QCOMPARE(f.w->Label2->text(), QString("Drive:"));
        QCOMPARE(f.w->Label1->text(), QString("Caminho:"));
        QCOMPARE(f.w->Label2->buddy(), f.w->Drive1);
        QCOMPARE(f.w->Label1->buddy(), f.w->Dir1);
        QVERIFY(!f.w->Command2->isEnabled());
        QCOMPARE(f.w->Dir1->path(), clean(QDir::currentPath()));
        QCOMPARE(f.w->Drive1->count(), 2);
        QCOMPARE(f.w->Drive1->currentIndex(), 0);
    }

    void copyPathOfAFolder() {
        // copyPath appends backup with exactly one separator, whether or not the folder ends in
        // one. The filesystem root is included.
        QCOMPARE(DatabaseBackup::copyPath(QDir::rootPath()), QDir::rootPath() + "backup");
        QCOMPARE(DatabaseBackup::copyPath("/dados/copias"), QString("/dados/copias/backup"));
        QCOMPARE(DatabaseBackup::copyPath("/dados/copias/"), QString("/dados/copias/backup"));
    }

    // An empty file named backup is enough to enable Restaurar and list one copy. A sibling folder
    // with no copy disables the button and empties the list.
    void restoreFollowsTheClickedFolder() {
        Fixture f;
        QDir(f.copies.path()).mkdir("com");
        QDir(f.copies.path()).mkdir("sem");
        QFile marker(f.copies.filePath("com/backup"));
        // Opening for writing creates the file with no contents, and that is all the copy list
        // needs here.
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        f.open();
        f.chooseFolder(f.copies.filePath("com"));
        QVERIFY(f.w->Command2->isEnabled());
        // A plain copy of an earlier version, alone in its folder, is offered.
        QCOMPARE(f.w->lst_copias->count(), 1);
        QCOMPARE(f.w->lst_copias->currentRow(), 0);
        QCOMPARE(f.w->Label3->buddy(), f.w->lst_copias);
        QCOMPARE(f.w->lab_caminho->text(), QDir::toNativeSeparators(clean(f.copies.filePath("com"))));
        f.chooseFolder(f.copies.filePath("sem"));
        QVERIFY(!f.w->Command2->isEnabled());
        QCOMPARE(f.w->lst_copias->count(), 0);
    }

    void restoreAsksFirst_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Não") << false;
        QTest::newRow("Sim") << true;
    }
    // Makes one backup, changes the product, then clicks Restaurar with the queued answer. The
    // question must name the copy's moment, default to No and show the question icon. Sim gives a
    // second message and the restored product.
    void restoreAsksFirst() {
        QFETCH(bool, answer);
        Fixture f;
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        f.current().exec("update produtos set produto = 'Lasanha'");
        const auto before = session().base_dados;
        f.chooseFolder(f.copies.path());
        f.fakes.messages.clear();
        f.fakes.messages.answers.enqueue(answer);
        QTest::mouseClick(f.w->Command2, Qt::LeftButton);

        // value(0) yields a default entry when nothing was logged, so the comparisons fail instead
        // of reading past the end.
        const auto& asked = f.fakes.messages.log.value(0);
        QCOMPARE(asked.kind, FakeMessages::Kind::Question);
        QCOMPARE(asked.text, QString("A base atual será substituída pela cópia de 14/03/2026 às 09:26. Os "
                                     "pedidos gravados depois dela serão perdidos. Restaurar?"));
        QCOMPARE(asked.defaultButton, FakeMessages::Button::No);
        QCOMPARE(asked.icon, FakeMessages::Icon::Question);
        if (answer) {
            QCOMPARE(f.fakes.messages.log.size(), 2);
            QCOMPARE(f.products(), QStringList({"Pizza"}));
            return;
        }
        // Não: nothing more is said and the base is as it was, the same connection open.
        QCOMPARE(f.fakes.messages.log.size(), 1);
        // Comparing the connection pointer shows the session was not reopened. The data folder
        // holds only varunda.mdb, so no kept copy was made.
        QCOMPARE(session().base_dados, before);
        QCOMPARE(f.products(), QStringList({"Lasanha"}));
        QCOMPARE(filesIn(f.fakes.directory.path()), QStringList({"varunda.mdb"}));
    }

    // Eleven daily backups keep only the last ten dated files. A file whose name also starts with
    // backup- but is not a copy stays untouched.
    void elevenBackupsKeepTen() {
        Fixture f;
        f.open();
        f.chooseFolder(f.copies.path());
        // Something not a copy of this program stays whatever the backups do.
        QFile other(f.copies.filePath("backup-notas.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QStringList made;
        for (int day = 1; day <= 11; ++day) {
            // Only the date changes; the clock's time stays the same, so the names differ by day
            // alone.
            f.fakes.clock.date = QDate(2026, 12, day);
            f.current().exec(QString("update produtos set produto = 'Pizza %1'").arg(day));
            f.backup();
            QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
            // The day is zero-padded to two digits, so day 3 becomes 03 in the name.
            made << QString("backup-2026-12-%1-092653").arg(day, 2, 10, QLatin1Char('0'));
        }
        // mid(1) drops the first day's copy, the oldest. The foreign text file sorts after every
        // dated name.
        QCOMPARE(filesIn(f.copies.path()), made.mid(1) + QStringList({"backup-notas.txt"}));
        // The newest holds the last day's data.
        auto newest = db::Database::open(f.newest(), startup::databaseKey());
        auto st = newest->query("select produto from produtos");
        QVERIFY(st.next());
        QCOMPARE(*st.text(u"produto"), QString("Pizza 11"));
        // The window lists the ten, newest first.
        QCOMPARE(f.w->lst_copias->count(), 10);
        QCOMPARE(f.w->lst_copias->item(0)->text(), QString("11/12/2026 09:26:53"));
        QCOMPARE(f.w->lst_copias->item(9)->text(), QString("02/12/2026 09:26:53"));
    }

    // Three backups on one day at three times. The list shows them newest first with the newest
    // selected, and clicking the middle one restores exactly that copy.
    void restoreListsNewestFirstAndRestoresThePicked() {
        Fixture f;
        f.open();
        f.chooseFolder(f.copies.path());
        const QList<QTime> times{QTime(8, 0), QTime(12, 30), QTime(18, 45)};
        for (const QTime& t : times) {
            f.fakes.clock.time = t;
            // The product name carries the backup's time, so the restored name shows which copy
            // came back.
            f.current().exec("update produtos set produto = 'Pizza " + t.toString("HH:mm") + "'");
            f.backup();
            QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
        }
        f.current().exec("update produtos set produto = 'Lasanha'");
        f.chooseFolder(f.copies.path());
        QCOMPARE(f.w->lst_copias->count(), 3);
        QCOMPARE(f.w->lst_copias->item(0)->text(), QString("14/03/2026 18:45:00"));
        QCOMPARE(f.w->lst_copias->item(1)->text(), QString("14/03/2026 12:30:00"));
        QCOMPARE(f.w->lst_copias->item(2)->text(), QString("14/03/2026 08:00:00"));
        QCOMPARE(f.w->lst_copias->currentRow(), 0);

        auto* middle = f.w->lst_copias->item(1);
        // Clicking the middle row picks the 12:30 copy. The question and the restored product both
        // have to match it.
        QTest::mouseClick(f.w->lst_copias->viewport(), Qt::LeftButton, {},
                          f.w->lst_copias->visualItemRect(middle).center());
        f.fakes.messages.clear();
        f.fakes.messages.answers.enqueue(true);
        QTest::mouseClick(f.w->Command2, Qt::LeftButton);
        QVERIFY(f.fakes.messages.log.value(0).text.contains("14/03/2026 às 12:30"));
        QVERIFY(f.fakes.messages.lastText().startsWith("Restauração realizada com sucesso!"));
        QCOMPARE(f.products(), QStringList({"Pizza 12:30"}));
    }

    // Selecting the no-medium drive warns once, with an Exclamation titled Backup naming the
    // drive. It then puts both the drive list and the tree back on the system drive.
    void unavailableDriveGoesBackToTheSystemDrive() {
        Fixture f;
        f.open();
        f.w->Drive1->setCurrentIndex(1);
        QCOMPARE(f.fakes.messages.log.size(), 1);
        QCOMPARE(f.fakes.messages.log[0].kind, FakeMessages::Kind::Exclamation);
        QCOMPARE(f.fakes.messages.log[0].title, QString("Backup"));
        QCOMPARE(f.fakes.messages.log[0].text,
                 "Drive '" + QDir::toNativeSeparators(f.fakeDisks.empty.root) + "' não disponível.");
        QCOMPARE(f.w->Drive1->currentIndex(), 0);
        QCOMPARE(f.w->Dir1->path(), clean(QDir::rootPath()));
    }

    // One backup gives exactly the dated file. Work done afterwards is undone by the restore,
    // which reopens the same path, keeps the replaced file and tells where it is.
    void backupAndRestoreRoundTrip() {
        Fixture f;
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
        QCOMPARE(f.fakes.messages.log[0].kind, FakeMessages::Kind::Information);
        // One file, the dated copy.
        QCOMPARE(filesIn(f.copies.path()), QStringList({Dated}));
        // The wait cursor was up while the disk was asked, and no override cursor is left once the
        // backup ends.
        QVERIFY(f.fakeDisks.waitCursorSeen);
        QVERIFY(!QApplication::overrideCursor());

        // The copy is encrypted with the database's key and holds the data.
        QFile raw(f.newest());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The first bytes are not the plain SQLite header, so the copy is not stored in the clear.
        // Opening it with a different key must throw db::Error.
        QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
        raw.close();
        QVERIFY_THROWS_EXCEPTION(db::Error, db::Database::open(f.newest(), "outra-chave"));
        {
            auto copy = db::Database::open(f.newest(), startup::databaseKey());
            auto st = copy->query("select obs from pedidos");
            QVERIFY(st.next());
            QCOMPARE(*st.text(u"obs"), QString("portão azul"));
        }

        // Work after the backup, then the restore brings the copy's data back.
        f.current().exec("delete from itens_pedido");
        f.current().exec("delete from pedidos");
        f.current().exec("update produtos set produto = 'Lasanha'");
        f.chooseFolder(f.copies.path());
        // Kept to show that the restore replaces the session's connection while keeping the same
        // path.
        const auto before = session().base_dados;
        f.restore();
        QCOMPARE(f.fakes.messages.log.size(), 1);
        const auto& message = f.fakes.messages.log[0];
        QCOMPARE(message.kind, FakeMessages::Kind::Information);
        QCOMPARE(message.icon, FakeMessages::Icon::Information);
        QCOMPARE(message.title, QString("Backup"));
        QVERIFY(message.text.startsWith("Restauração realizada com sucesso!"));
        QVERIFY(session().base_dados != before);
        QCOMPARE(session().base_dados->path(), startup::databasePath());
        QCOMPARE(f.products(), QStringList({"Pizza"}));
        QCOMPARE(f.count("pedidos"), 1);
        QCOMPARE(f.count("itens_pedido"), 1);
        QCOMPARE(f.count("usuarios"), 1);

        // The replaced database is kept beside it, named in the message.
        const QStringList kept = filesIn(f.fakes.directory.path()).filter("antes-da-restauracao");
        QCOMPARE(kept.size(), 1);
        QVERIFY(message.text.contains(kept[0]));
        QCOMPARE(filesIn(f.fakes.directory.path()), QStringList({kept[0], "varunda.mdb"}));
        auto safety = db::Database::open(f.fakes.directory.file(kept[0]), startup::databaseKey());
        auto st = safety->query("select produto from produtos");
        QVERIFY(st.next());
        QCOMPARE(*st.text(u"produto"), QString("Lasanha"));
    }

    // An installed program keeps its database in the user's data folder: the window names
    // that file, the backup copies it and the restore puts the copy back there, with the
    // replaced database kept beside it; the program's folder is never written.
    void databaseInTheDataFolder() {
        QTemporaryDir data;
        Fixture f(data.path());
        QCOMPARE(startup::databasePath(), data.filePath("varunda.mdb"));
        f.open();
        QCOMPARE(f.w->lab_base->text(),
                 "Base de dados: " + QDir::toNativeSeparators(data.filePath("varunda.mdb")));
        // lab_base names the database's file and must be visible when that file lies in the data
        // folder.
        QVERIFY(f.w->lab_base->isVisible());

        f.chooseFolder(f.copies.path());
        f.backup();
        QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
        f.current().exec("update produtos set produto = 'Lasanha'");
        f.chooseFolder(f.copies.path());
        f.restore();
        QVERIFY(f.fakes.messages.lastText().startsWith("Restauração realizada com sucesso!"));
        QCOMPARE(session().base_dados->path(), data.filePath("varunda.mdb"));
        QCOMPARE(f.products(), QStringList({"Pizza"}));
        const QStringList kept = filesIn(data.path()).filter("antes-da-restauracao");
        QCOMPARE(kept.size(), 1);
        QVERIFY(f.fakes.messages.lastText().contains(QDir::toNativeSeparators(data.filePath(kept[0]))));
        // The fake program folder stays empty, so neither the kept file nor the restored database
        // went there.
        QCOMPARE(filesIn(f.fakes.directory.path()), QStringList());
    }

    // A second backup a minute later gets its own name, one minute on, and the first copy is kept.
    // Only the newest holds the added city.
    void secondBackupKeepsTheFirst() {
        Fixture f;
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
        f.current().exec("insert into cidades (cidade) values ('Canoas')");
        f.fakes.clock.time = f.fakes.clock.time.addSecs(60);
        f.backup();
        QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
        // The first stays as a generation of its own; the newest holds the change.
        QCOMPARE(filesIn(f.copies.path()), QStringList({Dated, "backup-2026-03-14-092753"}));
        auto copy = db::Database::open(f.newest(), startup::databaseKey());
        auto st = copy->query("select cidade from cidades");
        QVERIFY(st.next());
        QCOMPARE(*st.text(u"cidade"), QString("Canoas"));
    }

    // Closing the live connection makes the next backup fail. The earlier copy keeps its exact
    // bytes, and no partial file is left in the folder.
    void failedBackupKeepsTheEarlierCopy() {
        Fixture f;
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        QFile first(f.newest());
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray earlier = first.readAll();
        first.close();

        // The database cannot be read any more: the copy fails part way.
        f.current().close();
        f.backup();
        QCOMPARE(
            f.fakes.messages.texts(),
            QStringList({"Não foi possível realizar o backup. Um backup anterior nesta pasta continua como "
                         "estava."}));
        QCOMPARE(filesIn(f.copies.path()), QStringList({Dated}));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), earlier);
    }

    // free is added to sizes times the database's size. So -1 with one size is one byte short of a
    // copy, and 0 with one size is exactly one copy. A read-only disk, or one with no free bytes
    // at all, gets the CD-ROM message. The last row needs free space above 32 bits to be read
    // whole.
    void freeSpace_data() {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<int>("sizes"); // the database's size this many times is added to free
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("cd-rom") << qint64(1'000'000'000) << 0 << true << CdRom;
        QTest::newRow("no free space") << qint64(0) << 0 << false << CdRom;
        // One copy is written, the dated one.
        QTest::newRow("one byte short") << qint64(-1) << 1 << false << NoSpace;
        QTest::newRow("just enough") << qint64(0) << 1 << false << Done;
        QTest::newRow("beyond 32 bits") << qint64(5'000'000'000) << 0 << false << Done;
    }
    void freeSpace() {
        QFETCH(qint64, free);
        QFETCH(int, sizes);
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        Fixture f;
        const qint64 size = QFileInfo(startup::databasePath()).size();
        QVERIFY(size > 0);
        // With a database of 40960 bytes, the one-byte-short row gives 40959 free bytes.
        f.fakeDisks.disk.freeBytes = sizes * size + free;
        f.fakeDisks.disk.readOnly = readOnly;
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        QCOMPARE(f.fakes.messages.texts(), QStringList({message}));
        // Only rows ending in Done leave a file, the dated copy. A refusal writes nothing to the
        // folder, and the live database still has its product.
        QCOMPARE(filesIn(f.copies.path()), message == Done ? QStringList({Dated}) : QStringList());
        QCOMPARE(f.count("produtos"), 1);
    }

    // A file that the program's password does not open may be a copy made under another
    // password: the operator is asked for it (three tries) before the copy is refused.
    void refusedRestoreChangesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("garbage") << "garbage" << true << false;
        QTest::newRow("empty file") << "empty" << false << false;
        QTest::newRow("another password") << "key" << true << false;
        QTest::newRow("another password, not given") << "key" << true << true;
        QTest::newRow("another program's tables") << "foreign" << false << false;
        QTest::newRow("cut short") << "truncated" << false << false;
    }
    // Passwords are queued as an optional refusal first, for the cancel row, then three wrong
    // guesses. labels records each time a password was asked for. Garbage and a copy made under
    // another key are asked about; an empty file, another program's tables and a truncated copy
    // are refused without asking.
    void refusedRestoreChangesNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, asked);
        QFETCH(bool, cancelled);
        Fixture f;
        if (cancelled)
            f.fakes.passwords.answers.enqueue(std::nullopt);
        for (int i = 0; i < 3; ++i)
            f.fakes.passwords.answers.enqueue(QStringLiteral("palpite-%1").arg(i));
        const QString path = f.copyFile();
        if (kind == "garbage" || kind == "empty") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == "garbage")
                file.write(QByteArray(8192, '\x5a'));
        } else if (kind == "key") {
            auto other = db::Database::create(path, "outra-chave");
            schema::cria_base(*other);
        } else if (kind == "foreign") {
            auto other = db::Database::create(path, startup::databaseKey());
            other->exec("create table contas (numero INTEGER, saldo INTEGER)");
        } else {
            session().base_dados->backupTo(path);
            QFile file(path);
            // Cut inside a page, as a copy broken off mid-write leaves it.
            QVERIFY(file.resize(file.size() / 2 / 1024 * 1024 + 512));
        }
        // A change made after the bad copy was written, which the refused restore must not lose.
        f.current().exec("insert into cidades (cidade) values ('Canoas')");
        const auto before = session().base_dados;
        f.open();
        f.chooseFolder(f.copies.path());
        f.restore();
        // The message follows the row: declining the password gives KeyDeclined, a wrong key gives
        // WrongKey, and anything else gives NotACopy.
        QCOMPARE(f.fakes.messages.texts(), QStringList({cancelled ? KeyDeclined
                                                        : asked   ? WrongKey
                                                                  : NotACopy}));
        // Cancelling stops after the first prompt, while a wrong key uses up all three tries. The
        // bad copy itself always stays in the folder.
        QCOMPARE(f.fakes.passwords.labels.size(), cancelled ? 1 : asked ? 3 : 0);
        QCOMPARE(session().base_dados, before);
        QCOMPARE(f.count("cidades"), 1);
        QCOMPARE(f.products(), QStringList({"Pizza"}));
        QCOMPARE(filesIn(f.fakes.directory.path()), QStringList({"varunda.mdb"}));
        QVERIFY(QFileInfo::exists(path));
    }

    // A backup stopped anywhere before its copy takes its name leaves the database and
    // every earlier copy as they were, and nothing else in the folder.
    void cancelledBackupChangesNothing_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QString>("cancelInPart");
        QTest::addColumn<QString>("lastPart");
        QTest::newRow("no início") << 1 << ""
                                   << "Copiando a base de dados";
        QTest::newRow("no meio") << 70 << ""
                                 << "Conferindo a cópia";
        QTest::newRow("no fim") << 99 << ""
                                << "Conferindo a cópia";
    }
    // A first backup without progress succeeds. The second is cancelled at the given percent.
    // Afterwards the copies and data folders must match their snapshots file for file, the added
    // city must remain, and the database must still accept writes.
    void cancelledBackupChangesNothing() {
        QFETCH(int, cancelAt);
        QFETCH(QString, cancelInPart);
        QFETCH(QString, lastPart);
        Fixture f;
        grow(f.current(), 3000);
        QCOMPARE(DatabaseBackup::backup(f.copies.path()).outcome, DatabaseBackup::Outcome::Done);
        // A minute later, so the cancelled backup would have taken a name different from the
        // existing copy.
        f.fakes.clock.time = f.fakes.clock.time.addSecs(60);
        f.current().exec("insert into cidades (cidade) values ('Canoas')");
        const auto copiesBefore = test::folderState(f.copies.path());
        const auto dataBefore = test::folderState(f.fakes.directory.path());
        QCOMPARE(copiesBefore.keys(), QStringList({Dated}));

        f.fakes.progress.cancelAt = cancelAt;
        f.fakes.progress.cancelInPart = cancelInPart;
        {
            // Scoped, so the progress display is released before its recorded run is checked.
            const auto progress = progressDisplay().open(nullptr, "Fazendo o backup...");
            QCOMPARE(DatabaseBackup::backup(f.copies.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Cancelled);
        }
        QCOMPARE(f.fakes.progress.runs.size(), 1);
        const auto& run = f.fakes.progress.runs[0];
        QVERIFY(test::stoppedShort(run));
        // The last part reached shows where the stop fell: at 1% still copying, and at 70% and 99%
        // already checking the copy.
        QCOMPARE(run.parts.last(), lastPart);
        QCOMPARE(test::folderState(f.copies.path()), copiesBefore);
        QCOMPARE(test::folderState(f.fakes.directory.path()), dataBefore);
        QCOMPARE(f.count("cidades"), 1);
        f.current().exec("insert into cidades (cidade) values ('Gravataí')");
        QCOMPARE(f.count("cidades"), 2);
    }

    // A restore stopped before the copy is put in place leaves the database byte for byte,
    // the copy in the folder as it was, no file of its own behind and the database open.
    void cancelledRestoreChangesNothing_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QString>("cancelInPart");
        QTest::addColumn<QString>("lastPart");
        QTest::newRow("ao trazer a cópia") << 10 << ""
                                           << "Copiando o backup";
        QTest::newRow("ao conferir a cópia") << -1 << "Conferindo o backup"
                                             << "Conferindo o backup";
        QTest::newRow("ao começar a cópia de segurança") << -1 << "Guardando a base de dados atual"
                                                         << "Guardando a base de dados atual";
        QTest::newRow("no fim da cópia de segurança") << 90 << ""
                                                      << "Guardando a base de dados atual";
    }
    // Rows either give a percent with no part name, or -1 with the part in which to stop. The data
    // folder keeps only varunda.mdb, so no kept copy is left. The copies folder is unchanged, the
    // session still has a connection, and Lasanha can still be followed by writes.
    void cancelledRestoreChangesNothing() {
        QFETCH(int, cancelAt);
        QFETCH(QString, cancelInPart);
        QFETCH(QString, lastPart);
        Fixture f;
        grow(f.current(), 3000);
        QCOMPARE(DatabaseBackup::backup(f.copies.path()).outcome, DatabaseBackup::Outcome::Done);
        f.current().exec("update produtos set produto = 'Lasanha'");
        const auto copiesBefore = test::folderState(f.copies.path());
        const auto dataBefore = test::folderState(f.fakes.directory.path());
        QCOMPARE(dataBefore.keys(), QStringList({"varunda.mdb"}));

        f.fakes.progress.cancelAt = cancelAt;
        f.fakes.progress.cancelInPart = cancelInPart;
        {
            const auto progress = progressDisplay().open(nullptr, "Restaurando o backup...");
            QCOMPARE(DatabaseBackup::restore(f.copies.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Cancelled);
        }
        QCOMPARE(f.fakes.progress.runs.size(), 1);
        const auto& run = f.fakes.progress.runs[0];
        QVERIFY(test::stoppedShort(run));
        QCOMPARE(run.parts.last(), lastPart);
        QCOMPARE(test::folderState(f.fakes.directory.path()), dataBefore);
        QCOMPARE(test::folderState(f.copies.path()), copiesBefore);
        QVERIFY(session().base_dados);
        QCOMPARE(f.products(), QStringList({"Lasanha"}));
        f.current().exec("insert into cidades (cidade) values ('Canoas')");
        QCOMPARE(f.count("cidades"), 1);
    }

    // Finished work shows 100% once, at its end, through every part in turn.
    void finishedBackupAndRestoreReachTheEnd() {
        Fixture f;
        grow(f.current(), 3000);
        {
            const auto progress = progressDisplay().open(nullptr, "Fazendo o backup...");
            QCOMPARE(DatabaseBackup::backup(f.copies.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Done);
        }
        f.current().exec("update produtos set produto = 'Lasanha'");
        {
            const auto progress = progressDisplay().open(nullptr, "Restaurando o backup...");
            QCOMPARE(DatabaseBackup::restore(f.copies.path(), *progress).outcome,
                     DatabaseBackup::Outcome::Done);
        }
        QCOMPARE(f.products(), QStringList({"Pizza"}));
        // Exactly two runs: the backup's two parts and the restore's three parts, in that order,
        // each reaching 100% once at its end.
        const auto& runs = f.fakes.progress.runs;
        QCOMPARE(runs.size(), 2);
        QVERIFY(test::finishedOnce(runs[0]));
        QCOMPARE(runs[0].parts, QStringList({"Copiando a base de dados", "Conferindo a cópia"}));
        QVERIFY(test::finishedOnce(runs[1]));
        QCOMPARE(runs[1].parts, QStringList({"Copiando o backup", "Conferindo o backup",
                                             "Guardando a base de dados atual"}));
        // Each part moved the bar: a copy in slices, not in one step.
        QVERIFY(runs[0].percents.size() > 10);
        QVERIFY(runs[1].percents.size() > 10);
    }

    // "Cancelar" in the window: one notice, and the database and the folder as they were.
    void cancelInTheWindow_data() {
        QTest::addColumn<bool>("restoring");
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("backup no início") << false << 1;
        QTest::newRow("backup no fim") << false << 90;
        QTest::newRow("restauração no início") << true << 1;
        QTest::newRow("restauração no fim") << true << 90;
    }
    // Cancels through the buttons after one real backup. runs is cleared first, so only the
    // cancelled run is counted and checked for its caption. Afterwards there is one Information
    // notice, both folders match their snapshots, the list still shows the one copy and no
    // override cursor remains.
    void cancelInTheWindow() {
        QFETCH(bool, restoring);
        QFETCH(int, cancelAt);
        Fixture f;
        grow(f.current(), 3000);
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        QCOMPARE(f.fakes.messages.texts(), QStringList({Done}));
        f.current().exec("update produtos set produto = 'Lasanha'");
        // A minute later, so a backup that went ahead would not reuse the first copy's name.
        f.fakes.clock.time = f.fakes.clock.time.addSecs(60);
        const auto copiesBefore = test::folderState(f.copies.path());
        const auto dataBefore = test::folderState(f.fakes.directory.path());

        f.fakes.progress.runs.clear();
        f.fakes.progress.cancelAt = cancelAt;
        if (restoring) {
            f.restore();
            QCOMPARE(f.fakes.messages.texts(), QStringList({"Restauração cancelada. Nada foi alterado."}));
        } else {
            f.backup();
            QCOMPARE(f.fakes.messages.texts(), QStringList({"Backup cancelado. Nada foi alterado."}));
        }
        QCOMPARE(f.fakes.messages.log.last().kind, FakeMessages::Kind::Information);
        QCOMPARE(f.fakes.progress.runs.size(), 1);
        QCOMPARE(f.fakes.progress.runs[0].text,
                 restoring ? QString("Restaurando o backup...") : QString("Fazendo o backup..."));
        QVERIFY(f.fakes.progress.runs[0].cancelled);
        QCOMPARE(test::folderState(f.copies.path()), copiesBefore);
        QCOMPARE(test::folderState(f.fakes.directory.path()), dataBefore);
        QCOMPARE(f.products(), QStringList({"Lasanha"}));
        QCOMPARE(f.w->lst_copias->count(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Restoring a plain backup file from level 112 upgrades the live database to schema::Level,
    // adding usuarios.exc and geral.fone_numero and setting moeda to 0. The product comes from the
    // old file.
    void olderCopyIsUpgraded() {
        Fixture f;
        buildLevel112(f.copyFile());
        f.open();
        f.chooseFolder(f.copies.path());
        f.restore();
        QVERIFY(f.fakes.messages.lastText().startsWith("Restauração realizada com sucesso!"));
        QVERIFY(f.current().hasColumn("usuarios", "exc"));
        QVERIFY(f.current().hasColumn("geral", "fone_numero"));
        auto geral = f.current().query("select versao, moeda from geral");
        QVERIFY(geral.next());
        QCOMPARE(*geral.integer(u"versao"), schema::Level);
        QCOMPARE(*geral.integer(u"moeda"), 0);
        QCOMPARE(f.products(), QStringList({"Gás 13 kg"}));
        // The copy in the folder itself stays as it was.
        auto copy = db::Database::open(f.copyFile(), startup::databaseKey());
        QVERIFY(!copy->hasColumn("usuarios", "exc"));
    }

    // A MainWindow made before the backup and restore must keep working: it reloads the catalogue
    // and stores an order with one item in the reopened database.
    void deskKeepsWorkingAfterBackupAndRestore() {
        Fixture f;
        MainWindow desk;
        f.open();
        f.chooseFolder(f.copies.path());
        f.backup();
        f.current().exec("insert into produtos (codigo, produto, valor) values (2, 'Refrigerante', 60000)");
        f.chooseFolder(f.copies.path());
        f.restore();
        QVERIFY(f.fakes.messages.lastText().startsWith("Restauração realizada com sucesso!"));
        // Destroys the backup window before the desk does its work.
        f.w = nullptr;

        // The desk reads the restored catalogue and stores an order in the reopened file.
        desk.carrega_produtos();
        // Two entries, the second being Pizza. Refrigerante was added after the backup, so the
        // restore removed it.
        QCOMPARE(desk.order->pro->count(), 2);
        QCOMPARE(desk.order->pro->itemText(1), QString("Pizza"));
        auto& db = f.current();
        {
            db::Transaction tx(db);
            db.exec("insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado) "
                    "values (1, 0, 255000, '2026-03-14 00:00:00', '1899-12-30 10:00:00', '', 0)");
            db.exec(
                "insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) values (?, 1, 10000, "
                "'Pizza', 255000)",
                {db.lastInsertId()});
            tx.commit();
        }
        QCOMPARE(f.count("pedidos"), 2);
        // Closing the session and reopening the file from disk shows the item was written to the
        // file. The count of 2 is the fixture's item plus the new one.
        session().base_dados->close();
        auto reread = db::Database::open(startup::databasePath(), startup::databaseKey());
        auto st = reread->query("select count(*) as n from itens_pedido");
        QVERIFY(st.next());
        QCOMPARE(*st.integer(u"n"), 2);
    }
};

// Creates the QApplication the window tests need and runs each private slot as a test, once per
// data row where a _data slot exists.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
