/*
 * Checks where keyboard focus lands in the desk window. Each test builds a fresh World, waits for
 * the window to be active, and usually takes a call from 3333 and types one line with callFrom and
 * typeLine. It then presses keys and compares focused() with widgets looked up by object name
 * through field(). Saves are judged by the messages in world.log() and by reading the database
 * directly through storedObs, storedPayment and row counts. tabChain, altKeys and refusedSave each
 * run once per row of their matching _data function.
 */
#include "datetime.h"
#include "deskworld.h"
#include "faultproxy.h"
#include "ordercancel.h"
#include "orderstore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>

// Where the desk's cursor goes: the Tab chain of an order, walked by keys for each payment;
// the keys that reach date, time and remark; and the field each refused save sends the
// operator back to.

using test::focused;

namespace {

// Returns "(none)" when no order has that number, and an empty string when the row exists but obs
// is null, so a missing order and an empty remark read differently.
QString storedObs(World& world, std::int32_t numero) {
    auto row = world.db->query(QStringLiteral("select obs from pedidos where numero=?"), {numero});
    return row.next() ? row.text(u"obs").value_or(QString()) : QStringLiteral("(none)");
}

// The desk's own objects, by the name they are known by.
QWidget* field(MainWindow& w, const QString& name) {
    // findChild searches all descendants and returns the first widget with that object name, or
    // null when none has it.
    return w.findChild<QWidget*>(name);
}

} // namespace

class TestDeskFocus : public QObject {
    Q_OBJECT
private slots:
    void init();
    void tabChain_data();
    void tabChain();
    void dateAndTimeOffTheChain();
    void altKeys_data();
    void altKeys();
    void refusedSave_data();
    void refusedSave();
};

void TestDeskFocus::init() {
    // Runs before every test function, so a dialog left open by an earlier test or row would fail
    // here instead of swallowing the keys that follow.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestDeskFocus::tabChain_data() {
    QTest::addColumn<int>("downs"); // Down presses on "Pagamento"
    QTest::addColumn<QString>("troco");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("storedTroco");

    // Fields every payment shares, in Tab order; each row appends its tail. Only the cash rows put
    // troco_para between pagamento and obs.
    const QStringList line{"cod_pro", "pro", "Command1", "Command2", "grid1", "tax", "pagamento"};
    QTest::newRow("Dinheiro, troco para 100")
        << 0 << "100" << line + QStringList{"troco_para", "obs", "Command3"} << "D"
        << "100,00";
    QTest::newRow("Dinheiro, sem troco")
        << 0 << "" << line + QStringList{"troco_para", "obs", "Command3"} << "D"
        << "";
    // One Down press on the payment combo moves off the default; in these rows 0 presses gives
    // "D", 1 gives "C" and 2 gives "P".
    QTest::newRow("Cartão") << 1 << "" << line + QStringList{"obs", "Command3"} << "C"
                            << "";
    QTest::newRow("PIX") << 2 << "" << line + QStringList{"obs", "Command3"} << "P"
                         << "";
}

// From the quantity of the next line to "Gravar e Imprimir", one Tab at a time: each field in
// turn, "Troco para" only for cash, and the remark typed where the keys say it lands.
void TestDeskFocus::tabChain() {
    QFETCH(int, downs);
    QFETCH(QString, troco);
    QFETCH(QStringList, chain);
    QFETCH(QString, code);
    QFETCH(QString, storedTroco);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    // The chain starts from the quantity of the next line, which is where typeLine must leave the
    // cursor.
    QCOMPARE(focused(), w.order->qua);

    // Each Tab must land exactly on the next named field; on failure the message names the widget
    // actually reached, or "nada" when nothing has focus.
    for (const QString& name : chain) {
        press(Qt::Key_Tab);
        QVERIFY2(focused() == field(w, name),
                 qPrintable(QStringLiteral("Tab levou a %1, esperado %2")
                                .arg(focused() ? focused()->objectName() : QStringLiteral("nada"), name)));
        // Work done on reaching a field: Down presses change the method before the next Tab leaves
        // the combo, and accented text checks that non-ASCII input gets through.
        if (name == QLatin1String("pagamento"))
            for (int i = 0; i < downs; ++i)
                press(Qt::Key_Down);
        else if (name == QLatin1String("troco_para"))
            typeAccented(troco);
        else if (name == QLatin1String("obs"))
            typeAccented(QStringLiteral("portão azul"));
    }
    QCOMPARE(w.order->obs->text(), QStringLiteral("portão azul"));
    // The date field is prefilled with today's date from Services::clock(), formatted the same way
    // as formatDate.
    QCOMPARE(w.order->dat_ped->text(), formatDate(Services::clock().moment().date()));
    // The last entry in the chain is Command3, so Space activates that focused button and saves.
    press(Qt::Key_Space);

    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    // The order number is read only after the save; storedPayment must return the row's code and
    // its formatted troco.
    const std::int32_t numero = w.order->pedido.numero();
    QCOMPARE(storedObs(world, numero), QStringLiteral("portão azul"));
    QCOMPARE(storedPayment(world, numero), std::make_pair(code, storedTroco));
    // Then on to the next call.
    press(Qt::Key_Tab);
    // After a save, one more Tab moves on to Command4, ready for the next call.
    QCOMPARE(focused(), w.Command4);
}

