/*
 * The backup dialog lets the operator pick a folder by drive and folder tree, see the copies it
 * holds, make a backup there, restore a chosen copy, or make a new folder. FolderList shows the
 * chain from the root down to the open folder, then that folder's subfolders, indented by depth
 * through a delegate, and emits folderOpened when an entry is opened. BackupWindow answers that
 * signal by showing the path and relisting the copies. selectDriveOf keeps the drive combo in step
 * with the folder list, with the combo's signals blocked so that step does not reopen a drive
 * root. DatabaseBackup does the work, and the window turns each Outcome into a message; after a
 * restore it records the folder and rereads access and desk data.
 */
#include "backupwindow.h"

#include "access.h"
#include "backup.h"
#include "backupreminder.h"
#include "database.h"
#include "progress.h"
#include "services.h"
#include "session.h"
#include "widgets.h"
#include "windowlinks.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace varunda {

namespace {

// Makes the folder absolute and normalised, so "C:/a/../b" becomes "C:/b". Paths stored in items
// and paths compared later then share one form.
QString cleanPath(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// On Windows, "C:/Dados" and "c:/dados" match; elsewhere only identical text matches.
bool samePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

// Indents each entry by its depth as a tree of the open path reads, leaving its text the
// bare name.
class IndentedFolders final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Moves the item's rectangle right by its indent before the base paint, so the icon and the
    // text shift together while the item's text stays the bare name.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(indent(option, index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    // Widens the size hint by the same indent, so the list's width fits its deepest entry.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(option, index), 0);
    }

private:
    // The indent is the depth times the width of three spaces in the item's font: depth 2 with a
    // 4-pixel space gives 24 pixels. An item without DepthRole reads 0 and is not indented.
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
        return index.data(FolderList::DepthRole).toInt() *
               option.fontMetrics.horizontalAdvance(QStringLiteral("   "));
    }
};

} // namespace

// ---- FolderList -----------------------------------------------------------------------------

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    setIconSize(QSize(16, 16));
    // The delegate is parented to the list, which owns it.
    setItemDelegate(new IndentedFolders(this));
    // Both a click and an activation open the entry, and opening rebuilds the whole list.
    connect(this, &QListWidget::itemClicked, this, &FolderList::open);
    connect(this, &QListWidget::itemActivated, this, &FolderList::open);
}

// Rebuilds the list. For "/home/ana" the items are "/" at depth 0, "home" at 1 and "ana" at 2,
// each with the open icon, then the subfolders of "ana" at depth 3 with the closed icon.
void FolderList::setPath(const QString& folder) {
    path_ = cleanPath(folder);
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirIcon);

    // The chain of folders from the root down to the open one.
    QStringList chain;
    // Climbs until the root, or until cdUp fails, prepending each step so the root ends first.
    for (QDir d(path_);;) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& f : chain) {
        // The root shows its full native path, such as "C:\"; every deeper level shows only its
        // own name.
        const QString name = depth == 0 ? QDir::toNativeSeparators(f) : QDir(f).dirName();
        auto* item = new QListWidgetItem(openIcon, name, this);
        item->setData(Qt::UserRole, f);
        item->setData(DepthRole, depth);
        ++depth;
    }
    // The last chain entry is the open folder itself, so it becomes the current item.
    if (auto* current = count() > 0 ? item(count() - 1) : nullptr)
        setCurrentItem(current);
    // Subfolders are sorted by name ignoring case, without "." and "..". At this point depth is
    // one past the open folder, so every child gets that depth.
    const auto children =
        QDir(path_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const auto& child : children) {
        auto* item = new QListWidgetItem(closedIcon, child.fileName(), this);
        // Stored cleaned, so itemFor and the drive matching compare like with like.
        item->setData(Qt::UserRole, cleanPath(child.absoluteFilePath()));
        item->setData(DepthRole, depth);
    }
    // Tooltips give each entry's full native path, since bare names can repeat between levels.
    for (int i = 0; i < count(); ++i)
        item(i)->setToolTip(QDir::toNativeSeparators(item(i)->data(Qt::UserRole).toString()));
}

