// A text field that stops taking characters says where it stops.
#include "cityregister.h"
#include "customerregister.h"
#include "delivererregister.h"
#include "districtregister.h"
#include "productregister.h"
#include "registerfixture.h"
#include "userregister.h"

#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace varunda;

class TestFieldLimits : public QObject {
    Q_OBJECT
private slots:
    void fieldStopsAtItsLimitAndSaysSo_data();
    void fieldStopsAtItsLimitAndSaysSo();
};

void TestFieldLimits::fieldStopsAtItsLimitAndSaysSo_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::newRow("customer name") << "cad_cli"
                                   << "nom" << 40;
    QTest::newRow("customer address") << "cad_cli"
                                      << "ende" << 40;
    QTest::newRow("customer complement") << "cad_cli"
                                         << "comp" << 60;
    QTest::newRow("customer district") << "cad_cli"
                                       << "bai" << 20;
    QTest::newRow("product description") << "cad_pro"
                                         << "pro" << 30;
    QTest::newRow("city") << "cad_cid"
                          << "Text1" << 20;
    QTest::newRow("district") << "cad_bai"
                              << "bairro" << 20;
    QTest::newRow("deliverer name") << "cad_ent"
                                    << "nome" << 30;
    QTest::newRow("user name") << "cad_usu"
                               << "usu" << 10;
}

void TestFieldLimits::fieldStopsAtItsLimitAndSaysSo() {
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(int, limit);
    RegisterWorld world;
    std::unique_ptr<QWidget> w;
    if (window == "cad_cli")
        w = std::make_unique<CustomerRegister>();
    else if (window == "cad_pro")
        w = std::make_unique<ProductRegister>(nullptr);
    else if (window == "cad_cid")
        w = std::make_unique<CityRegister>();
    else if (window == "cad_bai")
        w = std::make_unique<DistrictRegister>();
    else if (window == "cad_ent")
        w = std::make_unique<DelivererRegister>();
    else
        w = std::make_unique<UserRegister>();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    auto* line = w->findChild<QLineEdit*>(field);
    QVERIFY(line);
    line->setFocus();
    QTest::keyClicks(line, QString(limit + 1, QLatin1Char('a')));
    QCOMPARE(line->text(), QString(limit, QLatin1Char('a')));
    QCOMPARE(line->toolTip(), QStringLiteral("Até %1 caracteres.").arg(limit));
}

QTEST_MAIN(TestFieldLimits)
#include "tst_fieldlimits.moc"
