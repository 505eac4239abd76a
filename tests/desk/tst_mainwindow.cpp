/*
 * Tests MainWindow against a fresh program database and fake services that stand in for the clock,
 * message boxes, program end and data directory. Each test builds a Desk first, so the rows it
 * writes to geral and produtos exist before the window is constructed, because construction reads
 * them. Later catalogue changes only appear after carrega_produtos. Tests drive the window through
 * its widgets, actions and QTest input events. They then compare what is on screen, what
 * session().settings holds, and what the fakes recorded, such as messages.log and programEnd.
 */
#include "customerpanel.h"
#include "database.h"
#include "fakes.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "orderpanel.h"
#include "programlog.h"
#include "schema.h"
#include "session.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <memory>

using namespace varunda;
using varunda::test::FakeServices;

// AccessRights must be a registered metatype so it can serve as a QTest data column and be read
// back with QFETCH in applyRights.
Q_DECLARE_METATYPE(varunda::AccessRights)

namespace {

// One test's world: fake services and a fresh database with its settings row, shared
// with the windows through the session.
struct Desk {
    // Members are built in declaration order, so the fakes exist before the database is created
    // and are destroyed after it.
    FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();

    // Stock control is always off for these products.
    void addProduct(int codigo, const QString& produto, Money valor) {
        db->exec(
            QStringLiteral("insert into produtos (codigo,produto,valor,controle_estoque) values (?,?,?,?)"),
            {codigo, produto, valor, false});
    }
};

// Collects a combo box's item texts in index order, so they can be compared with a whole expected
// list.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A cell without an item contributes an empty string, so a blank row compares equal to
// QStringList(n, QString()).
QStringList rowTexts(const QTableWidget* grid, int row) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return out;
}

// Reads the horizontal header text of every column, in column order.
QStringList headings(const QTableWidget* grid) {
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->horizontalHeaderItem(c)->text();
    return out;
}

// Dereferences the parse result without checking it, so it is only given literals that parse.
Money money(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// The desk controls a lack of the orders right shuts.
QList<QWidget*> deskControls(const MainWindow& w) {
    // These are the login test's controls plus qua, pro and grid2.
    return {w.order->Command1,  w.order->Command2, w.order->Command3,  w.Command4,
            w.Command5,         w.customer->fon,   w.customer->Frame1, w.order->Frame2,
            w.customer->Frame3, w.order->qua,      w.order->pro,       w.customer->grid2};
}

} // namespace

// Each test builds its own Desk and MainWindow, so no state carries from one test to the next
// apart from what MainWindow::instance() tracks.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void productPickers_data();
    void productPickers();
    void loadShowsClockAndGrids();
    void loadReadsSettings_data();
    void loadReadsSettings();
    void printOptionFromSettings_data();
    void printOptionFromSettings();
    void novoPedidoEmptiesTheWindow();
    void limpaPedidoKeepsGridAndPrintOption();
    void toolbar_data();
    void toolbar();
    void sairEndsProgramWithNothingPending();
    void closingEndsProgram();
    void applyRights_data();
    void applyRights();
    void instanceOnlyOnceBuilt();
    void remarkFitsItsColumn();
    void menuBarTitles();
    void everyToolbarWindowInAMenu_data();
    void everyToolbarWindowInAMenu();
    void deskKeysInTheMenu_data();
    void deskKeysInTheMenu();
    void altLetterOpensAMenu();
    void districtsBesideCustomers();
    void deliverersBesideDistricts();
    void aboutTellsVersionAndPlaces();
};

// Each row gives the expected item lists of the three parallel pickers: descriptions, codes and
// prices.
void TestMainWindow::productPickers_data() {
    QTest::addColumn<bool>("withProducts");
    QTest::addColumn<QStringList>("pro");
    QTest::addColumn<QStringList>("cod");
    QTest::addColumn<QStringList>("prices");

    // With no products, each picker holds only its placeholder entry, which has code 0 and price
    // 0.
    QTest::newRow("empty catalogue") << false << QStringList{"SELECIONE O PRODUTO..."} << QStringList{"0"}
                                     << QStringList{"0"};
    // Description order as a reader expects it (accents and case do not split the
    // alphabet), not code order; each price stays with its product.
    QTest::newRow("catalogue") << true
                               << QStringList{"SELECIONE O PRODUTO...", "Açaí 500ml",   "Água mineral",
                                              "bala de goma",           "Coca-Cola 2L", "Pizza grande"}
                               << QStringList{"0", "12", "15", "4", "3", "7"}
                               << QStringList{"0", "2,5", "3", "0,5", "9,9", "1234,5678"};
}

