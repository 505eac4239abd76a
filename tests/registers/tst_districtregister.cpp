/*
 * Drives the district register window through QtTest over three seeded districts and their
 * delivery fees, and checks the list, the fields, focus, the messages raised and the rows stored.
 * A Fixture inserts the districts before the window is made. Its listed and stored helpers render
 * the window's list and the bairros table as "name=fee" strings, so one sorted expected list
 * checks both. Fees go in through Money and come back with two decimals after a comma, so "7,5" is
 * shown and stored as "7,50".
 */
#include "customerregister.h"
#include "districtregister.h"
#include "registerfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace varunda;
using Kind = test::FakeMessages::Kind;

namespace {

// Where keyboard focus sits; this is meaningful only while the window is active.
QWidget* focused() {
    return QApplication::focusWidget();
}

// The district register over three stored districts, shown and active.
struct Fixture : RegisterWorld {
    // Owned by the fixture, so the window is destroyed with it at the end of each test.
    std::unique_ptr<DistrictRegister> cad_bai;

    Fixture() {
        addDistrict(QStringLiteral("Vila Nova"), "0");
        addDistrict(QStringLiteral("Centro"), "5");
        addDistrict(QStringLiteral("São João"), "7,5");
        // Made after the inserts, so the list it loads on opening holds the three districts.
        cad_bai = std::make_unique<DistrictRegister>();
        cad_bai->show();
        cad_bai->activateWindow();
        // A window that never becomes active only gets a warning here; the focus checks in the
        // tests then fail.
        if (!QTest::qWaitForWindowActive(cad_bai.get()))
            qWarning("district register did not become active");
    }
    void addDistrict(const QString& bairro, const char* taxa) {
        // Money::parse reads the fee in comma form. Its result is dereferenced, so every fee given
        // here must parse.
        db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                 {bairro, *Money::parse(QString::fromUtf8(taxa))});
    }
    // What the list shows, "name=fee" a row.
    QStringList listed() const {
        QStringList out;
        // Column 0 holds the name and column 1 the fee as the list formats it. The list orders
        // rows by name, so the seed comes out as Initial even though Vila Nova went in first.
        for (int row = 0; row < cad_bai->lista->rowCount(); ++row)
            out << cad_bai->lista->item(row, 0)->text() + QLatin1Char('=') +
                       cad_bai->lista->item(row, 1)->text();
        return out;
    }
    // What the database holds, "name=fee" a row, by name.
    QStringList stored() {
        QStringList out;
        // The query has no order, so the rows are sorted below before they are compared.
        auto rows = db->query(QStringLiteral("select bairro, taxa from bairros"));
        // format("#,##0.00") gives the fee with two decimals, such as "7,50", matching how the
        // list and the field show it.
        while (rows.next())
            out << *rows.text(u"bairro") + QLatin1Char('=') + rows.money(u"taxa")->format(u"#,##0.00");
        out.sort();
        return out;
    }
    void pick(const QString& bairro) {
        // Exact match on any cell's text, so a name selects its row; exactly one must match.
        const auto found = cad_bai->lista->findItems(bairro, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // Choosing the row loads the district's name and fee into the fields.
        cad_bai->lista->setCurrentItem(found.first());
    }
    void type(QLineEdit* field, const QString& text) {
        // Clears the field with a Delete key press so the field sees the edit as typing, then
        // types the new text key by key.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        typeText(field, text);
    }
};

// Sorts a copy, so expected lists can be written in any order and still compare with stored().
QStringList sorted(QStringList rows) {
    rows.sort();
    return rows;
}

// The seed in name order. This is both the list's order and the sorted order of stored().
const QStringList Initial{"Centro=5,00", "São João=7,50", "Vila Nova=0,00"};

} // namespace

class TestDistrictRegister : public QObject {
    Q_OBJECT
private slots:
    void loadsListWithFocusInName();
    void save_data();
    void save();
    void secondSaveUpdatesTheSame();
    void failedSaveStoresNothing();
    void deletion_data();
    void deletion();
    void consultaFindsByTheStart();
};

