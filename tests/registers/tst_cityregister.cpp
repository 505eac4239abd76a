/*
 * Tests the city register window over three stored cities and one customer living in one of them.
 * Fixture shows the window, counts calls to its closing callback, and reads the list as displayed.
 * The tests cover layout and tab order, adding by Enter or button, refused additions, confirmed
 * removals, a removal whose database write fails, and the callback on either way of closing.
 * Messages and confirmation answers go through the fake message service: answers are queued before
 * the click that asks.
 */
#include "cityregister.h"
#include "registerfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace varunda;
using Kind = test::FakeMessages::Kind;

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

// The city register over a few stored cities, shown and active.
struct Fixture : RegisterWorld {
    // Counts calls to the callback given to CityRegister. The closing tests expect exactly one per
    // close.
    int closings = 0;
    std::unique_ptr<CityRegister> cad_cid;

    Fixture() {
        // Stored out of order so the load test can see the list sorted.
        addCity(QStringLiteral("Pão d'Água/MT"));
        addCity(QStringLiteral("Canoas/RS"));
        addCity(QStringLiteral("Esteio/RS"));
        // Customer 1 lives in Esteio/RS, so that city cannot be removed.
        addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Ana"), {}, QStringLiteral("Esteio/RS"));
        cad_cid = std::make_unique<CityRegister>([this] { ++closings; });
        cad_cid->show();
        cad_cid->activateWindow();
        if (!QTest::qWaitForWindowActive(cad_cid.get()))
            qWarning("city register did not become active");
    }
    // Reads List1 in display order, which is where sorted and appended cities can be told apart.
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < cad_cid->List1->count(); ++i)
            out << cad_cid->List1->item(i)->text();
        return out;
    }
    // Requires exactly one exact match, so the test fails if the city is missing or listed twice.
    void selectCity(const QString& city) {
        const auto found = cad_cid->List1->findItems(city, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        cad_cid->List1->setCurrentItem(found.first());
    }
};

} // namespace

class TestCityRegister : public QObject {
    Q_OBJECT
private slots:
    void loadsSortedWithFocusInText();
    void addWithEnterAndButton();
    void addRefusals_data();
    void addRefusals();
    void removal_data();
    void removal();
    void failedRemovalKeepsTheCity();
    void closingRebuildsTheCustomerList_data();
    void closingRebuildsTheCustomerList();
};

void TestCityRegister::loadsSortedWithFocusInText() {
    Fixture f;
    CityRegister& w = *f.cad_cid;
    QCOMPARE(w.objectName(), QStringLiteral("cad_cid"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Cidade/Estado"));
    // The accented "Pão d'Água/MT" sorts after "Esteio/RS" by its first letter.
    QCOMPARE(f.listed(), QStringList({"Canoas/RS", "Esteio/RS", "Pão d'Água/MT"}));
    QCOMPARE(focused(), w.Text1);
    QCOMPARE(w.Label1->text(), QStringLiteral("Cidade/Estado: "));
    QCOMPARE(w.Label1->buddy(), w.Text1);
    QCOMPARE(w.Text1->maxLength(), 20);
    // Text1 appears again at the end to check that Tab from List1 cycles back to the text field.
    const QList<QWidget*> order{w.Text1, w.Command1, w.Command2, w.Command3, w.List1, w.Text1};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), order[i]);
    }
}

// Both Enter in Text1 and the Command1 button add a city. After each, the field is emptied and
// focus goes back to Text1.
void TestCityRegister::addWithEnterAndButton() {
    Fixture f;
    typeText(f.cad_cid->Text1, QStringLiteral("Alvorada/RS"));
    QTest::keyClick(f.cad_cid->Text1, Qt::Key_Return);
    typeText(f.cad_cid->Text1, QStringLiteral("Sant'Ana/RS"));
    QTest::mouseClick(f.cad_cid->Command1, Qt::LeftButton);
    // Added at the end; sorted only when the window loads again.
    QCOMPARE(f.listed(),
             QStringList({"Canoas/RS", "Esteio/RS", "Pão d'Água/MT", "Alvorada/RS", "Sant'Ana/RS"}));
    QVERIFY(f.cad_cid->Text1->text().isEmpty());
    QCOMPARE(focused(), f.cad_cid->Text1);
    QVERIFY(f.fakes.messages.log.isEmpty());
    // CityRules reads the database sorted, while the list keeps the order in which cities were
    // added.
    QCOMPARE(CityRules(*f.db).cities(),
             QStringList({"Alvorada/RS", "Canoas/RS", "Esteio/RS", "Pão d'Água/MT", "Sant'Ana/RS"}));
}