// Item i of pro, cod and valor belong to the same product. Prices are compared as parsed Money,
// not as text, so "1234,5678" in the expected list matches whatever formatting valor uses.
void TestMainWindow::productPickers() {
    QFETCH(bool, withProducts);
    QFETCH(QStringList, pro);
    QFETCH(QStringList, cod);
    QFETCH(QStringList, prices);

    Desk desk;
    if (withProducts) {
        desk.addProduct(7, QStringLiteral("Pizza grande"), money("1.234,5678"));
        desk.addProduct(3, QStringLiteral("Coca-Cola 2L"), money("9,90"));
        desk.addProduct(12, QStringLiteral("Açaí 500ml"), money("2,50"));
        desk.addProduct(4, QStringLiteral("bala de goma"), money("0,50"));
        desk.addProduct(15, QStringLiteral("Água mineral"), money("3"));
    }
    MainWindow w;

    QCOMPARE(items(w.order->pro), pro);
    QCOMPARE(items(w.order->cod), cod);
    QCOMPARE(w.order->valor->count(), prices.size());
    for (int i = 0; i < prices.size(); ++i)
        QCOMPARE(Money::parse(w.order->valor->itemText(i)), Money::parse(prices[i]));
    for (const QComboBox* box : {w.order->pro, w.order->cod, w.order->valor})
        QCOMPARE(box->currentIndex(), 0);
    // Only the description picker is shown; cod and valor are hidden and disabled lookup lists
    // that follow its index.
    QVERIFY(!w.order->cod->isVisible() && !w.order->cod->isEnabled());
    QVERIFY(!w.order->valor->isVisible() && !w.order->valor->isEnabled());

    // The product register rebuilds the pickers after a change.
    desk.addProduct(1, QStringLiteral("Batata frita"), money("15"));
    // Moving off the placeholder first proves that the reload resets the selection to index 0.
    w.order->pro->setCurrentIndex(1);
    w.carrega_produtos();
    QCOMPARE(w.order->pro->count(), pro.size() + 1);
    QCOMPARE(w.order->pro->currentIndex(), 0);
    // The index is looked up by description and then used on cod and valor, so this checks that
    // the new product's code 1 and price 15 land at the same sorted place in all three lists.
    const int batata = int(items(w.order->pro).indexOf(QStringLiteral("Batata frita")));
    QCOMPARE(w.order->cod->itemText(batata), QStringLiteral("1"));
    QCOMPARE(Money::parse(w.order->valor->itemText(batata)), money("15"));
}

