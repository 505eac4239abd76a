// Typed work in the registers and the settings is never thrown away unasked.
#include "changeguard.h"
#include "registerfixture.h"
#include "registerwindows.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

using Button = test::FakeMessages::Button;

namespace {

// What each window is given to type, and the query that finds it stored.
QList<Typing> typingFor(Window w) {
    switch (w) {
    case Window::Products:
        return {{"pro", QStringLiteral("Gás P45")}, {"val_ven", QStringLiteral("420,00")}};
    case Window::Customers:
        return {{"fon", QStringLiteral("5551234")},
                {"nom", QStringLiteral("Ana Souza")},
                {"ende", QStringLiteral("Rua B, 2")}};
    case Window::Cities:
        return {{"Text1", QStringLiteral("Pelotas/RS")}};
    case Window::Districts:
        return {{"bairro", QStringLiteral("Centro")}, {"taxa", QStringLiteral("5,00")}};
    case Window::Deliverers:
        return {{"nome", QStringLiteral("Beto")}};
    case Window::Users:
        return {{"usu", QStringLiteral("maria")}, {"sen", QStringLiteral("abc123")}};
    case Window::StockEntry:
        return {{"qua", QStringLiteral("3")}};
    case Window::Settings:
        return {{"lin1", QStringLiteral("Gás do Zé")}, {"pix_nome", QStringLiteral("Jose")}};
    }
    return {};
}

QString storedQuery(Window w) {
    switch (w) {
    case Window::Products:
        return QStringLiteral("select * from produtos where produto='Gás P45'");
    case Window::Settings:
        return QStringLiteral("select * from geral where linha1='Gás do Zé' or pix_nome='Jose'");
    default:
        return QStringLiteral("select * from ") + tableOf(w);
    }
}

const std::pair<const char*, Window> Windows[] = {
    {"products", Window::Products},      {"customers", Window::Customers},   {"cities", Window::Cities},
    {"districts", Window::Districts},    {"deliverers", Window::Deliverers}, {"users", Window::Users},
    {"stock entry", Window::StockEntry}, {"settings", Window::Settings}};

void addWindows() {
    QTest::addColumn<Window>("window");
    for (const auto& [name, w] : Windows)
        QTest::newRow(name) << w;
}

// Every window closed each way.
void addWindowsAndWays() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<Way>("way");
    const std::pair<const char*, Way> ways[] = {
        {"Esc", Way::Esc}, {"Fechar", Way::Fechar}, {"window close", Way::WindowClose}};
    for (const auto& [windowName, w] : Windows) {
        for (const auto& [wayName, way] : ways)
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(windowName), QLatin1String(wayName))))
                << w << way;
    }
}

} // namespace

class TestDiscardChanges : public QObject {
    Q_OBJECT
private slots:
    void changedAsks_data();
    void changedAsks();
    void unchangedClosesAtOnce_data();
    void unchangedClosesAtOnce();
    void storedClosesAtOnce_data();
    void storedClosesAtOnce();
    void clearedClosesAtOnce();
    void loadedRecordClosesAtOnce();
    void anotherRowAsks_data();
    void anotherRowAsks();
    void customerRegisterFromTheDesk();
    void programEndClosesWithoutAsking();
};

void TestDiscardChanges::changedAsks_data() {
    addWindowsAndWays();
}

// Changed fields: the question, "Não" (the default) keeps the window and every value typed,
// "Sim" closes it with nothing stored.
void TestDiscardChanges::changedAsks() {
    QFETCH(Window, window);
    QFETCH(Way, way);
    World w;
    const int before = w.count(storedQuery(window));
    w.open(window);
    const QList<Typing> typing = typingFor(window);
    w.type(typing);

    w.close(way, window);
    QCOMPARE(w.fakes.messages.texts(), QStringList{ChangeGuard::Question});
    QCOMPARE(w.fakes.messages.log.first().defaultButton, Button::No);
    QVERIFY(w.window->isVisible());
    // A masked field keeps its blanks after what was typed.
    for (const Typing& t : typing)
        QCOMPARE(w.field(t.field)->text().trimmed(), t.text);

    w.fakes.messages.answers.enqueue(true);
    w.close(way, window);
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.fakes.messages.texts(), (QStringList{ChangeGuard::Question, ChangeGuard::Question}));
    QCOMPARE(w.fakes.messages.unexpectedQuestions, QStringList{ChangeGuard::Question});
    QCOMPARE(w.count(storedQuery(window)), before);
}

