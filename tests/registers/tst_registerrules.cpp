/*
 * Tests the rules behind the registers without any window: ProductRules, CustomerRules and
 * CityRules are built over a RegisterWorld's database and called directly. Their save, add and
 * remove calls return an Answer or Removal whose status, message and focus field name are
 * asserted, and SQL row counts show what reached each table. save writes into the record it is
 * given, so the code assigned to a new record is read from the record afterwards. breakWrites and
 * mendWrites on one table show that a failed write leaves both the stored rows and the record's
 * code as they were. No widget is created, so the main runs without a GUI.
 */
#include "cityregister.h"
#include "customerregister.h"
#include "productregister.h"
#include "registerfixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace varunda;

namespace {

// The product register shows this eight-position text: code 1 is 1 followed by seven spaces.
QString code(int n) {
    return registerpattern::codeText(n);
}

// The default code of eight blanks marks a new product, and controle is the stock-control flag.
ProductRecord product(const QString& pro, const QString& valor = QStringLiteral("10"), bool controle = false,
                      const QString& cod = QStringLiteral("        ")) {
    return {cod, pro, valor, controle};
}

// An empty code marks a new customer. The cep and birthday hold the masks' untouched text, which
// customerStoredValues shows is stored as null, and the city is a single space.
CustomerRecord customer(const QString& fon, const QString& nom) {
    return {QString(),
            fon,
            nom,
            QStringLiteral("Rua B, 2"),
            QStringLiteral("Centro"),
            QStringLiteral("     -   "),
            QStringLiteral(" "),
            QStringLiteral("  /  "),
            QString()};
}

} // namespace

class TestRegisterRules : public QObject {
    Q_OBJECT
private slots:
    // Products
    void productCodes();
    void productSecondSaveUpdates();
    void productRefusals_data();
    void productRefusals();
    void productRefusedNewKeepsItsCode();
    void productStockControl_data();
    void productStockControl();
    void productDeletion();
    void productQuotes();
    void productFailedWritesLeaveDataAlone();
    void productDescriptionsIgnoreCase_data();
    void productDescriptionsIgnoreCase();

    // Customers
    void customerCodes();
    void customerRefusals_data();
    void customerRefusals();
    void customerStoredValues_data();
    void customerStoredValues();
    void customerKeyWithAreaCode();
    void customerOwnPhoneAndSecondSave();
    void customerDeletion();
    void customerQuotesAndFailure();
    void customerPhoneAsTheDeskFindsIt_data();
    void customerPhoneAsTheDeskFindsIt();

    // Products and customers
    void codesRunOut_data();
    void codesRunOut();

    // Cities
    void cityAdd();
    void cityRemoval_data();
    void cityRemoval();
    void cityFailedWrites();
    void cityDuplicatesIgnoreCase_data();
    void cityDuplicatesIgnoreCase();
};

// The next code is one above the highest stored, not a count of rows: once 41 is added, the next
// new product gets 42.
void TestRegisterRules::productCodes() {
    RegisterWorld w;
    ProductRules rules(*w.db);
    QCOMPARE(rules.nextCode(), QStringLiteral("1       "));

    ProductRecord first = product(QStringLiteral("Pizza"));
    QVERIFY(rules.save(first).done());
    QCOMPARE(first.cod, code(1));

    w.addProduct(41, QStringLiteral("Refrigerante"));
    ProductRecord next = product(QStringLiteral("Suco"));
    QVERIFY(rules.save(next).done());
    QCOMPARE(next.cod, code(42));

    // The highest code, once deleted, is the next one given.
    QVERIFY(rules.remove(next.cod).done());
    QCOMPARE(rules.nextCode(), code(42));
    // With 41 removed as well, only code 1 is left, so the next code is 2.
    QVERIFY(rules.remove(code(41)).done());
    QCOMPARE(rules.nextCode(), code(2));

    // A code typed for a new product is taken as it is.
    ProductRecord typed =
        product(QStringLiteral("Esfiha"), QStringLiteral("3"), false, QStringLiteral("77      "));
    // The typed 77 is kept even though it is far above the next free code.
    QVERIFY(rules.save(typed).done());
    QCOMPARE(w.count(QStringLiteral("select * from produtos where codigo=77 and produto='Esfiha'")), 1);
}

// A record saved once carries its code, so the second save updates row 1 instead of adding a row.
void TestRegisterRules::productSecondSaveUpdates() {
    RegisterWorld w;
    ProductRules rules(*w.db);
    ProductRecord r = product(QStringLiteral("Pizza"), QStringLiteral("10"));
    QVERIFY(rules.save(r).done());
    r.val_ven = QStringLiteral("1.234,56");
    r.pro = QStringLiteral("Pizza grande");
    const Answer a = rules.save(r);
    QVERIFY(a.done());
    QCOMPARE(a.message, QStringLiteral("Dados gravados com sucesso."));
    QCOMPARE(r.cod, code(1));
    QCOMPARE(w.count(QStringLiteral("select * from produtos")), 1);
    const auto stored = rules.find(1);
    QVERIFY(stored);
    QCOMPARE(stored->produto, QStringLiteral("Pizza grande"));
    // The shown 1.234,56 equals fromRaw(12345600): the point is read as a thousands separator, and
    // the raw scale is ten thousand per unit.
    QCOMPARE(stored->valor, Money::fromRaw(12345600));
}