void TestMainWindow::loadShowsClockAndGrids() {
    Desk desk;
    MainWindow w;

    // Construction registers the window as the single instance.
    QCOMPARE(MainWindow::instance(), &w);
    QCOMPARE(w.objectName(), QStringLiteral("a"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Varunda - Sistema de Controle de Tele Entrega"));
    // The date and time shown come from the fake clock.
    QCOMPARE(w.order->dat_ped->text(), QStringLiteral("14/03/2026"));
    QCOMPARE(w.order->hor->text(), QStringLiteral("09:26:53"));
    // Eleven blanks is the key field's text with nothing typed.
    QCOMPARE(w.customer->fon->text(), QStringLiteral("           "));
    QCOMPARE(w.customer->Label1->text(), QStringLiteral("Fone:"));

    QCOMPARE(headings(w.order->grid1), (QStringList{"Qtde.", "Cód.", "Descrição", "Unit.", "Total"}));
    // An empty grid still shows one blank row.
    QCOMPARE(w.order->grid1->rowCount(), 1);
    QCOMPARE(rowTexts(w.order->grid1, 0), QStringList(5, QString()));
    QCOMPARE(headings(w.customer->grid2), (QStringList{"Quantidade", "Código", "Descrição", "Valor Total"}));
    QCOMPARE(w.customer->grid2->rowCount(), 1);
    QCOMPARE(rowTexts(w.customer->grid2, 0), QStringList(4, QString()));
    // Both history navigation buttons start disabled.
    QVERIFY(!w.customer->ante->isEnabled());
    QVERIFY(!w.customer->prox->isEnabled());
    for (QLineEdit* display :
         {w.customer->nom, w.customer->ende, w.customer->comp, w.customer->bai, w.customer->cep,
          w.customer->cid, w.customer->dat, w.order->num, w.order->total})
        QVERIFY2(!display->isEnabled(), qPrintable(display->objectName()));

    // The order grid must stay read-only: lines only change through Inserir/Remover.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect cell = w.order->grid1->visualItemRect(w.order->grid1->item(0, 0));
    // A double-click followed by a typed 9 would edit the cell in an editable grid, so the cell
    // must stay empty.
    QTest::mouseDClick(w.order->grid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(w.order->grid1, QStringLiteral("9"));
    QCOMPARE(w.order->grid1->item(0, 0)->text(), QString());
}

// A fresh file shows tax 0,00, and moeda and cotacao read as 0. The saved row stores taxa 1234,5,
// which shows as "1.234,50". linha2 is stored as null, and linha4 is 46 characters long, to
// exercise the padding.
void TestMainWindow::loadReadsSettings_data() {
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("taxText");
    QTest::addColumn<int>("moeda");
    QTest::addColumn<QString>("cotacao");
    QTest::addColumn<QStringList>("linhas");

    // A new file leaves moeda and cotacao null until the settings are first saved.
    QTest::newRow("fresh file") << true << "0,00" << 0 << "0" << QStringList(4, QString());
    QTest::newRow("saved settings") << false << "1.234,50" << 1 << "2,5"
                                    << QStringList{"Pizzaria do Zé", QString(),
                                                   "Rua das Flores, 100 - Fone 3333-4444", QString(46, 'x')};
}

// The settings are read into session().settings and the window when MainWindow is constructed, so
// the update must come first.
void TestMainWindow::loadReadsSettings() {
    QFETCH(bool, fresh);
    QFETCH(QString, taxText);
    QFETCH(int, moeda);
    QFETCH(QString, cotacao);
    QFETCH(QStringList, linhas);

    Desk desk;
    // The ticket printer fields are set together with the rest: protocol 2, a port, and both the
    // cut and drawer flags true.
    if (!fresh)
        desk.db->exec(
            QStringLiteral("update geral set taxa=?, moeda=?, cotacao=?, linha1=?, linha2=?, linha3=?, "
                           "linha4=?, cupom_protocolo=?, cupom_porta=?, cupom_corte=?, cupom_gaveta=?"),
            {money("1234,5"), moeda, *Money::parse(cotacao), linhas[0], nullptr, linhas[2], linhas[3], 2,
             "10.0.0.7:9100", true, true});
    MainWindow w;

    // The ticket printer: as before on a new file.
    const TicketSettings& cupom = session().settings.cupom;
    // On a fresh file the ticket settings keep their defaults: protocol 0, an empty port, and no
    // cut or drawer.
    QCOMPARE(cupom.cupom_protocolo, fresh ? 0 : 2);
    QCOMPARE(cupom.cupom_porta, fresh ? QString() : QStringLiteral("10.0.0.7:9100"));
    QCOMPARE(cupom.cupom_corte, !fresh);
    QCOMPARE(cupom.cupom_gaveta, !fresh);

    QCOMPARE(w.order->tax->text(), taxText);
    QCOMPARE(session().settings.taxa, Money::parse(taxText));
    QCOMPARE(session().settings.moeda, moeda);
    QCOMPARE(session().settings.cotacao, Money::parse(cotacao));
    // Each heading line is padded with leftJustified to exactly 48 characters. The 46 x's gain two
    // blanks, and the null linha2 becomes 48 blanks.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(w.linhas[i].size(), 48);
        QCOMPARE(w.linhas[i], linhas[i].leftJustified(48));
    }
}

// Values 1 to 4 check the matching radio button. Out-of-range values such as 0 and 7 check none,
// and printOption then reports 0.
void TestMainWindow::printOptionFromSettings_data() {
    QTest::addColumn<int>("impressora");
    QTest::addColumn<int>("selected");

    QTest::newRow("0 selects none") << 0 << 0;
    QTest::newRow("1 Bobina") << 1 << 1;
    QTest::newRow("2 Ofício") << 2 << 2;
    QTest::newRow("3 Personalizado") << 3 << 3;
    QTest::newRow("4 Sem Impressora") << 4 << 4;
    QTest::newRow("7 selects none") << 7 << 0;
}

void TestMainWindow::printOptionFromSettings() {
    QFETCH(int, impressora);
    QFETCH(int, selected);

    Desk desk;
    desk.db->exec(QStringLiteral("update geral set impressora=?"), {impressora});
    MainWindow w;

    // options[i] is the button for value i + 1, so at most one is expected to be checked.
    const QRadioButton* options[] = {w.order->Option1, w.order->Option2, w.order->Option3, w.order->Option4};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(options[i]->isChecked(), i + 1 == selected);
    QCOMPARE(w.printOption(), selected);
    // The session keeps the raw stored value even when no option matches, for example 7.
    QCOMPARE(session().settings.impressora, impressora);
    // The caption has two blanks after "Papel".
    QCOMPARE(w.order->Option3->text(), QStringLiteral("Papel  Tamanho Personalizado"));
}

// Fills every field, grid, label and the order model, then presses Command4 and checks that all of
// it is reset. Only the print option survives the reset.
void TestMainWindow::novoPedidoEmptiesTheWindow() {
    Desk desk;
    desk.addProduct(5, QStringLiteral("Pizza"), money("30"));
    desk.db->exec(QStringLiteral("update geral set taxa=?"), {money("1234,5")});
    MainWindow w;
    w.showDesk();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // An order brought back for viewing, with a customer history on screen.
    QTest::keyClicks(w.customer->fon, QStringLiteral("3333"));
    w.customer->cod_cli->setText(QStringLiteral("4"));
    for (QLineEdit* field : {w.customer->nom, w.customer->ende, w.customer->comp, w.customer->bai,
                             w.customer->cep, w.customer->cid, w.customer->dat, w.order->num, w.order->total})
        field->setText(QStringLiteral("x"));
    w.order->cod_pro->setText(QStringLiteral("5"));
    w.order->pro->setCurrentIndex(1);
    w.order->cod->setCurrentIndex(1);
    w.order->valor->setCurrentIndex(1);
    w.order->qua->setText(QStringLiteral("2"));
    w.order->tax->setText(QStringLiteral("9,00"));
    w.order->obs->setText(QStringLiteral("troco para 50"));
    w.order->grid1->setRowCount(3);
    w.order->grid1->setItem(2, 0, new QTableWidgetItem(QStringLiteral("2")));
    w.customer->grid2->setRowCount(2);
    w.customer->grid2->setItem(1, 2, new QTableWidgetItem(QStringLiteral("Pizza")));
    for (QLabel* label :
         {w.customer->lab_num, w.customer->lab_dat, w.customer->lab_tot, w.customer->lab_dat_atu,
          w.customer->lab_tax_atu, w.customer->lab_tot_atu, w.customer->lab_obs_atu})
        label->setText(QStringLiteral("y"));
    w.customer->ante->setEnabled(true);
    w.customer->prox->setEnabled(true);
    OrderLine line;
    line.quantidade = money("2");
    line.cod_pro = 5;
    line.descricao = QStringLiteral("Pizza");
    line.unitario = money("30");
    line.total = money("60");
    w.order->pedido.setLines({line});
    w.order->pedido.setFee(money("9"));
    w.order->pedido.setNumero(17);
    // The three order buttons start disabled so that the reset is seen to re-enable them.
    w.order->Command1->setEnabled(false);
    w.order->Command2->setEnabled(false);
    w.order->Command3->setEnabled(false);
    w.selectPrintOption(2);
    // The fake clock moves before the click, so the new date and time on screen prove that the
    // reset reads the clock again.
    desk.fakes.clock.date = QDate(2026, 3, 15);
    desk.fakes.clock.time = QTime(21, 5, 7);

    QTest::mouseClick(w.Command4, Qt::LeftButton);

    QCOMPARE(w.customer->fon->text(), QStringLiteral("           "));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.customer->fon));
    for (QLineEdit* field :
         {w.customer->cod_cli, w.customer->nom, w.customer->ende, w.customer->comp, w.customer->bai,
          w.customer->cid, w.customer->cep, w.customer->dat, w.order->qua, w.order->num, w.order->total})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    // The product code field is reset to eight blanks.
    QCOMPARE(w.order->cod_pro->text(), QString(8, QLatin1Char(' ')));
    QCOMPARE(w.order->pro->currentText(), QStringLiteral("SELECIONE O PRODUTO..."));
    QCOMPARE(w.order->cod->currentText(), QStringLiteral("0"));
    QCOMPARE(w.order->valor->currentText(), QStringLiteral("0"));
    QCOMPARE(w.order->dat_ped->text(), QStringLiteral("15/03/2026"));
    QCOMPARE(w.order->hor->text(), QStringLiteral("21:05:07"));
    // The fee typed as 9,00 returns to the general fee held in the settings.
    QCOMPARE(w.order->tax->text(), QStringLiteral("1.234,50"));
    QVERIFY(w.order->pedido.isEmpty());
    QCOMPARE(w.order->pedido.subtotal(), Money());
    QCOMPARE(w.order->pedido.numero(), 0);
    QCOMPARE(w.order->grid1->rowCount(), 1);
    QCOMPARE(rowTexts(w.order->grid1, 0), QStringList(5, QString()));
    QCOMPARE(headings(w.order->grid1).first(), QStringLiteral("Qtde."));
    QCOMPARE(w.customer->grid2->rowCount(), 1);
    QCOMPARE(rowTexts(w.customer->grid2, 0), QStringList(4, QString()));
    for (QLabel* label :
         {w.customer->lab_num, w.customer->lab_dat, w.customer->lab_tot, w.customer->lab_dat_atu,
          w.customer->lab_tax_atu, w.customer->lab_tot_atu, w.customer->lab_obs_atu})
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    QVERIFY(!w.customer->ante->isEnabled());
    QVERIFY(!w.customer->prox->isEnabled());
    QVERIFY(w.order->Command1->isEnabled());
    QVERIFY(w.order->Command2->isEnabled());
    QVERIFY(w.order->Command3->isEnabled());
    // The remark goes with the order; the print option stays.
    QCOMPARE(w.order->obs->text(), QString());
    QCOMPARE(w.printOption(), 2);
    // No confirmation is asked for, even though the order had lines.
    QVERIFY(desk.fakes.messages.log.isEmpty());
}