void TestCityRegister::addRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "Cidade/Estado deve ser preenchido.";
    QTest::newRow("already stored") << "Pão d'Água/MT"
                                    << "Cidade/estado já cadastrado.";
    // The duplicate check ignores case, accented capitals included, so "PÃO D'ÁGUA/MT" matches the
    // stored city.
    QTest::newRow("already stored, in capitals") << "PÃO D'ÁGUA/MT"
                                                 << "Cidade/estado já cadastrado.";
}

void TestCityRegister::addRefusals() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Fixture f;
    typeText(f.cad_cid->Text1, typed);
    // Focus is put on the button first, so the test shows the window moves it back to Text1 with
    // the text selected.
    f.cad_cid->Command1->setFocus();
    f.cad_cid->Command1->click();
    QCOMPARE(f.fakes.messages.log.size(), 1);
    QCOMPARE(f.fakes.messages.log.first().kind, Kind::Exclamation);
    QCOMPARE(f.fakes.messages.log.first().text, message);
    QCOMPARE(f.fakes.messages.log.first().title, QStringLiteral("Cidade/Estado"));
    // The text stays, selected for correction.
    QCOMPARE(focused(), f.cad_cid->Text1);
    QCOMPARE(f.cad_cid->Text1->text(), typed);
    QCOMPARE(f.cad_cid->Text1->selectedText(), typed);
    QCOMPARE(f.listed().size(), 3);
    QCOMPARE(f.count(QStringLiteral("select * from cidades")), 3);
}

// messages lists every text shown in order, and removed says whether the city must leave both the
// list and the table.
void TestCityRegister::removal_data() {
    QTest::addColumn<QString>("city"); // empty: nothing selected
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("removed");

    const QString ask = QStringLiteral("Confirma a exclusão desta cidade?");
    QTest::newRow("nothing selected")
        << "" << false << QStringList{"Selecione uma cidade/estado para remover."} << false;
    QTest::newRow("answered no") << "Canoas/RS" << false << QStringList{ask} << false;
    QTest::newRow("used by a customer")
        << "Esteio/RS" << true
        << QStringList{ask, "Esta cidade está sendo usada por cliente(s). Não pode ser excluída."} << false;
    QTest::newRow("removed") << "Pão d'Água/MT" << true << QStringList{ask} << true;
}

void TestCityRegister::removal() {
    QFETCH(QString, city);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, removed);
    Fixture f;
    if (!city.isEmpty())
        f.selectCity(city);
    // The answer is queued before the click because the confirmation is asked during it.
    f.fakes.messages.answers.enqueue(answer);
    f.cad_cid->Command2->click();
    QCOMPARE(f.fakes.messages.texts(), messages);
    for (const auto& entry : f.fakes.messages.log)
        QVERIFY(entry.kind != Kind::Exclamation && entry.title.isEmpty());
    // An empty city is never in the list, so for that row this expects false.
    QCOMPARE(f.listed().contains(city), !removed && !city.isEmpty());
    QCOMPARE(f.listed().size(), removed ? 2 : 3);
    QCOMPARE(f.count(QStringLiteral("select * from cidades")), removed ? 2 : 3);
}

void TestCityRegister::failedRemovalKeepsTheCity() {
    Fixture f;
    // Inserts, updates and deletes on cidades now fail with "disk I/O error", which the window
    // must log as a warning.
    f.breakWrites(QStringLiteral("cidades"));
    f.selectCity(QStringLiteral("Canoas/RS"));
    f.fakes.messages.answers.enqueue(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk I/O error")));
    f.cad_cid->Command2->click();
    // After the failed delete, both the list row and the table row must stay.
    QCOMPARE(f.fakes.messages.lastText(), registerpattern::DeleteFailed);
    QVERIFY(f.listed().contains(QStringLiteral("Canoas/RS")));
    QCOMPARE(f.count(QStringLiteral("select * from cidades")), 3);
}

void TestCityRegister::closingRebuildsTheCustomerList_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Fechar") << false;
    QTest::newRow("close box") << true;
}

// Closing by the Command3 button or by the window's own close must hide the window and call the
// callback exactly once.
void TestCityRegister::closingRebuildsTheCustomerList() {
    QFETCH(bool, closeBox);
    Fixture f;
    if (closeBox)
        f.cad_cid->close();
    else
        QTest::mouseClick(f.cad_cid->Command3, Qt::LeftButton);
    QVERIFY(!f.cad_cid->isVisible());
    QCOMPARE(f.closings, 1);
}

QTEST_MAIN(TestCityRegister)
#include "tst_cityregister.moc"
