/*
 * Opens the customer register dialog through its launcher inside a RegisterWorld, whose fake
 * opener and fake message box record what the dialog opens and says, next to a test database.
 * Fixture seeds two cities, and open passes the test body to the opener's onOpen hook, so each
 * check runs while the dialog is shown and active, before the launcher returns. The tests type
 * into fields with key events and click the dialog's buttons. They then compare the texts the fake
 * recorded, where focus landed, and the rows left in the clientes table; districtsMatching alone
 * calls DistrictCompleter::matching with no window.
 */
#include "cityregister.h"
#include "customerregister.h"
#include "districtcompleter.h"
#include "maskededit.h"
#include "registerfixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace varunda;

namespace {

// Used after tabs, refusals and button clicks to see which widget ended up with the keyboard
// focus.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Every entry in index order, so a whole list, including the blank first entry, is compared in one
// call.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The register opened the way the program opens it, shown and active while the test acts.
struct Fixture : RegisterWorld {
    // Added in reverse alphabetical order; layoutAndTabOrder expects Canoas/RS listed before Pão
    // d'Água/MT, so the combo's order does not follow insertion order.
    Fixture() {
        addCity(QStringLiteral("Pão d'Água/MT"));
        addCity(QStringLiteral("Canoas/RS"));
    }
    // Opens through the launcher; act runs while the window is up.
    void open(const QString& fone, const std::function<void(CustomerRegister&)>& act) {
        bool opened = false;
        fakes.opener.onOpen = [&](QDialog* d) {
            auto* w = qobject_cast<CustomerRegister*>(d);
            QVERIFY(w);
            d->activateWindow();
            // Waiting for activation makes the key clicks and focus checks in act reach this
            // dialog and not some other window.
            QVERIFY(QTest::qWaitForWindowActive(d));
            opened = true;
            act(*w);
        };
        CustomerRegisterOpener launcher;
        launcher.openCustomerRegister(fone);
        QVERIFY(opened);
        fakes.opener.onOpen = nullptr;
    }
    // Only a plain QLineEdit is selected, so the typed text replaces its content; a MaskedEdit is
    // left unselected and typing starts at its first position.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->setCursorPosition(0);
        if (!qobject_cast<MaskedEdit*>(field))
            field->selectAll();
        typeText(field, text);
    }
};

} // namespace

class TestCustomerRegister : public QObject {
    Q_OBJECT
private slots:
    void layoutAndTabOrder();
    void keyCaptionFromTheLogin();
    void openedFromTheDesk_data();
    void openedFromTheDesk();
    void saveTypedCustomer();
    void refusalsSetTheFocus_data();
    void refusalsSetTheFocus();
    void novoAndCancelar();
    void deletion_data();
    void deletion();
    void failedDeletionKeepsTheCustomer();
    void cityRegisterRebuildsTheList_data();
    void cityRegisterRebuildsTheList();
    void complement();
    void districtsMatching_data();
    void districtsMatching();
    void districtCompletion();
};

// Opened from the toolbar with no phone: checks the captions, the empty masks, field limits, label
// buddies and the full Tab order.
void TestCustomerRegister::layoutAndTabOrder() {
    Fixture f;
    f.open({}, [](CustomerRegister& w) {
        QCOMPARE(w.objectName(), QStringLiteral("cad_cli"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Cadastro de Clientes"));
        QCOMPARE(focused(), w.Command1);
        // The blank " " entry comes first and stands for "no city"; the seeded cities follow it.
        QCOMPARE(items(w.cid), QStringList({" ", "Canoas/RS", "Pão d'Água/MT"}));
        QCOMPARE(w.cid->currentText(), QStringLiteral(" "));
        // The phone mask is eleven blanks when empty, the CEP keeps its hyphen and the birthday
        // its slash.
        QCOMPARE(w.fon->text(), QStringLiteral("           "));
        QCOMPARE(w.cep->text(), QStringLiteral("     -   "));
        QCOMPARE(w.dia->text(), QStringLiteral("  /  "));
        QVERIFY(!w.cod->isEnabled());
        QCOMPARE(w.Command6->text(), QStringLiteral("C&idades"));
        QCOMPARE(w.nom->maxLength(), 40);
        QCOMPARE(w.ende->maxLength(), 40);
        QCOMPARE(w.comp->maxLength(), 60);
        QCOMPARE(w.bai->maxLength(), 20);

        // Each field mapped to its expected caption, trailing blanks included. take removes the
        // matched entries, so any key left over belongs to a field that no label has as buddy.
        QMap<QWidget*, QString> labels{
            {w.fon, "Fone:"},           {w.cod, "Código:"},       {w.nom, "Nome: "},
            {w.ende, "Endereço :"},     {w.comp, "Complemento:"}, {w.bai, "Bairro: "},
            {w.cid, "Cidade/Estado: "}, {w.cep, "CEP: "},         {w.dia, "Dia/mês Aniversário:"}};
        for (QLabel* label : w.findChildren<QLabel*>()) {
            if (labels.contains(label->buddy()))
                QCOMPARE(label->text(), labels.take(label->buddy()));
        }
        QVERIFY2(labels.isEmpty(), "every field has its label as buddy");

        const QList<QWidget*> order{w.Command1, w.fon,      w.nom,      w.ende,      w.comp,
                                    w.bai,      w.cep,      w.cid,      w.dia,       w.Command2,
                                    w.Command3, w.Command4, w.Command5, w.Command10, w.Command6};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), order[i]);
        }
    });
}