void TestRegisterRules::productRefusals_data() {
    QTest::addColumn<QString>("cod");
    QTest::addColumn<QString>("pro");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // Eight blanks is the code of a new product.
    const QString blank(8, QLatin1Char(' '));
    const QString missing = ProductRules::MissingFields;
    QTest::newRow("no description") << blank << ""
                                    << "5" << missing << "pro";
    // A description made of spaces counts as missing, and so does a price made of spaces.
    QTest::newRow("description of spaces") << blank << "   "
                                           << "5" << missing << "pro";
    QTest::newRow("no price") << blank << "Suco"
                              << "  " << missing << "val_ven";
    // The first failing check speaks, in order.
    QTest::newRow("no description, bad price") << blank << ""
                                               << "1,2,3" << missing << "pro";
    QTest::newRow("bad price") << blank << "Suco"
                               << "1,2,3"
                               << "Valor inválido."
                               << "val_ven";
    // 1.23 is refused as a price even though Pizza would also be a duplicate, so the price is
    // checked before the duplicate.
    QTest::newRow("bad price before duplicate") << blank << "Pizza"
                                                << "1.23"
                                                << "Valor inválido."
                                                << "val_ven";
    QTest::newRow("duplicate, new") << blank << "Pizza"
                                    << "5" << ProductRules::DuplicateNew << "pro";
    // A typed code that no product has still counts as new, so the message is DuplicateNew.
    QTest::newRow("duplicate, new with typed code") << "9       "
                                                    << "Pizza"
                                                    << "5" << ProductRules::DuplicateNew << "pro";
    // Code 2 is Refrigerante, so renaming it to Pizza clashes with product 1 and gives
    // DuplicateExisting.
    QTest::newRow("duplicate, existing") << "2       "
                                         << "Pizza"
                                         << "5" << ProductRules::DuplicateExisting << "pro";
    // A code with a space between its digits is refused, with focus on cod.
    QTest::newRow("code with a gap") << "1 2     "
                                     << "Suco"
                                     << "5"
                                     << "Código inválido."
                                     << "cod";
}

// After every refusal both stored products are untouched, including Refrigerante under code 2,
// which the duplicate-existing row tried to rename.
void TestRegisterRules::productRefusals() {
    QFETCH(QString, cod);
    QFETCH(QString, pro);
    QFETCH(QString, valor);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    RegisterWorld w;
    w.addProduct(1, QStringLiteral("Pizza"), "20");
    w.addProduct(2, QStringLiteral("Refrigerante"), "6");
    ProductRecord r = product(pro, valor, false, cod);
    const Answer a = ProductRules(*w.db).save(r);
    QCOMPARE(a.status, Answer::Status::Refused);
    QCOMPARE(a.message, message);
    QCOMPARE(a.focus, focus);
    QCOMPARE(w.count(QStringLiteral("select * from produtos")), 2);
    QCOMPARE(w.count(QStringLiteral("select * from produtos where codigo=2 and produto='Refrigerante'")), 1);
}

// The refused save has already written code 5, one above the stored 4, into the record; saving
// again with a new description reuses that code instead of taking another.
void TestRegisterRules::productRefusedNewKeepsItsCode() {
    RegisterWorld w;
    w.addProduct(4, QStringLiteral("Pizza"));
    ProductRules rules(*w.db);
    ProductRecord r = product(QStringLiteral("Pizza"));
    QCOMPARE(rules.save(r).message, ProductRules::DuplicateNew);
    QCOMPARE(r.cod, code(5));
    // The next attempt uses that code again.
    r.pro = QStringLiteral("Pizza doce");
    QVERIFY(rules.save(r).done());
    QCOMPARE(r.cod, code(5));
    QCOMPARE(w.count(QStringLiteral("select * from produtos where codigo=5")), 1);
}

// stored says whether Gelo exists under code 3 before the save; wasControlled and stockBefore are
// its stored state, controle is the flag saved, and stockAfter is the stock expected.
void TestRegisterRules::productStockControl_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("wasControlled");
    QTest::addColumn<std::optional<Money>>("stockBefore");
    QTest::addColumn<bool>("controle");
    QTest::addColumn<std::optional<Money>>("stockAfter");

    const std::optional<Money> none;
    const std::optional<Money> zero = Money();
    const std::optional<Money> five = Money::fromUnits(5);
    QTest::newRow("new, controlled") << false << false << none << true << zero;
    QTest::newRow("new, not controlled") << false << false << none << false << none;
    // Switching control on gives a stock of zero only when none was stored; a stored stock is kept
    // whether control is switched on or off.
    QTest::newRow("switched on, no stock") << true << false << none << true << zero;
    QTest::newRow("switched on, stock kept") << true << false << five << true << five;
    QTest::newRow("switched off, stock kept") << true << true << five << false << five;
    QTest::newRow("off stays off, no stock") << true << false << none << false << none;
}