// Round the whole window by Tab: date and time are never reached, everything else that the
// operator types into is.
void TestDeskFocus::dateAndTimeOffTheChain() {
    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    // Starting at the phone field, the loop stops once Tab comes back to it; the cap of 60 presses
    // ends the loop if the chain never returns.
    w.customer->fon->setFocus(Qt::TabFocusReason);

    QSet<QWidget*> reached{focused()};
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        if (focused() == w.customer->fon)
            break;
        reached.insert(focused());
    }
    // Proves the cycle closed within the cap and did not just run out of presses.
    QCOMPARE(focused(), w.customer->fon);
    QVERIFY(!reached.contains(w.order->dat_ped));
    QVERIFY(!reached.contains(w.order->hor));
    for (QWidget* wanted : std::initializer_list<QWidget*>{
             w.order->qua, w.order->cod_pro, w.order->pro, w.order->tax, w.order->pagamento,
             w.order->troco_para, w.order->obs, w.order->Command3})
        QVERIFY2(reached.contains(wanted), qPrintable(wanted->objectName()));
    // And back the other way, by Shift+Tab.
    w.order->obs->setFocus(Qt::TabFocusReason);
    // Shift+Tab from obs must reach troco_para, the reverse of the cash chain, since a new order
    // defaults to cash.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), w.order->troco_para);
}

void TestDeskFocus::altKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("caption");
    // The ampersand in the caption marks the letter that Alt uses as the label's key.
    QTest::newRow("Alt+D") << int(Qt::Key_D) << "dat_ped"
                           << "&Data:";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "hor"
                           << "&Hora:";
    QTest::newRow("Alt+O") << int(Qt::Key_O) << "obs"
                           << "&Obs.:";
}