void TestCustomerRegister::keyCaptionFromTheLogin() {
    Fixture f;
    // Set before opening, so the caption beside the phone field comes from the session and not
    // from the dialog's default.
    session().keyCaption = QStringLiteral("Número:");
    f.open({}, [](CustomerRegister& w) {
        QCOMPARE(w.Label1->text(), QStringLiteral("Número:"));
        QCOMPARE(w.Label1->buddy(), w.fon);
    });
}

void TestCustomerRegister::openedFromTheDesk_data() {
    QTest::addColumn<bool>("clienteNovo");
    QTest::addColumn<QString>("fone");
    QTest::addColumn<QString>("shown");
    // The number shows padded to the mask's eleven places: "5551234" is seven digits, plus four
    // blanks.
    QTest::newRow("unregistered number") << true << "5551234"
                                         << "5551234    ";
    QTest::newRow("toolbar") << false << ""
                             << "           ";
}

void TestCustomerRegister::openedFromTheDesk() {
    QFETCH(bool, clienteNovo);
    QFETCH(QString, fone);
    QFETCH(QString, shown);
    Fixture f;
    session().cliente_novo = clienteNovo;
    f.open(fone, [&](CustomerRegister& w) {
        QCOMPARE(w.fon->text(), shown);
        // A new customer starts on the name, since the phone is already filled; the toolbar
        // opening starts on Command1.
        QCOMPARE(focused(), clienteNovo ? static_cast<QWidget*>(w.nom) : w.Command1);
        if (!clienteNovo)
            return;
        // The focus arriving on "&Novo" again moves on as well.
        QTest::keyClick(focused(), Qt::Key_Backtab);
        // Backtab from nom goes to fon and then to Command1, which passes focus on to nom again.
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(focused(), w.nom);
        typeText(w.nom, QStringLiteral("João D'Ávila"));
        w.Command2->click();
    });
    // Exactly one dialog opened, recorded under the dialog's object name.
    QCOMPARE(f.fakes.opener.opened, QStringList{"cad_cli"});
    if (clienteNovo) {
        QCOMPARE(f.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
        QCOMPARE(f.count(QStringLiteral("select * from clientes where fone=? and nome=?"),
                         {fone, QStringLiteral("João D'Ávila")}),
                 1);
    }
}

void TestCustomerRegister::saveTypedCustomer() {
    Fixture f;
    // With code 4 already stored, the customer saved below is expected to get code 5.
    f.addCustomer(4, QStringLiteral("99990000"), QStringLiteral("Bia"));
    f.open({}, [&](CustomerRegister& w) {
        f.type(w.fon, QStringLiteral("5551234"));
        f.type(w.nom, QStringLiteral("Maria D'Ávila"));
        f.type(w.ende, QStringLiteral("Rua D'Ouro, 5"));
        f.type(w.bai, QStringLiteral("Sant'Ana"));
        f.type(w.cep, QStringLiteral("90000123"));
        // Index 2 is "Pão d'Água/MT": the list is " ", "Canoas/RS", "Pão d'Água/MT".
        w.cid->setCurrentIndex(2);
        // "2902" fills the day/month mask as 29/02 and is stored as 2000-02-29; 2000 is a leap
        // year, so the date is valid.
        f.type(w.dia, QStringLiteral("2902"));
        w.Command2->click();
        QCOMPARE(f.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
        QCOMPARE(w.cod->text(), QStringLiteral("5"));
        QCOMPARE(w.nom->text(), QStringLiteral("Maria D'Ávila"));

        {
            auto stored =
                f.db->query(QStringLiteral("select cidade, data_aniv from clientes where codigo=5"));
            QVERIFY(stored.next());
            QCOMPARE(stored.text(u"cidade"), std::optional<QString>("Pão d'Água/MT"));
            QCOMPARE(stored.date(u"data_aniv"), std::optional<QDate>(QDate(2000, 2, 29)));
        }

        // A second save changes the same customer.
        w.cid->setCurrentIndex(0);
        // Select all and Backspace empty the mask back to "  /  ", which is saved as no birthday
        // at all.
        w.dia->setFocus();
        w.dia->selectAll();
        QTest::keyClick(w.dia, Qt::Key_Backspace);
        QCOMPARE(w.dia->text(), QStringLiteral("  /  "));
        w.Command2->click();
        QCOMPARE(w.cod->text(), QStringLiteral("5"));
    });
    // Two rows, Bia and Maria: the second save changed code 5 and added no row.
    QCOMPARE(f.count(QStringLiteral("select * from clientes")), 2);
    auto row = f.db->query(QStringLiteral("select * from clientes where codigo=5"));
    QVERIFY(row.next());
    QCOMPARE(row.text(u"fone"), std::optional<QString>("5551234"));
    QCOMPARE(row.text(u"endereco"), std::optional<QString>("Rua D'Ouro, 5"));
    QCOMPARE(row.text(u"bairro"), std::optional<QString>("Sant'Ana"));
    QCOMPARE(row.text(u"cep"), std::optional<QString>("90000-123"));
    // The blank entry is stored as the literal " ", while the emptied birthday is stored as null,
    // an empty optional.
    QCOMPARE(row.text(u"cidade"), std::optional<QString>(" "));
    QCOMPARE(row.date(u"data_aniv"), std::optional<QDate>());
}

void TestCustomerRegister::refusalsSetTheFocus_data() {
    QTest::addColumn<QString>("fon");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("dia");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // April has only 30 days, so 31/04 is refused and focus goes back to the birthday field.
    QTest::newRow("31/04") << "5559999"
                           << "Ana"
                           << "3104"
                           << "Dia/mês Aniv. inválido."
                           << "dia";
    QTest::newRow("no name") << "5559999"
                             << ""
                             << ""
                             << "Campos obrigatórios: Fone e Nome."
                             << "nom";
    QTest::newRow("no phone") << ""
                              << "Ana"
                              << ""
                              << "Campos obrigatórios: Fone e Nome."
                              << "fon";
    QTest::newRow("phone taken") << "5551111"
                                 << "Ana"
                                 << ""
                                 << "Fone já existente."
                                 << "fon";
    // The desk would find Rui under these digits, the local area code put in front.
    QTest::newRow("phone taken without the area code") << "33334444"
                                                       << "Ana"
                                                       << ""
                                                       << "Fone já existente."
                                                       << "fon";
}

void TestCustomerRegister::refusalsSetTheFocus() {
    QFETCH(QString, fon);
    QFETCH(QString, nom);
    QFETCH(QString, dia);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Fixture f;
    f.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Zeca"));
    // Rui's phone is the local area code "51" set below followed by "33334444", the digits the
    // last data row types without the code.
    f.addCustomer(2, QStringLiteral("5133334444"), QStringLiteral("Rui"));
    session().settings.ddd_local = QStringLiteral("51");
    f.open({}, [&](CustomerRegister& w) {
        f.type(w.fon, fon);
        f.type(w.nom, nom);
        f.type(w.dia, dia);
        w.Command2->setFocus();
        w.Command2->click();
        QCOMPARE(f.fakes.messages.texts(), QStringList{message});
        QCOMPARE(focused()->objectName(), focus);
        QVERIFY(w.cod->text().isEmpty());
        QCOMPARE(w.nom->text(), nom);
    });
    QCOMPARE(f.count(QStringLiteral("select * from clientes")), 2);
}

void TestCustomerRegister::novoAndCancelar() {
    Fixture f;
    f.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Zeca"), QStringLiteral("90000-123"),
                  QStringLiteral("Canoas/RS"), QDate(2000, 1, 2));
    f.open({}, [&](CustomerRegister& w) {
        // find returns something that is dereferenced here to get customer 1 with all its fields
        // filled.
        const auto zeca = *CustomerRules(*f.db).find(1);
        // Clear means empty text fields, masks back to their blanks and the blank city chosen.
        auto isClear = [&w] {
            return w.cod->text().isEmpty() && w.nom->text().isEmpty() && w.ende->text().isEmpty() &&
                   w.bai->text().isEmpty() && w.fon->text() == QLatin1String("           ") &&
                   w.cep->text() == QLatin1String("     -   ") &&
                   w.cid->currentText() == QLatin1String(" ") && w.dia->text() == QLatin1String("  /  ");
        };
        w.mostra(zeca);
        QVERIFY(!isClear());
        w.Command3->click();
        QVERIFY(isClear());
        w.mostra(zeca);
        // Clicked with the mouse, and afterwards focus is expected on the phone field, ready for a
        // new number.
        QTest::mouseClick(w.Command1, Qt::LeftButton);
        QVERIFY(isClear());
        QCOMPARE(focused(), w.fon);
    });
}

void TestCustomerRegister::deletion_data() {
    // The delete button is then clicked with no customer shown.
    QTest::addColumn<int>("code"); // 0: nothing loaded
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("deleted");

    const QString ask = QStringLiteral("Você confirma a exclusão?");
    // With nothing loaded only a prompt is shown; the queued answer goes unused.
    QTest::newRow("nothing loaded") << 0 << false << QStringList{"Escolha o cliente a excluir."} << false;
    QTest::newRow("answered no") << 2 << false << QStringList{ask} << false;
    QTest::newRow("has orders")
        << 1 << true << QStringList{ask, "Há pedido(s) com este cliente. Este cliente não pode ser excluído."}
        << false;
    QTest::newRow("deleted") << 2 << true << QStringList{ask} << true;
}

void TestCustomerRegister::deletion() {
    QFETCH(int, code);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, deleted);
    Fixture f;
    f.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Zeca"));
    f.addCustomer(2, QStringLiteral("5552222"), QStringLiteral("Maria D'Ávila"), {},
                  QStringLiteral("Pão d'Água/MT"));
    f.addOrder(1, 1);
    f.open({}, [&](CustomerRegister& w) {
        if (code)
            w.mostra(*CustomerRules(*f.db).find(code));
        f.fakes.messages.answers.enqueue(answer);
        w.Command4->click();
        QCOMPARE(f.fakes.messages.texts(), messages);
        // The code field is emptied only when the customer was deleted; with nothing loaded it was
        // empty from the start.
        QCOMPARE(w.cod->text().isEmpty(), deleted || !code);
    });
    QCOMPARE(f.count(QStringLiteral("select * from clientes")), deleted ? 1 : 2);
}

