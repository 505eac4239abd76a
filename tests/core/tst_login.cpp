/*
 * Drives the login window against a fresh program database, with fake services catching every
 * message and the program's end, and checks what each outcome leaves behind. Fixture builds the
 * window with a factory that counts how often the desk is asked for and always hands back its
 * FakeDesk. So deskBuilds shows whether a login got through, and the FakeDesk fields show the
 * rights, caption and visibility passed on. Tests fill the two fields, then click the first button
 * or press Enter. They compare the messages, the wrong-password count, focus, the session and the
 * stored password column. The last tests cover startup refusing a newer database, and cancel and
 * close.
 */
#include "database.h"
#include "fakes.h"
#include "loginwindow.h"
#include "passwords.h"
#include "schema.h"
#include "session.h"
#include "startup.h"
#include "testdb.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace varunda;
using test::FakeMessages;
using test::FakeServices;

namespace {

// Stands in for the main window: records what the login hands it.
struct FakeDesk final : DeskWindow {
    // Keeps the rights and marks them applied, so a test can tell an empty rights set from one
    // never handed over.
    void applyRights(const AccessRights& r) override {
        rights = r;
        applied = true;
    }
    void setKeyCaption(const QString& c) override { caption = c; }
    void showDesk() override { shown = true; }
    AccessRights rights;
    bool applied = false;
    QString caption;
    bool shown = false;
};

// One login window over a fresh database, shown and active so focus can be checked.
struct Fixture {
    // Declared first, so by member order it is constructed before the database and window and
    // destroyed after them.
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakeDesk desk;
    // Counts calls of the desk factory; zero means the login never got as far as building the
    // desk, which every refusal test relies on.
    int deskBuilds = 0;
    // Stays null until open() runs, so every helper below needs open() first.
    std::unique_ptr<LoginWindow> acesso;

    void open() {
        // The factory returns the fixture's own desk rather than a new one, so its fields can
        // still be read after the login window hides.
        acesso = std::make_unique<LoginWindow>([this]() -> DeskWindow* {
            ++deskBuilds;
            return &desk;
        });
        // A failing QVERIFY here only leaves open(); the test is already marked failed.
        QVERIFY(acesso->load());
        acesso->show();
        // Waiting until the window is really active is what makes focusWidget() meaningful in the
        // focus and Enter-key tests.
        acesso->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(acesso.get()));
    }
    void type(const QString& name, const QString& password) {
        // Sets the text directly, without key events, so filling the fields never triggers the
        // window's Enter handling.
        acesso->usu->setText(name);
        acesso->sen->setText(password);
    }
    // Command1 is the button that submits the login; Command2 is the one that cancels.
    void clickOk() { QTest::mouseClick(acesso->Command1, Qt::LeftButton); }
    QString storedPassword(const QString& name) {
        auto row = db->query(QStringLiteral("select senha from usuarios where usuario = ?"), {name});
        // A missing row and a null column both give an empty string.
        return row.next() ? row.text(u"senha").value_or(QString()) : QString();
    }
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no user rows the login opens a restricted desk: noUsers is set, the desk itself is not
    // allowed, and only toolbar positions 4 and 8 are enabled. It shows no message and closes the
    // window as accepted.
    void noUsersEntersWithOnlyTheUsersRegister() {
        Fixture f;
        f.open();
        f.clickOk();
        QCOMPARE(f.deskBuilds, 1);
        QVERIFY(f.desk.applied && f.desk.shown);
        QVERIFY(f.desk.rights.noUsers);
        QVERIFY(!f.desk.rights.deskAllowed());
        // Every position from 1 to 8 is compared, so an extra enabled button fails as surely as a
        // missing one.
        for (int pos = 1; pos <= 8; ++pos)
            QCOMPARE(f.desk.rights.toolbarEnabled(pos), pos == 4 || pos == 8);
        QVERIFY(!f.acesso->isVisible());
        QCOMPARE(f.acesso->result(), int(QDialog::Accepted));
        QVERIFY(f.fakes.messages.log.isEmpty());
        QVERIFY(!f.fakes.programEnd.ended());
    }