void TestRegisterRules::productStockControl() {
    QFETCH(bool, stored);
    QFETCH(bool, wasControlled);
    QFETCH(std::optional<Money>, stockBefore);
    QFETCH(bool, controle);
    QFETCH(std::optional<Money>, stockAfter);
    RegisterWorld w;
    if (stored)
        w.addProduct(3, QStringLiteral("Gelo"), "4", wasControlled, stockBefore);
    ProductRecord r = product(QStringLiteral("Gelo"), QStringLiteral("4"), controle,
                              stored ? code(3) : QString(8, QLatin1Char(' ')));
    QVERIFY(ProductRules(*w.db).save(r).done());
    // The code is read back from the record, so a new product is found under whatever code save
    // gave it.
    const auto after = ProductRules(*w.db).find(registerpattern::parseCode(r.cod).value());
    QVERIFY(after);
    QCOMPARE(after->controle_estoque, controle);
    QCOMPARE(after->estoque_atual, stockAfter);
}

// deletionRefusal is the check made before the operator is asked, and it leaves the row alone;
// remove checks for orders again on its own.
void TestRegisterRules::productDeletion() {
    RegisterWorld w;
    w.addProduct(1, QStringLiteral("Pizza"));
    w.addProduct(2, QStringLiteral("Suco"));
    w.addOrder(1, 1);
    ProductRules rules(*w.db);

    // Eight blanks means nothing is loaded, which gets NothingToDelete.
    QCOMPARE(rules.deletionRefusal(QString(8, QLatin1Char(' '))).message, ProductRules::NothingToDelete);
    // Refused before the operator is asked, and again by the deletion itself.
    QCOMPARE(rules.deletionRefusal(code(1)).message, ProductRules::UsedInOrders);
    QVERIFY(rules.deletionRefusal(code(2)).done());

    const Removal used = rules.remove(code(1));
    QCOMPARE(used.status, Answer::Status::Refused);
    QCOMPARE(used.message, QStringLiteral("Produto usado em pedido(s). Não pode ser excluído."));
    QVERIFY(rules.find(1));

    // removed tells a deletion that happened from a call that found no product.
    QVERIFY(rules.remove(code(2)).removed);
    QVERIFY(!rules.find(2));
    // A code no product has: nothing is deleted and nothing is said.
    const Removal gone = rules.remove(code(2));
    QVERIFY(gone.done());
    QVERIFY(!gone.removed);
    QVERIFY(gone.message.isEmpty());
}

// The apostrophe in Pão d'Água goes through insert, duplicate check, update and deletion, and find
// returns the text unchanged.
void TestRegisterRules::productQuotes() {
    RegisterWorld w;
    ProductRules rules(*w.db);
    ProductRecord r = product(QStringLiteral("Pão d'Água"), QStringLiteral("3,5"));
    QVERIFY(rules.save(r).done());
    QCOMPARE(rules.find(1)->produto, QStringLiteral("Pão d'Água"));
    ProductRecord again = product(QStringLiteral("Pão d'Água"));
    QCOMPARE(rules.save(again).message, ProductRules::DuplicateNew);
    r.val_ven = QStringLiteral("4");
    QVERIFY(rules.save(r).done());
    QCOMPARE(rules.find(1)->valor, Money::fromUnits(4));
    QVERIFY(rules.remove(r.cod).removed);
    QCOMPARE(w.count(QStringLiteral("select * from produtos")), 0);
}

void TestRegisterRules::productFailedWritesLeaveDataAlone() {
    RegisterWorld w;
    w.addProduct(1, QStringLiteral("Pizza"), "20");
    w.breakWrites(QStringLiteral("produtos"));
    ProductRules rules(*w.db);

    // The engine's own text goes to the log, not to the operator.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("disk I/O error.*insert into produtos")));
    ProductRecord fresh = product(QStringLiteral("Suco"));
    Answer a = rules.save(fresh);
    QCOMPARE(a.status, Answer::Status::Failed);
    QCOMPARE(a.message, registerpattern::SaveFailed);
    QVERIFY(!a.message.contains(QLatin1String("disk")));
    QCOMPARE(fresh.cod, QString(8, QLatin1Char(' '))); // still a product not stored

    // Updating and deleting product 1 fail as well, and afterwards product 1 still has its
    // original name and price.
    ProductRecord existing = product(QStringLiteral("Pizza grande"), QStringLiteral("25"), false, code(1));
    QCOMPARE(rules.save(existing).status, Answer::Status::Failed);
    a = rules.remove(code(1));
    QCOMPARE(a.status, Answer::Status::Failed);
    QCOMPARE(a.message, registerpattern::DeleteFailed);

    QCOMPARE(w.count(QStringLiteral("select * from produtos")), 1);
    QCOMPARE(rules.find(1)->produto, QStringLiteral("Pizza"));
    QCOMPARE(rules.find(1)->valor, Money::fromUnits(20));

    // Once writes work again, the same record saves and gets code 2, one above the stored Pizza.
    w.mendWrites(QStringLiteral("produtos"));
    QVERIFY(rules.save(fresh).done());
    QCOMPARE(fresh.cod, code(2));
}

