/*
 * Tests a lookup dialog that lists a register's products or customers by folded name, narrows the
 * list as text is typed, selects the first match and hands the chosen code to a callback. The
 * Fixture stores four products and opens the dialog with a callback that records each code it gets
 * and reports whether that product still exists. LookupListModel reads its rows in pages, so
 * foundCodes fetches every page before reading codes, and plainScan works out the expected search
 * result by reading and folding every stored name. Other tests open the dialog from a register's
 * Command5, steering it through fakes.opener.onOpen and reading shown messages from
 * fakes.messages.
 */
#include "customerregister.h"
#include "lookupdialog.h"
#include "maskededit.h"
#include "productregister.h"
#include "registerfixture.h"
#include "sortkey.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>

using namespace varunda;

namespace {

// A lookup dialog over a few products, shown and active; records what it hands its register.
struct Fixture : RegisterWorld {
    // Codes passed to the callback, in order; stays empty while nothing has been confirmed.
    QList<std::int64_t> filled;
    // Held by pointer so a second open() replaces, and destroys, the earlier dialog.
    std::unique_ptr<LookupDialog> dialog;

    // Sorted by folded name the order is Açaí (code 4), MACARRÃO (2), Maria-mole (3), Pizza (1),
    // which the tests below index by row.
    Fixture() {
        // Stored out of name order: the list shows them by name.
        addProduct(1, QStringLiteral("Pizza"));
        addProduct(2, QStringLiteral("MACARRÃO"));
        addProduct(3, QStringLiteral("Maria-mole"));
        addProduct(4, QStringLiteral("Açaí"));
    }
    // The callback's result tells the dialog whether the code was taken; a deleted product gives
    // false. A failing QVERIFY here returns only from open, though the failure is still recorded.
    void open(const LookupKind& kind = LookupDialog::products()) {
        dialog = std::make_unique<LookupDialog>(kind, *db, [this](std::int64_t codigo) {
            filled << codigo;
            return ProductRules(*db).find(codigo).has_value();
        });
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Reads only the rows the model holds, through the name column.
    QStringList listed() const {
        QStringList out;
        const QAbstractItemModel* model = dialog->List1->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->index(i, LookupListModel::NameColumn).data().toString();
        return out;
    }
};

// Every row of the search's list, the later pages read as scrolling would.
QList<std::int64_t> foundCodes(LookupListModel* model) {
    // An invalid parent index stands for the whole list, so this loops until no page is left and
    // rowCount covers every match.
    while (model->canFetchMore({}))
        model->fetchMore({});
    QList<std::int64_t> out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->code(i);
    return out;
}

// What a search must list, by looking at every stored name: those whose folded name begins
// with the folded text, then those that hold it further on, each group by folded name, name
// and code.
QList<std::int64_t> plainScan(varunda::db::Database& db, const LookupKind& kind, const QString& typed) {
    struct Row {
        QString key, name;
        std::int64_t codigo;
        bool prefix;
    };
    // Folding the typed text the same way as the names is what lets "jose" find "José" and "SILVA"
    // find "Silva".
    const QString term = sortkey::fold(typed);
    QList<Row> rows;
    auto all = db.query(QStringLiteral("select codigo, %1 as n from %2").arg(kind.nameColumn, kind.table));
    while (all.next()) {
        // A row with no name is never found, though it still counts in the unsearched list.
        if (all.isNull(u"n"))
            continue;
        const QString name = *all.text(u"n");
        const QString key = sortkey::fold(name);
        if (key.contains(term))
            rows.append({key, name, *all.integer(u"codigo"), key.startsWith(term)});
    }
    // Arguments are swapped in the first and later positions: a true prefix sorts first, then key,
    // name and code ascend. For "silva", Silvana Souza comes before Ana da Silva and Zé Silva.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(b.prefix, a.key, a.name, a.codigo) < std::tie(a.prefix, b.key, b.name, b.codigo);
    });
    QList<std::int64_t> out;
    for (const Row& r : rows)
        out << r.codigo;
    return out;
}

QWidget* focused() {
    return QApplication::focusWidget();
}

} // namespace

