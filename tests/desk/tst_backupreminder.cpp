/*
 * Drives the desk through a real login and checks the backup reminder in its status bar. The
 * reminder reads the fake clock's date and the last recorded backup, and it compares their
 * distance in days with the backup-warning setting. The tests move the clock, make or record
 * backups, change the setting through the settings window, and give the operator the backup right
 * or not. Each test builds its own Run, which is a fresh database with one operator, so no state
 * carries over between tests.
 */
#include "backup.h"
#include "backupreminder.h"
#include "database.h"
#include "fakes.h"
#include "loginrun.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "passwords.h"
#include "session.h"
#include "settingswindow.h"
#include "testdb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;

// The desk's status bar tells the owner that the last backup is old, by the clock service's
// day and the settings' number of days.
class TestBackupReminder : public QObject {
    Q_OBJECT

    struct Run : test::LoginRun {
        // Stores one operator whose backup right is set by backupRight, with the password kept
        // only as its hash; login() types the same plain pair.
        explicit Run(bool backupRight = true) {
            test::UserRow user{QStringLiteral("dona"), passwords::hash(QStringLiteral("123"))};
            user.bac = backupRight;
            test::insertUser(*db, user);
        }
        MainWindow* login() { return LoginRun::login(QStringLiteral("dona"), QStringLiteral("123")); }
        // The date and time are kept apart in the fake clock, so both are set to move the desk to
        // the new moment.
        void setClock(const QDateTime& moment) {
            fakes.clock.date = moment.date();
            fakes.clock.time = moment.time();
        }
    };

    // Every moment in these tests falls in the same month, so only the day and the time of day
    // vary.
    static QDateTime at(int day, int hour, int minute) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
    }

private Q_SLOTS:
    // The desk as days go by with the program open: the piece reads the clock again.
    void daysGoByWithTheDeskOpen() {
        Run run;
        run.setClock(at(10, 18, 0));
        QTemporaryDir copies;
        // The backup is made before login at day 10, 18:00, the same moment the clock shows, so
        // the desk opens with a backup zero days old.
        QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);
        MainWindow* a = run.login();
        QVERIFY(a);
        auto* piece = a->ultimoBackup;
        QVERIFY(piece);
        // The reminder is a child of the status bar, not a floating label, and it stays visible
        // even while its text is empty.
        QCOMPARE(piece->parent(), a->statusBar());
        QVERIFY(piece->isVisible());
        QCOMPARE(piece->text(), QString());

        // The setting is left at its default of 1 and the backup is from day 10. Day 11 counts as
        // 1 day, which does not pass 1, so the text stays empty even at 23:59. Day 12 counts as 2
        // days, and it stays 2 all day, so whole calendar days count, not hours.
        const QList<std::pair<QDateTime, QString>> days{
            {at(11, 23, 59), ""},
            {at(12, 0, 0), "Último backup há 2 dias"},
            {at(12, 23, 59), "Último backup há 2 dias"},
            {at(13, 0, 0), "Último backup há 3 dias"},
        };
        for (const auto& [moment, text] : days) {
            run.setClock(moment);
            // The piece does not follow the clock by itself; refresh() makes it read the clock
            // again.
            piece->refresh();
            QVERIFY2(piece->text() == text, qPrintable(moment.toString() + ": " + piece->text()));
        }
        // A backup made now is news: the piece says nothing at once.
        QCOMPARE(DatabaseBackup::backup(copies.path()).outcome, DatabaseBackup::Outcome::Done);
        // No refresh() is called here: a new backup clears the text at once. The clock still reads
        // day 13, so day 15 later counts as 2 days.
        QCOMPARE(piece->text(), QString());
        run.setClock(at(15, 0, 0));
        piece->refresh();
        QCOMPARE(piece->text(), QStringLiteral("Último backup há 2 dias"));
    }

    // The settings window sets the days; 0 turns the reminder off, at once.
    void settingsSetTheDays_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        // The backup is on day 11 and the clock on day 14, so it is 3 days old. The text shows
        // only when 3 passes the setting: 2 and 1 show it, while 7 and 0 (off) leave it empty.
        QTest::newRow("0 turns it off") << "0"
                                        << "" << 0;
        QTest::newRow("a week") << "7"
                                << "" << 7;
        QTest::newRow("two days") << "2"
                                  << "Último backup há 3 dias" << 2;
        QTest::newRow("as before") << "1"
                                   << "Último backup há 3 dias" << 1;
    }
    void settingsSetTheDays() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, stored);
        Run run;
        // The backup is recorded in the database directly, so no real copy is needed to test the
        // count.
        backups::recordBackup(*run.db, QStringLiteral("/copias"), at(11, 9, 0));
        run.setClock(at(14, 9, 0));
        MainWindow* a = run.login();
        QVERIFY(a);
        QCOMPARE(a->ultimoBackup->text(), QStringLiteral("Último backup há 3 dias"));

        SettingsWindow con(a, nullptr, a);
        con.show();
        // The field starts at the stored default of 1. Selecting it all makes the typed keys
        // replace that value, not add to it.
        QCOMPARE(con.bak_dias->text(), QStringLiteral("1"));
        con.bak_dias->setFocus();
        con.bak_dias->selectAll();
        QTest::keyClicks(con.bak_dias, typed);
        QTest::mouseClick(con.Command1, Qt::LeftButton);
        QCOMPARE(run.fakes.messages.lastText(), QStringLiteral("Dados gravados com sucesso."));
        QCOMPARE(backups::read(*run.db).aviso, stored);
        // The desk's reminder reflects the new setting right after saving, with no refresh() call.
        QCOMPARE(a->ultimoBackup->text(), text);
    }

    void daysOutOfRangeAreRefused() {
        Run run;
        MainWindow* a = run.login();
        QVERIFY(a);
        SettingsWindow con(a, nullptr, a);
        con.show();
        con.bak_dias->setText(QStringLiteral("400"));
        QTest::mouseClick(con.Command1, Qt::LeftButton);
        // The refusal leaves the stored value at its default of 1.
        QCOMPARE(run.fakes.messages.lastText(),
                 QStringLiteral("Informe o aviso de backup em dias, de 0 (nunca) a 365."));
        QCOMPARE(backups::read(*run.db).aviso, 1);
    }

    // Only an operator who may make backups is told; nothing at all when none was made yet
    // would hide the oldest backup of all.
    void onlyForWhoMayBackUp_data() {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("text");
        // With no backup ever recorded, an operator who has the right is told so; one who lacks it
        // sees nothing.
        QTest::newRow("backup right") << true << "Nenhum backup realizado.";
        QTest::newRow("no backup right") << false << "";
    }
    void onlyForWhoMayBackUp() {
        QFETCH(bool, right);
        QFETCH(QString, text);
        Run run(right);
        MainWindow* a = run.login();
        QVERIFY(a);
        QCOMPARE(a->ultimoBackup->text(), text);
    }
};

QTEST_MAIN(TestBackupReminder)
#include "tst_backupreminder.moc"
