#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "keys.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "testdb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace varunda;
using test::press;
using test::typeText;

namespace {

Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// A desk with the general fee 3,00, three districts with fees of their own and callers
// from each, from an unknown district and from none; the print option "Sem Impressora".
struct World {
    test::FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    std::unique_ptr<MainWindow> w;

    World() {
        db->exec(QStringLiteral("update geral set impressora=4, taxa=?"), {money("3")});
        db->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque) "
                                "values (5, 'Pizza grande', ?, 0)"),
                 {money("30")});
        for (const auto& [bairro, taxa] : {std::pair{"Centro", "5"}, {"São João", "7,5"}, {"Vila Nova", "0"}})
            db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                     {QString::fromUtf8(bairro), money(taxa)});
        int codigo = 1;
        for (const auto& [fone, bairro] : {std::pair<const char*, const char*>{"3333", "centro "},
                                           {"4444", "Sao Joao"},
                                           {"5555", nullptr},
                                           {"6666", "Vila Nova"},
                                           {"7777", "Cidade Baixa"},
                                           {"8888", ""},
                                           // Accents as combining marks after their letters (NFD).
                                           {"9999", "Sa\u0303o Joa\u0303o"}})
            db->exec(QStringLiteral("insert into clientes (codigo, fone, nome, bairro) values (?, ?, ?, ?)"),
                     {codigo++, fone, QStringLiteral("Cliente %1").arg(fone),
                      bairro ? db::Param(QString::fromUtf8(bairro)) : db::Param(nullptr)});
        w = std::make_unique<MainWindow>();
        w->showDesk();
    }

    // Types the caller's number into fon and leaves it with Tab.
    void callFrom(const QString& fone) {
        w->customer->fon->setFocus();
        QCoreApplication::processEvents();
        typeText(fone);
        press(Qt::Key_Tab);
    }
    // One pizza, stored; the order's fee and total as the database holds them.
    std::pair<Money, Money> storeOnePizza() {
        typeText(QStringLiteral("1"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("5"));
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        QTest::mouseClick(w->order->Command3, Qt::LeftButton);
        auto row = db->query(QStringLiteral("select taxa, total from pedidos where numero=?"),
                             {w->order->pedido.numero()});
        if (!row.next())
            return {};
        return {row.money(u"taxa").value_or(Money()), row.money(u"total").value_or(Money())};
    }
};

} // namespace

// The order takes the fee of the caller's district when it has one, the general fee
// otherwise; the operator may still change it.
class TestDistrictDesk : public QObject {
    Q_OBJECT
private slots:
    void feeOfTheCallersDistrict_data();
    void feeOfTheCallersDistrict();
    void operatorChangesTheFee();
    void feeKeptWhenTheCallerIsFoundAgain();
    void nextCallerTakesTheirOwnFee();
    void settingsFeeLeavesTheDistrictsOwn_data();
    void settingsFeeLeavesTheDistrictsOwn();
};

void TestDistrictDesk::feeOfTheCallersDistrict_data() {
    QTest::addColumn<QString>("fone");
    QTest::addColumn<QString>("taxa");
    QTest::newRow("district in other case, blank after") << "3333"
                                                         << "5,00";
    QTest::newRow("district without accents") << "4444"
                                              << "7,50";
    QTest::newRow("district with fee 0,00") << "6666"
                                            << "0,00";
    QTest::newRow("unknown district") << "7777"
                                      << "3,00";
    QTest::newRow("no district") << "5555"
                                 << "3,00";
    QTest::newRow("empty district") << "8888"
                                    << "3,00";
    QTest::newRow("district with decomposed accents") << "9999"
                                                      << "7,50";
}

void TestDistrictDesk::feeOfTheCallersDistrict() {
    QFETCH(QString, fone);
    QFETCH(QString, taxa);
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.order->tax->text(), QStringLiteral("3,00"));

    world.callFrom(fone);
    QCOMPARE(w.customer->nom->text(), QStringLiteral("Cliente ") + fone);
    QCOMPARE(w.order->tax->text(), taxa);
    QVERIFY(w.order->tax->isEnabled() && !w.order->tax->isReadOnly());

    const auto [storedFee, storedTotal] = world.storeOnePizza();
    QCOMPARE(world.fakes.messages.texts(), QStringList{QStringLiteral("Dados gravados com sucesso.")});
    QCOMPARE(storedFee, *Money::parse(taxa));
    QCOMPARE(storedTotal, money("30") + *Money::parse(taxa));
}