class TestLookupDialog : public QObject {
    Q_OBJECT
private slots:
    void loadsTheListByName();
    void twinsDiffer();
    void search_data();
    void search();
    void searchFindsAnywhere_data();
    void searchFindsAnywhere();
    void columnsShown_data();
    void columnsShown();
    void arrowKeys_data();
    void arrowKeys();
    void enterConfirmsOnlyWithASelection();
    void doubleClickConfirms();
    void okWithoutSelection();
    void recordDeletedMeanwhile_data();
    void recordDeletedMeanwhile();
    void fillsTheCustomerRegister_data();
    void fillsTheCustomerRegister();
    void longListReadAsShown();
};

// With nothing typed the list holds every product by name, the hidden List2 holds each row's code
// (row 1, MACARRÃO, shows "2"), nothing is selected and focus starts in the search box.
void TestLookupDialog::loadsTheListByName() {
    Fixture f;
    f.open();
    QCOMPARE(f.listed(), QStringList({"Açaí", "MACARRÃO", "Maria-mole", "Pizza"}));
    QCOMPARE(f.dialog->List2->model()->rowCount(), 4);
    QCOMPARE(f.dialog->List2->model()->index(1, f.dialog->List2->modelColumn()).data().toString(),
             QStringLiteral("2"));
    QVERIFY(!f.dialog->List2->isVisible() && !f.dialog->cod->isVisible());
    QCOMPARE(f.dialog->selectedIndex(), -1);
    QVERIFY(f.dialog->cod->text().isEmpty());
    QCOMPARE(focused(), f.dialog->Text1);
    QCOMPARE(f.dialog->Label1->buddy(), f.dialog->Text1);

    // Text1 appears at both ends so the last Tab checks that focus wraps back to the search box.
    const QList<QWidget*> order{f.dialog->Text1, f.dialog->List1, f.dialog->Command1, f.dialog->Command2,
                                f.dialog->Text1};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), order[i]);
    }
    // Back in the search box, its whole text is selected for typing over.
    f.dialog->Text1->setText(QStringLiteral("piz"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(f.dialog->Text1->selectedText(), QStringLiteral("piz"));
}

// One dialog class serves both kinds; the customers' list is empty because the fixture stores only
// products.
void TestLookupDialog::twinsDiffer() {
    Fixture f;
    f.open(LookupDialog::customers());
    QCOMPARE(f.dialog->objectName(), QStringLiteral("cons_cli"));
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Consulta Clientes"));
    QCOMPARE(f.listed(), QStringList());
    f.open(LookupDialog::products());
    QCOMPARE(f.dialog->objectName(), QStringLiteral("cons_pro"));
    QCOMPARE(f.dialog->windowTitle(), QStringLiteral("Consulta Produtos"));
}

// Each row gives the text typed over the earlier "p", the row expected to be selected and the code
// shown in cod, or -1 and empty.
void TestLookupDialog::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("cod");

    // The first of the list is chosen: "ma" lists MACARRÃO before Maria.
    QTest::newRow("ma") << "ma" << 0 << "2";
    QTest::newRow("MAR") << "MAR" << 0 << "3";
    QTest::newRow("accented") << "açaí" << 0 << "4";
    // No name holds "maz", so the list is empty and the selection made by "p" must go.
    QTest::newRow("nothing continues") << "maz" << -1 << "";
    QTest::newRow("no match") << "x" << -1 << "";
    // Only Maria-mole holds "aria", so it is the single entry, at row 0.
    QTest::newRow("in the middle only") << "aria" << 0 << "3";
}