// limpa_pedido empties the order's own fields but leaves the grid rows and the chosen print option
// as they were.
void TestMainWindow::limpaPedidoKeepsGridAndPrintOption() {
    Desk desk;
    MainWindow w;
    w.order->grid1->setRowCount(2);
    w.order->grid1->setItem(0, 0, new QTableWidgetItem(QStringLiteral("2")));
    w.order->grid1->setItem(1, 0, new QTableWidgetItem(QStringLiteral("1")));
    w.order->obs->setText(QStringLiteral("sem cebola"));
    w.selectPrintOption(0);

    w.limpa_pedido();

    QCOMPARE(w.order->grid1->rowCount(), 2);
    QCOMPARE(w.order->grid1->item(1, 0)->text(), QStringLiteral("1"));
    // The remark is the order's own: it never goes on into the next one.
    QCOMPARE(w.order->obs->text(), QString());
    QCOMPARE(w.printOption(), 0);
    // The fee returns to the fresh file's general fee of 0,00.
    QCOMPARE(w.order->tax->text(), QStringLiteral("0,00"));
}

// Gives the expected caption and tooltip of each of the eight toolbar positions.
void TestMainWindow::toolbar_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("1") << 1 << "Cadastro Produtos"
                       << "Cadastro de Produtos";
    QTest::newRow("2") << 2 << "Cadastro Clientes"
                       << "Cadastro de Clientes";
    QTest::newRow("3") << 3 << "Relatórios"
                       << "Relatórios";
    QTest::newRow("4") << 4 << "Cadastro Usuários"
                       << "Cadastro de Usuários";
    QTest::newRow("5") << 5 << "Configurações"
                       << "Configurações do Varunda";
    QTest::newRow("6") << 6 << "Entrada Produtos"
                       << "Entrada de Produtos";
    QTest::newRow("7") << 7 << "Backup"
                       << "Cópia de Segurança";
    QTest::newRow("8") << 8 << "Sair"
                       << "Sair do Varunda";
}

