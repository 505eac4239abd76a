/*
 * Tests the users register window, UserRegister, and the UserAccounts rules behind it, each
 * against a fresh database. A Fixture opens the window, types name and password and clicks Gravar.
 * It reads the usuarios rows back with their ten right columns, in the order of the ten check
 * boxes. Passwords are checked through the passwords helpers: new ones are stored hashed, an empty
 * field keeps the stored value, and older values from codifica_senha still match. Other tests
 * cover code numbering, refusals, deletion after a confirmation, and the rule that at least one
 * user must keep the right to this register.
 */
#include "access.h"
#include "database.h"
#include "fakes.h"
#include "maskededit.h"
#include "passwords.h"
#include "session.h"
#include "testdb.h"
#include "useraccounts.h"
#include "userregister.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace varunda;
using test::FakeMessages;
using test::FakeServices;

namespace {

// Right columns in the order of Check1 to Check10, so index i pairs a column with the i-th box;
// index 4 (usu) is the right to this register and index 8 (exc) may be null.
const QStringList RightNames = {"ped", "pro", "cli", "rel", "usu", "con", "ent", "bac", "exc", "etg"};

// One usuarios row as read back; each right stays optional so a null column differs from false.
struct StoredUser {
    std::int64_t codigo = 0;
    QString usuario;
    QString senha;
    std::optional<QDate> cadastro;
    QList<std::optional<bool>> rights;
};

// One users register over a fresh database.
struct Fixture {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    // Held so a test can drop the window and open a fresh one, which loads again from the
    // database.
    std::unique_ptr<UserRegister> w;

    // Waits until the window is active so clicks and focus checks reach it.
    void open() {
        w = std::make_unique<UserRegister>();
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void type(const QString& name, const QString& password) {
        w->usu->setText(name);
        w->sen->setText(password);
    }
    // Command2 is Gravar.
    void save() { QTest::mouseClick(w->Command2, Qt::LeftButton); }
    // Clicks the centre of the row's rectangle inside the viewport, as a user would, so the
    // window's own selection handling loads that user.
    void clickEntry(int row) {
        auto* item = w->List1->item(row);
        QTest::mouseClick(w->List1->viewport(), Qt::LeftButton, {}, w->List1->visualItemRect(item).center());
    }
    QList<StoredUser> users() {
        QList<StoredUser> out;
        // Ordered by codigo, so index 0 holds the lowest code.
        auto st = db->query("select * from usuarios order by codigo");
        while (st.next()) {
            StoredUser u{*st.integer(u"codigo"),
                         *st.text(u"usuario"),
                         st.text(u"senha").value_or(QString()),
                         st.date(u"data_cadastro"),
                         {}};
            // Each right is read as an optional bool, in RightNames order.
            for (const auto& r : RightNames)
                u.rights << st.boolean(r);
            out << u;
        }
        return out;
    }
    QStringList entries(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Inserts directly with a fixed registration date and fixed rights: ped, cli and ent set, pro,
    // rel, con and bac clear, exc null, etg left out, and usu set unless the argument is false.
    void insert(int codigo, const QString& name, const QString& senha, bool usu = true) {
        db->exec(
            "insert into usuarios (codigo, usuario, senha, data_cadastro, ped, pro, cli, rel, usu, con, ent, "
            "bac, exc) values (?, ?, ?, ?, 1, 0, 1, 0, ?, 0, 1, 0, null)",
            {codigo, name, senha, QDate(2020, 5, 17), usu});
    }
    // The ten boxes in RightNames order; the ninth is named check9 in lower case.
    std::array<QCheckBox*, 10> boxes() const {
        return {w->Check1, w->Check2, w->Check3, w->Check4, w->Check5,
                w->Check6, w->Check7, w->Check8, w->check9, w->Check10};
    }
};

} // namespace

class TestUserRegister : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowAsDesigned() {
        Fixture f;
        f.open();
        QCOMPARE(f.w->objectName(), QString("cad_usu"));
        QCOMPARE(f.w->windowTitle(), QString("Cadastro de Usuários"));
        QCOMPARE(f.w->Command1->text(), QString("&Novo"));
        QCOMPARE(f.w->Command2->text(), QString("&Gravar"));
        QCOMPARE(f.w->Command3->text(), QString("C&ancelar"));
        QCOMPARE(f.w->Command4->text(), QString("&Excluir"));
        QCOMPARE(f.w->Command10->text(), QString("&Fechar"));
        QCOMPARE(f.w->Frame1->title(), QString("Permissões de Acesso"));
        const QStringList captions = {"Pedidos",
                                      "Cadastro de Produtos",
                                      "Cadastro de Clientes",
                                      "Relatórios",
                                      "Cadastro de Usuários",
                                      "Configurações",
                                      "Entrada de Produtos",
                                      "Backup",
                                      "Exclusão de Pedidos",
                                      "Entregas"};
        const QList<QCheckBox*> boxes = {f.w->Check1, f.w->Check2, f.w->Check3, f.w->Check4, f.w->Check5,
                                         f.w->Check6, f.w->Check7, f.w->Check8, f.w->check9, f.w->Check10};
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes[i]->text(), captions[i]);
        QCOMPARE(f.w->Label2->buddy(), f.w->usu);
        QCOMPARE(f.w->Label3->buddy(), f.w->sen);
        QCOMPARE(f.w->Label4->buddy(), f.w->cad);
        // cod only displays the code; List2 stays hidden and holds each List1 entry's code at the
        // same row.
        QVERIFY(!f.w->cod->isEnabled());
        QVERIFY(!f.w->List2->isVisible());
        QCOMPARE(f.w->sen->echoMode(), QLineEdit::Password);
        QCOMPARE(f.w->usu->maxLength(), 10);
        QCOMPARE(f.w->sen->maxLength(), 10);
        QCOMPARE(f.w->cad->text(), QString("14/03/2026"));
        // Opening with no users shows no message.
        QVERIFY(f.fakes.messages.log.isEmpty());
    }

