#include "backupreminder.h"

#include "database.h"
#include "schema.h"
#include "services.h"
#include "session.h"

#include <QTimer>

namespace varunda::backups {

BackupRecord read(db::Database& db) {
    BackupRecord record;
    auto geral = db.query(QStringLiteral("select backup_pasta, backup_data, backup_aviso from geral"));
    if (geral.next()) {
        record.pasta = geral.text(u"backup_pasta").value_or(QString());
        record.data = geral.dateTime(u"backup_data");
        // A negative count is no count: the reminder is off, as with 0.
        record.aviso = int(
            qMax<std::int64_t>(0, geral.integer(u"backup_aviso").value_or(schema::DefaultBackupReminder)));
    }
    return record;
}

namespace {

// A folder too long for the row keeps the one remembered before.
std::optional<QString> storable(const QString& folder) {
    if (folder.isEmpty() || folder.size() > LongestFolder)
        return std::nullopt;
    return folder;
}

} // namespace

void recordBackup(db::Database& db, const QString& folder, const QDateTime& madeAt) {
    if (const auto pasta = storable(folder))
        db.exec(QStringLiteral("update geral set backup_pasta = ?, backup_data = ?"), {*pasta, madeAt});
    else
        db.exec(QStringLiteral("update geral set backup_data = ?"), {madeAt});
    BackupNews::announce();
}

void recordRestore(db::Database& db, const QString& folder, const QDateTime& madeAt) {
    // The copy was written before its own moment was stored: the restored row knows only
    // the backups before it.
    const auto known = read(db).data;
    if (madeAt.isValid() && (!known || *known < madeAt))
        db.exec(QStringLiteral("update geral set backup_data = ?"), {madeAt});
    if (const auto pasta = storable(folder))
        db.exec(QStringLiteral("update geral set backup_pasta = ?"), {*pasta});
    BackupNews::announce();
}

QString reminderText(const BackupRecord& record, const QDateTime& now) {
    if (record.aviso <= 0)
        return {};
    if (!record.data)
        return QStringLiteral("Nenhum backup realizado.");
    // Whole days by the calendar: a backup made last night is a day old this morning.
    const qint64 days = record.data->date().daysTo(now.date());
    if (days <= record.aviso)
        return {};
    return QStringLiteral("Último backup há %1 dias").arg(days);
}

BackupNews& BackupNews::instance() {
    static BackupNews news;
    return news;
}

BackupReminderLabel::BackupReminderLabel(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("ultimo_backup"));
    setContentsMargins(8, 0, 8, 0);
    connect(&BackupNews::instance(), &BackupNews::changed, this, &BackupReminderLabel::refresh);
    // Often enough that midnight shows within minutes, seldom enough to cost nothing.
    timer_->setInterval(5 * 60 * 1000);
    connect(timer_, &QTimer::timeout, this, &BackupReminderLabel::refresh);
    timer_->start();
}

void BackupReminderLabel::refresh() {
    QString text;
    const Session& run = session();
    if (run.base_dados && run.rights.toolbarEnabled(7)) {
        try {
            text = reminderText(read(*run.base_dados), Services::clock().moment());
        } catch (const db::Error& e) {
            qWarning("backup reminder: the settings could not be read: %s", e.what());
        }
    }
    setText(text);
    setToolTip(text.isEmpty() ? QString() : QStringLiteral("Faça um backup em Utilitários → Backup."));
}

void BackupReminderLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    refresh();
}

} // namespace varunda::backups