// Positions 1 to 7 get handlers that record their position. Position 8 gets none and instead ends
// the program through the fake programEnd.
void TestMainWindow::toolbar() {
    QFETCH(int, position);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);

    Desk desk;
    MainWindow w;
    QList<int> opened;
    for (int p = 1; p <= 7; ++p)
        w.setToolbarHandler(p, [&opened, p] { opened << p; });
    // Command5 opens the consultation; no toolbar button may reach that handler.
    bool consulta = false;
    w.setConsultaHandler([&consulta] { consulta = true; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QAction* action = w.toolbarButton(position);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->toolTip(), tooltip);
    QVERIFY(!action->icon().isNull());
    // The click goes to the widget the toolbar created for the action, so the test covers the
    // visible button and not just the action.
    QWidget* button = w.Toolbar1->widgetForAction(action);
    QVERIFY(button && button->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);

    if (position == 8) {
        QVERIFY(desk.fakes.programEnd.ended());
        QVERIFY(opened.isEmpty());
    } else {
        QCOMPARE(opened, QList<int>{position});
        QVERIFY(!desk.fakes.programEnd.ended());
    }
    QVERIFY(!consulta);
    QVERIFY(desk.fakes.messages.log.isEmpty());

    // Checked last, after the toolbar click, so that a toolbar click is shown not to run the
    // consultation handler.
    QTest::mouseClick(w.Command5, Qt::LeftButton);
    QVERIFY(consulta);
}

// Lines put on screen without being typed (as a recalled order shows them) lose nothing:
// "Sair" ends at once. An order being typed asks first, in tst_operatorchange.
void TestMainWindow::sairEndsProgramWithNothingPending() {
    Desk desk;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClicks(w.customer->fon, QStringLiteral("33334444"));
    // The grid cell and the order lines are set directly, as a recalled order shows them, without
    // typing.
    w.order->grid1->item(0, 0)->setText(QStringLiteral("2"));
    OrderLine line;
    line.quantidade = money("2");
    line.total = money("25");
    w.order->pedido.setLines({line});

    // The test expects the program to end with code 0 and with no message shown.
    w.toolbarButton(8)->trigger();

    QVERIFY(desk.fakes.programEnd.ended());
    QCOMPARE(desk.fakes.programEnd.code, 0);
    QVERIFY(desk.fakes.messages.log.isEmpty());
}

// Closing the window ends the program through the fake, with no message.
void TestMainWindow::closingEndsProgram() {
    Desk desk;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!desk.fakes.programEnd.ended());

    w.close();

    QVERIFY(desk.fakes.programEnd.ended());
    QVERIFY(desk.fakes.messages.log.isEmpty());
}