void TestDiscardChanges::unchangedClosesAtOnce_data() {
    addWindowsAndWays();
}

void TestDiscardChanges::unchangedClosesAtOnce() {
    QFETCH(Window, window);
    QFETCH(Way, way);
    World w;
    w.open(window);
    w.close(way, window);
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.fakes.messages.texts(), QStringList());
}

void TestDiscardChanges::storedClosesAtOnce_data() {
    addWindows();
}

// What was just stored is no typing to lose; typing again after the save is.
void TestDiscardChanges::storedClosesAtOnce() {
    QFETCH(Window, window);
    World w;
    const int before = w.count(storedQuery(window));
    w.open(window);
    if (window == Window::StockEntry)
        static_cast<StockEntry*>(w.window.get())->pro->setCurrentIndex(1);
    w.type(typingFor(window));
    w.saveButton(window)->click();
    // The city register adds without a word.
    QCOMPARE(w.kinds(), window == Window::Cities ? QList<Kind>{} : QList<Kind>{Kind::Information});
    QCOMPARE(w.count(storedQuery(window)), before + 1);

    // Typed again: asked, and "Não" keeps it.
    const Typing first = typingFor(window).first();
    QLineEdit* f = w.field(first.field);
    f->setFocus();
    typeText(f, QStringLiteral("1"));
    QTest::keyClick(f, Qt::Key_Escape);
    QCOMPARE(w.fakes.messages.lastText(), ChangeGuard::Question);
    QVERIFY(w.window->isVisible());
    f->backspace();
    if (window == Window::Cities)
        f->clear(); // the city added leaves the field empty
    w.fakes.messages.clear();
    QTest::keyClick(f, Qt::Key_Escape);
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.fakes.messages.texts(), QStringList());
}

// "Novo" and "Cancelar" clear the fields on purpose: nothing is left to ask about.
void TestDiscardChanges::clearedClosesAtOnce() {
    for (const char* button : {"Command1", "Command3"}) {
        World w;
        w.open(Window::Products);
        w.type(typingFor(Window::Products));
        w.window->findChild<QPushButton*>(QLatin1String(button))->click();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY2(!w.window->isVisible(), button);
        QCOMPARE(w.fakes.messages.texts(), QStringList());
        QCOMPARE(w.count(storedQuery(Window::Products)), 0);
    }
}

// A record chosen in the list is what is stored: closing asks nothing; a change to it does.
void TestDiscardChanges::loadedRecordClosesAtOnce() {
    World w;
    w.db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"),
               {QStringLiteral("Centro"), Money::fromUnits(5)});
    w.open(Window::Districts);
    auto* cad_bai = static_cast<DistrictRegister*>(w.window.get());
    cad_bai->lista->setCurrentCell(0, 0);
    QCOMPARE(cad_bai->bairro->text(), QStringLiteral("Centro"));
    cad_bai->taxa->setFocus();
    cad_bai->taxa->selectAll();
    typeText(cad_bai->taxa, QStringLiteral("0"));
    QTest::keyClick(cad_bai->taxa, Qt::Key_Escape);
    QCOMPARE(w.fakes.messages.texts(), QStringList{ChangeGuard::Question});
    QCOMPARE(cad_bai->taxa->text(), QStringLiteral("0"));
    w.fakes.messages.answers.enqueue(true);
    QTest::keyClick(cad_bai->taxa, Qt::Key_Escape);
    QVERIFY(!cad_bai->isVisible());
    // The fee every order of the district takes stays as it was.
    QCOMPARE(w.count(QStringLiteral("select * from bairros where taxa=?"), {Money::fromUnits(5)}), 1);
}

