/*
 * Drives the deliverers register window through QtTest against a database seeded by RegisterWorld,
 * and checks the list, the fields, focus, the messages raised and the rows stored. Each test
 * builds its own Fixture, which inserts three deliverers before the window is made, then works the
 * window through its widgets, keys and clicks. The listed and stored helpers turn the window's
 * list and the entregadores table into "code:name:active" strings, so one expected list checks
 * both. Data-driven slots take their rows, by column name, from the _data slot of the same name.
 */
#include "delivererregister.h"
#include "registerfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace varunda;
using Kind = test::FakeMessages::Kind;

namespace {

// Where keyboard focus sits. This names the window's widgets only while the window is active,
// which is why the fixture waits for that.
QWidget* focused() {
    return QApplication::focusWidget();
}

// The deliverers register over three stored deliverers, one of them inactive; codes 3 and 4
// are free, so a new one gets 6.
struct Fixture : RegisterWorld {
    // Owned by the fixture, so the window is destroyed with it at the end of each test.
    std::unique_ptr<DelivererRegister> cad_ent;

    Fixture() {
        addDeliverer(1, QStringLiteral("João Silva"), true);
        addDeliverer(2, QStringLiteral("Ana Souza"), true);
        addDeliverer(5, QStringLiteral("Márcio Lima"), false);
        // Made after the inserts, so the list it shows on opening holds all three deliverers.
        cad_ent = std::make_unique<DelivererRegister>();
        cad_ent->show();
        cad_ent->activateWindow();
        // A window that never becomes active only gets a warning here; the focus checks in the
        // tests are the ones that then fail.
        if (!QTest::qWaitForWindowActive(cad_ent.get()))
            qWarning("deliverers register did not become active");
    }
    // Writes straight to the table, past the window's rules, so the codes 1, 2 and 5 are kept
    // exactly as given.
    void addDeliverer(int codigo, const QString& nome, bool ativo) {
        db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (?, ?, ?)"),
                 {codigo, nome, ativo});
    }
    // Adds one order for customer 1 tied to deliverer cod_ent; the deletion tests use it to make
    // that deliverer count as used in orders.
    void addDelivery(int cod_ent) {
        db->exec(QStringLiteral("insert into pedidos (cod_cli, taxa, total, cancelado, situacao, cod_ent) "
                                "values (?, ?, ?, ?, ?, ?)"),
                 {1, Money(), Money::fromUnits(5), false, QStringLiteral("R"), cod_ent});
    }
    // What the list shows, "code:name:active" a row.
    QStringList listed() const {
        QStringList out;
        // Columns 0, 1 and 2 hold code, name and active. Rows are read in the list's own order,
        // which for the seed is InitialListed, not code order.
        for (int row = 0; row < cad_ent->lista->rowCount(); ++row)
            out << cad_ent->lista->item(row, 0)->text() + QLatin1Char(':') +
                       cad_ent->lista->item(row, 1)->text() + QLatin1Char(':') +
                       cad_ent->lista->item(row, 2)->text();
        return out;
    }
    // What the database holds, "code:name:active" a row, by code.
    QStringList stored() {
        QStringList out;
        // Ordered by code, so the result lines up with Initial and with the expected lists in the
        // _data slots.
        auto rows = db->query(QStringLiteral("select codigo, nome, ativo from entregadores order by codigo"));
        // The active flag becomes the list's Sim/Não words, so a stored row and a listed row
        // compare as equal strings.
        while (rows.next())
            out << QString::number(*rows.integer(u"codigo")) + QLatin1Char(':') + *rows.text(u"nome") +
                       QLatin1Char(':') +
                       (*rows.boolean(u"ativo") ? QStringLiteral("Sim") : QStringLiteral("Não"));
        return out;
    }
    void pick(const QString& nome) {
        // Matches the whole text of any cell, so a name finds its row; exactly one match is
        // required.
        const auto found = cad_ent->lista->findItems(nome, Qt::MatchExactly);
        // On failure QCOMPARE returns only from this helper, and the test is already marked
        // failed.
        QCOMPARE(found.size(), 1);
        // Choosing the row is what loads that deliverer into the fields.
        cad_ent->lista->setCurrentItem(found.first());
    }
    void type(QLineEdit* field, const QString& text) {
        // Clears the field with a Delete key press instead of setText, so the field sees the edit
        // as typing; the new text is then typed key by key.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        typeText(field, text);
    }
};

// Every seeded deliverer by code, as stored() renders them.
const QStringList Initial{"1:João Silva:Sim", "2:Ana Souza:Sim", "5:Márcio Lima:Não"};
// The same three in the list's order, where Ana Souza comes before João Silva.
const QStringList InitialListed{"2:Ana Souza:Sim", "1:João Silva:Sim", "5:Márcio Lima:Não"};

} // namespace

