#include "programfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace varunda {

ProgramFolders programFolders(const FolderFacts& facts) {
    ProgramFolders folders;
    const QString binaryDir = QDir::cleanPath(facts.binaryDir);
    folders.installed = !facts.formsBesideBinary && facts.sharedDataDirExists;
    folders.programDir = folders.installed ? sharedDataDir(binaryDir) : binaryDir;
    if (!facts.dataSetting.isEmpty())
        folders.dataDir = QDir::cleanPath(facts.dataSetting);
    else if (folders.installed)
        folders.dataDir = facts.userDataDir.isEmpty() ? QString() : QDir::cleanPath(facts.userDataDir);
    else
        folders.dataDir = binaryDir;
    return folders;
}

QString sharedDataDir(const QString& binaryDir) {
    return QDir::cleanPath(binaryDir + QStringLiteral("/../share/varunda"));
}

FolderFacts folderFacts(const QString& binaryDir, const QString& dataSetting, const QString& userDataDir) {
    const QDir beside(binaryDir);
    return FolderFacts{
        binaryDir,
        dataSetting.isEmpty() ? QString() : QFileInfo(dataSetting).absoluteFilePath(),
        userDataDir,
        !beside.entryList({QStringLiteral("*.rpt")}, QDir::Files).isEmpty(),
        QFileInfo(sharedDataDir(binaryDir)).isDir(),
    };
}

const ProgramFolders& currentProgramFolders() {
    // Needs the application's name for the user's folder: main() sets it first thing.
    static const ProgramFolders folders = programFolders(
        folderFacts(QCoreApplication::applicationDirPath(), qEnvironmentVariable("VARUNDA_DATA_DIR"),
                    QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    return folders;
}

bool makePrivateFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

QStringList missingFolders(const QString& path) {
    QStringList missing;
    QFileInfo folder(path);
    while (!folder.exists() && !folder.isRoot() && folder.absoluteFilePath() != folder.absolutePath()) {
        missing << folder.absoluteFilePath();
        folder.setFile(folder.absolutePath());
    }
    return missing;
}

void keepPrivate(const QString& file) {
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace varunda