// Each character of the toolbar string is position 1 to 8, where '1' means enabled. desk says
// whether the order controls and desk menu items are enabled.
void TestMainWindow::applyRights_data() {
    QTest::addColumn<AccessRights>("rights");
    QTest::addColumn<QString>("toolbar"); // positions 1..8, 1 enabled
    QTest::addColumn<bool>("desk");

    AccessRights all;
    all.ped = all.pro = all.cli = all.rel = all.usu = all.con = all.ent = all.bac = all.exc = all.etg = true;
    QTest::newRow("every right") << all << "11111111" << true;

    AccessRights noUsers;
    noUsers.noUsers = true;
    // With no user registered, only positions 4 and 8 are enabled.
    QTest::newRow("no user registered") << noUsers << "00010001" << false;

    // Without ped, every toolbar position stays enabled but the desk is shut.
    AccessRights noOrders = all;
    noOrders.ped = false;
    QTest::newRow("ped false") << noOrders << "11111111" << false;

    // A user stored before the column existed keeps the desk.
    AccessRights pedNull;
    pedNull.pro = true;
    QTest::newRow("ped null") << pedNull << "10000001" << true;

    // names[i] and byPosition[i] both stand for toolbar position i + 1.
    const char* names[] = {"pro", "cli", "rel", "usu", "con", "ent", "bac"};
    for (int position = 1; position <= 7; ++position) {
        AccessRights one;
        one.ped = true;
        // Each pass sets ped and exactly one of the seven rights. The expected string then has
        // that position and position 8 set; for rel that gives "00100001".
        std::optional<bool>* byPosition[] = {&one.pro, &one.cli, &one.rel, &one.usu,
                                             &one.con, &one.ent, &one.bac};
        *byPosition[position - 1] = true;
        QString expected(8, QLatin1Char('0'));
        expected[position - 1] = QLatin1Char('1');
        expected[7] = QLatin1Char('1');
        QTest::addRow("only %s", names[position - 1]) << one << expected << true;
    }
}

// applyRights and setKeyCaption run before showDesk, as the login would call them.
void TestMainWindow::applyRights() {
    QFETCH(AccessRights, rights);
    QFETCH(QString, toolbar);
    QFETCH(bool, desk);

    Desk world;
    MainWindow w;
    w.applyRights(rights);
    w.setKeyCaption(QStringLiteral("Número:"));
    w.showDesk();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    for (int position = 1; position <= 8; ++position) {
        // For every position, the menu item follows the same rights as the toolbar button.
        QCOMPARE(w.toolbarButton(position)->isEnabled(), toolbar[position - 1] == QLatin1Char('1'));
        // The menu follows the same rights as the toolbar.
        QCOMPARE(w.menuItem(position)->isEnabled(), toolbar[position - 1] == QLatin1Char('1'));
    }
    // The districts set the fees: they go with the settings; the deliverers with the board.
    QCOMPARE(w.menuBairros->isEnabled(), toolbar[4] == QLatin1Char('1'));
    // etg is absent from the toolbar string, so only the "every right" row enables the deliverers
    // menu.
    QCOMPARE(w.menuEntregadores->isEnabled(), !rights.noUsers && rights.etg == true);
    QCOMPARE(w.menuEntregadores->isEnabled(), w.toolbarEntregas->isEnabled());
    for (QWidget* control : deskControls(w))
        QVERIFY2(control->isEnabled() == desk, qPrintable(control->objectName()));
    for (QAction* item : {w.menuNovoPedido, w.menuAtender, w.menuRepetir, w.menuGravar, w.menuConsulta})
        QVERIFY2(item->isEnabled() == desk, qPrintable(item->objectName()));
    // The about item stays enabled in every row.
    QVERIFY(w.menuSobre->isEnabled());
    QCOMPARE(w.customer->Label1->text(), QStringLiteral("Número:"));

    // Without the orders right nothing can be typed into the customer key.
    w.customer->fon->setCursorPosition(0);
    QTest::keyClicks(w.customer->fon, QStringLiteral("1234"));
    QCOMPARE(w.customer->fon->text(), desk ? QStringLiteral("1234       ") : QStringLiteral("           "));
}

// Construction fails on a database without geral and must not leave a registered instance. A
// normal destruction must also clear the instance.
void TestMainWindow::instanceOnlyOnceBuilt() {
    {
        Desk desk;
        desk.db->exec(QStringLiteral("drop table geral"));
        // The failing window is built inside the macro, so it never outlives this check.
        QVERIFY_THROWS_EXCEPTION(db::Error, MainWindow());
        QCOMPARE(MainWindow::instance(), nullptr);
    }
    // A new Desk is built because the first one's geral table was dropped.
    Desk desk;
    {
        MainWindow w;
        QCOMPARE(MainWindow::instance(), &w);
    }
    QCOMPARE(MainWindow::instance(), nullptr);
}