// Each slot makes its own Fixture, so no window or stored row carries over from one test to the
// next.
class TestDelivererRegister : public QObject {
    Q_OBJECT
private slots:
    void loadsListWithFocusInName();
    void codeOfAnEmptyRegister();
    void save_data();
    void save();
    void secondSaveUpdatesTheSame();
    void failedSaveStoresNothing();
    void deletion_data();
    void deletion();
    void consultaFindsByTheStart();
};

void TestDelivererRegister::loadsListWithFocusInName() {
    Fixture f;
    DelivererRegister& w = *f.cad_ent;
    QCOMPARE(w.objectName(), QStringLiteral("cad_ent"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Cadastro de Entregadores"));
    QCOMPARE(f.listed(), InitialListed);
    QCOMPARE(focused(), w.nome);
    QCOMPARE(w.nome->maxLength(), 30);
    // The register gives the code: shown, never typed.
    QCOMPARE(w.codigo->text(), QStringLiteral("6"));
    QVERIFY(!w.codigo->isEnabled());
    // A new deliverer starts out active.
    QVERIFY(w.ativo->isChecked());
    QCOMPARE(w.ativo->text(), QStringLiteral("Ativo"));
    // Pairs each label's text with the widget its mnemonic leads to. The pairs are sorted so the
    // check does not depend on the order findChildren returns.
    QStringList buddies;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        if (label->buddy())
            buddies << label->text() + QLatin1String("->") + label->buddy()->objectName();
    }
    buddies.sort();
    QCOMPARE(buddies, QStringList({"Código:->codigo", "Entregadores cadastrados:->lista", "Nome:->nome"}));
}

void TestDelivererRegister::codeOfAnEmptyRegister() {
    // No deliverers are stored and the window is never shown, so the code field starts at 1.
    RegisterWorld world;
    DelivererRegister w;
    QCOMPARE(w.codigo->text(), QStringLiteral("1"));
    QCOMPARE(w.lista->rowCount(), 0);
    w.nome->setText(QStringLiteral("Beto"));
    // Command2 is the save button; here it raises only the Saved message.
    w.Command2->click();
    QCOMPARE(world.fakes.messages.texts(), QStringList{registerpattern::Saved});
    // After the save, the code field still shows 1, the code the deliverer was stored under.
    QCOMPARE(w.codigo->text(), QStringLiteral("1"));
    // "Novo" shows the code the next one will get.
    w.Command1->click();
    QCOMPARE(w.codigo->text(), QStringLiteral("2"));
}

void TestDelivererRegister::save_data() {
    QTest::addColumn<QString>("picked"); // a stored deliverer shown first; empty: a new one
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("ativo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");

    const QString saved = registerpattern::Saved;
    const QString duplicate = DelivererRules::Duplicate;
    // Duplicate names are found ignoring case, accents and extra blanks, and inactive deliverers
    // count too.
    QTest::newRow("new") << ""
                         << "Carla Dias" << true << saved << (QStringList(Initial) << "6:Carla Dias:Sim");
    QTest::newRow("new, inactive") << ""
                                   << "Carla Dias" << false << saved
                                   << (QStringList(Initial) << "6:Carla Dias:Não");
    // Leading, trailing and repeated inner blanks are dropped before storing.
    QTest::newRow("new, blanks dropped")
        << ""
        << "  Carla   Dias " << true << saved << (QStringList(Initial) << "6:Carla Dias:Sim");
    QTest::newRow("other case") << ""
                                << "ana souza" << true << duplicate << Initial;
    QTest::newRow("without accents") << ""
                                     << "JOAO SILVA" << true << duplicate << Initial;
    QTest::newRow("blanks inside") << ""
                                   << " Ana  Souza " << true << duplicate << Initial;
    QTest::newRow("an inactive one") << ""
                                     << "marcio lima" << true << duplicate << Initial;
    // An empty or all-blank name raises Empty and stores nothing.
    QTest::newRow("no name") << ""
                             << "" << true << DelivererRules::Empty << Initial;
    QTest::newRow("blanks only") << ""
                                 << "   " << true << DelivererRules::Empty << Initial;
    // With a deliverer picked, the save updates that one in place and keeps its code.
    QTest::newRow("renamed") << "João Silva"
                             << "João da Silva" << true << saved
                             << QStringList{"1:João da Silva:Sim", "2:Ana Souza:Sim", "5:Márcio Lima:Não"};
    QTest::newRow("made inactive") << "Ana Souza"
                                   << "Ana Souza" << false << saved
                                   << QStringList{"1:João Silva:Sim", "2:Ana Souza:Não", "5:Márcio Lima:Não"};
    QTest::newRow("made active again")
        << "Márcio Lima"
        << "Márcio Lima" << true << saved
        << QStringList{"1:João Silva:Sim", "2:Ana Souza:Sim", "5:Márcio Lima:Sim"};
    // Saving a deliverer under its own name in capitals is not a duplicate of itself.
    QTest::newRow("own name in capitals")
        << "Ana Souza"
        << "ANA SOUZA" << true << saved
        << QStringList{"1:João Silva:Sim", "2:ANA SOUZA:Sim", "5:Márcio Lima:Não"};
    QTest::newRow("renamed onto another") << "Ana Souza"
                                          << "joão silva" << true << duplicate << Initial;
}

void TestDelivererRegister::save() {
    QFETCH(QString, picked);
    QFETCH(QString, nome);
    QFETCH(bool, ativo);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    Fixture f;
    DelivererRegister& w = *f.cad_ent;
    // When a row is picked, the test first checks that the code field took that row's code.
    if (!picked.isEmpty()) {
        f.pick(picked);
        QCOMPARE(w.nome->text(), picked);
        // section(':', 0, 0) takes the code out of a listed row; for example, "1" from "1:João
        // Silva:Sim".
        QCOMPARE(w.codigo->text(), f.listed()[w.lista->currentRow()].section(QLatin1Char(':'), 0, 0));
    }
    f.type(w.nome, nome);
    // The box is clicked only when its state differs from the row's. The click lands 5 pixels in
    // from the left edge, half way down, on the check indicator and not on the middle of the text.
    if (w.ativo->isChecked() != ativo)
        QTest::mouseClick(w.ativo, Qt::LeftButton, {}, QPoint(5, w.ativo->height() / 2));
    QCOMPARE(w.ativo->isChecked(), ativo);
    QTest::mouseClick(w.Command2, Qt::LeftButton);

    // Every row raises exactly one message, the one the row expects.
    QCOMPARE(f.fakes.messages.texts(), QStringList{message});
    QCOMPARE(f.stored(), after);
    if (message == registerpattern::Saved) {
        // The fields show what was stored, and the list holds it, chosen.
        const QString shown = w.codigo->text() + QLatin1Char(':') + w.nome->text() + QLatin1Char(':') +
                              (w.ativo->isChecked() ? QStringLiteral("Sim") : QStringLiteral("Não"));
        // shown is built the way stored() builds a row, so it must be one of the expected rows.
        QVERIFY2(after.contains(shown), qPrintable(shown));
        QCOMPARE(f.listed().size(), after.size());
        QCOMPARE(f.listed()[w.lista->currentRow()], shown);
    } else {
        // On a refused save the list is untouched, focus is back in the name, and the text stays
        // as typed, blanks included.
        QCOMPARE(f.listed(), InitialListed);
        QCOMPARE(focused(), w.nome);
        QCOMPARE(w.nome->text(), nome);
    }
}

void TestDelivererRegister::secondSaveUpdatesTheSame() {
    Fixture f;
    DelivererRegister& w = *f.cad_ent;
    // The first save stores Carla under 6. The second, with the same deliverer still shown,
    // renames it instead of adding a 7.
    f.type(w.nome, QStringLiteral("Carla"));
    w.Command2->click();
    f.type(w.nome, QStringLiteral("Carla Dias"));
    w.Command2->click();
    QCOMPARE(f.stored(), QStringList(Initial) << "6:Carla Dias:Sim");
    // "Novo" starts a deliverer of its own.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    QVERIFY(w.nome->text().isEmpty());
    QVERIFY(w.ativo->isChecked());
    // The code is 7 now, because the save above took 6.
    QCOMPARE(w.codigo->text(), QStringLiteral("7"));
    QCOMPARE(focused(), w.nome);
    // No row is chosen, so the current row is -1.
    QCOMPARE(w.lista->currentRow(), -1);
    f.type(w.nome, QStringLiteral("Davi"));
    w.Command2->click();
    QCOMPARE(f.stored(), QStringList(Initial) << "6:Carla Dias:Sim"
                                              << "7:Davi:Sim");
}

void TestDelivererRegister::failedSaveStoresNothing() {
    Fixture f;
    DelivererRegister& w = *f.cad_ent;
    // Writes to entregadores fail from here until mendWrites.
    f.breakWrites(QStringLiteral("entregadores"));
    f.type(w.nome, QStringLiteral("Carla"));
    // The failed write logs a warning matching this text. QtTest fails the test if no such warning
    // comes, and keeps it out of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk I/O error")));
    w.Command2->click();
    QCOMPARE(f.fakes.messages.lastText(), registerpattern::SaveFailed);
    // Writes are mended before the checks, so the reads below and the second save go through.
    f.mendWrites(QStringLiteral("entregadores"));
    QCOMPARE(f.stored(), Initial);
    QCOMPARE(f.listed(), InitialListed);
    // Nothing was stored: the next save is a new deliverer still.
    w.Command2->click();
    // Stored under 6, with the name still in the field from the failed attempt.
    QCOMPARE(f.stored(), QStringList(Initial) << "6:Carla:Sim");
}

void TestDelivererRegister::deletion_data() {
    QTest::addColumn<QString>("picked");  // empty: none shown
    QTest::addColumn<int>("deliveredBy"); // the deliverer of a stored order; 0: none
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("after");

    const QString ask = DelivererRules::ConfirmRemoval;
    // With nothing shown, only NothingSelected is raised, and the queued answer goes unused.
    QTest::newRow("none shown") << "" << 0 << true << QStringList{DelivererRules::NothingSelected} << Initial;
    QTest::newRow("answered no") << "Ana Souza" << 0 << false << QStringList{ask} << Initial;
    QTest::newRow("deleted") << "Ana Souza" << 0 << true << QStringList{ask}
                             << QStringList{"1:João Silva:Sim", "5:Márcio Lima:Não"};
    // An order of deliverer 1 does not stop Ana Souza, code 2, from being deleted.
    QTest::newRow("another's orders") << "Ana Souza" << 1 << true << QStringList{ask}
                                      << QStringList{"1:João Silva:Sim", "5:Márcio Lima:Não"};
    // A deliverer used in orders is asked about first and then refused with UsedInOrders, whatever
    // its active flag.
    QTest::newRow("in orders") << "João Silva" << 1 << true << QStringList{ask, DelivererRules::UsedInOrders}
                               << Initial;
    QTest::newRow("inactive, in orders")
        << "Márcio Lima" << 5 << true << QStringList{ask, DelivererRules::UsedInOrders} << Initial;
}

void TestDelivererRegister::deletion() {
    QFETCH(QString, picked);
    QFETCH(int, deliveredBy);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, after);
    Fixture f;
    DelivererRegister& w = *f.cad_ent;
    if (deliveredBy != 0)
        f.addDelivery(deliveredBy);
    if (!picked.isEmpty())
        f.pick(picked);
    // Queues the answer the fake gives to the next question it is asked.
    f.fakes.messages.answers.enqueue(answer);
    // Command4 is the delete button.
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    QCOMPARE(f.fakes.messages.texts(), messages);
    if (!picked.isEmpty()) {
        // Asked with "Não" as the default answer.
        QCOMPARE(f.fakes.messages.log.first().kind, Kind::Question);
        QCOMPARE(f.fakes.messages.log.first().defaultButton, test::FakeMessages::Button::No);
    }
    QCOMPARE(f.stored(), after);
    QCOMPARE(f.listed().size(), after.size());
    // A deliverer was deleted exactly when fewer remain than the three seeded.
    const bool deleted = after.size() < Initial.size();
    QCOMPARE(w.nome->text(), deleted ? QString() : picked);
    // After deleting Ana Souza, code 2, the highest code is still 5, so the next code is 6 again.
    if (deleted)
        QCOMPARE(w.codigo->text(), QStringLiteral("6"));
}

