// A refused save in any register or the settings puts the cursor on the field at fault.
#include "registerfixture.h"
#include "registerwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace {

// A shop with one of everything a duplicate can be refused against.
struct Shop : World {
    // The exec calls pass their values as bound parameters, so text and Money values go in without
    // being written into the SQL.
    Shop() {
        addProduct(2, QStringLiteral("Suco"), "6");
        addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Zeca"));
        addCity(QStringLiteral("Pelotas/RS"));
        db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
                 {QStringLiteral("Centro"), Money::fromUnits(5)});
        db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (?, ?, ?)"),
                 {1, QStringLiteral("Beto"), true});
        // Three cylinders already entered today (the fake clock's day).
        db->exec(QStringLiteral("insert into entradas (cod_pro, quantidade, data) values (?, ?, ?)"),
                 {7, Money::fromUnits(3), fakes.clock.today()});
    }
};

// Every row of the window's table; the settings' one row is checked by their own tests.
QString rowsOf(Window w) {
    // Builds an unfiltered query on the window's table. The test counts its rows before and after
    // the refused save, and equal counts mean nothing was written.
    return QStringLiteral("select * from ") + tableOf(w);
}

} // namespace

// Registers QList<Typing> so it can be a column type in the data table; Window must also be known
// to the meta-type system for addColumn and QFETCH to accept it.
Q_DECLARE_METATYPE(QList<Typing>)

class TestRefusalFocus : public QObject {
    Q_OBJECT
private slots:
    void refusalPutsTheCursorOnTheField_data();
    void refusalPutsTheCursorOnTheField();
};