void TestCustomerRegister::failedDeletionKeepsTheCustomer() {
    Fixture f;
    f.addCustomer(2, QStringLiteral("5552222"), QStringLiteral("Bia"));
    // Writes to the clientes table fail from here until mendWrites.
    f.breakWrites(QStringLiteral("clientes"));
    f.open({}, [&](CustomerRegister& w) {
        w.mostra(*CustomerRules(*f.db).find(2));
        f.fakes.messages.answers.enqueue(true);
        // QTest fails the test if no warning matching this pattern is logged, so the failed delete
        // must report the database error.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disk I/O error")));
        w.Command4->click();
        // Reported as an error, and the shown customer, code 2 and name Bia, stays on screen.
        QCOMPARE(f.fakes.messages.lastText(), registerpattern::DeleteFailed);
        QCOMPARE(f.fakes.messages.log.last().kind, test::FakeMessages::Kind::Error);
        QCOMPARE(w.cod->text(), QStringLiteral("2"));
        QCOMPARE(w.nom->text(), QStringLiteral("Bia"));

        // Still usable once the file takes writes again.
        f.mendWrites(QStringLiteral("clientes"));
        f.type(w.nom, QStringLiteral("Beatriz"));
        w.Command2->click();
        QCOMPARE(f.fakes.messages.lastText(), QStringLiteral("Dados gravados com sucesso."));
    });
    QCOMPARE(CustomerRules(*f.db).find(2)->nome, QStringLiteral("Beatriz"));
}