// Selecting all before typing makes the new text replace "p" rather than follow it. Typing alone
// never calls the callback, and focus stays in the search box.
void TestLookupDialog::search() {
    QFETCH(QString, typed);
    QFETCH(int, selected);
    QFETCH(QString, cod);
    Fixture f;
    f.open();
    // A selection from earlier typing goes when the text matches nothing.
    typeText(f.dialog->Text1, QStringLiteral("p"));
    QCOMPARE(f.dialog->selectedIndex(), 0);
    QCOMPARE(f.dialog->cod->text(), QStringLiteral("1"));
    f.dialog->Text1->selectAll();
    typeText(f.dialog->Text1, typed);
    QCOMPARE(f.dialog->selectedIndex(), selected);
    QCOMPARE(f.dialog->cod->text(), cod);
    QCOMPARE(focused(), f.dialog->Text1);
    QVERIFY(f.filled.isEmpty());
    // Emptied again, the search box gives back the whole register with nothing chosen.
    f.dialog->Text1->clear();
    QCOMPARE(f.listed(), QStringList({"Açaí", "MACARRÃO", "Maria-mole", "Pizza"}));
    QCOMPARE(f.dialog->selectedIndex(), -1);
    QVERIFY(f.dialog->cod->text().isEmpty());
}

void TestLookupDialog::searchFindsAnywhere_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found"); // how many names hold it

    // Counts are those of plainScan over the names below, checked first so a wrong expected list
    // cannot pass unnoticed.
    QTest::newRow("lower case, middle of a name") << "silva" << 3;
    QTest::newRow("capitals") << "SILVA" << 3;
    QTest::newRow("without the accent") << "jose" << 2;
    QTest::newRow("with the accent") << "josé" << 2;
    QTest::newRow("accent in the name only") << "araujo" << 1;
    QTest::newRow("capital with accent") << "ÂNGELA" << 1;
    QTest::newRow("two words") << "da s" << 1;
    // Only "Loja 100% Natural" may match, so "%" is taken as typed and does not also find "Loja
    // 1000 Natural".
    QTest::newRow("percent typed") << "100%" << 1;
    // "_" must not match any one letter, or "BarXCentral" would be found as well.
    QTest::newRow("underscore typed") << "bar_c" << 1;
    // "!" is taken as typed: "Obal Lanches" must not be found.
    QTest::newRow("the escape sign typed") << "oba!" << 1;
    // Twelve of the thirteen names hold an "a"; Pedro Josué does not, and the nameless customer
    // never counts.
    QTest::newRow("one letter") << "a" << 12;
    QTest::newRow("no match") << "xyz" << 0;
}

// The customers' search, on names picked to catch a fold or an escape gone wrong, against a
// look at every stored name.
void TestLookupDialog::searchFindsAnywhere() {
    QFETCH(QString, typed);
    QFETCH(int, found);
    RegisterWorld w;
    const QStringList names{"Ana da Silva", "Silvana Souza",     "José Araújo",       "JOSEFA LIMA",
                            "Pedro Josué",  "Loja 100% Natural", "Loja 1000 Natural", "Bar_Central",
                            "BarXCentral",  "Ângela Sá",         "Zé Silva",          "Oba! Lanches",
                            "Obal Lanches"};
    for (int i = 0; i < names.size(); ++i)
        w.addCustomer(i + 1, QString::number(5550000 + i), names[i]);
    // Stored without a name, so the name column is null: counted in the unsearched list, found by
    // no search.
    w.db->exec(QStringLiteral("insert into clientes (codigo, fone) values (99, '5559999')"));

    LookupListModel model(LookupDialog::customers(), *w.db);
    // Thirteen named customers plus the nameless one; the cast is needed as names.size() is a
    // qsizetype.
    QCOMPARE(model.rowCount(), int(names.size()) + 1);
    model.setSearch(typed);
    const QList<std::int64_t> expected = plainScan(*w.db, LookupDialog::customers(), typed);
    QCOMPARE(expected.size(), found);
    QCOMPARE(foundCodes(&model), expected);
    // After foundCodes every page is read, so this checks each match the model lists, not just the
    // first page.
    for (int i = 0; i < model.rowCount(); ++i)
        QVERIFY(sortkey::fold(model.name(i)).contains(sortkey::fold(typed)));
}

// Each row gives the kind of list, the headings of the visible columns and the first entry as
// those columns show it.
void TestLookupDialog::columnsShown_data() {
    QTest::addColumn<bool>("customers");
    QTest::addColumn<QStringList>("headings"); // of the columns shown
    QTest::addColumn<QStringList>("row");      // the first entry as shown

    QTest::newRow("cons_pro") << false << QStringList{"Produto", "Código", "Valor"}
                              << QStringList{"Açaí", "4", "1.234,50"};
    QTest::newRow("cons_cli") << true << QStringList{"Nome", "Fone", "Endereço"}
                              << QStringList{"Maria D'Ávila", "51999887766", "Rua A, 1"};
}

