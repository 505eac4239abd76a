/*
 * Tests the settings window against a new program database and a FakeDesk that records what the
 * window hands to the open desk. Each test builds an Office, opens a SettingsWindow, fills its
 * fields and radio buttons, and clicks Command1 to save. It then checks three places together: the
 * single geral row, session().settings and the desk's recorded calls. A refused save must show one
 * message, put focus on the offending field and leave all three places as they were. Ticket tests
 * pass an OrderPrinting to the window and read the bytes a local QTcpServer receives from
 * Command3.
 */
#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "loopback.h"
#include "mainwindow.h"
#include "orderpanel.h"
#include "orderprinting.h"
#include "session.h"
#include "settingswindow.h"
#include "testdb.h"
#include "windowlinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace varunda;
using test::receiveOne;
using varunda::test::FakeServices;

namespace {

// Dereferences Money::parse's optional without a check, so only text known to parse belongs here.
// The comma is the decimal mark, as in "1234,5".
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// The open desk as the settings window sees it; records what it was given.
class FakeDesk final : public DeskSettings {
public:
    void setFeeText(const QString& text) override { fee = text; }
    void selectPrintOption(int option) override { printOption = option; }
    void setKeyCaption(const QString& text) override { caption = text; }
    void callerIdChanged() override { ++callerIdChanges; }
    // Counts callerIdChanged calls, so a test can tell whether a save reported a caller-id change.
    // Saving unchanged caller-id settings must leave it at 0.
    int callerIdChanges = 0;
    // "untouched" is a sentinel showing that setFeeText was never called. Refusal tests compare
    // against it to prove the desk got no fee.
    QString fee = QStringLiteral("untouched");
    // -1 means selectPrintOption was never called. The options the tests pass on are 1 to 4.
    int printOption = -1;
    QString caption = QStringLiteral("untouched");
};

// Mirrors the geral columns the tests read back. Each field is optional, so a NULL column compares
// as std::nullopt; invalidRateWritesNothing expects that for moeda and fone_numero.
struct Geral {
    std::optional<Money> taxa;
    std::optional<qint64> impressora, moeda;
    std::optional<Money> cotacao;
    std::optional<QString> linha1, linha4, fone_numero;
};

// Members are constructed in declaration order, so the fake services exist before
// createProgramDatabase runs and before the desk.
struct Office {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();
    FakeDesk desk;

    // Reads the geral row of the program database and fills Geral by column name, in the
    // aggregate's field order.
    Geral geral() {
        auto row = db->query(QStringLiteral("select * from geral"));
        row.next();
        return {row.money(u"taxa"),      row.integer(u"impressora"), row.integer(u"moeda"),
                row.money(u"cotacao"),   row.text(u"linha1"),        row.text(u"linha4"),
                row.text(u"fone_numero")};
    }
};

// The ticket printer columns of geral. In ticketPrinterSettings, protocolo reads 1 after Option13,
// 2 after Option14 and 0 after Option12.
struct Cupom {
    std::optional<qint64> protocolo;
    std::optional<QString> porta;
    std::optional<bool> corte, gaveta;
};

// Reads the four cupom_ columns by name. Each is optional, so a column that was never written is
// std::nullopt rather than a default value.
Cupom storedCupom(db::Database& db) {
    auto row =
        db.query(QStringLiteral("select cupom_protocolo, cupom_porta, cupom_corte, cupom_gaveta from geral"));
    row.next();
    return {row.integer(u"cupom_protocolo"), row.text(u"cupom_porta"), row.boolean(u"cupom_corte"),
            row.boolean(u"cupom_gaveta")};
}

// Gives the field focus with a Tab reason, then processes events so focus handlers run before any
// keystroke. Two examples: the fee is selected whole on entry, and the field being left is
// normalised.
void focusOn(QWidget* field) {
    field->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

} // namespace

// Each slot that has a _data companion runs once per row added there, with QFETCH reading that
// row's columns.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void loadsStoredAndShared();
    void printModes_data();
    void printModes();
    void noPrintOptionSavesFour();
    void currency_data();
    void currency();
    void invalidRateWritesNothing();
    void keyCaption_data();
    void keyCaption();
    void feeNormalisedOnLeaving_data();
    void feeNormalisedOnLeaving();
    void reopenShowsSaved();
    void failedSaveChangesNothing();
    void savesIntoRealDesk();
    void callerIdSettings();
    void callerIdRefusals_data();
    void callerIdRefusals();
    void ticketPrinterSettings();
    void testTicketPrintsWhatIsShown();
    void testTicketFailure();
    void ticketColumns_data();
    void ticketColumns();
    void testTicketAtShownWidth();
    void pixFields();
    void pixSettings_data();
    void pixSettings();
    void deliveryLimit_data();
    void deliveryLimit();
};