// Cleans the folder and looks for it among both the ancestors and the children. Returns nullptr
// when the folder is not listed.
QListWidgetItem* FolderList::itemFor(const QString& folder) const {
    const QString wanted = cleanPath(folder);
    for (int i = 0; i < count(); ++i) {
        if (samePath(item(i)->data(Qt::UserRole).toString(), wanted))
            return item(i);
    }
    return nullptr;
}

// Opening any entry, ancestor or child, makes it the open folder, then reports the cleaned path.
void FolderList::open(QListWidgetItem* item) {
    if (!item)
        return;
    // The path is copied out first, because setPath clears the list and this item with it.
    const QString folder = item->data(Qt::UserRole).toString();
    setPath(folder);
    Q_EMIT folderOpened(path_);
}

// ---- BackupWindow ---------------------------------------------------------------------------

BackupWindow::BackupWindow(DeskData* desk, QWidget* parent) : QDialog(parent), desk_(desk) {
    setObjectName(QStringLiteral("bac"));
    setWindowTitle(QStringLiteral("Backup"));

    Label2 = named<QLabel>("Label2", QStringLiteral("Drive:"), this);
    Drive1 = named<QComboBox>("Drive1", this);
    Label1 = named<QLabel>("Label1", QStringLiteral("Caminho:"), this);
    Dir1 = named<FolderList>("Dir1", this);
    lab_caminho = named<QLabel>("lab_caminho", this);
    Label3 = named<QLabel>("Label3", QStringLiteral("Cópias:"), this);
    lst_copias = named<QListWidget>("lst_copias", this);
    // Names where the database lives, which for an installed program is the user's data
    // folder rather than the program's.
    lab_base =
        named<QLabel>("lab_base", QStringLiteral("Base de dados: ") + DatabaseBackup::databaseName(), this);
    Command1 = named<QPushButton>("Command1", QStringLiteral("&Realizar backup"), this);
    Command2 = named<QPushButton>("Command2", QStringLiteral("Re&staurar backup"), this);
    Command3 = named<QPushButton>("Command3", QStringLiteral("&Fechar"), this);
    Command4 = named<QPushButton>("Command4", QStringLiteral("&Nova pasta"), this);

    linkLabel(Label2, Drive1);
    linkLabel(Label1, Dir1);
    linkLabel(Label3, lst_copias);
    lst_copias->setMinimumHeight(110);
    Drive1->setMinimumWidth(260);
    Dir1->setMinimumSize(320, 220);
    lab_caminho->setWordWrap(true);
    lab_caminho->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lab_base->setWordWrap(true);
    lab_base->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // No button becomes the default, so Enter in the folder list or the copy list does not press
    // one.
    for (auto* b : {Command1, Command2, Command3, Command4}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(130);
    }
    // Restore stays off until listCopies finds at least one copy.
    Command2->setEnabled(false);

    auto* fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0, Qt::AlignRight);
    fields->addWidget(Drive1, 0, 1);
    fields->addWidget(Label1, 1, 0, Qt::AlignRight | Qt::AlignTop);
    fields->addWidget(Dir1, 1, 1);
    fields->addWidget(lab_caminho, 2, 1);
    fields->addWidget(Label3, 3, 0, Qt::AlignRight | Qt::AlignTop);
    fields->addWidget(lst_copias, 3, 1);
    fields->setColumnStretch(1, 1);
    fields->setRowStretch(1, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addSpacing(10);
    buttons->addWidget(Command4);
    buttons->addStretch();
    buttons->addWidget(Command3);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    columns->addLayout(fields, 1);
    columns->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addLayout(columns, 1);
    layout->addSpacing(6);
    layout->addWidget(lab_base);

    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, lst_copias);
    setTabOrder(lst_copias, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command4);
    setTabOrder(Command4, Command3);

    // Opens where the last backup went or came from, with its copies listed.
    fillDrives();
    // Without a stored folder the window opens the working directory but lists no copies, so
    // Restore stays off until a folder is opened.
    const QString start = startFolder();
    Dir1->setPath(start.isEmpty() ? QDir::currentPath() : start);
    selectDriveOf(Dir1->path());
    showPath();
    if (!start.isEmpty())
        listCopies();

    // The handlers are connected only after the start-up state is built, so building it runs none
    // of them.
    connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
    connect(Dir1, &FolderList::folderOpened, this, [this](const QString& f) { Dir1_Click(f); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
}

// Returns the folder kept in the backups settings row. It returns empty when no database is open,
// when the row cannot be read, or when that path is no longer a directory.
QString BackupWindow::startFolder() const {
    const auto& db = session().base_dados;
    if (!db)
        return {};
    try {
        const QString folder = backups::read(*db).pasta;
        // A folder of another desk's disk, or a pen drive taken out, is not there.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    } catch (const db::Error& e) {
        qWarning("backup: the last folder could not be read: %s", e.what());
    }
    return {};
}

// Opens a folder as if the operator had clicked it: the list, the drive choice, the path label and
// the copies all follow.
void BackupWindow::openFolder(const QString& folder) {
    Dir1->setPath(folder);
    selectDriveOf(Dir1->path());
    Dir1_Click(Dir1->path());
}

// Asks for a name, lets makeFolder check it and create the folder inside the open folder, and
// opens the new folder once it is made.
void BackupWindow::Command4_Click() {
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("nova_pasta"));
    ask.setWindowTitle(QStringLiteral("Nova pasta"));
    ask.setLabelText(QStringLiteral("Nome da nova pasta em %1:").arg(QDir::toNativeSeparators(Dir1->path())));
    ask.setOkButtonText(QStringLiteral("OK"));
    ask.setCancelButtonText(QStringLiteral("Cancelar"));
    ask.setInputMode(QInputDialog::TextInput);
    // A cancelled dialog leaves the window as it was.
    if (Services::opener().openModal(&ask) != QDialog::Accepted)
        return;
    const DatabaseBackup::FolderAnswer made = DatabaseBackup::makeFolder(Dir1->path(), ask.textValue());
    // When present returns false, the window stays on the current folder.
    if (!present(this, made))
        return;
    // The new folder is where the next backup goes.
    openFolder(made.folder);
}