void TestDiscardChanges::anotherRowAsks_data() {
    QTest::addColumn<Window>("window");
    QTest::newRow("districts") << Window::Districts;
    QTest::newRow("deliverers") << Window::Deliverers;
}

// A row chosen in the list over typed fields asks first: "Não" keeps what was typed and the
// row before, "Sim" shows the row chosen. Nothing is stored either way.
void TestDiscardChanges::anotherRowAsks() {
    QFETCH(Window, window);
    World w;
    w.db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?), (?, ?)"),
               {QStringLiteral("Centro"), Money::fromUnits(5), QStringLiteral("Porto"), Money::fromUnits(8)});
    w.db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (?, ?, ?), (?, ?, ?)"),
               {1, QStringLiteral("Ana"), true, 2, QStringLiteral("Beto"), true});
    const QString before = QStringLiteral("select * from ") + tableOf(window);
    const int rows = w.count(before);
    w.open(window);
    auto* list = w.window->findChild<QTableWidget*>(QStringLiteral("lista"));
    QVERIFY(list);
    list->setCurrentCell(0, 0);
    QLineEdit* edited = w.field(window == Window::Districts ? "taxa" : "nome");
    const QString shown = edited->text();
    edited->setFocus();
    edited->selectAll();
    typeText(edited, QStringLiteral("1"));
    list->setFocus();
    const QString typed = edited->text(); // the fee shows in money form once left

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.fakes.messages.texts(), QStringList{ChangeGuard::Question});
    QCOMPARE(w.fakes.messages.log.first().defaultButton, Button::No);
    QTRY_COMPARE(list->currentRow(), 0);
    QCOMPARE(edited->text(), typed);

    w.fakes.messages.answers.enqueue(true);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(edited->text() != typed);
    QVERIFY(edited->text() != shown);
    // What is shown now is the stored row: closing asks nothing more.
    w.fakes.messages.clear();
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.count(before), rows);
    QCOMPARE(w.count(QStringLiteral("select * from bairros where taxa=?"), {Money::fromUnits(1)}), 0);
    QCOMPARE(w.count(QStringLiteral("select * from entregadores where nome='1'")), 0);
}

// The desk opens the register with the unknown number typed in: that alone closes at once;
// a name typed after it is asked about.
void TestDiscardChanges::customerRegisterFromTheDesk() {
    for (const bool typeName : {false, true}) {
        World w;
        bool visibleAfterNao = false;
        QString nameAfterNao;
        w.fakes.opener.onOpen = [&](QDialog* d) {
            auto* cad_cli = static_cast<CustomerRegister*>(d);
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            QCOMPARE(cad_cli->fon->text().trimmed(), QStringLiteral("5559999"));
            if (typeName) {
                cad_cli->nom->setFocus();
                typeText(cad_cli->nom, QStringLiteral("Ana"));
                QTest::keyClick(cad_cli->nom, Qt::Key_Escape);
                visibleAfterNao = d->isVisible();
                nameAfterNao = cad_cli->nom->text();
                w.fakes.messages.answers.enqueue(true);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        };
        CustomerRegisterOpener(nullptr).openCustomerRegister(QStringLiteral("5559999"));
        QCOMPARE(w.fakes.opener.opened, QStringList{"cad_cli"});
        if (typeName) {
            QVERIFY(visibleAfterNao);
            QCOMPARE(nameAfterNao, QStringLiteral("Ana"));
            QCOMPARE(w.fakes.messages.texts(), (QStringList{ChangeGuard::Question, ChangeGuard::Question}));
        } else {
            QCOMPARE(w.fakes.messages.texts(), QStringList());
        }
        QCOMPARE(w.count(QStringLiteral("select * from clientes")), 0);
    }
}

// The program ending (a lost database) closes every window: nothing is asked then.
void TestDiscardChanges::programEndClosesWithoutAsking() {
    World w;
    w.open(Window::Customers);
    w.type(typingFor(Window::Customers));
    Services::programEnd().end(1);
    w.window->close();
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.fakes.messages.texts(), QStringList());
    QCOMPARE(w.count(storedQuery(Window::Customers)), 0);
}

QTEST_MAIN(TestDiscardChanges)
#include "tst_discardchanges.moc"