// Customer codes are plain numbers without padding, and nextCode returns an int. As with products,
// the next code is one above the highest: 30 leads to 31, and deleting 31 gives 31 again.
void TestRegisterRules::customerCodes() {
    RegisterWorld w;
    CustomerRules rules(*w.db);
    QCOMPARE(rules.nextCode(), 1);
    CustomerRecord a = customer(QStringLiteral("5551234 "), QStringLiteral("Ana"));
    QVERIFY(rules.save(a).done());
    QCOMPARE(a.cod, QStringLiteral("1"));
    w.addCustomer(30, QStringLiteral("99990000"), QStringLiteral("Bia"));
    CustomerRecord b = customer(QStringLiteral("5550000 "), QStringLiteral("Caio"));
    QVERIFY(rules.save(b).done());
    QCOMPARE(b.cod, QStringLiteral("31"));
    QVERIFY(rules.remove(b.cod).removed);
    QCOMPARE(rules.nextCode(), 31);
}

void TestRegisterRules::customerRefusals_data() {
    QTest::addColumn<QString>("cod");
    QTest::addColumn<QString>("fon");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("dia");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    const QString bad = CustomerRules::InvalidBirthday, missing = CustomerRules::MissingFields;
    // 31/04 names a day that April lacks.
    QTest::newRow("31/04") << ""
                           << "5550001 "
                           << "Ana"
                           << "31/04" << bad << "dia";
    // A day without a month is refused.
    QTest::newRow("day only") << ""
                              << "5550001 "
                              << "Ana"
                              << "12/  " << bad << "dia";
    QTest::newRow("month 13") << ""
                              << "5550001 "
                              << "Ana"
                              << "01/13" << bad << "dia";
    // The birthday is checked before the required fields.
    QTest::newRow("bad birthday, no phone") << ""
                                            << "        "
                                            << ""
                                            << "30/02" << bad << "dia";
    // With no phone and an untouched birthday mask, the refusal is MissingFields with focus on
    // fon.
    QTest::newRow("no phone") << ""
                              << "        "
                              << "Ana"
                              << "  /  " << missing << "fon";
    // 29/02 is accepted as a birthday, so the refusal here comes from the name made of spaces.
    QTest::newRow("name of spaces") << ""
                                    << "5550001 "
                                    << "   "
                                    << "29/02" << missing << "nom";
    QTest::newRow("phone taken, new") << ""
                                      << "5551111 "
                                      << "Ana"
                                      << "  /  "
                                      << "Fone já existente."
                                      << "fon";
    // Customer 2 keeping its record but taking customer 1's phone is refused as well.
    QTest::newRow("phone taken, stored") << "2"
                                         << "5551111 "
                                         << "Bia"
                                         << "  /  "
                                         << "Fone já existente."
                                         << "fon";
}

// r.cod is compared unchanged after the refusal: a refused new customer gets no code, unlike a
// refused new product.
void TestRegisterRules::customerRefusals() {
    QFETCH(QString, cod);
    QFETCH(QString, fon);
    QFETCH(QString, nom);
    QFETCH(QString, dia);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    RegisterWorld w;
    w.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Zeca"));
    w.addCustomer(2, QStringLiteral("5552222"), QStringLiteral("Bia"));
    CustomerRecord r = customer(fon, nom);
    r.cod = cod;
    r.dia = dia;
    const Answer a = CustomerRules(*w.db).save(r);
    QCOMPARE(a.status, Answer::Status::Refused);
    QCOMPARE(a.message, message);
    QCOMPARE(a.focus, focus);
    QCOMPARE(r.cod, cod);
    QCOMPARE(w.count(QStringLiteral("select * from clientes")), 2);
    QCOMPARE(w.count(QStringLiteral("select * from clientes where codigo=2 and fone='5552222'")), 1);
}

// storedCep and storedAniv are the values expected in the row; an empty optional means null.
void TestRegisterRules::customerStoredValues_data() {
    QTest::addColumn<QString>("cep");
    QTest::addColumn<QString>("dia");
    QTest::addColumn<std::optional<QString>>("storedCep");
    QTest::addColumn<std::optional<QDate>>("storedAniv");

    // Masks nobody has typed into store null for both cep and birthday.
    QTest::newRow("untouched masks") << "     -   "
                                     << "  /  " << std::optional<QString>() << std::optional<QDate>();
    QTest::newRow("filled") << "90000-123"
                            << "05/03" << std::optional<QString>("90000-123")
                            << std::optional<QDate>(QDate(2000, 3, 5));
    // The birthday is stored in a leap year, so 29/02 keeps its day, and a partly typed cep is
    // stored as typed instead of as null.
    QTest::newRow("29/02, partial cep")
        << "123  -   "
        << "29/02" << std::optional<QString>("123  -   ") << std::optional<QDate>(QDate(2000, 2, 29));
}