void TestLookupDialog::columnsShown() {
    QFETCH(bool, customers);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, row);
    Fixture f;
    // Stored through Money::parse of "1234,5", the value must show as "1.234,50".
    f.db->exec(QStringLiteral("update produtos set valor=? where codigo=4"),
               {*Money::parse(QStringLiteral("1234,5"))});
    // Maria D'Ávila sorts before Zeca, so she is the customers' first entry.
    f.addCustomer(7, QStringLiteral("51999887766"), QStringLiteral("Maria D'Ávila"));
    f.addCustomer(8, QStringLiteral("5551234"), QStringLiteral("Zeca"));
    f.open(customers ? LookupDialog::customers() : LookupDialog::products());
    // Shrunk to the smallest size the dialog allows, so the column widths are checked where they
    // are tightest.
    f.dialog->resize(f.dialog->minimumSize());
    QTableView* list = f.dialog->List1;
    QStringList shownHeadings, shownRow;
    // Hidden columns are skipped, so headings and row list only what the user sees.
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        if (list->isColumnHidden(c))
            continue;
        shownHeadings << list->model()->headerData(c, Qt::Horizontal).toString();
        shownRow << list->model()->index(0, c).data().toString();
        // Each column wide enough for what it shows in the first entry.
        QVERIFY2(list->columnWidth(c) > list->fontMetrics().horizontalAdvance(shownRow.last()),
                 qPrintable(shownRow.last()));
    }
    QCOMPARE(shownHeadings, headings);
    QCOMPARE(shownRow, row);
    // Searching keeps the columns.
    typeText(f.dialog->Text1, customers ? QStringLiteral("ávila") : QStringLiteral("acai"));
    QCOMPARE(f.dialog->selectedIndex(), 0);
    // The model's last column must still hold the last value shown, Valor or Endereço, once the
    // list is searched.
    QCOMPARE(list->model()->index(0, int(list->model()->columnCount()) - 1).data().toString(), row.last());
}

void TestLookupDialog::arrowKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");

    // Down with nothing selected selects the first entry; Up leaves the selection empty.
    QTest::newRow("down, nothing selected") << "" << int(Qt::Key_Down) << 0;
    QTest::newRow("up, nothing selected") << "" << int(Qt::Key_Up) << -1;
    QTest::newRow("down") << "ma" << int(Qt::Key_Down) << 1;
    // "p" lists only Pizza, so row 0 is also the last and Down stays there.
    QTest::newRow("down on the last") << "p" << int(Qt::Key_Down) << 0;
    QTest::newRow("up on the first") << "a" << int(Qt::Key_Up) << 0;
}

void TestLookupDialog::arrowKeys() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, selected);
    Fixture f;
    f.open();
    typeText(f.dialog->Text1, typed);
    // Every row expects an arrow key in the search box to move focus into the list.
    QTest::keyClick(f.dialog->Text1, Qt::Key(key));
    QCOMPARE(focused(), f.dialog->List1);
    QCOMPARE(f.dialog->selectedIndex(), selected);
    QCOMPARE(
        f.dialog->cod->text(),
        selected < 0
            ? QString()
            : f.dialog->List2->model()->index(selected, f.dialog->List2->modelColumn()).data().toString());
    // The list's own keys keep the selection at its ends too.
    const int last = f.dialog->model->rowCount() - 1;
    if (selected == 0 || selected == last) {
        QTest::keyClick(f.dialog->List1, selected == last ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(f.dialog->selectedIndex(), selected);
    }
}