void BackupWindow::fillDrives() {
    const QSignalBlocker blocker(Drive1);
    Drive1->clear();
    for (const auto& v : disks().volumes()) {
        QString text = QDir::toNativeSeparators(v.root);
        if (!v.label.isEmpty())
            text += QStringLiteral(" [") + v.label + QLatin1Char(']');
        Drive1->addItem(text, v.root);
    }
}

void BackupWindow::selectDriveOf(const QString& folder) {
    // Both the volume's root and each entry's root are cleaned and then compared with samePath.
    // When no entry matches, the current choice is left alone.
    const QString root = cleanPath(disks().volumeOf(folder).root);
    // Blocked, so choosing the drive here does not reset the folder list to that drive's root.
    const QSignalBlocker blocker(Drive1);
    for (int i = 0; i < Drive1->count(); ++i) {
        if (samePath(cleanPath(Drive1->itemData(i).toString()), root)) {
            Drive1->setCurrentIndex(i);
            break;
        }
    }
}

void BackupWindow::showPath() {
    lab_caminho->setText(QDir::toNativeSeparators(Dir1->path()));
}

// Opens the chosen drive's root. A volume without a medium, or a root that is not a readable
// folder, gives a message and falls back to the system root in both lists.
void BackupWindow::Drive1_Change() {
    const QString root = Drive1->currentData().toString();
    const Volume volume = disks().volumeOf(root);
    if (!volume.ready || !QFileInfo(root).isDir() || !QFileInfo(root).isReadable()) {
        Services::messages().exclamation(
            this, QStringLiteral("Drive '") + Drive1->currentText() + QStringLiteral("' não disponível."),
            QStringLiteral("Backup"));
        // Back to the system's drive, as both lists were when nothing had been chosen.
        Dir1->setPath(QDir::rootPath());
        selectDriveOf(QDir::rootPath());
        showPath();
        return;
    }
    Dir1->setPath(root);
    showPath();
}

