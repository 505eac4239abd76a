#include "customerregister.h"
#include "lookupdialog.h"
#include "maskededit.h"
#include "productregister.h"
#include "registerfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace varunda;

namespace {

// A lookup dialog over a few products, shown and active; records what it hands its register.
struct Fixture : RegisterWorld {
    QList<std::int64_t> filled;
    std::unique_ptr<LookupDialog> dialog;

    Fixture() {
        // Stored out of name order: the list shows them by name.
        addProduct(1, QStringLiteral("Pizza"));
        addProduct(2, QStringLiteral("MACARRÃO"));
        addProduct(3, QStringLiteral("Maria-mole"));
        addProduct(4, QStringLiteral("Açaí"));
    }
    void open(const LookupKind& kind = LookupDialog::products()) {
        dialog = std::make_unique<LookupDialog>(kind, *db, [this](std::int64_t codigo) {
            filled << codigo;
            return ProductRules(*db).find(codigo).has_value();
        });
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }
    QStringList listed() const {
        QStringList out;
        const QAbstractItemModel* model = dialog->List1->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->index(i, dialog->List1->modelColumn()).data().toString();
        return out;
    }
};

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

void TestLookupDialog::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("cod");

    // "ma" finds whichever of MACARRÃO and Maria comes first in list order.
    QTest::newRow("ma") << "ma" << 1 << "2";
    QTest::newRow("MAR") << "MAR" << 2 << "3";
    QTest::newRow("accented") << "açaí" << 0 << "4";
    QTest::newRow("nothing continues") << "maz" << -1 << "";
    QTest::newRow("no match") << "x" << -1 << "";
    QTest::newRow("in the middle only") << "aria" << -1 << "";
}

void TestLookupDialog::search() {
    QFETCH(QString, typed);
    QFETCH(int, selected);
    QFETCH(QString, cod);
    Fixture f;
    f.open();
    // A selection from earlier typing goes when the text matches nothing.
    typeText(f.dialog->Text1, QStringLiteral("p"));
    QCOMPARE(f.dialog->selectedIndex(), 3);
    f.dialog->Text1->selectAll();
    typeText(f.dialog->Text1, typed);
    QCOMPARE(f.dialog->selectedIndex(), selected);
    QCOMPARE(f.dialog->cod->text(), cod);
    QCOMPARE(focused(), f.dialog->Text1);
    QVERIFY(f.filled.isEmpty());
}

void TestLookupDialog::arrowKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");

    QTest::newRow("down, nothing selected") << "" << int(Qt::Key_Down) << 0;
    QTest::newRow("up, nothing selected") << "" << int(Qt::Key_Up) << -1;
    QTest::newRow("down") << "mac" << int(Qt::Key_Down) << 2;
    QTest::newRow("up") << "mac" << int(Qt::Key_Up) << 0;
    QTest::newRow("down on the last") << "p" << int(Qt::Key_Down) << 3;
    QTest::newRow("up on the first") << "a" << int(Qt::Key_Up) << 0;
}

void TestLookupDialog::arrowKeys() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, selected);
    Fixture f;
    f.open();
    typeText(f.dialog->Text1, typed);
    QTest::keyClick(f.dialog->Text1, Qt::Key(key));
    QCOMPARE(focused(), f.dialog->List1);
    QCOMPARE(f.dialog->selectedIndex(), selected);
    QCOMPARE(
        f.dialog->cod->text(),
        selected < 0
            ? QString()
            : f.dialog->List2->model()->index(selected, f.dialog->List2->modelColumn()).data().toString());
    // The list's own keys keep the selection at its ends too.
    if (selected == 0 || selected == 3) {
        QTest::keyClick(f.dialog->List1, selected == 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(f.dialog->selectedIndex(), selected);
    }
}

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

void TestLookupDialog::doubleClickConfirms() {
    Fixture f;
    f.open();
    QListView* list = f.dialog->List1;
    const QRect rect = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.filled, QList<std::int64_t>{3});
    QVERIFY(!f.dialog->isVisible());
}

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

void TestLookupDialog::recordDeletedMeanwhile() {
    QFETCH(bool, customers);
    QFETCH(QString, message);
    RegisterWorld w;
    w.addProduct(5, QStringLiteral("Pão d'Água"), "3");
    w.addCustomer(5, QStringLiteral("5551234"), QStringLiteral("Maria D'Ávila"));
    ProductRegister cad_pro(nullptr);
    CustomerRegister cad_cli;
    w.fakes.opener.onOpen = [&](QDialog* d) {
        auto* dialog = qobject_cast<LookupDialog*>(d);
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

    QTest::newRow("all filled") << std::optional<QString>("90000-123") << std::optional<QString>("Canoas/RS")
                                << std::optional<QDate>(QDate(2000, 3, 5)) << "90000-123"
                                << "Canoas/RS"
                                << "05/03";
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
    tx.commit();
    QVERIFY(codigo > 4 * LookupListModel::PageSize);

    f.open(LookupDialog::customers());
    LookupListModel* model = f.dialog->model;
    QCOMPARE(model->rowCount(), codigo);
    // The first page, and at most the one the view peeks at for its scroll range.
    QVERIFY(model->pagesRead() <= 2);

    QStringList expected, listed;
    auto rows = f.db->query(LookupDialog::customers().listQuery);
    while (rows.next())
        expected << rows.text(u"nome").value_or(QString()) + u'#' + QString::number(*rows.integer(u"codigo"));
    for (int i = 0; i < model->rowCount(); ++i)
        listed << model->name(i) + u'#' + QString::number(model->code(i));
    QCOMPARE(listed, expected);

    const auto everyEntry = [&](const QString& text) {
        for (int i = 0; i < model->rowCount() && !text.isEmpty(); ++i) {
            if (model->name(i).startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    };
    QStringList prefixes{"a",  "A",   "á",           "ana",       "ÁNA ",       "álv", "Alv",  "ma",
                         "Má", "MAR", "mári",        "marc",      "jo",         "JOS", "josé", "jõ",
                         "z",  "Zé",  "zu",          "ç",         "c",          "e",   "é",    "Érica S",
                         "b",  "x",   "Ana Silva 4", "ana silva", "zé de sá 3", "ZE"};
    for (const QString& first : firsts)
        prefixes << first << first.left(2) << first.toLower() << first + QStringLiteral(" a");
    for (const QString& prefix : prefixes)
        QVERIFY2(model->findPrefix(prefix) == everyEntry(prefix), qPrintable(prefix));

    // Typing jumps deep into the list reading only the pages it needs.
    f.open(LookupDialog::customers());
    typeText(f.dialog->Text1, QStringLiteral("zul"));
    const int at = f.dialog->selectedIndex();
    QVERIFY(at > 2 * LookupListModel::PageSize);
    QVERIFY(f.dialog->model->name(at).startsWith(QStringLiteral("Zuleica")));
    QCOMPARE(f.dialog->cod->text(), QString::number(f.dialog->model->code(at)));
    QVERIFY(f.dialog->model->pagesRead() <= 4);
}

QTEST_MAIN(TestLookupDialog)
#include "tst_lookupdialog.moc"
