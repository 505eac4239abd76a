#include "boardworld.h"
#include "customerpanel.h"
#include "keys.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "payment.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The payment at the desk, checked against the stored row on either engine: the note typed in
// "Troco para" with thousands, and an order stored before payments were kept.

using namespace varunda;
using test::focused;
using test::press;
using test::typeText;

namespace {

// The desk over the board's world: a pizza of 30,00, the fee 3,00, nothing printed.
struct DeskWorld : test::BoardWorld {
    std::unique_ptr<MainWindow> w;

    DeskWorld() {
        db->exec(QStringLiteral("update geral set impressora=4, taxa=?"), {Money::fromUnits(3)});
        db->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque) "
                                "values (5, 'Pizza grande', ?, ?)"),
                 {Money::fromUnits(30), false});
        w = std::make_unique<MainWindow>();
        w->showDesk();
    }
    // Two pizzas for the caller 3333: 63,00 with the fee.
    void takeOrder() {
        w->customer->fon->setFocus();
        typeText(QStringLiteral("3333"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("2"));
        press(Qt::Key_Tab);
        typeText(QStringLiteral("5"));
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
    }
    // The stored pagamento and troco_para: "" for null.
    std::pair<QString, QString> stored(std::int32_t numero) {
        auto row =
            db->query(QStringLiteral("select pagamento, troco_para from pedidos where numero=?"), {numero});
        if (!row.next())
            return {QStringLiteral("(none)"), QString()};
        const auto troco = row.money(u"troco_para");
        return {row.text(u"pagamento").value_or(QString()), troco ? formatAmount(*troco) : QString()};
    }
    QStringList log() const { return fakes.messages.texts(); }
    qlonglong count(const char* sql) {
        auto row = db->query(QString::fromLatin1(sql));
        row.next();
        return *row.integer(u"n");
    }
};

} // namespace

class TestDeskPayment : public QObject {
    Q_OBJECT
private slots:
    void noteTyped_data();
    void noteTyped();
    void unknownPaymentStaysUnknown();
};

// The note as typed on the keyboard; "#" is the numeric keypad's decimal key.
void TestDeskPayment::noteTyped_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");  // the field once left
    QTest::addColumn<QString>("levar");  // the change shown
    QTest::addColumn<QString>("answer"); // what the desk says on F12
    QTest::addColumn<QString>("troco");  // stored
    const QString stored = QStringLiteral("Dados gravados com sucesso.");
    const QString short_ = QStringLiteral("Troco menor que o total do pedido.");
    QTest::newRow("a thousand") << "1.000"
                                << "1.000,00"
                                << "Levar: 937,00" << stored << "1.000,00";
    QTest::newRow("a thousand and a half") << "1.000,50"
                                           << "1.000,50"
                                           << "Levar: 937,50" << stored << "1.000,50";
    QTest::newRow("a thousand, keypad decimals") << "1.000#5"
                                                 << "1.000,50"
                                                 << "Levar: 937,50" << stored << "1.000,50";
    QTest::newRow("a hundred, keypad decimals") << "100#5"
                                                << "100,50"
                                                << "Levar: 37,50" << stored << "100,50";
    QTest::newRow("one and a half, comma") << "1,5"
                                           << "1,50"
                                           << "" << short_ << "(none)";
    QTest::newRow("point decimals") << "63.5"
                                    << "63,50"
                                    << "Levar: 0,50" << stored << "63,50";
    QTest::newRow("a hundred thousand") << "100.000"
                                        << "100.000,00"
                                        << "Levar: 99.937,00" << stored << "100.000,00";
}

void TestDeskPayment::noteTyped() {
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, levar);
    QFETCH(QString, answer);
    QFETCH(QString, troco);
    DeskWorld world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    world.takeOrder();
    QCOMPARE(w.order->total->text(), QStringLiteral("63,00"));

    w.order->troco_para->setFocus();
    for (const QChar c : keys) {
        if (c == QLatin1Char('#'))
            QTest::keyClick(focused(), Qt::Key_Period, Qt::KeypadModifier);
        else
            typeText(QString(c));
    }
    w.order->obs->setFocus();
    QCOMPARE(w.order->troco_para->text(), shown);
    QCOMPARE(w.order->levar->text(), levar);
    QTest::keyClick(&w, Qt::Key_F12);

    QCOMPARE(world.log(), QStringList{answer});
    if (troco == QLatin1String("(none)")) {
        QCOMPARE(world.count("select count(*) as n from pedidos"), 0);
        return;
    }
    QCOMPARE(world.stored(w.order->pedido.numero()), std::make_pair(QStringLiteral("D"), troco));
}

// An order stored before payments were kept shows "Não informado" like the history, the lists
// and the closing, and nothing of the desk turns it into cash.
void TestDeskPayment::unknownPaymentStaysUnknown() {
    DeskWorld world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    world.db->exec(
        QStringLiteral("insert into pedidos (cod_cli, taxa, total, data, hora, cancelado, situacao) "
                       "values (7, ?, ?, ?, ?, ?, 'E')"),
        {Money::fromUnits(3), Money::fromUnits(33), test::Today, QTime(11, 0), false});
    const auto numero = std::int32_t(world.db->lastInsertId());
    world.db->exec(QStringLiteral("insert into itens_pedido (numero, cod_pro, qtde, desc_pro, valor_tot) "
                                  "values (?, 5, ?, 'Pizza grande', ?)"),
                   {numero, Money::fromUnits(1), Money::fromUnits(30)});
    QCOMPARE(world.stored(numero), std::make_pair(QString(), QString()));

    QVERIFY(w.retorna_pedido(numero));
    QCOMPARE(w.order->pagamento->currentText(), QStringLiteral("Não informado"));
    QCOMPARE(w.order->paymentMethod(), std::optional<PaymentMethod>());
    QVERIFY(!w.order->troco_para->isEnabled());
    QCOMPARE(w.customer->lab_pag_atu->text(), QStringLiteral("Pagamento: Não informado"));
    // F12 on an order brought back prints it again; nothing is stored.
    QTest::keyClick(&w, Qt::Key_F12);
    QCOMPARE(world.stored(numero), std::make_pair(QString(), QString()));

    // Stored again from the panel without a choice, it stays unknown; a choice is kept.
    w.order->abre();
    QTest::keyClick(&w, Qt::Key_F12);
    QCOMPARE(world.log().last(), QStringLiteral("Dados gravados com sucesso."));
    QCOMPARE(world.stored(numero), std::make_pair(QString(), QString()));
    QCOMPARE(w.order->pagamento->currentText(), QStringLiteral("Não informado"));
    w.order->pagamento->setCurrentIndex(w.order->pagamento->findText(QStringLiteral("Cartão")));
    QTest::keyClick(&w, Qt::Key_F12);
    QCOMPARE(world.stored(numero), std::make_pair(QStringLiteral("C"), QString()));

    // A new order offers the three methods alone.
    press(Qt::Key_F2);
    QCOMPARE(w.order->pagamento->currentText(), QStringLiteral("Dinheiro"));
    QCOMPARE(w.order->pagamento->count(), int(paymentNames().size()));
}

QTEST_MAIN(TestDeskPayment)
#include "tst_deskpayment.moc"