// Typing stops at 40 characters, so 45 keystrokes leave 40.
void TestMainWindow::remarkFitsItsColumn() {
    Desk desk;
    MainWindow w;
    w.order->obs->setFocus();
    QTest::keyClicks(w.order->obs, QString(45, QLatin1Char('x')));
    QCOMPARE(w.order->obs->text(), QString(40, QLatin1Char('x')));
}

// Each ampersand marks a title's Alt letter. atalhos lists the desk keys as a single line of text.
void TestMainWindow::menuBarTitles() {
    Desk desk;
    MainWindow w;
    QStringList titles;
    for (const QAction* menu : w.menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, (QStringList{"&Cadastros", "&Movimento", "&Relatórios", "&Utilitários", "A&juda"}));
    QCOMPARE(w.atalhos->text(),
             QStringLiteral("F2 Novo pedido · F3 Atender · F4 Repetir último · F6 Entregas · F12 Gravar"));
}

// Maps each toolbar position to the objectName of the menu that must hold its item.
void TestMainWindow::everyToolbarWindowInAMenu_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Cadastro Produtos") << 1 << "menuCadastros";
    QTest::newRow("Cadastro Clientes") << 2 << "menuCadastros";
    QTest::newRow("Relatórios") << 3 << "menuRelatorios";
    QTest::newRow("Cadastro Usuários") << 4 << "menuCadastros";
    QTest::newRow("Configurações") << 5 << "menuUtilitarios";
    QTest::newRow("Entrada Produtos") << 6 << "menuMovimento";
    QTest::newRow("Backup") << 7 << "menuUtilitarios";
    QTest::newRow("Sair") << 8 << "menuCadastros";
}