// The window takes the heading lines from geral but takes the fee, print option, currency and rate
// from session().settings, which is why those four are set on the session. A taxa of 1234,5 is
// shown with a thousands point and two decimals, as "1.234,50".
void TestSettingsWindow::loadsStoredAndShared() {
    Office o;
    // lin3 gets a null QString and must come back as an empty field.
    o.db->exec(QStringLiteral("update geral set linha1=?, linha2=?, linha3=?, linha4=?, fone_numero=?"),
               {QStringLiteral("Pizzaria do Zé"), QStringLiteral("Rua A, 1"), QString(),
                QStringLiteral("Obrigado!"), QStringLiteral("")});
    // Only the session holds these values; the geral row keeps its defaults, so what the window
    // shows proves it read the session.
    session().settings.taxa = money("1234,5");
    session().settings.impressora = 2;
    session().settings.moeda = 1;
    session().settings.cotacao = money("5,1");
    SettingsWindow con(&o.desk);

    QCOMPARE(con.objectName(), QStringLiteral("con"));
    QCOMPARE(con.windowTitle(), QStringLiteral("Configurações"));
    QCOMPARE(con.tax->text(), QStringLiteral("1.234,50"));
    QCOMPARE(con.lin1->text(), QStringLiteral("Pizzaria do Zé"));
    QCOMPARE(con.lin2->text(), QStringLiteral("Rua A, 1"));
    QCOMPARE(con.lin3->text(), QString());
    QCOMPARE(con.lin4->text(), QStringLiteral("Obrigado!"));
    for (QLineEdit* line : {con.lin1, con.lin2, con.lin3, con.lin4})
        QCOMPARE(line->maxLength(), 46);
    // impressora 2 checks Option2, and moeda 1 checks Option6, which also enables cot.
    QVERIFY(con.Option2->isChecked());
    QVERIFY(con.Option6->isChecked());
    QVERIFY(con.cot->isEnabled());
    QCOMPARE(con.cot->text(), QStringLiteral("5,10"));
    QCOMPARE(con.cot->maxLength(), 5);
    // An empty key mode reads as the telephone.
    QVERIFY(con.Option7->isChecked());
    QCOMPARE(con.Option3->text(), QStringLiteral("Papel  Tamanho Personalizado"));

    // The rate is usable only with the dollar.
    con.Option5->click();
    QVERIFY(!con.cot->isEnabled());
    con.Option6->click();
    QVERIFY(con.cot->isEnabled());
    // Neither loading nor switching currency may raise a message.
    QVERIFY(o.fakes.messages.log.isEmpty());
}

// Row names are the radio texts. option is the 1-based position among Option1 to Option4.
void TestSettingsWindow::printModes_data() {
    QTest::addColumn<int>("option");
    QTest::newRow("Bobina 48 colunas") << 1;
    QTest::newRow("Papel Ofício / A4") << 2;
    QTest::newRow("Papel  Tamanho Personalizado") << 3;
    QTest::newRow("Sem Impressora") << 4;
}

void TestSettingsWindow::printModes() {
    QFETCH(int, option);
    Office o;
    // The starting value always differs from the option under test: 2 when testing 1, otherwise 1.
    // The save therefore has to change something.
    session().settings.impressora = option == 1 ? 2 : 1;
    SettingsWindow con(&o.desk);
    QRadioButton* options[] = {con.Option1, con.Option2, con.Option3, con.Option4};
    // Maps option 1..4 onto array indices 0..3.
    options[option - 1]->click();
    // One save must bring the same number to geral.impressora, to the session and to the desk's
    // selectPrintOption.
    con.Command1->click();

    QCOMPARE(o.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
    QCOMPARE(o.geral().impressora, option);
    QCOMPARE(session().settings.impressora, option);
    QCOMPARE(o.desk.printOption, option);
}

// With impressora 0 no radio starts checked. Saving with none checked stores 4, the same value as
// choosing Option4.
void TestSettingsWindow::noPrintOptionSavesFour() {
    Office o;
    o.db->exec(QStringLiteral("update geral set impressora=0"));
    session().settings.impressora = 0;
    SettingsWindow con(&o.desk);
    for (QRadioButton* option : {con.Option1, con.Option2, con.Option3, con.Option4})
        QVERIFY(!option->isChecked());

    con.Command1->click();
    QCOMPARE(o.geral().impressora, 4);
    QCOMPARE(session().settings.impressora, 4);
    QCOMPARE(o.desk.printOption, 4);
}

// dollar says whether US$ (Option6) stays chosen. typed goes into cot after Option6 is clicked,
// and shown is what cot then holds. cotacao is the rate that gets stored.
void TestSettingsWindow::currency_data() {
    QTest::addColumn<bool>("dollar");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("cotacao");

    // R$ ignores whatever the rate field holds, even text that is no number.
    QTest::newRow("R$ with a rate typed") << false << "3.5"
                                          << "3,5"
                                          << "0";
    QTest::newRow("R$ with a bad rate") << false << ",,,"
                                        << ",,,"
                                        << "0";
    QTest::newRow("US$ 2.35") << true << "2.35"
                              << "2,35"
                              << "2,35";
    // cot holds at most 5 characters, so the sixth keystroke of "12,345" is dropped, leaving
    // "12,34".
    QTest::newRow("US$ five characters") << true << "12,345"
                                         << "12,34"
                                         << "12,34";
}

void TestSettingsWindow::currency() {
    QFETCH(bool, dollar);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, cotacao);

    Office o;
    // Starts from the other currency, so saving must change moeda. It also gives the session a
    // rate of 9, which the typed text has to replace.
    session().settings.moeda = dollar ? 0 : 1;
    session().settings.cotacao = money("9");
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    con.Option6->click();
    focusOn(con.cot);
    QTest::keyClicks(con.cot, typed);
    // A typed point appears as a comma, as in "2.35" becoming "2,35". The shown value also proves
    // the typing replaced whatever cot held before.
    QCOMPARE(con.cot->text(), shown);
    // R$ is picked only after typing, so cot still holds text when saving. The save must ignore it
    // and store a rate of 0.
    if (!dollar)
        con.Option5->click();
    con.Command1->click();

    QCOMPARE(o.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
    // moeda is 1 for US$ and 0 for R$, in both geral and the session.
    QCOMPARE(o.geral().moeda, dollar ? 1 : 0);
    QCOMPARE(o.geral().cotacao, *Money::parse(cotacao));
    QCOMPARE(session().settings.moeda, dollar ? 1 : 0);
    QCOMPARE(session().settings.cotacao, *Money::parse(cotacao));
}

// The rate is checked before anything is written. The fee 7,00, the new lin1, Option3 and Option8
// must therefore reach neither the database, nor the session, nor the desk. The geral values
// compared below are the new database's, because the session values were set only in memory.
void TestSettingsWindow::invalidRateWritesNothing() {
    Office o;
    session().settings.taxa = money("2");
    session().settings.impressora = 1;
    session().settings.moeda = 0;
    session().settings.cotacao = Money();
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    con.tax->setText(QStringLiteral("7,00"));
    con.lin1->setText(QStringLiteral("mudou"));
    con.Option3->click();
    con.Option8->click();
    con.Option6->click();
    // With moeda 0 and an empty Money rate, cot opens empty. An empty rate under US$ is refused.
    QVERIFY(con.cot->text().isEmpty());
    con.Command1->click();
    // Lets the focus move to cot before focusWidget is read.
    QCoreApplication::processEvents();

    QCOMPARE(o.fakes.messages.texts(), QStringList{"Cotação inválida!"});
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(con.cot));
    const Geral g = o.geral();
    QCOMPARE(g.taxa, Money());
    QCOMPARE(g.impressora, 1);
    QCOMPARE(g.moeda, std::nullopt);
    QCOMPARE(g.linha1, QString());
    QCOMPARE(g.fone_numero, std::nullopt);
    QCOMPARE(session().settings.taxa, money("2"));
    QCOMPARE(session().settings.impressora, 1);
    // keyCaption stays "Fone:" although Option8 was clicked, because nothing was saved.
    QCOMPARE(session().keyCaption, QStringLiteral("Fone:"));
    QCOMPARE(o.desk.fee, QStringLiteral("untouched"));
    QCOMPARE(o.desk.printOption, -1);
    QCOMPARE(o.desk.caption, QStringLiteral("untouched"));
}