    // Each row gives the typed name and password, the single message expected, its kind and the
    // wrong-password count after one click; only a known name with a wrong password adds to that
    // count.
    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("wrong");
        const int excl = int(FakeMessages::Kind::Exclamation), info = int(FakeMessages::Kind::Information),
                  err = int(FakeMessages::Kind::Error);
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Preencha usuário e senha." << excl << 0;
        // A name of only spaces gets the same message as an empty one, and so does a password of
        // only spaces.
        QTest::newRow("name of spaces") << "   "
                                        << "abc"
                                        << "Preencha usuário e senha." << excl << 0;
        QTest::newRow("password of spaces") << "ana"
                                            << "  "
                                            << "Preencha usuário e senha." << excl << 0;
        QTest::newRow("unknown user") << "bia"
                                      << "abc"
                                      << "Usuário não existente." << info << 0;
        // The lookup uses the name as typed, so " ana" is unknown even though ana exists.
        QTest::newRow("name with spaces as typed") << " ana"
                                                   << "Abc1"
                                                   << "Usuário não existente." << info << 0;
        // A quote in the name only fails to match and gives the plain unknown-user message.
        QTest::newRow("quote in name") << "an'a"
                                       << "Abc1"
                                       << "Usuário não existente." << info << 0;
        // The password compares with case: abc1 against the stored Abc1 is a wrong password and
        // counts 1.
        QTest::newRow("wrong case") << "ana"
                                    << "abc1"
                                    << "Senha incorreta." << err << 1;
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(int, wrong);
        Fixture f;
        // Every row runs against the same single user, ana, whose password is stored hashed from
        // Abc1.
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        f.type(name, password);
        f.clickOk();
        // The whole list is compared, so any second message fails the row.
        QCOMPARE(f.fakes.messages.texts(), QStringList{message});
        QCOMPARE(int(f.fakes.messages.log[0].kind), kind);
        QCOMPARE(f.acesso->wrongPasswords(), wrong);
        // A refusal never asks for the desk and leaves the window open for another try.
        QCOMPARE(f.deskBuilds, 0);
        QVERIFY(f.acesso->isVisible());
        QVERIFY(!f.fakes.programEnd.ended());
    }

    // After a wrong password, focus goes to the password field with its text selected; after an
    // unknown name it goes to the name field, selected the same way, ready to be retyped.
    void focusAfterRefusals() {
        Fixture f;
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        f.type(QStringLiteral("ana"), QStringLiteral("errada"));
        f.clickOk();
        QCOMPARE(QApplication::focusWidget(), f.acesso->sen);
        QCOMPARE(f.acesso->sen->selectedText(), QStringLiteral("errada"));
        f.type(QStringLiteral("zeca"), QStringLiteral("errada"));
        f.clickOk();
        QCOMPARE(QApplication::focusWidget(), f.acesso->usu);
        QCOMPARE(f.acesso->usu->selectedText(), QStringLiteral("zeca"));
    }

    // Unknown names do not count; the third wrong password ends the program.
    void thirdWrongPasswordEnds() {
        Fixture f;
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        // Two wrong passwords for ana and one unknown name: the unknown name adds nothing, so
        // after three refusals the count is 2 and the program still runs.
        for (const QString& name : {QStringLiteral("ana"), QStringLiteral("ana"), QStringLiteral("nobody")}) {
            f.type(name, QStringLiteral("x"));
            f.clickOk();
            QVERIFY(!f.fakes.programEnd.ended());
        }
        QCOMPARE(f.acesso->wrongPasswords(), 2);
        // The third wrong password is the one that ends the program, after its own refusal
        // message.
        f.type(QStringLiteral("ana"), QStringLiteral("x"));
        f.clickOk();
        QVERIFY(f.fakes.programEnd.ended());
        // mid(3) skips the three earlier refusals, leaving this refusal and then the limit
        // message.
        QCOMPARE(f.fakes.messages.texts().mid(3),
                 (QStringList{QStringLiteral("Senha incorreta."),
                              QStringLiteral("Número máximo de tentativas esgotado.")}));
        // Refused access, as the wrong password itself: the error icon.
        QCOMPARE(f.fakes.messages.log.last().icon, test::FakeMessages::Icon::Critical);
        QCOMPARE(f.deskBuilds, 0);
    }

    // Two rows share the name ana. The first, with ped and rel false and exc null, is the one
    // whose rights must reach the desk: desk not allowed, toolbar position 3 off and position 1
    // on.
    void successAppliesRightsOfTheFirstMatch() {
        Fixture f;
        test::UserRow first{QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))};
        first.ped = false;
        first.rel = false;
        first.exc = std::nullopt;
        test::insertUser(*f.db, first);
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        f.type(QStringLiteral("ana"), QStringLiteral("Abc1"));
        f.clickOk();
        QCOMPARE(f.deskBuilds, 1);
        QVERIFY(f.desk.shown);
        QVERIFY(!f.desk.rights.deskAllowed());
        QVERIFY(f.desk.rights.deletionAllowed()); // a null deletion right counts as granted
        // The same rights also land in the session, not only in the desk.
        QVERIFY(session().rights.deletionAllowed());
        QVERIFY(!f.desk.rights.toolbarEnabled(3));
        QVERIFY(f.desk.rights.toolbarEnabled(1));
        QVERIFY(!f.acesso->isVisible());
        QVERIFY(f.fakes.messages.log.isEmpty());
    }

    // Enter in the name field with no password typed moves focus to the password field without
    // logging in; Enter there logs in.
    void enterKeys() {
        Fixture f;
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        f.acesso->usu->setFocus();
        // keyClicks sends real key events to the field, unlike type().
        QTest::keyClicks(f.acesso->usu, QStringLiteral("ana"));
        QTest::keyClick(f.acesso->usu, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.acesso->sen);
        QCOMPARE(f.deskBuilds, 0);
        QTest::keyClicks(f.acesso->sen, QStringLiteral("Abc1"));
        QTest::keyClick(f.acesso->sen, Qt::Key_Return);
        QCOMPARE(f.deskBuilds, 1);
        QVERIFY(f.fakes.messages.log.isEmpty());
    }

    void enterInNameWithPasswordTypedLogsIn() {
        Fixture f;
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        f.type(QStringLiteral("ana"), QStringLiteral("Abc1"));
        // With both fields filled, Key_Enter in the name field logs in at once; Key_Return is
        // exercised in enterKeys.
        QTest::keyClick(f.acesso->usu, Qt::Key_Enter);
        QCOMPARE(f.deskBuilds, 1);
    }

    // The name matches whatever its letter case (accented letters too); the password
    // does not.
    void nameMatchesRegardlessOfCase_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enters");
        // ANA against the stored ana enters with the right password.
        QTest::newRow("upper case") << "ANA"
                                    << "Abc1" << true;
        QTest::newRow("mixed case, accent") << "joÃo"
                                            << "Abc1" << true;
        // The name still matches, but ABC1 differs from Abc1 in case, so there is exactly one
        // wrong-password message.
        QTest::newRow("password case still counts") << "ANA"
                                                    << "ABC1" << false;
    }
    void nameMatchesRegardlessOfCase() {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(bool, enters);
        Fixture f;
        test::insertUser(*f.db, {QStringLiteral("ana"), passwords::hash(QStringLiteral("Abc1"))});
        // A second user, with an accented name, for the accented row.
        test::insertUser(*f.db, {QStringLiteral("João"), passwords::hash(QStringLiteral("Abc1"))});
        f.open();
        f.type(typed, password);
        f.clickOk();
        QCOMPARE(f.deskBuilds, enters ? 1 : 0);
        QCOMPARE(f.fakes.messages.texts(),
                 enters ? QStringList{} : QStringList{QStringLiteral("Senha incorreta.")});
    }

    // An older password typed under another case still becomes a hash on the stored name.
    void legacyPasswordRehashedUnderAnyCase() {
        Fixture f;
        // The stored value is the scrambled form from codifica_senha, not a hash.
        test::insertUser(*f.db, {QStringLiteral("ana"), *codifica_senha(QStringLiteral("Abc1"))});
        f.open();
        f.type(QStringLiteral("Ana"), QStringLiteral("Abc1"));
        f.clickOk();
        QCOMPARE(f.deskBuilds, 1);
        // The hash is written on the row stored as ana, even though the login typed Ana.
        QVERIFY(passwords::isHash(f.storedPassword(QStringLiteral("ana"))));
    }

    void legacyPasswordIsRehashed() {
        Fixture f;
        const QString scrambled = *codifica_senha(QStringLiteral("Abc1"));
        test::insertUser(*f.db, {QStringLiteral("ana"), scrambled});
        f.open();
        f.type(QStringLiteral("ana"), QStringLiteral("abc1"));
        f.clickOk();
        QCOMPARE(f.storedPassword(QStringLiteral("ana")), scrambled); // a failed try changes nothing
        f.type(QStringLiteral("ana"), QStringLiteral("Abc1"));
        f.clickOk();
        // The right password logs in and replaces the scrambled value with a hash that verifies
        // against the same clear text.
        QCOMPARE(f.deskBuilds, 1);
        const QString stored = f.storedPassword(QStringLiteral("ana"));
        QVERIFY(passwords::isHash(stored));
        QVERIFY(passwords::verify(stored, QStringLiteral("Abc1")));
    }

    // mode is written to geral.fone_numero. The null row leaves the column as created, and only
    // these two give Fone:, that row and exact upper-case F. Lower-case f, N and an empty string
    // all give Número:.
    void captionMode_data() {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<QString>("caption");
        QTest::newRow("null") << QVariant() << "Fone:";
        QTest::newRow("F") << QVariant(QStringLiteral("F")) << "Fone:";
        QTest::newRow("N") << QVariant(QStringLiteral("N")) << "Número:";
        QTest::newRow("lower-case f") << QVariant(QStringLiteral("f")) << "Número:";
        QTest::newRow("empty") << QVariant(QString(QLatin1String(""))) << "Número:";
    }
    void captionMode() {
        QFETCH(QVariant, mode);
        QFETCH(QString, caption);
        Fixture f;
        // Written only when the row carries a value, so the null row checks the database as
        // created.
        if (mode.isValid())
            f.db->exec(QStringLiteral("update geral set fone_numero = ?"), {mode.toString()});
        f.open();
        // No users exist, so the click logs straight in and the caption goes to both the desk and
        // the session.
        f.clickOk();
        QCOMPARE(f.desk.caption, caption);
        QCOMPARE(session().keyCaption, caption);
    }

    // A database a newer program made is refused before anything in it changes: its level
    // and its own trigger stay, and neither an upgrade nor the start's repairs are written.
    void newerDatabaseIsRefusedAndLeftAlone() {
        FakeServices fakes;
        auto db = test::createProgramDatabase();
        // Both values are read back at the end to show nothing was written during the refused
        // start.
        db->exec(QStringLiteral("update geral set versao = 999, moeda = null"));
        // Adds a trigger named da_versao_nova that rejects updates of geral; the final exec, which
        // must throw, shows the trigger is still there.
        test::refuseWrites(*db, QStringLiteral("da_versao_nova"), QStringLiteral("update"),
                           QStringLiteral("geral"));
        // Clears the session's database, so the check after the refusal shows startup left none
        // set.
        session().base_dados.reset();

        // The refusal gives exactly one Error message, then the program ends with code 1.
        QCOMPARE(startup::openDatabase(nullptr), startup::Outcome::Failed);
        QCOMPARE(fakes.messages.log.size(), 1);
        QCOMPARE(fakes.messages.log[0].kind, FakeMessages::Kind::Error);
        const QString text = fakes.messages.log[0].text;
        // The text is checked against the schema's own message and for the three phrases, so a
        // message that drops either level fails too.
        QCOMPARE(text, schema::newerLevelMessage(999));
        QVERIFY2(text.contains(QStringLiteral("feita por uma versão mais nova do programa")) &&
                     text.contains(QStringLiteral("nível 999")) &&
                     text.contains(QStringLiteral("nível %1").arg(schema::Level)),
                 qPrintable(text));
        QVERIFY(fakes.programEnd.ended());
        QCOMPARE(fakes.programEnd.code, 1);
        QVERIFY(!session().base_dados);

        // Reads back the row changed above: the level is still 999 and moeda still null.
        auto geral = db->query(QStringLiteral("select versao, moeda from geral"));
        QVERIFY(geral.next());
        QCOMPARE(geral.integer(u"versao"), std::optional<std::int64_t>(999));
        QCOMPARE(geral.integer(u"moeda"), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(db::Error, db->exec(QStringLiteral("update geral set moeda = 1")));
    }

    // Clicking Command2 and closing the window both end the program; each path gets its own
    // fixture and window.
    void cancelAndCloseEndTheProgram() {
        {
            Fixture f;
            f.open();
            QTest::mouseClick(f.acesso->Command2, Qt::LeftButton);
            QVERIFY(f.fakes.programEnd.ended());
        }
        {
            Fixture f;
            f.open();
            f.acesso->close();
            QVERIFY(f.fakes.programEnd.ended());
            QCOMPARE(f.deskBuilds, 0);
        }
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
