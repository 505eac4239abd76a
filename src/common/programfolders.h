#pragma once

#include <QString>
#include <QStringList>

namespace varunda {

// What decides where the program finds its report forms and keeps its data.
struct FolderFacts {
    QString binaryDir;        // the folder of the running binary
    QString dataSetting;      // VARUNDA_DATA_DIR; empty when unset
    QString userDataDir;      // the per-user data folder the system names for the program
    bool formsBesideBinary;   // report forms lie beside the binary (build or portable folder)
    bool sharedDataDirExists; // the installed shared-data folder, sharedDataDir(binaryDir), exists
};

struct ProgramFolders {
    QString programDir; // where the report forms are read from
    QString dataDir;    // where the database lives
    bool installed = false;
};

// A program run from its build folder or a portable folder has its forms beside it and
// keeps its database there too. An installed program finds its forms in the shared-data
// folder and keeps its data in the user's own folder, since the installed folders belong
// to the system and an upgrade replaces them. VARUNDA_DATA_DIR names the data folder in
// either case.
ProgramFolders programFolders(const FolderFacts& facts);

// The shared-data folder of a program installed under any prefix: <prefix>/share/varunda
// for the binary in <prefix>/bin.
QString sharedDataDir(const QString& binaryDir);

// The facts the disk gives for a binary's folder: whether forms lie beside it and whether
// its shared-data folder exists. A relative setting is taken from the current folder.
FolderFacts folderFacts(const QString& binaryDir, const QString& dataSetting, const QString& userDataDir);

// The folders of this run, from the running binary, the environment and the disk; worked
// out once.
const ProgramFolders& currentProgramFolders();

// Makes a missing data folder (and its parents) that other accounts of the computer cannot
// read; a folder that is already there is left as it is. False when it cannot be made.
bool makePrivateFolder(const QString& path);

// The folders of `path` that are not there yet (itself included), the deepest first; what
// makePrivateFolder would make.
QStringList missingFolders(const QString& path);

// A file the program writes with the shop's data: readable and writable by its user only.
// Where the system has no such permissions (Windows) this does little.
void keepPrivate(const QString& file);

} // namespace varunda