// stored is fone_numero before the test. numero clicks Option8 when true, otherwise Option7.
// written is the letter saved, and caption is the label text that goes to the desk and the
// session.
void TestSettingsWindow::keyCaption_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("numero");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("caption");

    QTest::newRow("to Número") << "F" << true << "N" << QString::fromUtf8("Número:");
    QTest::newRow("back to Fone") << "N" << false << "F"
                                  << "Fone:";
}

void TestSettingsWindow::keyCaption() {
    QFETCH(QString, stored);
    QFETCH(bool, numero);
    QFETCH(QString, written);
    QFETCH(QString, caption);

    Office o;
    o.db->exec(QStringLiteral("update geral set fone_numero=?"), {stored});
    SettingsWindow con(&o.desk);
    // Option8 starts checked only when "N" is stored.
    QCOMPARE(con.Option8->isChecked(), stored == QLatin1String("N"));
    (numero ? con.Option8 : con.Option7)->click();
    con.Command1->click();

    QCOMPARE(o.geral().fone_numero, written);
    QCOMPARE(o.desk.caption, caption);
    // The customer register reads it each time it opens.
    QCOMPARE(session().keyCaption, caption);
}

// typed is followed by an "x" in the test. left is the field once focus leaves it, and taxa is the
// stored fee. Text that does not parse, empty or with two commas, becomes 0,00. "12345,678" rounds
// to "12345,68".
void TestSettingsWindow::feeNormalisedOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("taxa");

    QTest::newRow("whole") << "5"
                           << "5,00"
                           << "5";
    QTest::newRow("point typed") << "3.5"
                                 << "3,50"
                                 << "3,5";
    QTest::newRow("empty") << ""
                           << "0,00"
                           << "0";
    QTest::newRow("two commas") << "1,2,3"
                                << "0,00"
                                << "0";
    QTest::newRow("large") << "12345,678"
                           << "12345,68"
                           << "12345,68";
}

void TestSettingsWindow::feeNormalisedOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QFETCH(QString, taxa);

    Office o;
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    focusOn(con.tax);
    // focusOn selected the whole fee, so one Backspace below clears it and only the typed text
    // remains.
    QCOMPARE(con.tax->selectedText(), con.tax->text()); // the whole fee, ready to retype
    QTest::keyClick(con.tax, Qt::Key_Backspace);
    // The appended "x" appears in no expected value, so a letter never survives into the fee.
    QTest::keyClicks(con.tax, typed + QStringLiteral("x"));
    // Leaving the fee for lin1 is what normalises it, as the next check shows.
    focusOn(con.lin1);
    QCOMPARE(con.tax->text(), left);

    con.Command1->click();
    QCOMPARE(o.geral().taxa, *Money::parse(taxa));
    QCOMPARE(session().settings.taxa, *Money::parse(taxa));
    // The desk gets the normalised text, not what was typed.
    QCOMPARE(o.desk.fee, left);
}