    void listsUsersByNameWithTheirCodes() {
        Fixture f;
        f.insert(1, "rui", "x");
        f.insert(2, "Ana", "x");
        f.insert(7, "bia", "x");
        f.open();
        // List1 is in name order and List2 keeps each name's code on the same row: Ana 2, bia 7,
        // rui 1.
        QCOMPARE(f.entries(f.w->List1), QStringList({"Ana", "bia", "rui"}));
        QCOMPARE(f.entries(f.w->List2), QStringList({"2", "7", "1"}));
    }

    // The next code is one past the highest stored, 1 on an empty table: codes 3, 9 and 4 give 10,
    // and once 9 is deleted the highest is 4, giving 5.
    void nextCode() {
        Fixture f;
        UserAccounts accounts(*f.db);
        QCOMPARE(accounts.nextCode(), 1);
        f.insert(3, "ana", "x");
        f.insert(9, "bia", "x");
        f.insert(4, "rui", "x");
        QCOMPARE(accounts.nextCode(), 10);
        // A deleted highest code is given again.
        QVERIFY(accounts.remove(9).done());
        QCOMPARE(accounts.nextCode(), 5);
    }

    void newUserIsStoredHashedAndListed() {
        Fixture f;
        f.open();
        f.type("ana", "s3nh@");
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
        // The first user gets code 1, shown in cod and added to both lists.
        QCOMPARE(f.w->cod->text(), QString("1"));
        QCOMPARE(f.entries(f.w->List1), QStringList({"ana"}));
        QCOMPARE(f.entries(f.w->List2), QStringList({"1"}));
        auto rows = f.users();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].codigo, 1);
        QCOMPARE(rows[0].usuario, QString("ana"));
        // The stored senha is a hash that verifies against the typed password, not the password
        // itself.
        QVERIFY(passwords::isHash(rows[0].senha));
        QVERIFY(passwords::verify(rows[0].senha, "s3nh@"));
        QCOMPARE(rows[0].cadastro, QDate(2026, 3, 14));
        // The password just stored is not left on screen.
        QVERIFY(f.w->sen->text().isEmpty());

        // A second save changes the same user instead of adding one.
        f.w->usu->setText("anabela");
        // cod still shows 1, so this save updates that row, and the empty password field keeps the
        // stored hash.
        f.save();
        rows = f.users();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].usuario, QString("anabela"));
        QVERIFY(passwords::verify(rows[0].senha, "s3nh@"));
        // The list keeps the name it was given until the window opens again.
        QCOMPARE(f.entries(f.w->List1), QStringList({"ana"}));
    }

    // One row per right, named after its column.
    void eachBoxStoresItsRight_data() {
        QTest::addColumn<int>("box");
        for (int i = 0; i < RightNames.size(); ++i)
            QTest::newRow(qPrintable(RightNames[i])) << i;
    }
    void eachBoxStoresItsRight() {
        QFETCH(int, box);
        Fixture f;
        // Zeca keeps the users register, so a user may have any one right alone.
        f.insert(1, "zeca", "x");
        f.open();
        const QList<QCheckBox*> boxes = {f.w->Check1, f.w->Check2, f.w->Check3, f.w->Check4, f.w->Check5,
                                         f.w->Check6, f.w->Check7, f.w->Check8, f.w->check9, f.w->Check10};
        // Clicks near the left edge, on the indicator, to toggle the box as a user would.
        QTest::mouseClick(boxes[box], Qt::LeftButton, {}, QPoint(5, boxes[box]->height() / 2));
        QVERIFY(boxes[box]->isChecked());
        f.type("ana", "abc");
        f.save();
        const auto rows = f.users();
        QCOMPARE(rows.size(), 2);
        // Only the clicked box's column is true; the other nine are stored false, not null.
        for (int i = 0; i < RightNames.size(); ++i)
            QCOMPARE(rows[1].rights[i], std::optional<bool>(i == box));

        // And loading checks exactly that box.
        f.w = nullptr;
        // The new window loads again from the table; ana is at row 0 because "ana" sorts before
        // "zeca".
        f.open();
        f.clickEntry(0);
        for (int i = 0; i < boxes.size(); ++i) {
            // Pointers are read again from the new window; the boxes list above belongs to the
            // destroyed one, and only its size is used.
            const QList<QCheckBox*> loaded = {f.w->Check1, f.w->Check2, f.w->Check3, f.w->Check4,
                                              f.w->Check5, f.w->Check6, f.w->Check7, f.w->Check8,
                                              f.w->check9, f.w->Check10};
            QCOMPARE(loaded[i]->isChecked(), i == box);
        }
    }

    void deliveriesRightReadByTheLogin_data() {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("ticked") << true;
        QTest::newRow("unticked") << false;
    }
    // access::releAcesso reads the rights of the session's user into session().rights; etg must
    // follow Check10 both when saved first and when changed later.
    void deliveriesRightReadByTheLogin() {
        QFETCH(bool, ticked);
        Fixture f;
        f.insert(1, "zeca", "x");
        f.open();
        f.type("ana", "abc");
        f.w->Check1->setChecked(true);
        f.w->Check10->setChecked(ticked);
        f.save();
        // The login reads rights by the name held in the session.
        session().usuario = QStringLiteral("ana");
        QVERIFY(access::releAcesso());
        QCOMPARE(session().rights.etg, std::optional<bool>(ticked));
        QCOMPARE(session().rights.ped, std::optional<bool>(true));
        QCOMPARE(session().rights.pro, std::optional<bool>(false));

        // Changed on the stored user, and read so again.
        f.w->Check10->setChecked(!ticked);
        f.save();
        QVERIFY(access::releAcesso());
        QCOMPARE(session().rights.etg, std::optional<bool>(!ticked));
        // Clears the session user so later tests do not start logged in as ana.
        session().usuario.clear();
    }

    void firstUserStartsWithEveryRight() {
        Fixture f;
        f.open();
        for (auto* box : f.boxes())
            QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
        // "Novo" and "Cancelar" tick them again while nobody is stored.
        f.w->Check2->setChecked(false);
        // Cancelar (Command3) ticks every box again while the table is empty.
        QTest::mouseClick(f.w->Command3, Qt::LeftButton);
        QVERIFY(f.w->Check2->isChecked());
        f.w->Check2->setChecked(false);
        // Novo (Command1) does the same.
        QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        QVERIFY(f.w->Check2->isChecked());

        f.type("ana", "abc");
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
        const auto rows = f.users();
        QCOMPARE(rows.size(), 1);
        // The first user is stored with all ten rights true.
        for (int i = 0; i < RightNames.size(); ++i)
            QCOMPARE(rows[0].rights[i], std::optional<bool>(true));

        // Once someone is stored, a new user starts with no rights.
        QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        for (auto* box : f.boxes())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }

    void nobodyLocksEveryoneOut_data() {
        QTest::addColumn<QString>("action"); // "first", "untick" or "delete"
        QTest::addColumn<bool>("anotherKeeper");
        QTest::addColumn<QString>("message"); // empty: done

        // Saving away the last keeper's right shows NoKeeperLeft; deleting the last keeper shows
        // LastKeeper.
        const QString saving = UserAccounts::NoKeeperLeft, deleting = UserAccounts::LastKeeper;
        // "first": the table is empty and the new user is saved without the usu right.
        QTest::newRow("first user without the right") << "first" << false << saving;
        QTest::newRow("only keeper loses the right") << "untick" << false << saving;
        QTest::newRow("only keeper deleted") << "delete" << false << deleting;
        // An empty message means the change goes through.
        QTest::newRow("a keeper loses the right, another stays") << "untick" << true << "";
        QTest::newRow("a keeper deleted, another stays") << "delete" << true << "";
    }
    // The users register opens only for users with its right: at least one must keep it.
    void nobodyLocksEveryoneOut() {
        QFETCH(QString, action);
        QFETCH(bool, anotherKeeper);
        QFETCH(QString, message);
        Fixture f;
        if (action != "first") {
            f.insert(1, "ana", "x");
            // bia lacks the usu right, so she never counts as a keeper; caio is a second keeper
            // when the row asks for one.
            f.insert(2, "bia", "x", false);
            if (anotherKeeper)
                f.insert(3, "caio", "x");
        }
        const auto before = f.users();
        f.open();
        if (action == "first") {
            f.type("ana", "abc");
        } else {
            // Row 0 is ana, the first name in order.
            f.clickEntry(0);
            QCOMPARE(f.w->usu->text(), QString("ana"));
        }
        if (action == "delete") {
            // Queues Yes for the confirmation question.
            f.fakes.messages.answers.enqueue(true);
            QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        } else {
            // Unticks Check5, the usu right.
            QTest::mouseClick(f.w->Check5, Qt::LeftButton, {}, QPoint(5, f.w->Check5->height() / 2));
            QVERIFY(!f.w->Check5->isChecked());
            f.save();
        }

        const auto after = f.users();
        if (message.isEmpty()) {
            // On success no refusal is shown, and either the table lost a row or ana lost the
            // right.
            QVERIFY(f.fakes.messages.lastText() != UserAccounts::NoKeeperLeft);
            if (action == "delete")
                QCOMPARE(after.size(), before.size() - 1);
            else
                QCOMPARE(after[0].rights[4], std::optional<bool>(false));
            return;
        }
        QCOMPARE(f.fakes.messages.lastText(), message);
        // A refusal is shown as an information message and leaves the number of rows as it was.
        QCOMPARE(f.fakes.messages.log.last().kind, FakeMessages::Kind::Information);
        QCOMPARE(after.size(), before.size());
        // For "first" nobody was stored, so there is nothing more to check.
        if (action == "first")
            return;
        QCOMPARE(after[0].usuario, QString("ana"));
        QCOMPARE(after[0].rights[4], std::optional<bool>(true));
        // The user stays on screen, to be kept as they were.
        QCOMPARE(f.w->cod->text(), QString("1"));
        QCOMPARE(f.entries(f.w->List1).size(), before.size());
    }

    void codesRunOut_data() {
        QTest::addColumn<int>("highest");
        QTest::addColumn<int>("given"); // 0: refused
        // A highest code of 2147483646 gives 2147483647, the largest 32-bit value; once that is
        // taken the save is refused with NoCodeLeft.
        QTest::newRow("last code") << 2147483646 << 2147483647;
        QTest::newRow("none left") << 2147483647 << 0;
    }
    // The code column holds 32-bit numbers: one past the last would turn negative.
    void codesRunOut() {
        QFETCH(int, highest);
        QFETCH(int, given);
        Fixture f;
        f.insert(highest, "zeca", "x");
        f.open();
        // Novo clears the form so the save adds a user instead of changing zeca.
        QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        f.type("ana", "abc");
        f.save();
        const auto rows = f.users();
        if (given) {
            QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows[1].codigo, given);
            QCOMPARE(f.w->cod->text(), QString::number(given));
            return;
        }
        QCOMPARE(f.fakes.messages.texts(), QStringList({UserAccounts::NoCodeLeft}));
        QCOMPARE(rows.size(), 1);
        // A refused save shows no code and leaves the list unchanged.
        QVERIFY(f.w->cod->text().isEmpty());
        QCOMPARE(f.entries(f.w->List1), QStringList({"zeca"}));
    }

    // Two users may share a name; each gets its own code, 1 and 2, and its own list entry.
    void duplicateNamesAllowed() {
        Fixture f;
        f.open();
        f.type("ana", "um");
        f.save();
        QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        f.type("ana", "dois");
        f.save();
        const auto rows = f.users();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].codigo, 1);
        QCOMPARE(rows[1].codigo, 2);
        QCOMPARE(rows[1].usuario, QString("ana"));
        QCOMPARE(f.entries(f.w->List1), QStringList({"ana", "ana"}));
        QCOMPARE(f.entries(f.w->List2), QStringList({"1", "2"}));
    }

    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cad");
        QTest::addColumn<QString>("message");
        // Name and password must be non-blank after trimming spaces; the date must be a real one.
        const QString missing = "Campos obrigatórios: Usuário e senha.",
                      badDate = "Data de cadastro inválida.";
        QTest::newRow("no name") << ""
                                 << "abc"
                                 << "14/03/2026" << missing;
        QTest::newRow("name of spaces") << "   "
                                        << "abc"
                                        << "14/03/2026" << missing;
        QTest::newRow("no password") << "ana"
                                     << ""
                                     << "14/03/2026" << missing;
        QTest::newRow("password of spaces") << "ana"
                                            << "  "
                                            << "14/03/2026" << missing;
        QTest::newRow("empty date") << "ana"
                                    << "abc"
                                    << "" << badDate;
        QTest::newRow("impossible date") << "ana"
                                         << "abc"
                                         << "31/02/2026" << badDate;
        // The year read from "25" is not a leap year, so 29 February does not exist.
        QTest::newRow("impossible short date") << "ana"
                                               << "abc"
                                               << "29/02/25" << badDate;
        // A one-digit year is neither a two-digit nor a four-digit year.
        QTest::newRow("half a year") << "ana"
                                     << "abc"
                                     << "14/03/2" << badDate;
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, cad);
        QFETCH(QString, message);
        Fixture f;
        f.open();
        f.type(name, password);
        f.w->cad->setText(cad);
        f.save();
        // Exactly one message, of kind Information, and nothing stored, shown or listed.
        QCOMPARE(f.fakes.messages.texts(), QStringList({message}));
        QCOMPARE(f.fakes.messages.log[0].kind, FakeMessages::Kind::Information);
        QVERIFY(f.users().isEmpty());
        QVERIFY(f.w->cod->text().isEmpty());
        QCOMPARE(f.w->List1->count(), 0);
        // Only the date refusal is checked for focus, on cad.
        if (message == "Data de cadastro inválida.")
            QCOMPARE(QApplication::focusWidget(), f.w->cad);
    }

    void twoDigitYearRewritten_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("stored");
        // "26" is read as 2026 and "95" as 1995, and the field then shows the four-digit year.
        QTest::newRow("2000s") << "140326"
                               << "14/03/2026" << QDate(2026, 3, 14);
        QTest::newRow("1900s") << "010195"
                               << "01/01/1995" << QDate(1995, 1, 1);
        QTest::newRow("four digits") << "29022024"
                                     << "29/02/2024" << QDate(2024, 2, 29);
    }
    void twoDigitYearRewritten() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QDate, stored);
        Fixture f;
        f.open();
        f.type("ana", "abc");
        // Clearing the field and putting the cursor at its start lets the typed digits fill the
        // date mask from the first position.
        f.w->cad->clear();
        f.w->cad->setFocus();
        f.w->cad->setCursorPosition(0);
        QTest::keyClicks(f.w->cad, typed);
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
        // After the save the field shows the year written out in four digits.
        QCOMPARE(f.w->cad->text(), shown);
        QCOMPARE(f.users().value(0).cadastro, std::optional<QDate>(stored));
    }

    void loadingShowsTheUserButNeverAPassword() {
        Fixture f;
        const QString hash = passwords::hash("segredo");
        f.insert(1, "ana", hash);
        // bia's password is in the older scrambled form, so both stored formats are loaded.
        f.insert(2, "bia", *codifica_senha("antiga"));
        f.open();
        // Loading each user shows code, name and date but leaves the password empty, with a
        // placeholder saying an empty field keeps the stored one.
        for (int row : {0, 1}) {
            f.clickEntry(row);
            QCOMPARE(f.w->cod->text(), QString::number(row + 1));
            QCOMPARE(f.w->usu->text(), row == 0 ? QString("ana") : QString("bia"));
            QCOMPARE(f.w->cad->text(), QString("17/05/2020"));
            QVERIFY(f.w->sen->text().isEmpty());
            QCOMPARE(f.w->sen->placeholderText(), QString("(mantida se vazia)"));
            // No line edit may hold the hash, the scrambled value or either plain password.
            for (auto* edit : f.w->findChildren<QLineEdit*>()) {
                for (const QString& secret :
                     {hash, QString("segredo"), *codifica_senha("antiga"), QString("antiga")})
                    QVERIFY2(!edit->text().contains(secret), qPrintable(edit->objectName()));
            }
        }
        // Rights of the inserted rows: 1,0,1,0,1,0,1,0 and a null exc, which loads cleared.
        QVERIFY(f.w->Check1->isChecked());
        QVERIFY(!f.w->Check2->isChecked());
        QVERIFY(f.w->Check3->isChecked());
        QVERIFY(f.w->Check7->isChecked());
        QVERIFY(!f.w->Check8->isChecked());
        QVERIFY(!f.w->check9->isChecked());
    }

    // Saving a loaded user whose exc is null stores false at index 8, not null.
    void nullRightSavesFalse() {
        Fixture f;
        f.insert(1, "ana", passwords::hash("x"));
        f.open();
        f.clickEntry(0);
        // No password typed, so the stored one is kept and the save succeeds.
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
        QCOMPARE(f.users()[0].rights[8], std::optional<bool>(false));
    }

    void emptyPasswordKeepsTheStoredOne_data() {
        QTest::addColumn<bool>("hashed");
        QTest::newRow("hash") << true;
        QTest::newRow("older scrambled password") << false;
    }
    void emptyPasswordKeepsTheStoredOne() {
        QFETCH(bool, hashed);
        Fixture f;
        // A stored value in either format must survive a save with an empty password field.
        const QString stored = hashed ? passwords::hash("segredo") : *codifica_senha("segredo");
        f.insert(1, "ana", stored);
        f.open();
        f.clickEntry(0);
        f.w->usu->setText("ana2");
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
        QCOMPARE(f.users()[0].usuario, QString("ana2"));
        QCOMPARE(f.users()[0].senha, stored);
        // matches is used because the stored value may be the older scrambled form.
        QVERIFY(passwords::matches(f.users()[0].senha, "segredo"));

        // A password typed in replaces it, hashed.
        f.w->sen->setText("nova");
        // A typed password is stored as a new hash.
        f.save();
        QVERIFY(passwords::isHash(f.users()[0].senha));
        QVERIFY(passwords::verify(f.users()[0].senha, "nova"));
        // The old password no longer matches.
        QVERIFY(!passwords::matches(f.users()[0].senha, "segredo"));
    }

    void passwordsTheOldScramblingCouldNotHold() {
        // Characters past the old scrambling's range (ÿ at the first position, a character
        // outside the single-byte code page) are stored and recognised like any other.
        const QString password = QString::fromUtf8("ÿ€çõ✓");
        // codifica_senha returns an empty optional for this password, so the older form could not
        // store it.
        QVERIFY(!codifica_senha(password));
        Fixture f;
        f.open();
        f.type("ana", password);
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Dados gravados com sucesso."}));
        QVERIFY(passwords::matches(f.users()[0].senha, password));
    }

    // Novo clears code, name, password placeholder and boxes, resets the date to its default and
    // focuses the name; with a user stored, the boxes start clear. Cancelar clears the form too
    // and deletes nothing.
    void newAndCancelClear() {
        Fixture f;
        f.insert(1, "ana", "x");
        f.open();
        f.clickEntry(0);
        QVERIFY(!f.w->cod->text().isEmpty());
        QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        QVERIFY(f.w->cod->text().isEmpty());
        QVERIFY(f.w->usu->text().isEmpty());
        QVERIFY(f.w->sen->placeholderText().isEmpty());
        QCOMPARE(f.w->cad->text(), QString("14/03/2026"));
        QVERIFY(!f.w->Check1->isChecked());
        QCOMPARE(QApplication::focusWidget(), f.w->usu);
        f.clickEntry(0);
        QTest::mouseClick(f.w->Command3, Qt::LeftButton);
        QVERIFY(f.w->cod->text().isEmpty());
        QVERIFY(!f.w->Check3->isChecked());
        QCOMPARE(f.users().size(), 1);
    }

    void deletion() {
        Fixture f;
        f.insert(1, "ana", "x");
        f.insert(2, "bia", "x");
        f.open();
        // Nothing chosen.
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Escolha o usuário a excluir."}));

        // "Não" changes nothing.
        f.fakes.messages.clear();
        f.clickEntry(1);
        // Queues No for the question, which leaves both rows and keeps bia's code 2 shown.
        f.fakes.messages.answers.enqueue(false);
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Você confirma a exclusão?"}));
        QCOMPARE(f.users().size(), 2);
        QCOMPARE(f.w->cod->text(), QString("2"));

        // Yes deletes bia from the table and both lists and clears the form.
        f.fakes.messages.answers.enqueue(true);
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        QCOMPARE(f.users().size(), 1);
        QCOMPARE(f.users()[0].usuario, QString("ana"));
        QCOMPARE(f.entries(f.w->List1), QStringList({"ana"}));
        QCOMPARE(f.entries(f.w->List2), QStringList({"1"}));
        QVERIFY(f.w->cod->text().isEmpty());
        // Every question asked had a queued answer.
        QVERIFY(f.fakes.messages.unexpectedQuestions.isEmpty());
    }

    void deletingWithNothingSelectedButACodeShown() {
        Fixture f;
        f.insert(1, "ana", "x");
        f.open();
        // Ana chosen, then a new user typed and saved: the list still highlights nobody,
        // the code shown is the new user's.
        f.clickEntry(0);
        QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        QCOMPARE(f.w->List1->currentRow(), -1);
        f.type("rui", "abc");
        f.save();
        QCOMPARE(f.w->cod->text(), QString("2"));
        f.fakes.messages.answers.enqueue(true);
        // No row is highlighted, so the deletion follows the code shown in cod, 2.
        QTest::mouseClick(f.w->Command4, Qt::LeftButton);
        // Only the new user goes, from the table and from the lists; ana stays in both.
        QCOMPARE(f.users().size(), 1);
        QCOMPARE(f.users()[0].usuario, QString("ana"));
        QCOMPARE(f.entries(f.w->List1), QStringList({"ana"}));
        QCOMPARE(f.entries(f.w->List2), QStringList({"1"}));
        QVERIFY(f.w->cod->text().isEmpty());
    }

    void databaseErrorLeavesDataAsItWas() {
        Fixture f;
        f.insert(1, "ana", "x");
        f.open();
        f.clickEntry(0);
        // A user name longer than the column allows is refused by the engine.
        f.w->usu->setMaxLength(20);
        f.w->usu->setText("nome-comprido-demais");
        f.w->sen->setText("abc");
        // The failed write shows one error message, and ana's row keeps its name and password.
        f.save();
        QCOMPARE(f.fakes.messages.texts(), QStringList({"Não foi possível gravar os dados do usuário."}));
        QCOMPARE(f.users()[0].usuario, QString("ana"));
        QCOMPARE(f.users()[0].senha, QString("x"));
    }
};

// QTEST_MAIN creates the QApplication and runs every test slot in declaration order.
QTEST_MAIN(TestUserRegister)
#include "tst_userregister.moc"