// The phone is stored as digits only: 555 1234 becomes 5551234.
void TestRegisterRules::customerStoredValues() {
    QFETCH(QString, cep);
    QFETCH(QString, dia);
    QFETCH(std::optional<QString>, storedCep);
    QFETCH(std::optional<QDate>, storedAniv);
    RegisterWorld w;
    CustomerRecord r = customer(QStringLiteral("555 1234"), QStringLiteral("Ana"));
    r.cep = cep;
    r.dia = dia;
    QVERIFY(CustomerRules(*w.db).save(r).done());
    auto row = w.db->query(QStringLiteral("select * from clientes where codigo=1"));
    QVERIFY(row.next());
    QCOMPARE(row.text(u"fone"), std::optional<QString>("5551234"));
    QCOMPARE(row.text(u"cep"), storedCep);
    QCOMPARE(row.date(u"data_aniv"), storedAniv);
    QCOMPARE(row.text(u"cidade"), std::optional<QString>(" "));
    QCOMPARE(row.text(u"endereco"), std::optional<QString>("Rua B, 2"));
}

// The customer's own phone is not a duplicate on the second save, which updates row 1 and stores
// the new city.
void TestRegisterRules::customerOwnPhoneAndSecondSave() {
    RegisterWorld w;
    CustomerRules rules(*w.db);
    CustomerRecord r = customer(QStringLiteral("5551234 "), QStringLiteral("Ana"));
    QVERIFY(rules.save(r).done());
    r.nom = QStringLiteral("Ana Souza");
    r.cid = QStringLiteral("Porto Alegre/RS");
    QVERIFY(rules.save(r).done());
    QCOMPARE(r.cod, QStringLiteral("1"));
    QCOMPARE(w.count(QStringLiteral("select * from clientes")), 1);
    const auto c = rules.find(1);
    QCOMPARE(c->nome, QStringLiteral("Ana Souza"));
    QCOMPARE(c->cidade, std::optional<QString>("Porto Alegre/RS"));
}

// addOrder(1, 9) leaves customer 1 with an order, so remove refuses it with HasOrders. A second
// remove of customer 2 finds nothing and reports removed as false.
void TestRegisterRules::customerDeletion() {
    RegisterWorld w;
    w.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Ana"));
    w.addCustomer(2, QStringLiteral("5552222"), QStringLiteral("Bia"));
    w.addOrder(1, 9);
    CustomerRules rules(*w.db);
    QCOMPARE(rules.deletionRefusal(QString()).message, QStringLiteral("Escolha o cliente a excluir."));
    const Removal refused = rules.remove(QStringLiteral("1"));
    QCOMPARE(refused.message, CustomerRules::HasOrders);
    QVERIFY(rules.find(1));
    const Removal removed = rules.remove(QStringLiteral("2"));
    QVERIFY(removed.done() && removed.removed);
    QVERIFY(!rules.find(2));
    QVERIFY(!rules.remove(QStringLiteral("2")).removed);
}

// Apostrophes in the name, address, district and city go through save and find unchanged, and
// cityList gives a single space first, then the cities stored.
void TestRegisterRules::customerQuotesAndFailure() {
    RegisterWorld w;
    w.addCity(QStringLiteral("Pão d'Água/MT"));
    CustomerRules rules(*w.db);
    CustomerRecord r = customer(QStringLiteral("5551234 "), QStringLiteral("Maria D'Ávila"));
    r.ende = QStringLiteral("Rua D'Ouro, 5");
    r.bai = QStringLiteral("Sant'Ana");
    r.cid = QStringLiteral("Pão d'Água/MT");
    QVERIFY(rules.save(r).done());
    const auto c = rules.find(1);
    QCOMPARE(c->nome, QStringLiteral("Maria D'Ávila"));
    QCOMPARE(c->endereco, QStringLiteral("Rua D'Ouro, 5"));
    QCOMPARE(c->bairro, QStringLiteral("Sant'Ana"));
    QCOMPARE(rules.cityList(), QStringList({" ", "Pão d'Água/MT"}));

    // With clientes broken, the update fails, a new customer keeps an empty code, and the deletion
    // fails, so the stored name stays.
    w.breakWrites(QStringLiteral("clientes"));
    r.nom = QStringLiteral("Outra");
    QCOMPARE(rules.save(r).status, Answer::Status::Failed);
    CustomerRecord fresh = customer(QStringLiteral("5559999 "), QStringLiteral("Nova"));
    const Answer a = rules.save(fresh);
    QCOMPARE(a.message, registerpattern::SaveFailed);
    QVERIFY(fresh.cod.isEmpty());
    QCOMPARE(rules.remove(QStringLiteral("1")).message, registerpattern::DeleteFailed);
    QCOMPARE(w.count(QStringLiteral("select * from clientes")), 1);
    QCOMPARE(rules.find(1)->nome, QStringLiteral("Maria D'Ávila"));
}

