// The questions before a deletion: "Não" is the default and the question icon is shown, so an
// Enter pressed without reading keeps the data; a refusal known beforehand comes before it.
#include "cityregister.h"
#include "customerregister.h"
#include "maskededit.h"
#include "ordermaintenance.h"
#include "productregister.h"
#include "registerfixture.h"
#include "userregister.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace varunda;
using Fake = varunda::test::FakeMessages;

namespace {

// Shows the window, has `choose` pick the record and clicks the delete button.
template <typename Window>
void deleteThrough(Window& w, QPushButton* button, const std::function<void(Window&)>& choose) {
    // The window is shown and activated, so the mouse click reaches the button.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Loads or selects the record, just as a user would, before the delete button is pressed.
    choose(w);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestDeletionQuestions : public QObject {
    Q_OBJECT
private slots:
    void destructiveQuestionsDefaultToNo_data();
    void destructiveQuestionsDefaultToNo();
    void productInUseIsRefusedBeforeTheQuestion();
};

// what picks the window to open; table names the table whose row count must stay the same.
void TestDeletionQuestions::destructiveQuestionsDefaultToNo_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("table");
    QTest::newRow("product") << "product"
                             << "produtos";
    QTest::newRow("customer") << "customer"
                              << "clientes";
    QTest::newRow("city") << "city"
                          << "cidades";
    QTest::newRow("user") << "user"
                          << "usuarios";
    QTest::newRow("range of orders") << "orders"
                                     << "pedidos";
}

void TestDeletionQuestions::destructiveQuestionsDefaultToNo() {
    QFETCH(QString, what);
    QFETCH(QString, table);
    RegisterWorld world;
    world.addProduct(1, QStringLiteral("Pizza"));
    world.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Ana"));
    world.addCity(QStringLiteral("Canoas/RS"));
    // A user row so the user register has a record to delete.
    world.db->exec(QStringLiteral("insert into usuarios (codigo, usuario, senha) values (1, 'ana', 'x')"));
    // Two orders, numbers 5 and 6, so the range typed later, 5 to 6, covers both.
    world.db->exec(
        QStringLiteral("insert into pedidos (numero,cod_cli,taxa,total,cancelado) values (5,1,0,0,0)"));
    world.db->exec(
        QStringLiteral("insert into pedidos (numero,cod_cli,taxa,total,cancelado) values (6,1,0,0,0)"));
    const int before = world.count(QStringLiteral("select * from ") + table);
    // Guards that the table holds rows, so an unchanged count proves that nothing was deleted.
    QVERIFY(before > 0);

    if (what == "product") {
        ProductRegister w(nullptr);
        deleteThrough<ProductRegister>(w, w.Command4, [](ProductRegister& r) {
            r.mostra(*ProductRules(*session().base_dados).find(1));
        });
    } else if (what == "customer") {
        CustomerRegister w;
        deleteThrough<CustomerRegister>(w, w.Command4, [](CustomerRegister& r) {
            r.mostra(*CustomerRules(*session().base_dados).find(1));
        });
    } else if (what == "city") {
        CityRegister w;
        deleteThrough<CityRegister>(w, w.Command2, [](CityRegister& r) {
            r.List1->setCurrentItem(
                r.List1->findItems(QStringLiteral("Canoas/RS"), Qt::MatchExactly).value(0));
        });
    } else if (what == "user") {
        UserRegister w;
        // The code is set directly, and the delete acts on user 1.
        deleteThrough<UserRegister>(w, w.Command4,
                                    [](UserRegister& r) { r.cod->setText(QStringLiteral("1")); });
    } else {
        OrderMaintenance w(nullptr);
        deleteThrough<OrderMaintenance>(w, w.Command2, [](OrderMaintenance& r) {
            // The range starts at order 5 and ends at order 6.
            QTest::keyClicks(r.num1, QStringLiteral("5"));
            QTest::keyClicks(r.num2, QStringLiteral("6"));
        });
    }

    // The fake answers "Não", as a real box's default does for Enter.
    QCOMPARE(world.fakes.messages.log.size(), 1);
    // With no answer queued, exactly one message was logged, and it is the deletion question.
    const auto& asked = world.fakes.messages.log.first();
    QCOMPARE(asked.kind, Fake::Kind::Question);
    QCOMPARE(asked.defaultButton, Fake::Button::No);
    QCOMPARE(asked.icon, Fake::Icon::Question);
    // The default answer kept every row.
    QCOMPARE(world.count(QStringLiteral("select * from ") + table), before);
}

// The product appears in an order, so the refusal must come before any question.
void TestDeletionQuestions::productInUseIsRefusedBeforeTheQuestion() {
    RegisterWorld world;
    world.addProduct(1, QStringLiteral("Pizza"));
    world.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Ana"));
    world.addOrder(1, 1);
    ProductRegister w(nullptr);
    world.fakes.messages.answers.enqueue(true);
    deleteThrough<ProductRegister>(
        w, w.Command4, [](ProductRegister& r) { r.mostra(*ProductRules(*session().base_dados).find(1)); });
    QCOMPARE(world.fakes.messages.texts(), QStringList{ProductRules::UsedInOrders});
    // Shown as information, not as a question.
    QCOMPARE(world.fakes.messages.log.first().kind, Fake::Kind::Information);
    QCOMPARE(world.fakes.messages.answers.size(), 1); // never asked
    QCOMPARE(world.count(QStringLiteral("select * from produtos")), 1);
    // The product stays loaded in the window after the refusal.
    QCOMPARE(w.pro->text(), QStringLiteral("Pizza"));
}

QTEST_MAIN(TestDeletionQuestions)
#include "tst_deletionquestions.moc"