void TestCustomerRegister::cityRegisterRebuildsTheList_data() {
    QTest::addColumn<QString>("stored");  // the customer's city in the file
    QTest::addColumn<QString>("chosen");  // the city chosen on screen
    QTest::addColumn<QString>("removed"); // the city removed in the cities register, if any
    QTest::addColumn<QString>("kept");    // the city shown, and saved, afterwards

    QTest::newRow("city kept") << "Canoas/RS"
                               << "Canoas/RS"
                               << ""
                               << "Canoas/RS";
    QTest::newRow("no city") << " "
                             << " "
                             << ""
                             << " ";
    QTest::newRow("another city chosen, not saved yet") << " "
                                                        << "Pão d'Água/MT"
                                                        << ""
                                                        << "Pão d'Água/MT";
    // A city no longer in the list still shows, so saving again keeps it.
    QTest::newRow("city no longer listed") << "Gravataí/RS"
                                           << "Gravataí/RS"
                                           << ""
                                           << "Gravataí/RS";
    QTest::newRow("chosen city removed") << " "
                                         << "Pão d'Água/MT"
                                         << "Pão d'Água/MT"
                                         << " ";
}

void TestCustomerRegister::cityRegisterRebuildsTheList() {
    QFETCH(QString, stored);
    QFETCH(QString, chosen);
    QFETCH(QString, removed);
    QFETCH(QString, kept);
    Fixture f;
    f.addCustomer(1, QStringLiteral("5551111"), QStringLiteral("Zeca"), {}, stored);
    f.open({}, [&](CustomerRegister& w) {
        w.mostra(*CustomerRules(*f.db).find(1));
        w.cid->setCurrentIndex(w.cid->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
        QCOMPARE(w.cid->currentText(), chosen);
        // Runs when Command6 opens the city register: adds "Alvorada/RS", removes a city if the
        // row names one (answering yes to the question), then clicks Command3.
        f.fakes.opener.onOpen = [&](QDialog* d) {
            auto* cad_cid = qobject_cast<CityRegister*>(d);
            QVERIFY(cad_cid);
            typeText(cad_cid->Text1, QStringLiteral("Alvorada/RS"));
            QTest::keyClick(cad_cid->Text1, Qt::Key_Return);
            if (!removed.isEmpty()) {
                cad_cid->List1->setCurrentItem(cad_cid->List1->findItems(removed, Qt::MatchExactly).value(0));
                f.fakes.messages.answers.enqueue(true);
                cad_cid->Command2->click();
            }
            cad_cid->Command3->click();
        };
        w.Command6->click();
        QCOMPARE(f.fakes.opener.opened.last(), QStringLiteral("cad_cid"));
        // Expected list after the rebuild: blank, then the three cities in order. The removed city
        // is dropped (removeOne of "" does nothing), and a kept city missing from the table, such
        // as "Gravataí/RS", is added at the end.
        QStringList listed{" ", "Alvorada/RS", "Canoas/RS", "Pão d'Água/MT"};
        listed.removeOne(removed);
        if (!listed.contains(kept))
            listed << kept;
        QCOMPARE(items(w.cid), listed);
        QCOMPARE(w.cid->currentText(), kept);

        w.Command2->click();
        QCOMPARE(f.fakes.messages.lastText(), QStringLiteral("Dados gravados com sucesso."));
    });
    // For "chosen city removed" the unsaved choice falls back to the blank, so " " is what gets
    // stored.
    QCOMPARE(CustomerRules(*f.db).find(1)->cidade, std::optional<QString>(kept));
    QVERIFY(f.fakes.messages.unexpectedQuestions.isEmpty());
}

// Typed, kept to its 60 characters, stored, shown again by the lookup and emptied by "Novo".
void TestCustomerRegister::complement() {
    Fixture f;
    const QString typed =
        QStringLiteral("Apartamento 1203 bloco B, ao lado da padaria do Seu Manoel, portão");
    // Makes sure the text really exceeds the limit, so the truncation is tested.
    QVERIFY(typed.size() > 60);
    f.open({}, [&](CustomerRegister& w) {
        f.type(w.fon, QStringLiteral("5551234"));
        f.type(w.nom, QStringLiteral("Ana"));
        f.type(w.ende, QStringLiteral("Rua A, 1"));
        // f.type leaves focus on ende, and one Tab must reach comp, the next field in the Tab
        // order.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), w.comp);
        typeText(w.comp, typed);
        // The 60-character limit cuts off the typed keys, and exactly the first 60 characters are
        // saved.
        QCOMPARE(w.comp->text(), typed.left(60));
        w.Command2->click();
        QCOMPARE(f.fakes.messages.texts(), QStringList{"Dados gravados com sucesso."});
        QCOMPARE(f.count(QStringLiteral("select * from clientes where complemento=?"), {typed.left(60)}), 1);

        // Changed on a second save, read back by the lookup's fill.
        f.type(w.comp, QStringLiteral("Casa amarela"));
        w.Command2->click();
        QCOMPARE(f.count(QStringLiteral("select * from clientes where complemento='Casa amarela'")), 1);
        w.Command1->click();
        QVERIFY(w.comp->text().isEmpty());
        // The first customer saved into an empty table is expected to get code 1.
        const auto stored = CustomerRules(*f.db).find(1);
        QVERIFY(stored);
        QCOMPARE(stored->complemento, QStringLiteral("Casa amarela"));
        w.mostra(*stored);
        QCOMPARE(w.comp->text(), QStringLiteral("Casa amarela"));
        // Emptied, it is stored empty.
        w.comp->clear();
        w.Command2->click();
        // An emptied complement is stored as an empty string, not as null.
        QCOMPARE(f.count(QStringLiteral("select * from clientes where complemento=''")), 1);
    });
    // One row: every save in this test changed the same customer.
    QCOMPARE(f.count(QStringLiteral("select * from clientes")), 1);
}

void TestCustomerRegister::districtsMatching_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("accents and case ignored") << "sao" << QStringList{"São João", "Vila São José"};
    QTest::newRow("capitals with accents") << "SÃO J" << QStringList{"São João", "Vila São José"};
    QTest::newRow("start of a later word") << "jo" << QStringList{"São João", "Vila São José"};
    QTest::newRow("two words") << "vila sao" << QStringList{"Vila São José"};
    QTest::newRow("doubled blanks") << "  sao   joao " << QStringList{"São João"};
    QTest::newRow("cedilla") << "ACU" << QStringList{"Açude"};
    QTest::newRow("inside a word is no start") << "ao" << QStringList{};
    QTest::newRow("nothing typed") << "  " << QStringList{};
    QTest::newRow("no such district") << "Centro" << QStringList{};
}