void TestDistrictRegister::loadsListWithFocusInName() {
    Fixture f;
    DistrictRegister& w = *f.cad_bai;
    QCOMPARE(w.objectName(), QStringLiteral("cad_bai"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Cadastro de Bairros"));
    QCOMPARE(f.listed(), Initial);
    QCOMPARE(focused(), w.bairro);
    // No longer than a customer's district, or it would never match a caller.
    const CustomerRegister customers;
    QCOMPARE(w.bairro->maxLength(), customers.bai->maxLength());
    QStringList buddies;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        if (label->buddy())
            buddies << label->text() + QLatin1String("->") + label->buddy()->objectName();
    }
    buddies.sort();
    QCOMPARE(buddies,
             QStringList({"Bairro:->bairro", "Bairros cadastrados:->lista", "Taxa de entrega:->taxa"}));
    // The fee takes only what a money field takes.
    w.taxa->setFocus();
    QTest::keyClicks(w.taxa, QStringLiteral("4a.5"));
    // The letter is refused, and the period comes out as the decimal comma.
    QCOMPARE(w.taxa->text(), QStringLiteral("4,5"));
}

void TestDistrictRegister::save_data() {
    QTest::addColumn<QString>("picked"); // a stored district shown first; empty: a new one
    QTest::addColumn<QString>("bairro");
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");

    const QString saved = registerpattern::Saved;
    const QString duplicate = DistrictRules::Duplicate;
    QTest::newRow("new") << ""
                         << "Cidade Baixa"
                         << "6,5" << saved << (QStringList(Initial) << "Cidade Baixa=6,50");
    // Blanks around and repeated inside are dropped. Where the expected row sits does not matter,
    // because save() sorts the list before comparing.
    QTest::newRow("new, blanks dropped") << ""
                                         << "  Boa  Vista "
                                         << "4" << saved << (QStringList{"Boa Vista=4,00"} + Initial);
    // A fee of 0 is allowed and stored as 0,00.
    QTest::newRow("new, fee 0,00") << ""
                                   << "Rural"
                                   << "0" << saved << (QStringList(Initial) << "Rural=0,00");
    // Fees are rounded to the cent: 2,345 is stored as 2,35.
    QTest::newRow("new, fee to the cent") << ""
                                          << "Rural"
                                          << "2,345" << saved << (QStringList(Initial) << "Rural=2,35");
    // Duplicate names are found ignoring case, accents and blanks around the name.
    QTest::newRow("other case") << ""
                                << "centro"
                                << "9" << duplicate << Initial;
    QTest::newRow("without accents") << ""
                                     << "SAO JOAO"
                                     << "9" << duplicate << Initial;
    QTest::newRow("blanks around") << ""
                                   << " Vila Nova "
                                   << "9" << duplicate << Initial;
    QTest::newRow("no name") << ""
                             << ""
                             << "5" << DistrictRules::Empty << Initial;
    QTest::newRow("blanks only") << ""
                                 << "   "
                                 << "5" << DistrictRules::Empty << Initial;
    // An empty fee raises MissingFee and one that does not parse, like 1,2,3, raises InvalidFee;
    // neither stores anything.
    QTest::newRow("no fee") << ""
                            << "Rural"
                            << "" << DistrictRules::MissingFee << Initial;
    QTest::newRow("fee not a number") << ""
                                      << "Rural"
                                      << "1,2,3" << DistrictRules::InvalidFee << Initial;
    QTest::newRow("renamed") << "Centro"
                             << "Centro Histórico"
                             << "5,5" << saved
                             << QStringList{"Centro Histórico=5,50", "São João=7,50", "Vila Nova=0,00"};
    // Saving a district under its own name in capitals is not a duplicate of itself.
    QTest::newRow("own name in capitals")
        << "Centro"
        << "CENTRO"
        << "6" << saved << QStringList{"CENTRO=6,00", "São João=7,50", "Vila Nova=0,00"};
    // Renaming onto another district's name is refused as a duplicate.
    QTest::newRow("renamed onto another") << "Centro"
                                          << "são joão"
                                          << "6" << duplicate << Initial;
}

void TestDistrictRegister::save() {
    QFETCH(QString, picked);
    QFETCH(QString, bairro);
    QFETCH(QString, taxa);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    Fixture f;
    DistrictRegister& w = *f.cad_bai;
    if (!picked.isEmpty()) {
        f.pick(picked);
        // Picking a row must load its name into the field before the test types over it.
        QCOMPARE(w.bairro->text(), picked);
    }
    // Both fields are typed before the save, name first and then fee.
    f.type(w.bairro, bairro);
    f.type(w.taxa, taxa);
    QTest::mouseClick(w.Command2, Qt::LeftButton);

    // Every row raises exactly one message, the one the row expects.
    QCOMPARE(f.fakes.messages.texts(), QStringList{message});
    QCOMPARE(f.stored(), sorted(after));
    if (message == registerpattern::Saved) {
        // The fields show what was stored, and the list holds it, chosen.
        const QString shown = w.bairro->text() + QLatin1Char('=') + w.taxa->text();
        QVERIFY2(after.contains(shown), qPrintable(shown));
        QCOMPARE(f.listed().size(), after.size());
        // The chosen row holds the name just saved.
        QCOMPARE(w.lista->item(w.lista->currentRow(), 0)->text(), w.bairro->text());
    } else {
        QCOMPARE(f.listed(), Initial);
        // Name errors (Empty, Duplicate) send focus back to the name field; fee errors
        // (MissingFee, InvalidFee) send it to the fee field.
        const bool aboutName = message == DistrictRules::Empty || message == DistrictRules::Duplicate;
        QCOMPARE(focused(), aboutName ? static_cast<QWidget*>(w.bairro) : w.taxa);
        // The name stays as typed, blanks included.
        QCOMPARE(w.bairro->text(), bairro);
    }
}

void TestDistrictRegister::secondSaveUpdatesTheSame() {
    Fixture f;
    DistrictRegister& w = *f.cad_bai;
    f.type(w.bairro, QStringLiteral("Rural"));
    f.type(w.taxa, QStringLiteral("3"));
    w.Command2->click();
    f.type(w.taxa, QStringLiteral("4"));
    // With Rural still shown, this save changes its fee from 3 to 4 instead of adding a second
    // Rural.
    w.Command2->click();
    QCOMPARE(f.stored(), sorted(QStringList(Initial) << "Rural=4,00"));
    // "Novo" starts a district of its own.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    // Novo clears both fields and leaves no row chosen, checked as -1 below.
    QVERIFY(w.bairro->text().isEmpty() && w.taxa->text().isEmpty());
    QCOMPARE(focused(), w.bairro);
    QCOMPARE(w.lista->currentRow(), -1);
    f.type(w.bairro, QStringLiteral("Rural Norte"));
    f.type(w.taxa, QStringLiteral("8"));
    w.Command2->click();
    QCOMPARE(f.stored(), sorted(QStringList(Initial) << "Rural Norte=8,00"
                                                     << "Rural=4,00"));
}

void TestDistrictRegister::failedSaveStoresNothing() {
    Fixture f;
    DistrictRegister& w = *f.cad_bai;
    // Writes to bairros fail from here until mendWrites.
    f.breakWrites(QStringLiteral("bairros"));
    f.type(w.bairro, QStringLiteral("Rural"));
    f.type(w.taxa, QStringLiteral("3"));
    // The failed write logs a warning matching this text. QtTest fails the test if no such warning
    // comes, and keeps it out of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk I/O error")));
    w.Command2->click();
    QCOMPARE(f.fakes.messages.lastText(), registerpattern::SaveFailed);
    // Writes are mended before the checks, so the reads below and the second save go through.
    f.mendWrites(QStringLiteral("bairros"));
    QCOMPARE(f.stored(), Initial);
    QCOMPARE(f.listed(), Initial);
    // Nothing was stored: the next save is a new district still.
    w.Command2->click();
    // The fields still hold Rural and 3, so this save stores them as a new district.
    QCOMPARE(f.stored(), sorted(QStringList(Initial) << "Rural=3,00"));
}

void TestDistrictRegister::deletion_data() {
    QTest::addColumn<QString>("picked"); // empty: none shown
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("after");

    const QString ask = DistrictRules::ConfirmRemoval;
    // With nothing picked, only NothingSelected is raised, and the queued answer is never used.
    QTest::newRow("none shown") << "" << true << QStringList{DistrictRules::NothingSelected} << Initial;
    QTest::newRow("answered no") << "Centro" << false << QStringList{ask} << Initial;
    // A confirmed deletion removes São João from both the table and the list.
    QTest::newRow("deleted") << "São João" << true << QStringList{ask}
                             << QStringList{"Centro=5,00", "Vila Nova=0,00"};
}

void TestDistrictRegister::deletion() {
    QFETCH(QString, picked);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, after);
    Fixture f;
    DistrictRegister& w = *f.cad_bai;
    if (!picked.isEmpty())
        f.pick(picked);
    // Queues the answer the fake gives to the next question.
    f.fakes.messages.answers.enqueue(answer);
    // Command4 is the delete button.
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    QCOMPARE(f.fakes.messages.texts(), messages);
    if (!picked.isEmpty()) {
        // Asked with "Não" as the default answer.
        QCOMPARE(f.fakes.messages.log.first().kind, Kind::Question);
        QCOMPARE(f.fakes.messages.log.first().defaultButton, test::FakeMessages::Button::No);
    }
    QCOMPARE(f.stored(), sorted(after));
    // after is already in name order, the list's own order, so it compares here without sorting.
    QCOMPARE(f.listed(), after);
    // A district was deleted exactly when fewer remain than the three seeded.
    const bool deleted = after.size() < Initial.size();
    // A deleted district clears the name field; a kept one stays shown.
    QCOMPARE(w.bairro->text(), deleted ? QString() : picked);
}