// Return with nothing selected neither closes the dialog, shows a message nor calls the callback;
// with a selection, Enter in the list confirms, passes Pizza's code 1 and accepts the dialog.
void TestLookupDialog::enterConfirmsOnlyWithASelection() {
    Fixture f;
    f.open();
    QTest::keyClick(f.dialog->Text1, Qt::Key_Return);
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.fakes.messages.log.isEmpty());
    QVERIFY(f.filled.isEmpty());

    typeText(f.dialog->Text1, QStringLiteral("pi"));
    QTest::keyClick(f.dialog->Text1, Qt::Key_Down); // stays on the last entry, focus in the list
    QTest::keyClick(f.dialog->List1, Qt::Key_Enter);
    QCOMPARE(f.filled, QList<std::int64_t>{1});
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
}

// Row 2 is Maria-mole, code 3. The list compares equal only if the single click and the double
// click together call the callback once.
void TestLookupDialog::doubleClickConfirms() {
    Fixture f;
    f.open();
    QTableView* list = f.dialog->List1;
    const QRect rect = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.filled, QList<std::int64_t>{3});
    QVERIFY(!f.dialog->isVisible());
}

// OK with nothing selected shows one message, puts focus back in the search box and leaves the
// dialog open.
void TestLookupDialog::okWithoutSelection() {
    Fixture f;
    f.open();
    typeText(f.dialog->Text1, QStringLiteral("maz"));
    QTest::mouseClick(f.dialog->Command1, Qt::LeftButton);
    QCOMPARE(f.fakes.messages.texts(), QStringList{"Selecione o produto a consultar."});
    QCOMPARE(focused(), f.dialog->Text1);
    QVERIFY(f.dialog->isVisible());
    QVERIFY(f.filled.isEmpty());
}

void TestLookupDialog::recordDeletedMeanwhile_data() {
    QTest::addColumn<bool>("customers");
    QTest::addColumn<QString>("message");
    QTest::newRow("cons_pro") << false << "Produto não encontrado.";
    QTest::newRow("cons_cli") << true << "Cliente não encontrado.";
}

// The record is deleted after the dialog has selected it; confirming must then show the not-found
// message, keep the dialog open and leave the register's name field empty. Both registers are
// built so each check sees the one that was not used stay empty too.
void TestLookupDialog::recordDeletedMeanwhile() {
    QFETCH(bool, customers);
    QFETCH(QString, message);
    RegisterWorld w;
    w.addProduct(5, QStringLiteral("Pão d'Água"), "3");
    w.addCustomer(5, QStringLiteral("5551234"), QStringLiteral("Maria D'Ávila"));
    ProductRegister cad_pro(nullptr);
    CustomerRegister cad_cli;
    // Called with the dialog the register opens; captures by reference, so it sees the current
    // test row.
    w.fakes.opener.onOpen = [&](QDialog* d) {
        auto* dialog = qobject_cast<LookupDialog*>(d);
        // The typed text holds an apostrophe and must still select the record with code 5.
        typeText(dialog->Text1, customers ? QStringLiteral("maria d'") : QStringLiteral("pão d'"));
        QCOMPARE(dialog->cod->text(), QStringLiteral("5"));
        w.db->exec(customers ? QStringLiteral("delete from clientes")
                             : QStringLiteral("delete from produtos"));
        dialog->Command1->click();
        QVERIFY(dialog->isVisible());
    };
    if (customers)
        cad_cli.Command5->click();
    else
        cad_pro.Command5->click();
    QCOMPARE(w.fakes.messages.texts(), QStringList{message});
    QVERIFY(cad_pro.pro->text().isEmpty());
    QVERIFY(cad_cli.nom->text().isEmpty());
}

void TestLookupDialog::fillsTheCustomerRegister_data() {
    QTest::addColumn<std::optional<QString>>("cep");
    QTest::addColumn<std::optional<QString>>("cidade");
    QTest::addColumn<std::optional<QDate>>("aniv");
    QTest::addColumn<QString>("shownCep");
    QTest::addColumn<QString>("shownCity");
    QTest::addColumn<QString>("shownDia");

    // The birthday shows as day and month only, "05/03".
    QTest::newRow("all filled") << std::optional<QString>("90000-123") << std::optional<QString>("Canoas/RS")
                                << std::optional<QDate>(QDate(2000, 3, 5)) << "90000-123"
                                << "Canoas/RS"
                                << "05/03";
    // A missing postal code shows the empty mask, a missing birthday "  /  ", and a city of one
    // space shows as that space.
    QTest::newRow("no postal code, no birthday")
        << std::optional<QString>() << std::optional<QString>(" ") << std::optional<QDate>() << "     -   "
        << " "
        << "  /  ";
    // A city taken out of the list by other means still shows, so saving again keeps it.
    QTest::newRow("city not listed") << std::optional<QString>() << std::optional<QString>("Esteio/RS")
                                     << std::optional<QDate>(QDate(2000, 2, 29)) << "     -   "
                                     << "Esteio/RS"
                                     << "29/02";
}