void TestDelivererRegister::consultaFindsByTheStart() {
    Fixture f;
    DelivererRegister& w = *f.cad_ent;
    // Lower case and without the accent.
    f.type(w.nome, QStringLiteral("joao"));
    // Command5 searches the list for what the name field holds.
    QTest::mouseClick(w.Command5, Qt::LeftButton);
    QCOMPARE(focused(), w.lista);
    // Row 1 of InitialListed is João Silva, the name that starts with "joao" once case and accents
    // are set aside.
    QCOMPARE(w.lista->currentRow(), 1);
    QCOMPARE(w.nome->text(), QStringLiteral("João Silva"));
    QCOMPARE(w.codigo->text(), QStringLiteral("1"));
    QVERIFY(w.ativo->isChecked());
    // Moving in the list shows each deliverer.
    QTest::keyClick(w.lista, Qt::Key_Down);
    QCOMPARE(w.nome->text(), QStringLiteral("Márcio Lima"));
    QCOMPARE(w.codigo->text(), QStringLiteral("5"));
    QVERIFY(!w.ativo->isChecked());
    // Neither the search nor the moves raise any message.
    QVERIFY(f.fakes.messages.log.isEmpty());
}

// QTEST_MAIN creates the application object and runs every private slot, each _data slot feeding
// the slot of the same name.
QTEST_MAIN(TestDelivererRegister)
#include "tst_delivererregister.moc"