// matching ignores case and accents, matches the start of any word, needs every typed word to
// match, skips extra blanks and keeps the districts in their given order; "ao" starts no word, so
// nothing is offered.
void TestCustomerRegister::districtsMatching() {
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    const QStringList districts{QStringLiteral("Açude"), QStringLiteral("Boa Vista"),
                                QStringLiteral("São João"), QStringLiteral("Vila São José")};
    QCOMPARE(DistrictCompleter::matching(districts, typed), offered);
}

// Typing in Bairro offers the registered districts; one picked fills the field, and a
// district that is not registered is saved as typed.
void TestCustomerRegister::districtCompletion() {
    Fixture f;
    // Registered districts live in bairros along with a fee; the completer's list is read from
    // these rows.
    f.db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
               {QStringLiteral("São João"), Money::fromRaw(50000)});
    f.db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
               {QStringLiteral("Boa Vista"), Money::fromRaw(40000)});
    f.open({}, [&](CustomerRegister& w) {
        // The completer belongs to the bairros widget, and the Bairro field uses that same
        // completer.
        QCompleter* completer = w.bairros->completer();
        QCOMPARE(w.bai->completer(), completer);
        f.type(w.fon, QStringLiteral("5551234"));
        f.type(w.nom, QStringLiteral("Ana"));
        w.bai->setFocus();
        // "sao" matches only "São João" of the two registered districts, and the popup shows it.
        QTest::keyClicks(w.bai, QStringLiteral("sao"));
        QAbstractItemModel* offered = completer->completionModel();
        QCOMPARE(offered->rowCount(), 1);
        QCOMPARE(offered->index(0, 0).data().toString(), QStringLiteral("São João"));
        QVERIFY(completer->popup()->isVisible());
        // Picked from the list with the keyboard.
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QCOMPARE(w.bai->text(), QStringLiteral("São João"));
        w.Command2->click();
        QCOMPARE(
            f.count(QStringLiteral("select * from clientes where bairro=?"), {QStringLiteral("São João")}),
            1);

        // A district with no fee of its own: nothing offered, saved all the same.
        f.type(w.bai, QStringLiteral("Vila Nova"));
        // Either no popup is shown or it offers nothing for a district with no row in bairros.
        QVERIFY(!completer->popup()->isVisible() || completer->completionModel()->rowCount() == 0);
        w.Command2->click();
    });
    // Both saves succeeded, and the second stored "Vila Nova" as typed.
    QCOMPARE(f.fakes.messages.texts(),
             (QStringList{"Dados gravados com sucesso.", "Dados gravados com sucesso."}));
    QCOMPARE(f.count(QStringLiteral("select * from clientes where bairro='Vila Nova'")), 1);
}

QTEST_MAIN(TestCustomerRegister)
#include "tst_customerregister.moc"