// An empty city is refused. cities() returns Canoas before Pão d'Água, not in the order they were
// added.
void TestRegisterRules::cityAdd() {
    RegisterWorld w;
    CityRules rules(*w.db);
    QCOMPARE(rules.add(QString()).message, QStringLiteral("Cidade/Estado deve ser preenchido."));
    QVERIFY(rules.add(QStringLiteral("Pão d'Água/MT")).done());
    QVERIFY(rules.add(QStringLiteral("Canoas/RS")).done());
    const Answer twice = rules.add(QStringLiteral("Pão d'Água/MT"));
    QCOMPARE(twice.status, Answer::Status::Refused);
    QCOMPARE(twice.message, QStringLiteral("Cidade/estado já cadastrado."));
    QCOMPARE(twice.focus, QStringLiteral("Text1"));
    QCOMPARE(rules.cities(), QStringList({"Canoas/RS", "Pão d'Água/MT"}));
}

void TestRegisterRules::cityRemoval_data() {
    QTest::addColumn<QString>("otherTable"); // a table other programs' files carry, if any
    QTest::addColumn<bool>("otherUses");
    QTest::addColumn<bool>("customerUses");
    QTest::addColumn<QString>("message");

    // An empty otherTable means no extra table is created.
    QTest::newRow("unused, file of this program") << "" << false << false << "";
    QTest::newRow("used by a customer") << "" << false << true << CityRules::UsedByCustomers;
    QTest::newRow("suppliers table, unused") << "fornecedores" << false << false << "";
    QTest::newRow("used by a supplier") << "fornecedores" << true << false << CityRules::UsedBySuppliers;
    QTest::newRow("customer checked first") << "fornecedores" << true << true << CityRules::UsedByCustomers;
    // A vendedores table is checked the same way, with its own message.
    QTest::newRow("used by a salesperson") << "vendedores" << true << false << CityRules::UsedBySalespeople;
}

// The rows without an extra table remove the city, so a missing table is not an error. When the
// table exists, a row naming the city blocks the removal.
void TestRegisterRules::cityRemoval() {
    QFETCH(QString, otherTable);
    QFETCH(bool, otherUses);
    QFETCH(bool, customerUses);
    QFETCH(QString, message);
    RegisterWorld w;
    const QString city = QStringLiteral("Pão d'Água/MT");
    w.addCity(city);
    w.addCity(QStringLiteral("Canoas/RS"));
    w.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Ana"), {},
                  customerUses ? city : QStringLiteral("Canoas/RS"));
    if (!otherTable.isEmpty()) {
        // The table name goes into the SQL through arg because a table name cannot be bound as a
        // parameter; it comes only from the data rows.
        w.db->exec(QStringLiteral("create table %1 (nome text, cidade text)").arg(otherTable));
        w.db->exec(QStringLiteral("insert into %1 (nome, cidade) values (?, ?)").arg(otherTable),
                   {QStringLiteral("X"), otherUses ? city : QStringLiteral("Canoas/RS")});
    }
    const Removal a = CityRules(*w.db).remove(city);
    if (message.isEmpty()) {
        QVERIFY(a.done());
        QVERIFY(a.removed);
        QCOMPARE(CityRules(*w.db).cities(), QStringList{"Canoas/RS"});
    } else {
        QCOMPARE(a.status, Answer::Status::Refused);
        QCOMPARE(a.message, message);
        QCOMPARE(CityRules(*w.db).cities().size(), 2);
    }
}

// With cidades broken, both add and remove fail, and the list still holds only Canoas/RS.
void TestRegisterRules::cityFailedWrites() {
    RegisterWorld w;
    w.addCity(QStringLiteral("Canoas/RS"));
    w.breakWrites(QStringLiteral("cidades"));
    CityRules rules(*w.db);
    QCOMPARE(rules.add(QStringLiteral("Esteio/RS")).status, Answer::Status::Failed);
    const Removal a = rules.remove(QStringLiteral("Canoas/RS"));
    QCOMPARE(a.status, Answer::Status::Failed);
    QCOMPARE(a.message, registerpattern::DeleteFailed);
    QCOMPARE(rules.cities(), QStringList{"Canoas/RS"});
}

// A mobile number with its area code is a key of eleven digits, kept as its digits alone.
void TestRegisterRules::customerKeyWithAreaCode() {
    RegisterWorld w;
    // Eleven digits fill the field with no space left over, and the digits are stored as typed.
    CustomerRecord r = customer(QStringLiteral("11987654321"), QStringLiteral("Ana"));
    QVERIFY(CustomerRules(*w.db).save(r).done());
    QCOMPARE(w.count(QStringLiteral("select * from clientes where fone='11987654321'")), 1);
    // The same digits typed again are the same key.
    CustomerRecord again = customer(QStringLiteral("11987654321"), QStringLiteral("Bia"));
    const Answer a = CustomerRules(*w.db).save(again);
    QCOMPARE(a.message, CustomerRules::DuplicatePhone);
}