// Builds the confirmation from the copy's moment: the day in dd/MM/yyyy and the time in HH:mm,
// filled into %1 and %2.
QString BackupWindow::restoreQuestion(const QDateTime& madeAt) {
    return QStringLiteral("A base atual será substituída pela cópia de %1 às %2. Os pedidos gravados "
                          "depois dela serão perdidos. Restaurar?")
        .arg(madeAt.toString(QStringLiteral("dd/MM/yyyy")), madeAt.toString(QStringLiteral("HH:mm")));
}

// Lists the copies in the order DatabaseBackup::copies gives them, newest first. Each item keeps
// its path in UserRole and its moment in UserRole + 1 for Command2_Click; the newest is selected,
// and Restore is enabled only when there is at least one copy.
void BackupWindow::listCopies() {
    lst_copias->clear();
    for (const BackupCopy& copy : DatabaseBackup::copies(Dir1->path())) {
        QString text = copy.madeAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (copy.plain)
            text += QStringLiteral(" (arquivo \"backup\")");
        auto* item = new QListWidgetItem(text, lst_copias);
        item->setData(Qt::UserRole, copy.path);
        item->setData(Qt::UserRole + 1, copy.madeAt);
        item->setToolTip(QDir::toNativeSeparators(copy.path));
    }
    if (lst_copias->count() > 0)
        lst_copias->setCurrentRow(0);
    Command2->setEnabled(lst_copias->count() > 0);
}

// The argument is not used; Dir1 already holds the opened folder.
void BackupWindow::Dir1_Click(const QString&) {
    showPath();
    listCopies();
}

// Runs the backup into the open folder behind a wait cursor and a progress display. The inner
// block closes both before any message is shown.
void BackupWindow::Command1_Click() {
    auto& messages = Services::messages();
    // Result has no default constructor, so it starts as Failed until backup returns.
    DatabaseBackup::Result result{DatabaseBackup::Outcome::Failed};
    {
        WaitCursor wait;
        const auto progress = progressDisplay().open(this, QStringLiteral("Fazendo o backup..."));
        result = DatabaseBackup::backup(Dir1->path(), *progress);
    }
    switch (result.outcome) {
    case DatabaseBackup::Outcome::Done:
        // The new copy heads the list of the folder it went to.
        listCopies();
        messages.information(this, QStringLiteral("Backup realizado com sucesso."));
        break;
    case DatabaseBackup::Outcome::ReadOnlyVolume:
        messages.information(this, QStringLiteral("Não é possível realizar backup em CD-ROMs."));
        break;
    case DatabaseBackup::Outcome::NoSpace:
        messages.information(this, QStringLiteral("Espaço insuficiente para realizar o backup."));
        break;
    case DatabaseBackup::Outcome::Cancelled:
        messages.information(this, QStringLiteral("Backup cancelado. Nada foi alterado."));
        break;
    // Failed, and any outcome not named above, lands here. The text relies on backup keeping any
    // earlier copy when it fails.
    default:
        messages.information(this, QStringLiteral("Não foi possível realizar o backup. Um backup anterior "
                                                  "nesta pasta continua como estava."));
        break;
    }
}