// The first window saves and is destroyed at the end of its scope. A second window on the same
// database must show the saved values. The rate "5,2" comes back as "5,20", and lin4 keeps all 46
// dashes, which is its maximum length.
void TestSettingsWindow::reopenShowsSaved() {
    Office o;
    {
        SettingsWindow con(&o.desk);
        con.tax->setText(QStringLiteral("4,50"));
        con.lin1->setText(QStringLiteral("Pizzaria Bella"));
        con.lin4->setText(QString(46, QLatin1Char('-')));
        con.Option3->click();
        con.Option6->click();
        con.cot->setText(QStringLiteral("5,2"));
        con.Option8->click();
        con.Command1->click();
    }
    {
        SettingsWindow con(&o.desk);
        QCOMPARE(con.tax->text(), QStringLiteral("4,50"));
        QCOMPARE(con.lin1->text(), QStringLiteral("Pizzaria Bella"));
        QCOMPARE(con.lin4->text(), QString(46, QLatin1Char('-')));
        QVERIFY(con.Option3->isChecked());
        QVERIFY(con.Option6->isChecked());
        QCOMPARE(con.cot->text(), QStringLiteral("5,20"));
        QVERIFY(con.Option8->isChecked());
        // Typing that is never saved does not survive "Fechar", once it is discarded.
        con.lin1->setText(QStringLiteral("rascunho"));
        // Queues a yes for the discard question, so Command2 closes the window without saving. The
        // empty unexpectedQuestions shows this was the only question asked.
        o.fakes.messages.answers.enqueue(true);
        con.Command2->click();
        QCOMPARE(o.fakes.messages.lastText(), QStringLiteral("Descartar as alterações?"));
        QVERIFY(o.fakes.messages.unexpectedQuestions.isEmpty());
    }
    // A third window shows the stored name, not the discarded "rascunho".
    SettingsWindow con(&o.desk);
    QCOMPARE(con.lin1->text(), QStringLiteral("Pizzaria Bella"));
    QCOMPARE(o.geral().linha1, QStringLiteral("Pizzaria Bella"));
}

void TestSettingsWindow::failedSaveChangesNothing() {
    // Makes the geral update fail, as the message checked below shows. The fee, Option4 and
    // Option8 changes that follow must all be lost together.
    Office o;
    test::refuseWrites(*o.db, QStringLiteral("trava"), QStringLiteral("update"), QStringLiteral("geral"), {},
                       QStringLiteral("disk I/O error"));
    session().settings.taxa = money("2");
    session().settings.impressora = 1;
    session().settings.moeda = 0;
    session().settings.cotacao = Money();
    SettingsWindow con(&o.desk);
    con.tax->setText(QStringLiteral("9,00"));
    con.Option4->click();
    con.Option8->click();
    con.Command1->click();

    QCOMPARE(o.fakes.messages.texts(),
             QStringList{"Não foi possível gravar as configurações. Nenhum dado foi alterado."});
    // After the failed write, the session keeps its old values and the desk got no call. Those
    // updates follow only a successful write.
    QCOMPARE(session().settings.taxa, money("2"));
    QCOMPARE(session().settings.impressora, 1);
    QCOMPARE(session().keyCaption, QStringLiteral("Fone:"));
    QCOMPARE(o.desk.printOption, -1);
    QCOMPARE(o.desk.caption, QStringLiteral("untouched"));
}

// With a real MainWindow as the desk, one save must reach the order panel's fee, the print option
// with its radio, and the customer panel's label.
void TestSettingsWindow::savesIntoRealDesk() {
    FakeServices fakes;
    auto db = test::createProgramDatabase();
    MainWindow a;
    // The print option starts at 1, so Option3 is a real change.
    a.selectPrintOption(1);
    SettingsWindow con(&a);
    con.tax->setText(QStringLiteral("6,50"));
    con.Option3->click();
    con.Option8->click();
    con.Command1->click();

    QCOMPARE(a.order->tax->text(), QStringLiteral("6,50"));
    QCOMPARE(a.printOption(), 3);
    QVERIFY(a.order->Option3->isChecked());
    QCOMPARE(a.customer->Label1->text(), QStringLiteral("Número:"));

    // A new order starts with the new default fee.
    a.Command4->click();
    QCOMPARE(a.order->tax->text(), QStringLiteral("6,50"));
}

// A new file opens with an empty ddd, Option9 checked and bin_ini at "AT+VCID=1". bin_ini and
// bin_end both start disabled.
void TestSettingsWindow::callerIdSettings() {
    Office o;
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    // A new file: no area code, no source, the modem's usual start command.
    QVERIFY(con.ddd->text().isEmpty());
    QVERIFY(con.Option9->isChecked());
    QCOMPARE(con.bin_ini->text(), QStringLiteral("AT+VCID=1"));
    QVERIFY(!con.bin_end->isEnabled() && !con.bin_ini->isEnabled());
    QCOMPARE(con.ddd->maxLength(), 2);

    // Saving what did not change leaves the source alone.
    con.Command1->click();
    QCOMPARE(o.desk.callerIdChanges, 0);

    // ddd takes digits only and at most 2 of them, so "5x1" becomes "51".
    focusOn(con.ddd);
    QTest::keyClicks(con.ddd, QStringLiteral("5x1"));
    QCOMPARE(con.ddd->text(), QStringLiteral("51"));
    // Option11 enables bin_end only. It is stored as bina_fonte "N".
    con.Option11->click();
    QVERIFY(con.bin_end->isEnabled() && !con.bin_ini->isEnabled());
    // Surrounding spaces are trimmed before storing, so "central:3333" is kept.
    con.bin_end->setText(QStringLiteral(" central:3333 "));
    con.Command1->click();
    // Two success messages, one for each save. Only the second save changed the caller-id source,
    // so callerIdChanges is 1.
    QCOMPARE(o.fakes.messages.texts(),
             (QStringList{"Dados gravados com sucesso.", "Dados gravados com sucesso."}));
    QCOMPARE(o.desk.callerIdChanges, 1);
    QCOMPARE(session().settings.ddd_local, QStringLiteral("51"));
    QCOMPARE(session().settings.bina_fonte, QStringLiteral("N"));
    QCOMPARE(session().settings.bina_endereco, QStringLiteral("central:3333"));
    auto row =
        o.db->query(QStringLiteral("select ddd_local, bina_fonte, bina_endereco, bina_inicio from geral"));
    QVERIFY(row.next());
    QCOMPARE(row.text(u"ddd_local"), std::optional<QString>("51"));
    QCOMPARE(row.text(u"bina_fonte"), std::optional<QString>("N"));
    QCOMPARE(row.text(u"bina_endereco"), std::optional<QString>("central:3333"));
    // bin_ini is stored as shown even while disabled.
    QCOMPARE(row.text(u"bina_inicio"), std::optional<QString>("AT+VCID=1"));

    // Opened again, it shows what was stored; a modem enables its start command.
    SettingsWindow again(&o.desk);
    QCOMPARE(again.ddd->text(), QStringLiteral("51"));
    QVERIFY(again.Option11->isChecked());
    QCOMPARE(again.bin_end->text(), QStringLiteral("central:3333"));
    // Option10 is the choice that enables bin_ini.
    again.Option10->click();
    QVERIFY(again.bin_ini->isEnabled());
}