// The menu is found by objectName under the menu bar. The item must be in its action list and must
// carry an Alt letter.
void TestMainWindow::everyToolbarWindowInAMenu() {
    QFETCH(int, position);
    QFETCH(QString, menu);
    Desk desk;
    MainWindow w;
    QList<int> opened;
    for (int p = 1; p <= 7; ++p)
        w.setToolbarHandler(p, [&opened, p] { opened << p; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QAction* item = w.menuItem(position);
    QVERIFY(item);
    const QMenu* holder = w.menuBar()->findChild<QMenu*>(menu);
    QVERIFY(holder);
    QVERIFY(holder->actions().contains(item));
    QVERIFY(item->text().contains(QLatin1Char('&')));

    // Triggering the menu item has the same effect as clicking the toolbar button: a handler for
    // positions 1 to 7, and the program's end for position 8.
    item->trigger();
    if (position == 8) {
        QVERIFY(desk.fakes.programEnd.ended());
        QVERIFY(opened.isEmpty());
    } else {
        QCOMPARE(opened, QList<int>{position});
    }

    // Hidden with its button, as the rights may do.
    w.toolbarButton(position)->setVisible(false);
    QVERIFY(!item->isVisible());
}

// menuBairros sits right after the customer register item. It follows toolbar button 5, not button
// 2, both in being enabled and in being visible.
void TestMainWindow::districtsBesideCustomers() {
    Desk desk;
    MainWindow w;
    int opened = 0;
    w.setBairrosHandler([&opened] { ++opened; });
    QVERIFY(w.menuBairros);
    const QList<QAction*> items = w.menuCadastros->actions();
    QCOMPARE(items.indexOf(w.menuBairros), items.indexOf(w.menuItem(2)) + 1);
    QCOMPARE(w.menuBairros->text(), QStringLiteral("&Bairros..."));
    w.menuBairros->trigger();
    QCOMPARE(opened, 1);
    // Disabled and hidden with the settings' button, as the rights may do; the customer
    // register's leaves it alone.
    w.toolbarButton(2)->setEnabled(false);
    w.toolbarButton(2)->setVisible(false);
    QVERIFY(w.menuBairros->isEnabled());
    QVERIFY(w.menuBairros->isVisible());
    w.toolbarButton(5)->setEnabled(false);
    QVERIFY(!w.menuBairros->isEnabled());
    w.toolbarButton(5)->setVisible(false);
    QVERIFY(!w.menuBairros->isVisible());
}

// menuEntregadores sits right after menuBairros. Triggering it calls only its own handler, and it
// follows toolbarEntregas in being enabled and visible.
void TestMainWindow::deliverersBesideDistricts() {
    Desk desk;
    MainWindow w;
    int districts = 0;
    int deliverers = 0;
    w.setBairrosHandler([&districts] { ++districts; });
    w.setEntregadoresHandler([&deliverers] { ++deliverers; });
    QVERIFY(w.menuEntregadores);
    const QList<QAction*> items = w.menuCadastros->actions();
    QCOMPARE(items.indexOf(w.menuEntregadores), items.indexOf(w.menuBairros) + 1);
    QCOMPARE(w.menuEntregadores->text(), QStringLiteral("&Entregadores..."));
    w.menuEntregadores->trigger();
    QCOMPARE(deliverers, 1);
    QCOMPARE(districts, 0);
    // Disabled and hidden with the deliveries board's button, as the rights may do; the
    // customer register's leaves it alone.
    w.toolbarButton(2)->setEnabled(false);
    w.toolbarButton(2)->setVisible(false);
    QVERIFY(w.menuEntregadores->isEnabled());
    QVERIFY(w.menuEntregadores->isVisible());
    w.toolbarEntregas->setEnabled(false);
    QVERIFY(!w.menuEntregadores->isEnabled());
    w.toolbarEntregas->setVisible(false);
    QVERIFY(!w.menuEntregadores->isVisible());
}

// An empty keys string gives an empty QKeySequence, so Consulta is expected to have no shortcut.
void TestMainWindow::deskKeysInTheMenu_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keys"); // empty: none
    QTest::newRow("Novo pedido") << "menuNovoPedido"
                                 << "F2";
    QTest::newRow("Atender chamada") << "menuAtender"
                                     << "F3";
    QTest::newRow("Repetir último pedido") << "menuRepetir"
                                           << "F4";
    QTest::newRow("Gravar e imprimir") << "menuGravar"
                                       << "F12";
    QTest::newRow("Consulta") << "menuConsulta"
                              << "";
}

void TestMainWindow::deskKeysInTheMenu() {
    QFETCH(QString, name);
    QFETCH(QString, keys);
    Desk desk;
    MainWindow w;
    bool consulta = false;
    w.setConsultaHandler([&consulta] { consulta = true; });
    // The action is found by objectName and must also be listed in the Movimento menu itself.
    auto* item = w.menuMovimento->findChild<QAction*>(name);
    QVERIFY(item);
    QVERIFY(w.menuMovimento->actions().contains(item));
    QCOMPARE(item->shortcut(), QKeySequence(keys));
    // Only Consulta is triggered here, to show that it reaches the handler set above.
    if (name == QLatin1String("menuConsulta")) {
        item->trigger();
        QVERIFY(consulta);
    }
}

void TestMainWindow::altLetterOpensAMenu() {
    Desk desk;
    MainWindow w;
    w.showDesk();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(!w.menuMovimento->isVisible());
    // Alt+M matches the "&Movimento" title. QTRY_VERIFY polls because the popup appears
    // asynchronously.
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(w.menuMovimento->isVisible());
    QTest::keyClick(w.menuMovimento, Qt::Key_Escape);
    QTRY_VERIFY(!w.menuMovimento->isVisible());

    // F2 from the menu starts a new order as the key does.
    w.order->obs->setFocus();
    // The focus starts in obs, so its arrival at fon shows that the menu item performs the
    // new-order reset.
    w.menuNovoPedido->trigger();
    QCOMPARE(QApplication::focusWidget(), w.customer->fon);
}

// The log is installed in the fake data directory so that the about text can name a real log path.
void TestMainWindow::aboutTellsVersionAndPlaces() {
    Desk desk;
    QVERIFY(programlog::install(desk.fakes.dataDirectory.path()));
    // The destructor uninstalls the log on every exit from the test, including the early return of
    // a failed QVERIFY.
    struct Uninstall {
        ~Uninstall() { programlog::uninstall(); }
    } uninstall;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.menuAjuda->actions().contains(w.menuSobre));
    w.menuSobre->trigger();
    // The about item shows exactly one message, which the fake records.
    QCOMPARE(desk.fakes.messages.log.size(), 1);
    const QString text = desk.fakes.messages.log[0].text;
    // The message must name the version label and the schema level.
    QVERIFY2(text.contains(QStringLiteral("Versão %1").arg(schema::versionLabel())), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Nível da base de dados: %1").arg(schema::Level)),
             qPrintable(text));
    const QString location = desk.db->location();
    // The check is only meaningful if the location is non-empty; an empty string would be found in
    // any text.
    QVERIFY(!location.isEmpty());
    // The paths are compared with native separators because the message shows them that way.
    QVERIFY2(text.contains(QStringLiteral("Dados: ") + QDir::toNativeSeparators(location)), qPrintable(text));
    const QString log = desk.fakes.dataDirectory.file(QStringLiteral("varunda.log"));
    QVERIFY2(text.contains(QDir::toNativeSeparators(log)), qPrintable(text));
    // The about text must not contain the word "password" in any letter case.
    QVERIFY(!text.contains(QStringLiteral("password"), Qt::CaseInsensitive));
}

// QTEST_MAIN supplies main(), which creates the application object the widgets need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
