#pragma once

#include <QDateTime>
#include <QLabel>
#include <QObject>
#include <QString>
#include <optional>

class QTimer;

namespace varunda::db {
class Database;
}

// What the settings row keeps about backups, and the desk's reminder that the last one is old.
namespace varunda::backups {

struct BackupRecord {
    QString pasta;                 // the folder last backed up to or restored from; empty: none
    std::optional<QDateTime> data; // when the last backup was made; none since the level began
    int aviso = 1;                 // days after which the desk says so; 0: never
};

// Throws db::Error when the row cannot be read.
BackupRecord read(db::Database& db);

// A backup was made to that folder at that moment. Throws db::Error when not stored.
void recordBackup(db::Database& db, const QString& folder, const QDateTime& madeAt);
// A restore of a copy made at `madeAt` came from that folder: the window opens there next
// time, and the restored data counts that copy as its last backup at least. Throws db::Error.
void recordRestore(db::Database& db, const QString& folder, const QDateTime& madeAt);

// The longest folder the row keeps; a longer one is not remembered.
inline constexpr int LongestFolder = 255;

// The reminder at `now`: empty when it is off or the last backup is recent enough.
QString reminderText(const BackupRecord& record, const QDateTime& now);

// Tells the reminders that what they show may have changed (a backup made, a setting saved).
class BackupNews : public QObject {
    Q_OBJECT
public:
    static BackupNews& instance();
    static void announce() { Q_EMIT instance().changed(); }
Q_SIGNALS:
    void changed();
};

// The desk's status-bar piece "Último backup há N dias", for operators who may make backups.
// It reads the run's database and the clock again on each news, every few minutes (a day may
// pass with the program open) and whenever it is shown.
class BackupReminderLabel : public QLabel {
    Q_OBJECT
public:
    explicit BackupReminderLabel(QWidget* parent = nullptr);
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTimer* timer_;
};

} // namespace varunda::backups