void TestRegisterRules::productDescriptionsIgnoreCase_data() {
    QTest::addColumn<QString>("cod");
    QTest::addColumn<QString>("pro");
    QTest::addColumn<QString>("message"); // empty: stored

    const QString blank(8, QLatin1Char(' '));
    QTest::newRow("new, small letters") << blank << "pizza" << ProductRules::DuplicateNew;
    // Capitals with accents match Água mineral, so the case comparison covers accented letters.
    QTest::newRow("new, capitals with accents") << blank << "ÁGUA MINERAL" << ProductRules::DuplicateNew;
    QTest::newRow("new, typed code") << "9       "
                                     << "PIZZA" << ProductRules::DuplicateNew;
    // code(2) is Refrigerante, and renaming it to PIZZA clashes with product 1.
    QTest::newRow("existing, another's in capitals") << code(2) << "PIZZA" << ProductRules::DuplicateExisting;
    QTest::newRow("existing, another's accents in capitals")
        << code(1) << "ÁGUA MINERAL" << ProductRules::DuplicateExisting;
    // A product's own description in another case is no clash with itself, and it is saved.
    QTest::newRow("its own description in capitals") << code(1) << "PIZZA"
                                                     << "";
    // Only the letter case is set aside: another accent is another word.
    QTest::newRow("new, without the accent") << blank << "Agua mineral"
                                             << "";
}

// Afterwards the exact typed text is counted: a saved row carries the description as typed, and a
// refusal leaves no row with it.
void TestRegisterRules::productDescriptionsIgnoreCase() {
    QFETCH(QString, cod);
    QFETCH(QString, pro);
    QFETCH(QString, message);
    RegisterWorld w;
    w.addProduct(1, QStringLiteral("Pizza"), "20");
    w.addProduct(2, QStringLiteral("Refrigerante"), "6");
    w.addProduct(3, QStringLiteral("Água mineral"), "3");
    ProductRecord r = product(pro, QStringLiteral("5"), false, cod);
    const Answer a = ProductRules(*w.db).save(r);
    if (message.isEmpty()) {
        QVERIFY(a.done());
        QCOMPARE(w.count(QStringLiteral("select * from produtos where produto=?"), {pro}), 1);
        return;
    }
    QCOMPARE(a.status, Answer::Status::Refused);
    QCOMPARE(a.message, message);
    QCOMPARE(w.count(QStringLiteral("select * from produtos")), 3);
    QCOMPARE(w.count(QStringLiteral("select * from produtos where produto=?"), {pro}), 0);
}

void TestRegisterRules::customerPhoneAsTheDeskFindsIt_data() {
    QTest::addColumn<QString>("ddd");
    QTest::addColumn<QString>("cod");
    QTest::addColumn<QString>("fon");
    QTest::addColumn<bool>("duplicate");

    // Stored: customer 1 under 5133334444 (area code and number), customer 2 under
    // 998887777 (a local mobile number without its area code).
    QTest::newRow("same digits") << "51"
                                 << ""
                                 << "5133334444 " << true;
    // With 51 as the local area code, 33334444 is the same telephone as the stored 5133334444.
    QTest::newRow("without the local area code") << "51"
                                                 << ""
                                                 << "33334444   " << true;
    // 51998887777 is the stored 998887777 with the local area code in front.
    QTest::newRow("with the local area code") << "51"
                                              << ""
                                              << "51998887777" << true;
    // A stored customer taking another customer's number is refused in the same way as a new one.
    QTest::newRow("stored customer, another's number without area code") << "51"
                                                                         << "2"
                                                                         << "33334444   " << true;
    // Another area code makes another telephone, which is saved.
    QTest::newRow("another area code") << "51"
                                       << ""
                                       << "1133334444 " << false;
    QTest::newRow("another area code, local number") << "51"
                                                     << ""
                                                     << "11998887777" << false;
    // With no local area code set, no prefix is added or removed, so 33334444 is new.
    QTest::newRow("no local area code set") << ""
                                            << ""
                                            << "33334444   " << false;
    // Customer 1 saving its own number without the area code is no clash with itself.
    QTest::newRow("its own number written otherwise") << "51"
                                                      << "1"
                                                      << "33334444   " << false;
}

// The desk finds a customer by the number typed, with or without the local area code: two
// customers that one search would mix up are one telephone.
void TestRegisterRules::customerPhoneAsTheDeskFindsIt() {
    QFETCH(QString, ddd);
    QFETCH(QString, cod);
    QFETCH(QString, fon);
    QFETCH(bool, duplicate);
    RegisterWorld w;
    w.addCustomer(1, QStringLiteral("5133334444"), QStringLiteral("Ana"));
    w.addCustomer(2, QStringLiteral("998887777"), QStringLiteral("Bia"));
    CustomerRecord r = customer(fon, QStringLiteral("Caio"));
    r.cod = cod;
    // The local area code is passed to CustomerRules as a second argument; the other tests leave
    // it out.
    const Answer a = CustomerRules(*w.db, ddd).save(r);
    // Removing spaces gives the digits that would be stored: 33334444 followed by three spaces
    // becomes 33334444.
    const QString digits = QString(fon).remove(QLatin1Char(' '));
    if (duplicate) {
        QCOMPARE(a.status, Answer::Status::Refused);
        QCOMPARE(a.message, CustomerRules::DuplicatePhone);
        QCOMPARE(a.focus, QStringLiteral("fon"));
        // For a duplicate, only 5133334444 is already stored as typed, so the count is 1 there and
        // 0 for the other numbers.
        QCOMPARE(w.count(QStringLiteral("select * from clientes where fone=?"), {digits}),
                 digits == QLatin1String("5133334444") ? 1 : 0);
        QCOMPARE(w.count(QStringLiteral("select * from clientes where nome='Caio'")), 0);
    } else {
        QVERIFY(a.done());
        QCOMPARE(w.count(QStringLiteral("select * from clientes where fone=? and nome='Caio'"), {digits}), 1);
    }
}