void TestDistrictDesk::operatorChangesTheFee() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    world.callFrom(QStringLiteral("4444"));
    QCOMPARE(w.order->tax->text(), QStringLiteral("7,50"));
    w.order->tax->setFocus();
    w.order->tax->selectAll();
    QTest::keyClicks(w.order->tax, QStringLiteral("6"));
    w.order->qua->setFocus();
    QCOMPARE(w.order->tax->text(), QStringLiteral("6,00"));

    const auto [storedFee, storedTotal] = world.storeOnePizza();
    QCOMPARE(storedFee, money("6"));
    QCOMPARE(storedTotal, money("36"));
}

// The save looks the number in fon up again when it was typed over: the same caller found
// again for the same order keeps the fee the operator set, a new caller takes theirs.
void TestDistrictDesk::feeKeptWhenTheCallerIsFoundAgain() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    world.callFrom(QStringLiteral("4444"));
    w.order->tax->setFocus();
    w.order->tax->selectAll();
    QTest::keyClicks(w.order->tax, QStringLiteral("6"));
    w.order->qua->setFocus();
    typeText(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeText(QStringLiteral("5"));
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    QCOMPARE(w.order->pedido.lines().size(), 1);

    // The same number typed over, and the order stored straight from fon.
    w.customer->fon->setFocus();
    QCoreApplication::processEvents();
    typeText(QStringLiteral("4444"));
    press(Qt::Key_F12);
    QCOMPARE(world.fakes.messages.texts(), QStringList{QStringLiteral("Dados gravados com sucesso.")});
    auto row = world.db->query(QStringLiteral("select taxa, total, cod_cli from pedidos where numero=?"),
                               {w.order->pedido.numero()});
    QVERIFY(row.next());
    QCOMPARE(row.integer(u"cod_cli"), 2);
    QCOMPARE(row.money(u"taxa"), money("6"));
    QCOMPARE(row.money(u"total"), money("36"));
}

void TestDistrictDesk::nextCallerTakesTheirOwnFee() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    world.callFrom(QStringLiteral("3333"));
    QCOMPARE(w.order->tax->text(), QStringLiteral("5,00"));
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    QCOMPARE(w.order->tax->text(), QStringLiteral("3,00"));
    world.callFrom(QStringLiteral("5555"));
    QCOMPARE(w.order->tax->text(), QStringLiteral("3,00"));
    QTest::mouseClick(w.Command4, Qt::LeftButton);
    world.callFrom(QStringLiteral("6666"));
    QCOMPARE(w.order->tax->text(), QStringLiteral("0,00"));
}

void TestDistrictDesk::settingsFeeLeavesTheDistrictsOwn_data() {
    QTest::addColumn<QString>("fone"); // empty: no caller on screen
    QTest::addColumn<QString>("taxa");
    QTest::newRow("district with its fee") << "3333"
                                           << "5,00";
    QTest::newRow("district free of charge") << "6666"
                                             << "0,00";
    QTest::newRow("unknown district") << "7777"
                                      << "9,00";
    QTest::newRow("no district") << "5555"
                                 << "9,00";
    QTest::newRow("no caller yet") << ""
                                   << "9,00";
}

// A new general fee saved in the settings reaches the order on screen unless its caller's
// district has a fee of its own; the order is stored with the fee it shows.
void TestDistrictDesk::settingsFeeLeavesTheDistrictsOwn() {
    QFETCH(QString, fone);
    QFETCH(QString, taxa);
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (!fone.isEmpty())
        world.callFrom(fone);
    DeskSettings& settings = w;
    settings.setFeeText(QStringLiteral("9,00"));
    QCOMPARE(w.order->tax->text(), taxa);
    if (fone.isEmpty())
        return;
    const auto [storedFee, storedTotal] = world.storeOnePizza();
    QCOMPARE(storedFee, *Money::parse(taxa));
    QCOMPARE(storedTotal, money("30") + *Money::parse(taxa));
}

QTEST_MAIN(TestDistrictDesk)
#include "tst_districtdesk.moc"