// ddd is refused with one digit or a leading 0. Option10 (serial) with a blank address is refused
// as well. focus is the objectName of the field expected to hold focus.
void TestSettingsWindow::callerIdRefusals_data() {
    QTest::addColumn<QString>("ddd");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("endereco");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("one digit") << "5" << false << ""
                               << "DDD local inválido."
                               << "ddd";
    QTest::newRow("leading 0") << "05" << false << ""
                               << "DDD local inválido."
                               << "ddd";
    QTest::newRow("serial without a port") << "51" << true << "  "
                                           << "Informe a porta ou o endereço da bina."
                                           << "bin_end";
}

void TestSettingsWindow::callerIdRefusals() {
    QFETCH(QString, ddd);
    QFETCH(bool, serial);
    QFETCH(QString, endereco);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Office o;
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    // A valid fee is typed so that the empty taxa below proves the refusal stopped the whole save,
    // not just the caller-id fields.
    con.tax->setText(QStringLiteral("7,00"));
    con.ddd->setText(ddd);
    if (serial)
        con.Option10->click();
    con.bin_end->setText(endereco);
    con.Command1->click();
    QCoreApplication::processEvents();
    QCOMPARE(o.fakes.messages.texts(), QStringList{message});
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(o.geral().taxa, Money());
    QCOMPARE(o.desk.fee, QStringLiteral("untouched"));
    QCOMPARE(o.desk.callerIdChanges, 0);
    auto row = o.db->query(QStringLiteral("select ddd_local, bina_fonte from geral"));
    QVERIFY(row.next());
    // ddd_local and bina_fonte stay NULL as in a new file.
    QVERIFY(row.isNull(u"ddd_local") && row.isNull(u"bina_fonte"));
}

// Three saves in turn. Option13 stores protocolo 1 with the port trimmed and both boxes ticked.
// Option14 stores 2 with an empty port and only Check1 ticked. Option12 stores 0. Check1 and
// Check2 are enabled only when a protocol other than Option12 is chosen.
void TestSettingsWindow::ticketPrinterSettings() {
    Office o;
    {
        SettingsWindow con(&o.desk);
        con.show();
        QVERIFY(QTest::qWaitForWindowActive(&con));
        // A new file prints as before: plain text on the default port, no cut, no drawer.
        QVERIFY(con.Option12->isChecked());
        QVERIFY(con.cup_porta->text().isEmpty());
        QCOMPARE(con.cup_porta->maxLength(), 80);
        QVERIFY(!con.Check1->isChecked() && !con.Check2->isChecked());
        // Plain text has no cut or drawer commands; nothing to print the test with here.
        QVERIFY(!con.Check1->isEnabled() && !con.Check2->isEnabled());
        // This window is built without an OrderPrinting, and Command3 is disabled. In
        // testTicketPrintsWhatIsShown one is passed and it is enabled.
        QVERIFY(!con.Command3->isEnabled());
        QCOMPARE(con.Frame6->title(), QStringLiteral("Impressora de Cupom"));
        QCOMPARE(con.Option13->text(), QStringLiteral("ESC/POS Epson"));
        QCOMPARE(con.Command3->text(), QStringLiteral("&Imprimir teste"));

        con.Option13->click();
        QVERIFY(con.Check1->isEnabled() && con.Check2->isEnabled());
        focusOn(con.cup_porta);
        QTest::keyClicks(con.cup_porta, QStringLiteral(" 192.168.0.50:9100 "));
        // Both boxes became enabled with Option13, so these clicks tick them.
        QTest::mouseClick(con.Check1, Qt::LeftButton);
        QTest::mouseClick(con.Check2, Qt::LeftButton);
        con.Command1->click();
    }
    QCOMPARE(o.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
    const Cupom stored = storedCupom(*o.db);
    QCOMPARE(stored.protocolo, 1);
    QCOMPARE(stored.porta, QStringLiteral("192.168.0.50:9100"));
    QCOMPARE(stored.corte, true);
    QCOMPARE(stored.gaveta, true);
    // The next ticket of the run prints with them.
    const TicketSettings& run = session().settings.cupom;
    QCOMPARE(run.cupom_protocolo, 1);
    QCOMPARE(run.cupom_porta, QStringLiteral("192.168.0.50:9100"));
    QVERIFY(run.cupom_corte && run.cupom_gaveta);

    {
        SettingsWindow con(&o.desk);
        QVERIFY(con.Option13->isChecked());
        QCOMPARE(con.cup_porta->text(), QStringLiteral("192.168.0.50:9100"));
        QVERIFY(con.Check1->isChecked() && con.Check2->isChecked());
        QVERIFY(con.Check1->isEnabled());
        con.Option14->click();
        // Unticks Check2 only. corte stays true and gaveta becomes false.
        con.Check2->click();
        con.cup_porta->clear();
        con.Command1->click();
    }
    QCOMPARE(storedCupom(*o.db).protocolo, 2);
    QCOMPARE(storedCupom(*o.db).porta, QString());
    QCOMPARE(storedCupom(*o.db).corte, true);
    QCOMPARE(storedCupom(*o.db).gaveta, false);

    // Back to plain text: cut and drawer are kept for a later return, and mean nothing meanwhile.
    SettingsWindow con(&o.desk);
    QVERIFY(con.Option14->isChecked());
    con.Option12->click();
    QVERIFY(!con.Check1->isEnabled());
    con.Command1->click();
    QCOMPARE(storedCupom(*o.db).protocolo, 0);
    QCOMPARE(session().settings.cupom.cupom_protocolo, 0);
}

// The test ticket uses the window's unsaved choices, here Option14, the server's address and
// Check1. It reports an Information message naming the address. The byte checks below cover the
// start, the protocol and port lines, the accented letters and the end. Nothing is stored.
void TestSettingsWindow::testTicketPrintsWhatIsShown() {
    Office o;
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress::LocalHost));
    OrderPrinting printing;
    SettingsWindow con(&o.desk, &printing);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    QVERIFY(con.Command3->isEnabled());
    // Tried before it is saved.
    con.Option14->click();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(printer.serverPort());
    con.cup_porta->setText(address);
    con.Check1->click();
    QTest::mouseClick(con.Command3, Qt::LeftButton);

    QCOMPARE(o.fakes.messages.texts(),
             QStringList{QStringLiteral("Cupom de teste enviado para %1.").arg(address)});
    QCOMPARE(o.fakes.messages.log.first().kind, test::FakeMessages::Kind::Information);
    const QByteArray ticket = receiveOne(printer);
    QVERIFY2(ticket.startsWith("\x1b@\x1bt\x02\x1b!\x10Varunda - Cupom de teste"),
             ticket.left(40).toHex(' ').constData());
    QVERIFY(ticket.contains("Protocolo: ESC/POS Bematech"));
    QVERIFY(ticket.contains(QByteArray("Porta: ") + address.toLatin1()));
    // Every accented letter in code page 850: small, then capital.
    QVERIFY(ticket.contains("\xa0 \x85 \x83 \xc6 \x82 \x88 \xa1 \xa2 \x93 \xe4 \xa3 \x81 \x87\r\n"));
    QVERIFY(ticket.contains("\xb5 \xb7 \xb6 \xc7 \x90 \xd2 \xd6 \xe0 \xe2 \xe5 \xe9 \x9a \x80\r\n"));
    QVERIFY(ticket.endsWith("\r\r\n\x1bw"));
    // Nothing was saved by the test.
    QCOMPARE(storedCupom(*o.db).protocolo, 0);
    QCOMPARE(session().settings.cupom.cupom_porta, QString());
}