// Rereads access rights and, when there is a desk, the desk's data. It returns what
// access::releAcesso returned. A desk that cannot reread its data only logs.
bool BackupWindow::reread() {
    const bool registered = access::releAcesso();
    // The restored data is in place whatever happens here: what the desk cannot read again
    // goes to the log.
    if (desk_) {
        try {
            desk_->releBase();
        } catch (const db::Error& e) {
            qWarning("backup: the desk could not read the restored database: %s", e.what());
        }
    }
    return registered;
}

// Restores the selected copy after a destructive confirmation that names the copy's date and time.
void BackupWindow::Command2_Click() {
    auto& messages = Services::messages();
    const QListWidgetItem* chosen = lst_copias->currentItem();
    if (!chosen) {
        messages.information(this, QStringLiteral("Escolha a cópia a restaurar."));
        return;
    }
    if (!messages.destructiveQuestion(this, restoreQuestion(chosen->data(Qt::UserRole + 1).toDateTime())))
        return;
    const QString copyFile = chosen->data(Qt::UserRole).toString();
    DatabaseBackup::Result result{DatabaseBackup::Outcome::Failed};
    bool registered = true;
    {
        WaitCursor wait;
        {
            const auto progress = progressDisplay().open(this, QStringLiteral("Restaurando o backup..."));
            result = DatabaseBackup::restoreCopy(copyFile, *progress);
        }
        // Only a Done restore is recorded and reread.
        if (result.outcome == DatabaseBackup::Outcome::Done) {
            // The restored row remembers the folder the copy came from.
            try {
                // Stores the open folder and the copy's moment. A failure here only logs, because
                // the restore itself is already in place.
                backups::recordRestore(*session().base_dados, Dir1->path(),
                                       chosen->data(Qt::UserRole + 1).toDateTime());
            } catch (const db::Error& e) {
                qWarning("backup: the folder of the restore was not stored: %s", e.what());
            }
            // registered stays true when the restore did not finish, so the note about the missing
            // user appears only after a Done restore.
            registered = reread();
        }
    }
    switch (result.outcome) {
    case DatabaseBackup::Outcome::Done: {
        QString text = QStringLiteral("Restauração realizada com sucesso!\n\nA base de dados substituída "
                                      "foi guardada como \"%1\".")
                           .arg(QDir::toNativeSeparators(result.safetyCopy));
        if (!registered)
            text += QStringLiteral("\n\nO usuário atual não foi encontrado na base de dados restaurada: "
                                   "saia do Varunda e entre novamente.");
        messages.information(this, text, QStringLiteral("Backup"));
        break;
    }
    case DatabaseBackup::Outcome::NoCopy:
        messages.information(this, QStringLiteral("Não há arquivo de backup nesta pasta."));
        break;
    case DatabaseBackup::Outcome::NotACopy:
        messages.information(this, QStringLiteral("O arquivo de backup está danificado ou não é uma cópia da "
                                                  "base de dados deste programa. Nada foi restaurado."));
        break;
    case DatabaseBackup::Outcome::NewerCopy:
        // The reason for NewerCopy comes from restoreCopy itself.
        messages.information(this, result.message + QStringLiteral(" Nada foi restaurado."));
        break;
    case DatabaseBackup::Outcome::WrongKey:
        messages.information(this,
                             QStringLiteral("O arquivo de backup está danificado ou a senha digitada não "
                                            "confere. Nada foi restaurado."));
        break;
    case DatabaseBackup::Outcome::KeyDeclined:
        messages.information(this, QStringLiteral("Sem a senha do backup, nada foi restaurado."));
        break;
    case DatabaseBackup::Outcome::Cancelled:
        messages.information(this, QStringLiteral("Restauração cancelada. Nada foi alterado."));
        break;
    // Failed lands here, along with any outcome not named above.
    default:
        messages.information(
            this, QStringLiteral("Não foi possível restaurar o backup. A base de dados atual foi mantida."));
        break;
    }
}

} // namespace varunda