void TestDistrictRegister::consultaFindsByTheStart() {
    Fixture f;
    DistrictRegister& w = *f.cad_bai;
    // Lower case and without the accent.
    f.type(w.bairro, QStringLiteral("sao"));
    // Command5 searches the list for what the name field holds.
    QTest::mouseClick(w.Command5, Qt::LeftButton);
    QCOMPARE(focused(), w.lista);
    // Row 1 of Initial is São João, found by its start once case and accents are set aside.
    QCOMPARE(w.lista->currentRow(), 1);
    QCOMPARE(w.bairro->text(), QStringLiteral("São João"));
    // The fee is shown in its two-decimal form.
    QCOMPARE(w.taxa->text(), QStringLiteral("7,50"));
    // Moving in the list shows each district.
    QTest::keyClick(w.lista, Qt::Key_Down);
    QCOMPARE(w.bairro->text(), QStringLiteral("Vila Nova"));
    QCOMPARE(w.taxa->text(), QStringLiteral("0,00"));
    // Neither the search nor the move raises any message.
    QVERIFY(f.fakes.messages.log.isEmpty());
}

// QTEST_MAIN creates the application object and runs every private slot, each _data slot feeding
// the slot of the same name.
QTEST_MAIN(TestDistrictRegister)
#include "tst_districtregister.moc"