// From wherever the operator is, the label's key reaches its field; a remark typed after
// Alt+O is stored with the order.
void TestDeskFocus::altKeys() {
    QFETCH(int, key);
    QFETCH(QString, target);
    QFETCH(QString, caption);

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* wanted = field(w, target);
    // The label names the field for the keys and for a screen reader alike.
    bool labelled = false;
    // Passes only if some label both has the field as its buddy and shows exactly the caption,
    // ampersand included.
    for (QLabel* label : w.findChildren<QLabel*>())
        labelled = labelled || (label->buddy() == wanted && label->text() == caption);
    QVERIFY(labelled);

    callFrom(w, QStringLiteral("3333"));
    typeLine(QStringLiteral("2"), QStringLiteral("5"));
    // Tried from three different widgets, including the grid and the combo, which handle keys of
    // their own.
    for (QWidget* from : std::initializer_list<QWidget*>{w.order->qua, w.order->grid1, w.order->pagamento}) {
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key(key), Qt::AltModifier);
        // Lets the shortcut and the focus change be delivered before focus is checked.
        QCoreApplication::processEvents();
        QVERIFY2(focused() == wanted, qPrintable(from->objectName()));
    }
    // Only the remark row goes on to save; date and time stop after the focus check.
    if (target != QLatin1String("obs"))
        return;
    typeAccented(QStringLiteral("troco no bolso"));
    // F12 saves with the cursor still in obs.
    press(Qt::Key_F12);
    QCOMPARE(world.log(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(storedObs(world, w.order->pedido.numero()), QStringLiteral("troco no bolso"));
}

void TestDeskFocus::refusedSave_data() {
    // Either a keyword that refusedSave recognises or "field=value", which refusedSave writes
    // straight into the named field.
    QTest::addColumn<QString>("fault");
    // May contain %1, which refusedSave fills with the number of the order stored earlier.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cursor");

    QTest::newRow("no customer") << "no customer"
                                 << "Escolha o cliente."
                                 << "fon";
    // The register was opened and closed without registering the caller.
    QTest::newRow("caller nobody has") << "unknown caller"
                                       << "Escolha o cliente."
                                       << "fon";
    QTest::newRow("no line") << "no line"
                             << "Pedido sem itens."
                             << "qua";
    QTest::newRow("negative fee") << "tax=-2"
                                  << "Taxa inválida."
                                  << "tax";
    // A fee this large pushes the total past its limit; the expected text comes from
    // limiteDoTotal().
    QTest::newRow("fee past every total") << "tax=922337203685477" << limiteDoTotal() << "tax";
    QTest::newRow("31 April") << "dat_ped=31/04/2026"
                              << "Data inválida."
                              << "dat_ped";
    QTest::newRow("half-typed time") << "hor=10"
                                     << "hora inválida."
                                     << "hor";
    QTest::newRow("24:00:00") << "hor=24:00:00"
                              << "hora inválida."
                              << "hor";
    QTest::newRow("note of nothing") << "troco_para=0"
                                     << "Troco inválido."
                                     << "troco_para";
    QTest::newRow("note below the total") << "troco_para=10"
                                          << "Troco menor que o total do pedido."
                                          << "troco_para";
    // For an order removed or cancelled behind the desk, the cursor is expected on Command4, since
    // nothing can be saved for it.
    QTest::newRow("order deleted meanwhile")
        << "deleted"
        << "O pedido nº %1 foi excluído e não existe mais. Nada foi gravado."
        << "Command4";
    // The message for order 0 has "nº 0" replaced by "nº %1", so the later arg(numero) puts in the
    // real number.
    QTest::newRow("order cancelled meanwhile")
        << "cancelled"
        << OrderCancel::cannotChange(0).replace(QStringLiteral("nº 0"), QStringLiteral("nº %1"))
        << "Command4";
    // test::refuseWrites makes inserts into itens_pedido fail, so the save is refused after it has
    // started.
    QTest::newRow("database refuses the lines") << "refused"
                                                << "Não foi possível gravar o pedido. Nada foi gravado."
                                                << "Command3";
    // The expected text says a second try stores nothing twice; this row runs only on the test
    // server.
    QTest::newRow("answer lost, server gone")
        << "unconfirmed"
        << "A conexão com o servidor caiu ao gravar e não foi possível confirmar se as alterações do pedido "
           "nº %1 foram gravadas. Tente gravar de novo: nada será gravado duas vezes."
        << "Command3";
}

// Each refusal of "Gravar e Imprimir", by F12 and by a click: its message, then the cursor in
// the field to put right, where what is typed next goes; nothing stored.
void TestDeskFocus::refusedSave() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, cursor);
    // The lost-answer row needs a real server and a proxy in front of it, so it is skipped on any
    // other engine.
    const bool lost = fault == QLatin1String("unconfirmed");
    if (lost && !test::onServer())
        QSKIP("só no servidor de teste (VARUNDA_TEST_ENGINE=server)");

    World world;
    MainWindow& w = *world.w;
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Reconnects the session's database through the proxy with a 3000 ms answer limit, so a cut
    // connection becomes an error instead of a hang.
    std::unique_ptr<test::FaultProxy> proxy;
    if (lost) {
        proxy = std::make_unique<test::FaultProxy>();
        db::ServerLimits limits;
        limits.answerMs = 3000;
        session().base_dados = db::Database::connect(proxy->url(test::lastServerUrl()), limits);
    }
    // Calling a number nobody has opens the customer register with that number; the messages are
    // then cleared so only what the save says is compared.
    if (fault == QLatin1String("unknown caller")) {
        callFrom(w, QStringLiteral("99998888"));
        QCOMPARE(world.customerRegister.opened, QStringList{"99998888"});
        world.fakes.messages.clear();
    } else {
        // With no customer, the test skips the call and just puts the cursor on the quantity
        // field; with no line, it types nothing.
        if (fault != QLatin1String("no customer"))
            callFrom(w, QStringLiteral("3333"));
        else
            w.order->qua->setFocus(Qt::TabFocusReason);
        if (fault != QLatin1String("no line"))
            typeLine(QStringLiteral("2"), QStringLiteral("5"));
    }

    // An order stored already, then changed behind the desk's back.
    std::int32_t numero = 0;
    // These faults need an order already stored: F12 stores it, then a second line of 1 × 9 gives
    // the next save something to change.
    if (fault == QLatin1String("deleted") || fault == QLatin1String("cancelled") || lost) {
        press(Qt::Key_F12);
        numero = w.order->pedido.numero();
        QVERIFY(numero != 0);
        w.order->qua->setFocus(Qt::TabFocusReason);
        typeLine(QStringLiteral("1"), QStringLiteral("9"));
        world.fakes.messages.clear();
        message = message.arg(numero);
    }
    // Dependent rows in saidas and itens_pedido are deleted before the order itself.
    if (fault == QLatin1String("deleted")) {
        world.db->exec(QStringLiteral("delete from saidas where numero=?"), {numero});
        world.db->exec(QStringLiteral("delete from itens_pedido where numero=?"), {numero});
        world.db->exec(QStringLiteral("delete from pedidos where numero=?"), {numero});
    } else if (fault == QLatin1String("cancelled")) {
        world.db->exec(QStringLiteral("update pedidos set cancelado=? where numero=?"), {true, numero});
    } else if (fault == QLatin1String("refused")) {
        test::refuseWrites(*world.db, QStringLiteral("sem_itens"), QStringLiteral("insert"),
                           QStringLiteral("itens_pedido"));
    } else if (const qsizetype eq = fault.indexOf(QLatin1Char('=')); eq > 0) {
        // Typed, or pasted past the key filters.
        QWidget* target = field(w, fault.left(eq));
        if (auto* masked = qobject_cast<MaskedEdit*>(target))
            masked->setText(fault.mid(eq + 1));
        else
            qobject_cast<QLineEdit*>(target)->setText(fault.mid(eq + 1));
    }
    // Counts taken before any attempt; every refused attempt must leave both unchanged.
    const auto orders = [&] { return world.count(QStringLiteral("select count(*) as n from pedidos")); };
    const auto lines = [&] { return world.count(QStringLiteral("select count(*) as n from itens_pedido")); };
    const qlonglong ordersBefore = orders(), linesBefore = lines();

    // A lost answer is lost once: the desk's connection is gone after it.
    for (const bool byKey : lost ? QList<bool>{true} : QList<bool>{true, false}) {
        const QString how = byKey ? QStringLiteral("F12") : QStringLiteral("clique");
        world.fakes.messages.clear();
        // Focus is moved to obs before each attempt, so landing on the expected field proves the
        // refusal moved the cursor.
        w.order->obs->setFocus(Qt::TabFocusReason);
        if (lost) {
            // The proxy cuts the connection as the client sends COMMIT and refuses new
            // connections, so the desk cannot learn whether the commit went through.
            proxy->cutWhenClientSends("COMMIT", true);
            proxy->refuseNewConnections();
        }
        if (byKey)
            press(Qt::Key_F12);
        else
            QTest::mouseClick(w.order->Command3, Qt::LeftButton);
        // Leaving the key searches the number again, and says again that nobody has it.
        const QStringList said = fault == QLatin1String("unknown caller")
                                     ? QStringList{"Cliente não cadastrado. Cadastre-o agora.", message}
                                     : QStringList{message};
        QVERIFY2(world.log() == said, qPrintable(how + QLatin1String(": ") + world.log().join('|')));
        QVERIFY2(focused() == field(w, cursor),
                 qPrintable(how + QStringLiteral(": o cursor está em %1")
                                      .arg(focused() ? focused()->objectName() : QStringLiteral("nada"))));
        if (lost) {
            // Counts are skipped after a lost answer, since whether the commit took effect is what
            // stays unknown.
            proxy->resume();
            continue;
        }
        QCOMPARE(orders(), ordersBefore);
        QCOMPARE(lines(), linesBefore);
    }

    // What is typed next goes into that field.
    if (cursor == QLatin1String("fon")) {
        typeAccented(QStringLiteral("3333"));
        QCOMPARE(w.customer->fon->digits(), QStringLiteral("3333"));
    } else if (cursor == QLatin1String("qua")) {
        typeAccented(QStringLiteral("2"));
        QCOMPARE(w.order->qua->text(), QStringLiteral("2"));
    }
}

// QTEST_MAIN supplies main(), which runs every private slot, with init before each one.
QTEST_MAIN(TestDeskFocus)
#include "tst_deskfocus.moc"