void TestSettingsWindow::testTicketFailure() {
    Office o;
    // Listening picks a free port and close then frees it, so connecting to that address fails.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    OrderPrinting printing;
    SettingsWindow con(&o.desk, &printing);
    con.cup_porta->setText(address);
    // The failed attempt logs a warning starting "ticket printer ", which the test must expect or
    // it would fail.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ticket printer ")));
    con.Command3->click();
    QCOMPARE(
        o.fakes.messages.texts(),
        QStringList{QStringLiteral("Não foi possível conectar à impressora em %1. Verifique a impressora, a "
                                   "porta e o protocolo.")
                        .arg(address)});
    // A failure is shown with the Exclamation kind, unlike the Information kind of a sent ticket.
    QCOMPARE(o.fakes.messages.log.first().kind, test::FakeMessages::Kind::Exclamation);
}

// The combo offers three widths. A stored width outside them, or NULL, is shown as 48. chosen is
// picked with the keyboard and saved.
void TestSettingsWindow::ticketColumns_data() {
    QTest::addColumn<QVariant>("stored"); // null: a row that never had the setting
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("48 to 32") << QVariant(48) << "48"
                              << "32";
    QTest::newRow("32 to 42") << QVariant(32) << "32"
                              << "42";
    QTest::newRow("42 kept") << QVariant(42) << "42"
                             << "42";
    QTest::newRow("a width no printer has shows 48") << QVariant(40) << "48"
                                                     << "48";
    QTest::newRow("null shows 48") << QVariant() << "48"
                                   << "32";
}