// "MA" begins only Maria D'Ávila's name ("Ana" holds no "ma"), so she is selected at row 0 and
// Return in the search box confirms her.
void TestLookupDialog::fillsTheCustomerRegister() {
    QFETCH(std::optional<QString>, cep);
    QFETCH(std::optional<QString>, cidade);
    QFETCH(std::optional<QDate>, aniv);
    QFETCH(QString, shownCep);
    QFETCH(QString, shownCity);
    QFETCH(QString, shownDia);
    RegisterWorld w;
    w.addCity(QStringLiteral("Canoas/RS"));
    w.addCustomer(1, QStringLiteral("5550000"), QStringLiteral("Ana"));
    w.addCustomer(7, QStringLiteral("5551234"), QStringLiteral("Maria D'Ávila"), cep, cidade, aniv);
    CustomerRegister cad_cli;
    w.fakes.opener.onOpen = [](QDialog* d) {
        auto* dialog = qobject_cast<LookupDialog*>(d);
        QCOMPARE(dialog->objectName(), QStringLiteral("cons_cli"));
        typeText(dialog->Text1, QStringLiteral("MA"));
        QTest::keyClick(dialog->Text1, Qt::Key_Return);
    };
    cad_cli.Command5->click();
    QCOMPARE(cad_cli.cod->text(), QStringLiteral("7"));
    // The phone is shown padded with spaces to the field's width.
    QCOMPARE(cad_cli.fon->text(), QStringLiteral("5551234    "));
    QCOMPARE(cad_cli.nom->text(), QStringLiteral("Maria D'Ávila"));
    QCOMPARE(cad_cli.ende->text(), QStringLiteral("Rua A, 1"));
    QCOMPARE(cad_cli.bai->text(), QStringLiteral("Centro"));
    QCOMPARE(cad_cli.cep->text(), shownCep);
    QCOMPARE(cad_cli.cid->currentText(), shownCity);
    QCOMPARE(cad_cli.dia->text(), shownDia);

    // Saved again unchanged, the customer stays as stored.
    cad_cli.Command2->click();
    auto row = w.db->query(QStringLiteral("select * from clientes where codigo=7"));
    QVERIFY(row.next());
    QCOMPARE(row.text(u"cep"), cep);
    QCOMPARE(row.text(u"cidade"), cidade);
    QCOMPARE(row.date(u"data_aniv"), aniv);
    QCOMPARE(w.count(QStringLiteral("select * from clientes")), 2);
}