void TestRegisterRules::codesRunOut_data() {
    QTest::addColumn<bool>("products"); // else customers
    QTest::addColumn<int>("highest");   // the highest code stored
    QTest::addColumn<QString>("cod");   // the record's code; empty for a new one
    QTest::addColumn<int>("given");     // the code stored; 0: refused

    // 99999999 is the last code that fits in eight positions, so it is still given.
    QTest::newRow("product, last code") << true << 99999998 << "" << 99999999;
    QTest::newRow("product, none left") << true << 99999999 << "" << 0;
    // A typed product code is used even when no new code is left.
    QTest::newRow("product, code typed") << true << 99999999 << "5" << 5;
    QTest::newRow("customer, last code") << false << 99999998 << "" << 99999999;
    QTest::newRow("customer, none left") << false << 99999999 << "" << 0;
    // A customer removed meanwhile is stored again under a new code.
    QTest::newRow("customer gone meanwhile, none left") << false << 99999999 << "5" << 0;
}

// The registers show a code in eight positions: a longer one would be cut on screen and then
// name another record.
void TestRegisterRules::codesRunOut() {
    QFETCH(bool, products);
    QFETCH(int, highest);
    QFETCH(QString, cod);
    QFETCH(int, given);
    RegisterWorld w;
    Answer a;
    QString shown;
    if (products) {
        w.addProduct(highest, QStringLiteral("Pizza"));
        // The code is padded to CodeWidth as the register's field would hold it; an empty cod pads
        // to all blanks, which is a new product.
        ProductRecord r = product(QStringLiteral("Suco"), QStringLiteral("5"), false,
                                  cod.leftJustified(registerpattern::CodeWidth, QLatin1Char(' ')));
        a = ProductRules(*w.db).save(r);
        // Product codes come back padded and are trimmed before being compared with the number;
        // customer codes are compared as they are.
        shown = r.cod.trimmed();
    } else {
        w.addCustomer(highest, QStringLiteral("5551111"), QStringLiteral("Ana"));
        CustomerRecord r = customer(QStringLiteral("5552222 "), QStringLiteral("Bia"));
        r.cod = cod;
        a = CustomerRules(*w.db).save(r);
        shown = r.cod;
    }
    const QString table = products ? QStringLiteral("produtos") : QStringLiteral("clientes");
    if (given) {
        QVERIFY(a.done());
        QCOMPARE(shown, QString::number(given));
        QCOMPARE(w.count(QStringLiteral("select * from %1 where codigo=?").arg(table), {given}), 1);
        QCOMPARE(w.count(QStringLiteral("select * from %1").arg(table)), 2);
    } else {
        QCOMPARE(a.status, Answer::Status::Refused);
        QCOMPARE(a.message, registerpattern::NoCodeLeft);
        // On refusal the record's code is unchanged: blank for the new product, 5 for the customer
        // that no longer exists.
        QCOMPARE(shown, cod);
        QCOMPARE(w.count(QStringLiteral("select * from %1").arg(table)), 1);
    }
}

void TestRegisterRules::cityDuplicatesIgnoreCase_data() {
    QTest::addColumn<QString>("cidade");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("small letters") << "canoas/rs" << true;
    // Accented capitals match too, so the comparison covers letters such as Ã and Á.
    QTest::newRow("capitals with accents") << "PÃO D'ÁGUA/MT" << true;
    QTest::newRow("mixed") << "pão D'água/mt" << true;
    // Dropping the accents gives a different city, which is added.
    QTest::newRow("without the accent") << "Pao d'Agua/MT" << false;
}

// The exact typed text is counted afterwards: a duplicate leaves no row with it, and a new city
// leaves one.
void TestRegisterRules::cityDuplicatesIgnoreCase() {
    QFETCH(QString, cidade);
    QFETCH(bool, duplicate);
    RegisterWorld w;
    w.addCity(QStringLiteral("Canoas/RS"));
    w.addCity(QStringLiteral("Pão d'Água/MT"));
    const Answer a = CityRules(*w.db).add(cidade);
    QCOMPARE(a.status, duplicate ? Answer::Status::Refused : Answer::Status::Done);
    if (duplicate)
        QCOMPARE(a.message, CityRules::Duplicate);
    QCOMPARE(w.count(QStringLiteral("select * from cidades where cidade=?"), {cidade}), duplicate ? 0 : 1);
    QCOMPARE(w.count(QStringLiteral("select * from cidades")), duplicate ? 2 : 3);
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough because these tests create
// no widgets.
QTEST_GUILESS_MAIN(TestRegisterRules)
#include "tst_registerrules.moc"
