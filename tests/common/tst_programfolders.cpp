#include "programfolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varunda;

class TestProgramFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Where the forms are read from and where the database lives, for each way the program
    // can be found on the disk.
    void rule_data() {
        QTest::addColumn<QString>("binaryDir");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("formsBeside");
        QTest::addColumn<bool>("sharedExists");
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<bool>("installed");

        const QString user = QStringLiteral("/home/ana/.local/share/Varunda");
        QTest::newRow("build folder") << "/src/varunda/build/src/app"
                                      << "" << true << false << "/src/varunda/build/src/app"
                                      << "/src/varunda/build/src/app" << false;
        QTest::newRow("installed in /usr") << "/usr/bin"
                                           << "" << false << true << "/usr/share/varunda" << user << true;
        QTest::newRow("installed under another prefix")
            << "/opt/varunda/bin/"
            << "" << false << true << "/opt/varunda/share/varunda" << user << true;
        QTest::newRow("portable folder with a shared folder nearby")
            << "/media/pen/varunda"
            << "" << true << true << "/media/pen/varunda"
            << "/media/pen/varunda" << false;
        QTest::newRow("binary alone") << "/tmp/x"
                                      << "" << false << false << "/tmp/x"
                                      << "/tmp/x" << false;
        QTest::newRow("setting, installed") << "/usr/bin"
                                            << "/srv/loja/" << false << true << "/usr/share/varunda"
                                            << "/srv/loja" << true;
        QTest::newRow("setting, portable") << "/media/pen/varunda"
                                           << "/srv/loja" << true << false << "/media/pen/varunda"
                                           << "/srv/loja" << false;
    }
    void rule() {
        QFETCH(QString, binaryDir);
        QFETCH(QString, setting);
        QFETCH(bool, formsBeside);
        QFETCH(bool, sharedExists);
        QFETCH(QString, programDir);
        QFETCH(QString, dataDir);
        QFETCH(bool, installed);

        const ProgramFolders folders = programFolders(FolderFacts{
            binaryDir, setting, QStringLiteral("/home/ana/.local/share/Varunda"), formsBeside, sharedExists});
        QCOMPARE(folders.programDir, programDir);
        QCOMPARE(folders.dataDir, dataDir);
        QCOMPARE(folders.installed, installed);
    }

    // An installed program whose system names no user folder has no data folder: start-up
    // then asks for the setting instead of writing beside the binary.
    void installedWithoutUserFolder() {
        const ProgramFolders folders =
            programFolders(FolderFacts{QStringLiteral("/usr/bin"), {}, {}, false, true});
        QVERIFY(folders.installed);
        QVERIFY(folders.dataDir.isEmpty());
    }

    // The same rule on real folders: an installed tree and a portable folder, each with its
    // forms, and a relative setting.
    void realFolders() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir r(root.path());
        QVERIFY(r.mkpath(QStringLiteral("usr/bin")));
        QVERIFY(r.mkpath(QStringLiteral("usr/share/varunda")));
        QVERIFY(r.mkpath(QStringLiteral("portavel")));
        for (const QString& form :
             {QStringLiteral("usr/share/varunda/pedido.rpt"), QStringLiteral("portavel/pedido.rpt")}) {
            QFile f(r.filePath(form));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString user = r.filePath(QStringLiteral("home/.local/share/Varunda"));

        const FolderFacts installedFacts = folderFacts(r.filePath(QStringLiteral("usr/bin")), {}, user);
        QVERIFY(!installedFacts.formsBesideBinary);
        QVERIFY(installedFacts.sharedDataDirExists);
        const ProgramFolders installed = programFolders(installedFacts);
        QVERIFY(installed.installed);
        QVERIFY(QFileInfo(QDir(installed.programDir).filePath(QStringLiteral("pedido.rpt"))).isFile());
        QCOMPARE(installed.programDir, r.filePath(QStringLiteral("usr/share/varunda")));
        QCOMPARE(installed.dataDir, user);

        const ProgramFolders portable =
            programFolders(folderFacts(r.filePath(QStringLiteral("portavel")), {}, user));
        QVERIFY(!portable.installed);
        QVERIFY(QFileInfo(QDir(portable.programDir).filePath(QStringLiteral("pedido.rpt"))).isFile());
        QCOMPARE(portable.dataDir, r.filePath(QStringLiteral("portavel")));

        // A relative setting is read from the folder the program was started in.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.path()));
        const ProgramFolders set = programFolders(
            folderFacts(r.filePath(QStringLiteral("usr/bin")), QStringLiteral("loja/dados"), user));
        QDir::setCurrent(previous);
        QCOMPARE(set.dataDir, QDir(QDir(root.path()).canonicalPath()).filePath(QStringLiteral("loja/dados")));
    }

    // What a private folder would need made, the deepest first, so that it can be taken back
    // the other way round.
    void missingFoldersDeepestFirst_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("there") << "loja" << QStringList();
        QTest::newRow("one") << "loja/dados" << QStringList{"loja/dados"};
        QTest::newRow("three") << "a/b/c" << QStringList{"a/b/c", "a/b", "a"};
        QTest::newRow("under one there") << "loja/x/y" << QStringList{"loja/x/y", "loja/x"};
    }
    void missingFoldersDeepestFirst() {
        QFETCH(QString, path);
        QFETCH(QStringList, missing);
        QTemporaryDir root;
        const QDir r(root.path());
        QVERIFY(r.mkpath(QStringLiteral("loja")));
        QStringList expected;
        for (const QString& folder : std::as_const(missing))
            expected << r.filePath(folder);
        QCOMPARE(missingFolders(r.filePath(path)), expected);
        QVERIFY(makePrivateFolder(r.filePath(path)));
        QCOMPARE(missingFolders(r.filePath(path)), QStringList());
    }
};

QTEST_MAIN(TestProgramFolders)
#include "tst_programfolders.moc"
