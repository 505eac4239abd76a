#pragma once

#include <QDateTime>
#include <QDialog>
#include <QListWidget>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace varunda {

class DeskData;

// The folder list: the folders from the drive's root down to the open folder, then the
// open folder's subfolders, each drawn indented by its depth. The entries hold the bare
// names, so typed letters move through them by name. A click on an entry opens it.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    // An entry's depth below the drive's root.
    static constexpr int DepthRole = Qt::UserRole + 1;

    explicit FolderList(QWidget* parent = nullptr);
    QString path() const { return path_; }
    void setPath(const QString& folder);
    // The entry of a folder shown in the list; nullptr when it is not shown.
    QListWidgetItem* itemFor(const QString& folder) const;

Q_SIGNALS:
    // An entry was clicked (or chosen with Enter) and its folder is now open.
    void folderOpened(const QString& folder);

private:
    void open(QListWidgetItem* item);
    QString path_;
};

// The backup and restore window "bac".
class BackupWindow : public QDialog {
    Q_OBJECT
public:
    // The question asked before a copy replaces the database.
    static QString restoreQuestion(const QDateTime& madeAt);

    // The desk reads the database again after a restore; nullptr for none.
    explicit BackupWindow(DeskData* desk, QWidget* parent = nullptr);

    QLabel* Label2;
    QComboBox* Drive1;
    QLabel* Label1;
    FolderList* Dir1;
    QLabel* lab_caminho; // the open folder's full path
    QLabel* Label3;
    QListWidget* lst_copias; // the open folder's copies, newest first
    QLabel* lab_base;        // the database file backed up and restored
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4; // "Nova pasta", in the open folder

private:
    void fillDrives();
    void selectDriveOf(const QString& folder);
    void Drive1_Change();
    void Dir1_Click(const QString& folder);
    void Command1_Click();
    void Command2_Click();
    void Command4_Click();
    // The folder of the last backup or restore, when it is still there; else the process's.
    QString startFolder() const;
    // Opens the folder in the list, as a click on it does.
    void openFolder(const QString& folder);
    // After a restore: the session's operator and the desk read the restored data. False when
    // the operator is not registered there.
    bool reread();
    void showPath();
    // Lists the open folder's copies, the newest selected; restore follows the list.
    void listCopies();

    DeskData* desk_;
};

} // namespace varunda