// Each row names a window, the buttons to click before typing, the fields to type as object name
// and text pairs, the one message expected, and the object name that must hold focus afterwards.
void TestRefusalFocus::refusalPutsTheCursorOnTheField_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QStringList>("clicks"); // choices made before typing
    QTest::addColumn<QList<Typing>>("typing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // An empty list means nothing is clicked before typing.
    const QStringList none;
    // Products.
    QTest::newRow("product without description")
        << Window::Products << none << QList<Typing>{{"val_ven", "5"}} << ProductRules::MissingFields
        << "pro";
    // The same MissingFields text moves focus to val_ven here instead of pro, so only the focus
    // tells which field was missing.
    QTest::newRow("product without price") << Window::Products << none << QList<Typing>{{"pro", "Pizza"}}
                                           << ProductRules::MissingFields << "val_ven";
    QTest::newRow("product with a bad price")
        << Window::Products << none << QList<Typing>{{"pro", "Pizza"}, {"val_ven", "1,2,3"}}
        << ProductRules::InvalidPrice << "val_ven";
    // SUCO matches the stored Suco despite its case.
    QTest::newRow("product already stored")
        << Window::Products << none << QList<Typing>{{"pro", "SUCO"}, {"val_ven", "7"}}
        << ProductRules::DuplicateNew << "pro";
    // Customers.
    QTest::newRow("customer without phone") << Window::Customers << none << QList<Typing>{{"nom", "Ana"}}
                                            << CustomerRules::MissingFields << "fon";
    // Focus goes to whichever required field is blank: fon in the row above, nom here.
    QTest::newRow("customer without name") << Window::Customers << none << QList<Typing>{{"fon", "5552222"}}
                                           << CustomerRules::MissingFields << "nom";
    QTest::newRow("customer's phone taken")
        << Window::Customers << none << QList<Typing>{{"fon", "5551111"}, {"nom", "Ana"}}
        << CustomerRules::DuplicatePhone << "fon";
    // 3104 fills the birthday mask as day 31 of month 04, a day that month lacks.
    QTest::newRow("customer's birthday")
        << Window::Customers << none << QList<Typing>{{"fon", "5552222"}, {"nom", "Ana"}, {"dia", "3104"}}
        << CustomerRules::InvalidBirthday << "dia";
    // Cities.
    QTest::newRow("city empty") << Window::Cities << none << QList<Typing>{} << CityRules::Empty << "Text1";
    // pelotas/rs in small letters matches the stored Pelotas/RS.
    QTest::newRow("city stored") << Window::Cities << none << QList<Typing>{{"Text1", "pelotas/rs"}}
                                 << CityRules::Duplicate << "Text1";
    // Districts.
    QTest::newRow("district without name")
        << Window::Districts << none << QList<Typing>{{"taxa", "5"}} << DistrictRules::Empty << "bairro";
    QTest::newRow("district without fee") << Window::Districts << none << QList<Typing>{{"bairro", "Vila"}}
                                          << DistrictRules::MissingFee << "taxa";
    // 5,5,5 holds two commas and does not parse as a fee.
    QTest::newRow("district's fee") << Window::Districts << none
                                    << QList<Typing>{{"bairro", "Vila"}, {"taxa", "5,5,5"}}
                                    << DistrictRules::InvalidFee << "taxa";
    // centro matches the stored Centro.
    QTest::newRow("district stored") << Window::Districts << none
                                     << QList<Typing>{{"bairro", "centro"}, {"taxa", "3"}}
                                     << DistrictRules::Duplicate << "bairro";
    // Deliverers.
    QTest::newRow("deliverer without name")
        << Window::Deliverers << none << QList<Typing>{} << DelivererRules::Empty << "nome";
    // beto matches the stored Beto.
    QTest::newRow("deliverer stored") << Window::Deliverers << none << QList<Typing>{{"nome", "beto"}}
                                      << DelivererRules::Duplicate << "nome";
    // Users.
    const QString missingUser = QStringLiteral("Campos obrigatórios: Usuário e senha.");
    // The same text covers a missing name and a missing password; only the focus tells them apart.
    QTest::newRow("user without name")
        << Window::Users << none << QList<Typing>{{"sen", "abc"}} << missingUser << "usu";
    QTest::newRow("user without password")
        << Window::Users << none << QList<Typing>{{"usu", "maria"}} << missingUser << "sen";
    // The typed date gives a day that its month lacks.
    QTest::newRow("user's date") << Window::Users << none
                                 << QList<Typing>{{"usu", "maria"}, {"sen", "abc"}, {"cad", "31022026"}}
                                 << "Data de cadastro inválida."
                                 << "cad";
    // Stock entry: the product is chosen in every row but the one that lacks it.
    const QStringList product{QStringLiteral("product")};
    QTest::newRow("entry's date") << Window::StockEntry << product
                                  << QList<Typing>{{"dat", "31022026"}, {"qua", "2"}} << "Data inválida."
                                  << "dat";
    // A quantity of zero is refused.
    QTest::newRow("entry's quantity")
        << Window::StockEntry << product << QList<Typing>{{"qua", "0"}} << "Quantidade inválida."
        << "qua";
    // Focus is expected on cod_pro, not on the pro combo box that the product choice sets.
    QTest::newRow("entry without product")
        << Window::StockEntry << none << QList<Typing>{{"qua", "2"}} << "Escolha o produto."
        << "cod_pro";
    // The quantity 3 matches the entry Shop inserted as Money::fromUnits(3) on the fake clock's
    // day.
    QTest::newRow("entry made twice")
        << Window::StockEntry << product << QList<Typing>{{"qua", "3"}}
        << "Já foi realizada entrada deste produto nesta data e com esta mesma quantidade."
        << "qua";
    // Settings.
    QTest::newRow("settings' exchange rate")
        << Window::Settings << QStringList{"Option6"} << QList<Typing>{{"cot", "abc"}} << "Cotação inválida!"
        << "cot";
    // A local area code of 0 is refused.
    QTest::newRow("settings' area code")
        << Window::Settings << none << QList<Typing>{{"ddd", "0"}} << "DDD local inválido."
        << "ddd";
    // Option11 is clicked before the address is typed, and a single space counts as no address.
    QTest::newRow("settings' caller ID address")
        << Window::Settings << QStringList{"Option11"} << QList<Typing>{{"bin_end", " "}}
        << "Informe a porta ou o endereço da bina."
        << "bin_end";
    // A PIX key and a receiver name with a blank city are refused, with focus on the city.
    QTest::newRow("settings' PIX receiver")
        << Window::Settings << none
        << QList<Typing>{{"pix_chave", "+5551999998888"}, {"pix_nome", "Gás do Zé"}, {"pix_cidade", " "}}
        << "Informe o nome e a cidade do recebedor."
        << "pix_cidade";
    // The limit must lie from 1 to 720 minutes, so 0 is refused.
    QTest::newRow("settings' late minutes") << Window::Settings << none << QList<Typing>{{"ent_lim", "0"}}
                                            << "Informe o atraso na entrega em minutos, de 1 a 720."
                                            << "ent_lim";
}

// The save is pressed with the mouse, so the focus is on its button when the refusal comes.
void TestRefusalFocus::refusalPutsTheCursorOnTheField() {
    // Rows are counted before the window opens; then the clicks are made, the fields typed and
    // save clicked. Exactly one message is expected, and the count must not change.
    QFETCH(Window, window);
    QFETCH(QStringList, clicks);
    QFETCH(QList<Typing>, typing);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Shop w;
    const int stored = w.count(rowsOf(window));
    w.open(window);
    // The name product is handled apart: it picks index 1 of the pro combo box, passing over index
    // 0. Any other name is a button clicked by object name.
    for (const QString& name : clicks) {
        if (name == QLatin1String("product"))
            w.window->findChild<QComboBox*>(QStringLiteral("pro"))->setCurrentIndex(1);
        else
            w.window->findChild<QAbstractButton*>(name)->click();
    }
    w.type(typing);
    QPushButton* save = w.saveButton(window);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(w.fakes.messages.texts(), QStringList{message});
    // Checked first so that losing focus fails this check instead of calling through null on the
    // next line.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QCOMPARE(w.count(rowsOf(window)), stored);
}

QTEST_MAIN(TestRefusalFocus)
#include "tst_refusalfocus.moc"