void TestSettingsWindow::ticketColumns() {
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    Office o;
    // A null QVariant writes SQL NULL through db::Param(nullptr); otherwise the stored integer is
    // written.
    o.db->exec(QStringLiteral("update geral set cupom_colunas=?"),
               {stored.isNull() ? db::Param(nullptr) : db::Param(stored.toInt())});
    {
        SettingsWindow con(&o.desk);
        con.show();
        QVERIFY(QTest::qWaitForWindowActive(&con));
        QCOMPARE(con.cup_col->objectName(), QStringLiteral("cup_col"));
        QCOMPARE(con.cup_col->count(), 3);
        QCOMPARE(con.cup_col->currentText(), shown);
        QLabel* label = nullptr;
        for (QLabel* l : con.findChildren<QLabel*>())
            if (l->buddy() == con.cup_col)
                label = l;
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Colunas do cupom:"));
        // Reached by the keyboard right after the port, and chosen with it.
        focusOn(con.cup_porta);
        // Tab from cup_porta must land on cup_col.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), con.cup_col);
        // Down steps through the entries, and Home wraps from the last entry to the first. The
        // index check stops the loop from spinning when a key moves nothing.
        while (con.cup_col->currentText() != chosen) {
            const int before = con.cup_col->currentIndex();
            QTest::keyClick(con.cup_col, before == con.cup_col->count() - 1 ? Qt::Key_Home : Qt::Key_Down);
            QVERIFY(con.cup_col->currentIndex() != before);
        }
        con.Command1->click();
    }
    QCOMPARE(o.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
    auto row = o.db->query(QStringLiteral("select cupom_colunas from geral"));
    QVERIFY(row.next());
    // The width is stored as an integer, so "32" is saved as 32.
    QCOMPARE(row.integer(u"cupom_colunas"), std::optional<std::int64_t>(chosen.toInt()));
    // The next ticket of the run prints at that width, and the window opens with it.
    QCOMPARE(session().settings.cupom.cupom_colunas, chosen.toInt());
    SettingsWindow again(&o.desk);
    QCOMPARE(again.cup_col->currentText(), chosen);
}

// The test ticket comes out at the width the window shows, saved or not.
void TestSettingsWindow::testTicketAtShownWidth() {
    Office o;
    OrderPrinting printing;
    SettingsWindow con(&o.desk, &printing);
    // One window is reused for each width, each time with a new listening server. Option12 is
    // selected before each print.
    for (const int columns : {32, 42, 48}) {
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        con.Option12->click();
        con.cup_porta->setText(QStringLiteral("127.0.0.1:%1").arg(printer.serverPort()));
        con.cup_col->setCurrentIndex(con.cup_col->findText(QString::number(columns)));
        con.Command3->click();
        const QByteArray ticket = receiveOne(printer);
        QVERIFY(ticket.contains("Largura: " + QByteArray::number(columns) + " colunas\r\n"));
        QVERIFY(ticket.contains("\r\n" + QByteArray(columns, '-') + "\r\n"));
        int widest = 0;
        // Splitting at '\n' drops it, and the -1 drops the '\r' before it. A rule line of 32
        // dashes therefore counts 32.
        for (const QByteArray& line : ticket.split('\n'))
            widest = std::max(widest, int(line.size()) - 1);
        QCOMPARE(widest, columns);
    }
    // Printing saved nothing, so cupom_colunas still reads 48.
    auto row = o.db->query(QStringLiteral("select cupom_colunas from geral"));
    QVERIFY(row.next());
    QCOMPARE(row.integer(u"cupom_colunas"), std::optional<std::int64_t>(48));
}

// For each field, checks the objectName, the maxLength (77, 25, 15), the loaded text, Frame7 as
// parent, and a buddy label whose text matches once '&' is removed.
void TestSettingsWindow::pixFields() {
    Office o;
    o.db->exec(QStringLiteral("update geral set pix_chave=?, pix_nome=?, pix_cidade=?"),
               {QStringLiteral("loja@exemplo.com.br"), QStringLiteral("Pizzaria São João"),
                QStringLiteral("Recife")});
    SettingsWindow con(&o.desk);
    QCOMPARE(con.Frame7->title(), QStringLiteral("PIX"));
    const struct {
        QLineEdit* field;
        const char* name;
        const char* label;
        int length;
        const char* text;
    } fields[] = {{con.pix_chave, "pix_chave", "Chave PIX:", 77, "loja@exemplo.com.br"},
                  {con.pix_nome, "pix_nome", "Nome do recebedor:", 25, "Pizzaria São João"},
                  {con.pix_cidade, "pix_cidade", "Cidade do recebedor:", 15, "Recife"}};
    for (const auto& f : fields) {
        QCOMPARE(f.field->objectName(), QString::fromUtf8(f.name));
        QCOMPARE(f.field->maxLength(), f.length);
        QCOMPARE(f.field->text(), QString::fromUtf8(f.text));
        QCOMPARE(f.field->parentWidget(), con.Frame7);
        QLabel* label = nullptr;
        for (QLabel* l : con.findChildren<QLabel*>())
            if (l->buddy() == f.field)
                label = l;
        QVERIFY2(label, f.name);
        // The '&' marks a keyboard mnemonic, so it is removed before the label text is compared.
        QCOMPARE(label->text().remove(QLatin1Char('&')), QString::fromUtf8(f.label));
    }
}

// An empty message means saved. focus names the field expected to hold focus after a refusal. The
// accepted keys are a CPF with punctuation, bare CNPJ digits, an e-mail, a phone with +55 and a
// random key, with spaces trimmed. A blank key is saved with or without a receiver.
void TestSettingsWindow::pixSettings_data() {
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("cidade");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QString>("focus");
    const QString saved;
    QTest::newRow("CPF with its dots") << "123.456.789-09"
                                       << "Pizzaria São João"
                                       << "Recife" << saved << "";
    QTest::newRow("CNPJ") << "11222333000181"
                          << "Pizzaria"
                          << "Olinda" << saved << "";
    QTest::newRow("e-mail") << " pix@pizzaria.com.br "
                            << " Pizzaria "
                            << " Recife " << saved << "";
    QTest::newRow("cell phone") << "+5581999998888"
                                << "Pizzaria"
                                << "Recife" << saved << "";
    QTest::newRow("random key") << "123e4567-e89b-12d3-a456-426614174000"
                                << "Pizzaria"
                                << "Recife" << saved << "";
    QTest::newRow("no key and no receiver") << ""
                                            << ""
                                            << "" << saved << "";
    QTest::newRow("no key, the receiver kept") << "  "
                                               << "Pizzaria"
                                               << "" << saved << "";
    const QString invalid = QStringLiteral("Chave PIX inválida.");
    const QString receiver = QStringLiteral("Informe o nome e a cidade do recebedor.");
    // The refused cases: a CPF with a wrong check digit, a phone without +55, an e-mail without a
    // dotted domain, a blank name or city, and a name the code cannot carry.
    QTest::newRow("CPF with a wrong check digit") << "123.456.789-00"
                                                  << "Pizzaria"
                                                  << "Recife" << invalid << "pix_chave";
    QTest::newRow("phone, bare digits without +55") << "81999998888"
                                                    << "Pizzaria"
                                                    << "Recife" << invalid << "pix_chave";
    QTest::newRow("e-mail without a domain") << "pix@pizzaria"
                                             << "Pizzaria"
                                             << "Recife" << invalid << "pix_chave";
    QTest::newRow("key without a name") << "+5581999998888"
                                        << "  "
                                        << "Recife" << receiver << "pix_nome";
    QTest::newRow("key without a city") << "+5581999998888"
                                        << "Pizzaria"
                                        << "" << receiver << "pix_cidade";
    QTest::newRow("name the code cannot carry") << "+5581999998888"
                                                << "—"
                                                << "Recife" << receiver << "pix_nome";
}

void TestSettingsWindow::pixSettings() {
    QFETCH(QString, chave);
    QFETCH(QString, nome);
    QFETCH(QString, cidade);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Office o;
    const QStringList before{QStringLiteral("antiga@exemplo.com.br"), QStringLiteral("Antiga"),
                             QStringLiteral("Olinda")};
    o.db->exec(QStringLiteral("update geral set pix_chave=?, pix_nome=?, pix_cidade=?"),
               {before[0], before[1], before[2]});
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    // The fee shows whether the whole save went through: 7 when saved, the new file's value when
    // refused.
    con.tax->setText(QStringLiteral("7,00"));
    con.pix_chave->setText(chave);
    con.pix_nome->setText(nome);
    con.pix_cidade->setText(cidade);
    con.Command1->click();
    QCoreApplication::processEvents();

    auto row = o.db->query(QStringLiteral("select pix_chave, pix_nome, pix_cidade from geral"));
    QVERIFY(row.next());
    const QStringList stored{row.text(u"pix_chave").value_or(QString()),
                             row.text(u"pix_nome").value_or(QString()),
                             row.text(u"pix_cidade").value_or(QString())};
    if (message.isEmpty()) {
        QCOMPARE(o.fakes.messages.texts(), QStringList{QStringLiteral("Dados gravados com sucesso.")});
        // Key, name and city are stored trimmed, so " Recife " becomes "Recife".
        QCOMPARE(stored, (QStringList{chave.trimmed(), nome.trimmed(), cidade.trimmed()}));
        QCOMPARE(o.geral().taxa, money("7"));
        // The window opens again on what was stored.
        SettingsWindow again(&o.desk);
        QCOMPARE(again.pix_chave->text(), chave.trimmed());
        QCOMPARE(again.pix_nome->text(), nome.trimmed());
        QCOMPARE(again.pix_cidade->text(), cidade.trimmed());
    } else {
        QCOMPARE(o.fakes.messages.texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // A refusal leaves the earlier pix values in place.
        QCOMPARE(stored, before);
        QCOMPARE(o.geral().taxa, Money());
        QCOMPARE(o.desk.fee, QStringLiteral("untouched"));
    }
}

void TestSettingsWindow::deliveryLimit_data() {
    QTest::addColumn<QString>("typed");
    // A row with 0 expects a refusal, after which 25 remains. Whole minutes from 1 to 720 are
    // accepted. An empty typed value means the field is not touched.
    QTest::addColumn<int>("stored"); // 0: refused, 25 stays
    QTest::newRow("as it opens") << "" << 25;
    QTest::newRow("one minute") << "1" << 1;
    QTest::newRow("an hour") << "60" << 60;
    QTest::newRow("a working day") << "720" << 720;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("beyond a working day") << "721" << 0;
    QTest::newRow("emptied") << " " << 0;
    QTest::newRow("a fraction") << "12,5" << 0;
}

void TestSettingsWindow::deliveryLimit() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    Office o;
    o.db->exec(QStringLiteral("update geral set entrega_limite=25"));
    SettingsWindow con(&o.desk);
    con.show();
    QVERIFY(QTest::qWaitForWindowActive(&con));
    QCOMPARE(con.ent_lim->text(), QStringLiteral("25"));
    QLabel* label = nullptr;
    for (QLabel* l : con.findChildren<QLabel*>())
        if (l->buddy() == con.ent_lim)
            label = l;
    QVERIFY(label);
    QCOMPARE(label->text().remove(QLatin1Char('&')), QStringLiteral("Atraso na entrega após (min):"));
    // ent_lim follows tax in the tab order.
    QCOMPARE(con.tax->nextInFocusChain(), con.ent_lim);
    if (!typed.isEmpty()) {
        // A click anywhere in the field, then the typing replaces what it held.
        QTest::mouseClick(con.ent_lim, Qt::LeftButton, {}, QPoint(4, con.ent_lim->height() / 2));
        QTRY_COMPARE(con.ent_lim->selectedText(), QStringLiteral("25"));
        // A blank value is typed as Delete, which clears the selected "25" and leaves the field
        // empty.
        if (typed.trimmed().isEmpty())
            QTest::keyClick(con.ent_lim, Qt::Key_Delete);
        else
            QTest::keyClicks(con.ent_lim, typed);
    }
    con.Command1->click();
    QCoreApplication::processEvents();

    auto row = o.db->query(QStringLiteral("select entrega_limite from geral"));
    QVERIFY(row.next());
    if (stored) {
        QCOMPARE(o.fakes.messages.texts(), QStringList{QStringLiteral("Dados gravados com sucesso.")});
        QCOMPARE(row.integer(u"entrega_limite"), std::optional<std::int64_t>(stored));
    } else {
        QCOMPARE(o.fakes.messages.texts(),
                 QStringList{QStringLiteral("Informe o atraso na entrega em minutos, de 1 a 720.")});
        // After a refusal, focus is put back on ent_lim so the minutes can be retyped.
        QCOMPARE(QApplication::focusWidget(), con.ent_lim);
        QCOMPARE(row.integer(u"entrega_limite"), std::optional<std::int64_t>(25));
    }
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