// A register far longer than a page: the list reads only what it shows, yet holds the rows of
// the list query in its order, and the search finds what a search through every entry would.
void TestLookupDialog::longListReadAsShown() {
    Fixture f;
    const QStringList firsts{"Ana",   "ana",     "ÁNA",      "Álvaro", "alvaro", "Maria",  "MARIA",
                             "Mário", "Marcos",  "márcia",   "José",   "Jose",   "JOSÉ",   "João",
                             "Zé",    "Zuleica", "Çaroline", "Érica",  "erica",  "Beatriz"};
    const QStringList lasts{"Silva", "Souza", "Araújo", "ARAUJO", "Oliveira", "Órfão", "de Sá", "Sa"};
    int codigo = 0;
    db::Transaction tx(*f.db);
    // Five rounds of 20 first names by 8 last names give 800 customers, rounds 1 to 4 with a " 1"
    // to " 4" suffix; the three below bring codigo to 803.
    for (int round = 0; round < 5; ++round) {
        for (const QString& first : firsts) {
            for (const QString& last : lasts) {
                ++codigo;
                const QString suffix = round == 0 ? QString() : QStringLiteral(" %1").arg(round);
                f.addCustomer(codigo, QString::number(10000000 + codigo), first + u' ' + last + suffix);
            }
        }
    }
    // Names alike to the letter, a blank one and one without any.
    f.addCustomer(++codigo, QStringLiteral("99999991"), QStringLiteral("Ana Silva"));
    f.addCustomer(++codigo, QStringLiteral("99999992"), QString());
    f.db->exec(QStringLiteral("insert into clientes (codigo, fone) values (?, '99999993')"), {++codigo});
    // Committed before the dialog opens, so its queries read every row.
    tx.commit();
    QVERIFY(codigo > 4 * LookupListModel::PageSize);

    f.open(LookupDialog::customers());
    LookupListModel* model = f.dialog->model;
    // The unsearched list reports all 803 rows while having read at most two pages.
    QCOMPARE(model->rowCount(), codigo);
    // The first page, and at most the one the view peeks at for its scroll range.
    QVERIFY(model->pagesRead() <= 2);

    QStringList expected, listed;
    auto rows = f.db->query(LookupDialog::customers().listQuery());
    while (rows.next())
        expected << rows.text(u"nome").value_or(QString()) + u'#' + QString::number(*rows.integer(u"codigo"));
    for (int i = 0; i < model->rowCount(); ++i)
        listed << model->name(i) + u'#' + QString::number(model->code(i));
    QCOMPARE(listed, expected);

    // Searches over many names alike, each page read as scrolling would, against a look at
    // every stored name.
    QStringList searches{"a",     "A",  "á",         "ana",       "ÁNA ",   "álv",         "Alv",
                         "ma",    "Má", "MAR",       "mári",      "marc",   "jo",          "JOS",
                         "josé",  "jõ", "z",         "Zé",        "zu",     "ç",           "c",
                         "e",     "é",  "Érica S",   "b",         "x",      "Ana Silva 4", "ana silva",
                         "sa 3",  "ZE", "silva",     "ARAUJO",    "araújo", " de ",        "4",
                         "órfão", "fa", "ica souza", "oliveira 2"};
    // For "Álvaro" this adds "Álvaro", "lvaro", "álvaro" and "a Álvaro".
    for (const QString& first : firsts)
        searches << first << first.mid(1) << first.toLower() << QStringLiteral("a ") + first;
    for (const QString& text : searches) {
        model->setSearch(text);
        QVERIFY2(foundCodes(model) == plainScan(*f.db, LookupDialog::customers(), text), qPrintable(text));
    }

    // Typing reads the first page of what it finds, and no more.
    f.open(LookupDialog::customers());
    typeText(f.dialog->Text1, QStringLiteral("zu"));
    const int pagesBefore = f.dialog->model->pagesRead();
    typeText(f.dialog->Text1, QStringLiteral("l"));
    // Going from "zu" to "zul" reads exactly one page for the new search.
    QCOMPARE(f.dialog->model->pagesRead(), pagesBefore + 1);
    QCOMPARE(f.dialog->selectedIndex(), 0);
    QVERIFY(f.dialog->model->name(0).startsWith(QStringLiteral("Zuleica")));
    QCOMPARE(f.dialog->cod->text(), QString::number(f.dialog->model->code(0)));
    // Zuleica appears with each of 8 last names in 5 rounds, 40 entries, all read by that one
    // page.
    QCOMPARE(f.dialog->model->rowCount(), 5 * lasts.size());
    // A search that finds more than a page lists one, the rest as the list is scrolled.
    f.dialog->Text1->clear();
    typeText(f.dialog->Text1, QStringLiteral("a"));
    // A searched list holds only the pages read so far, unlike the unsearched one, which reports
    // its full count.
    QCOMPARE(f.dialog->model->rowCount(), int(LookupListModel::PageSize));
    QVERIFY(f.dialog->model->canFetchMore({}));
}

QTEST_MAIN(TestLookupDialog)
#include "tst_lookupdialog.moc"
