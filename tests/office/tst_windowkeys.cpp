// Every window of the program, walked for its keys: each push button has an Alt letter of its
// own in the window (or a key it names), each combo and spin box is named by its label, and
// lists take Home and End to their first and last rows.
#include "backupwindow.h"
#include "changeguard.h"
#include "cityregister.h"
#include "customerregister.h"
#include "database.h"
#include "delivererregister.h"
#include "deliveryboard.h"
#include "districtregister.h"
#include "fakes.h"
#include "loginwindow.h"
#include "lookupdialog.h"
#include "mainwindow.h"
#include "ordermaintenance.h"
#include "productregister.h"
#include "reportpages.h"
#include "reportpreview.h"
#include "reportwindow.h"
#include "session.h"
#include "settingswindow.h"
#include "settlementwindow.h"
#include "stockentry.h"
#include "testdb.h"
#include "userregister.h"
#include "widgets.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>
#include <functional>
#include <memory>

using namespace varunda;

namespace {

using Factory = std::function<std::unique_ptr<QWidget>()>;

// Blank pages enough to turn.
class BlankPages final : public ReportPages {
public:
    // Pages for a preview with nothing on them, enough to test turning pages.
    explicit BlankPages(int count) : count_(count) {}
    int pageCount() const override { return count_; }
    // A fixed page size; paintPage draws nothing and plainText is empty, so only the page count
    // matters.
    QSizeF pageSize() const override { return {700, 1000}; }
    void paintPage(QPainter&, int) const override {}
    QString plainText() const override { return {}; }

private:
    int count_;
};

// A preview of blank pages on A4 portrait with 12 mm margins, used both as a window row and in
// previewKeys.
std::unique_ptr<ReportPreview> preview(int pages) {
    return std::make_unique<ReportPreview>(std::make_shared<BlankPages>(pages),
                                           QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                       {12, 12, 12, 12}, QPageLayout::Millimeter),
                                           QStringLiteral("Varunda - Relatório de Vendas"));
}

// Every test builds World before opening a window, so the fake services, the database and the
// session's rights are set first.
struct World {
    test::FakeServices fakes;
    std::shared_ptr<db::Database> db = test::createProgramDatabase();

    World() {
        session().rights.ped = true;
        session().rights.etg = true;
    }
};

// The Alt letter of a caption ("C&ancelar": Alt+A), empty when it has none.
QKeySequence altLetter(const QString& caption) {
    // QKeySequence::mnemonic gives Alt plus the letter after a single "&" and an empty sequence
    // when there is none; "&&" stands for a literal ampersand and gives no letter.
    return QKeySequence::mnemonic(caption);
}

// The widgets of the window itself, not of a window opened over it.
template <typename T> QList<T*> own(QWidget* window) {
    QList<T*> out;
    for (T* w : window->findChildren<T*>()) {
        if (w->window() == window)
            out << w;
    }
    return out;
}

QString describe(const QKeySequence& key) {
    // PortableText gives the same key name on any platform, for failure messages.
    return key.toString(QKeySequence::PortableText);
}

} // namespace

// QFETCH needs the Factory type registered with the meta-type system to be carried in a data
// column.
Q_DECLARE_METATYPE(Factory)

class TestWindowKeys : public QObject {
    Q_OBJECT
private slots:
    void everyButtonHasItsKey_data();
    void everyButtonHasItsKey();
    void boxesAreNamedByTheirLabels_data();
    void boxesAreNamedByTheirLabels();
    void previewKeys();
    void listsTakeHomeAndEnd_data();
    void listsTakeHomeAndEnd();
    void lookupEndReadsTheWholeList();
    void labelNames_data();
    void labelNames();
};

namespace {

// Every window the program opens, the desk and the login included.
void addWindows() {
    // Each row holds a factory rather than a window, so every test run builds a fresh window,
    // owned by the unique_ptr that open() returns.
    QTest::addColumn<Factory>("open");
    QTest::newRow("cad_pro") << Factory([] { return std::make_unique<ProductRegister>(nullptr); });
    QTest::newRow("cad_cli") << Factory([] { return std::make_unique<CustomerRegister>(); });
    QTest::newRow("cad_cid") << Factory([] { return std::make_unique<CityRegister>(); });
    QTest::newRow("cad_bai") << Factory([] { return std::make_unique<DistrictRegister>(); });
    QTest::newRow("cad_ent") << Factory([] { return std::make_unique<DelivererRegister>(); });
    QTest::newRow("cad_usu") << Factory([] { return std::make_unique<UserRegister>(); });
    QTest::newRow("ent") << Factory([] { return std::make_unique<StockEntry>(); });
    QTest::newRow("con") << Factory([] { return std::make_unique<SettingsWindow>(nullptr); });
    QTest::newRow("rel") << Factory([] { return std::make_unique<ReportWindow>(); });
    QTest::newRow("cons_ped") << Factory([] { return std::make_unique<OrderMaintenance>(nullptr); });
    QTest::newRow("acerto") << Factory([] { return std::make_unique<SettlementWindow>(); });
    QTest::newRow("entregas") << Factory([] { return std::make_unique<DeliveryBoard>(); });
    QTest::newRow("entregador") << Factory([] {
        // The picker gets a list of one deliverer, so it has something to show.
        return std::make_unique<DelivererPicker>(QList<Deliverer>{{1, QStringLiteral("Zeca")}}, nullptr,
                                                 QStringLiteral("Entregador:"));
    });
    QTest::newRow("cons_pro") << Factory([] {
        // Lookups read the session's database; the callback accepts every chosen code.
        return std::make_unique<LookupDialog>(LookupDialog::products(), *session().base_dados,
                                              [](std::int64_t) { return true; });
    });
    QTest::newRow("cons_cli") << Factory([] {
        return std::make_unique<LookupDialog>(LookupDialog::customers(), *session().base_dados,
                                              [](std::int64_t) { return true; });
    });
    QTest::newRow("preview") << Factory([]() -> std::unique_ptr<QWidget> { return preview(3); });
    QTest::newRow("bac") << Factory([] { return std::make_unique<BackupWindow>(nullptr); });
    QTest::newRow("acesso") << Factory(
        [] { return std::make_unique<LoginWindow>([]() -> DeskWindow* { return nullptr; }); });
    QTest::newRow("principal") << Factory([] { return std::make_unique<MainWindow>(); });
}

} // namespace

void TestWindowKeys::everyButtonHasItsKey_data() {
    addWindows();
}

// A push button is reached by its Alt letter, or by a key it names (the three "Fechar" of the
// reports, the board's letters); no two buttons share a letter, nor does a button take the
// letter of a label, a check box, a choice or a frame of its window.
void TestWindowKeys::everyButtonHasItsKey() {
    // The fake services and rights are set up before the window is built, since World is declared
    // before open() is called.
    QFETCH(Factory, open);
    World w;
    const std::unique_ptr<QWidget> window = open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QList<QPushButton*> buttons = own<QPushButton>(window.get());
    // The preview's buttons are its bar's, walked by their own test.
    QVERIFY(!buttons.isEmpty() || qobject_cast<ReportPreview*>(window.get()));
    QHash<QKeySequence, QString> letters;   // Alt letter: the caption that has it
    QHash<QKeySequence, QString> namedKeys; // key named by a button: its caption
    for (QPushButton* button : buttons) {
        const QString caption = button->text();
        const QKeySequence letter = altLetter(caption);
        // A button must have an Alt letter, a key found by documentedKey, or both; a button with
        // neither fails.
        const QKeySequence named = documentedKey(button);
        QVERIFY2(!letter.isEmpty() || !named.isEmpty(), qPrintable(caption + QStringLiteral(" has no key")));
        if (!letter.isEmpty()) {
            // Two push buttons with one Alt letter fail, naming both captions and the letter.
            QVERIFY2(!letters.contains(letter),
                     qPrintable(QStringLiteral("%1 and %2 share %3")
                                    .arg(caption, letters.value(letter), describe(letter))));
            letters.insert(letter, caption);
        }
        if (!named.isEmpty()) {
            // Several "Fechar" of one window may share their key: they do the same.
            QVERIFY2(!namedKeys.contains(named) || namedKeys.value(named) == caption,
                     qPrintable(caption + QStringLiteral(" and ") + namedKeys.value(named)));
            namedKeys.insert(named, caption);
            // The tooltip must spell the named key in the platform's own text, so the user can
            // find it.
            QVERIFY2(button->toolTip().contains(named.toString(QKeySequence::NativeText)),
                     qPrintable(caption + QStringLiteral(" does not name its key")));
        }
    }
    QStringList others;
    // Only labels with a buddy are taken: a label's letter does nothing without one.
    for (QLabel* label : own<QLabel>(window.get())) {
        if (label->buddy())
            others << label->text();
    }
    // Check boxes and radio buttons have letters of their own; push buttons are already in
    // letters.
    for (QAbstractButton* button : own<QAbstractButton>(window.get())) {
        if (!qobject_cast<QPushButton*>(button))
            others << button->text();
    }
    for (QGroupBox* frame : own<QGroupBox>(window.get()))
        others << frame->title();
    // These captions are checked against the push buttons' letters only, not against each other.
    for (const QString& caption : others) {
        const QKeySequence letter = altLetter(caption);
        QVERIFY2(
            letter.isEmpty() || !letters.contains(letter),
            qPrintable(
                QStringLiteral("%1 and %2 share %3").arg(caption, letters.value(letter), describe(letter))));
    }
}

void TestWindowKeys::boxesAreNamedByTheirLabels_data() {
    addWindows();
}

// A screen reader says "Cidade/Estado: Pelotas/RS", not only the city.
void TestWindowKeys::boxesAreNamedByTheirLabels() {
    QFETCH(Factory, open);
    World w;
    const std::unique_ptr<QWidget> window = open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QHash<QWidget*, QString> labelled;
    for (QLabel* label : own<QLabel>(window.get())) {
        // Maps each box to the text of the label that names it, to compare with its accessible
        // name.
        if (label->buddy())
            labelled.insert(label->buddy(), label->text());
    }
    QList<QWidget*> boxes;
    for (QComboBox* box : own<QComboBox>(window.get()))
        boxes << box;
    for (QAbstractSpinBox* box : own<QAbstractSpinBox>(window.get()))
        boxes << box;
    for (QWidget* box : boxes) {
        // A hidden list that follows a shown one (the codes beside the names) is never read.
        if (!box->isVisibleTo(window.get()))
            continue;
        const QString name = box->objectName();
        // Every shown combo or spin box needs an accessible name; where a label names the box,
        // that name must be the label's text as labelName cleans it.
        QVERIFY2(!box->accessibleName().isEmpty(), qPrintable(name + QStringLiteral(" has no name")));
        if (labelled.contains(box))
            QCOMPARE(box->accessibleName(), labelName(labelled.value(box)));
    }
}

// Ctrl+S saves a PDF, Ctrl+P prints, every button of the bar names its key; the page keys
// turn the pages from the pages and from the page number alike.
void TestWindowKeys::previewKeys() {
    World w;
    const auto window = preview(5);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Ctrl+S and Ctrl+P are fixed on the preview's save and print actions.
    QCOMPARE(window->salvarPdf->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(window->imprimir->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    for (QAction* action : window->findChild<QToolBar*>()->actions()) {
        // Separators have no key, and a widget action holds an embedded widget such as the page
        // box.
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
            continue;
        QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->text()));
        // Each tool-bar action must name its shortcut, in the platform's text, in its tooltip.
        QVERIFY2(action->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)),
                 qPrintable(action->toolTip()));
    }
    QCOMPARE(window->pagina->accessibleName(), QStringLiteral("Página"));

    // The same keys are tried with the focus on the pages and on the page box. The second pass
    // starts on page 1, where the first pass ended, and End still reaches the last page.
    for (QWidget* from : {static_cast<QWidget*>(window->view), static_cast<QWidget*>(window->pagina)}) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_End);
        // currentPage counts from 0 and the page box from 1: the fifth page is 4 in the view and 5
        // in the box.
        QCOMPARE(window->view->currentPage(), 4);
        QCOMPARE(window->pagina->value(), 5);
        QTest::keyClick(from, Qt::Key_PageUp);
        QCOMPARE(window->view->currentPage(), 3);
        QTest::keyClick(from, Qt::Key_Home);
        QCOMPARE(window->view->currentPage(), 0);
        QTest::keyClick(from, Qt::Key_PageDown);
        QCOMPARE(window->view->currentPage(), 1);
        QCOMPARE(window->pagina->value(), 2);
    }
}

void TestWindowKeys::listsTakeHomeAndEnd_data() {
    // Names of the windows whose lists are walked, matched by the test below.
    QTest::addColumn<QString>("window");
    QTest::newRow("districts") << "cad_bai";
    QTest::newRow("deliverers") << "cad_ent";
    QTest::newRow("products' lookup") << "cons_pro";
    QTest::newRow("customers' lookup") << "cons_cli";
}

// From a row in the middle, End goes to the last row and Home to the first, in the column the
// cursor was in.
void TestWindowKeys::listsTakeHomeAndEnd() {
    QFETCH(QString, window);
    World w;
    // Twelve rows in each of the four tables, so every list has the same 12 rows. Zero-padded
    // names ("Nome 01" to "Nome 12") sort as text in the same order as their numbers.
    for (int i = 1; i <= 12; ++i) {
        const QString name = QStringLiteral("Nome %1").arg(i, 2, 10, QLatin1Char('0'));
        // Money() is given as the district fee.
        w.db->exec(QStringLiteral("insert into bairros (bairro, taxa) values (?, ?)"), {name, Money()});
        w.db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (?, ?, ?)"),
                   {i, name, true});
        w.db->exec(QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque) "
                                  "values (?, ?, ?, ?)"),
                   {i, name, Money::fromUnits(1), false});
        // Phones 5550001 to 5550012, one per customer; address and district left empty.
        w.db->exec(QStringLiteral("insert into clientes (codigo, fone, nome, endereco, bairro) "
                                  "values (?, ?, ?, '', '')"),
                   {i, QString::number(5550000 + i), name});
    }
    std::unique_ptr<QWidget> opened;
    QTableView* list = nullptr;
    if (window == QLatin1String("cad_bai")) {
        auto r = std::make_unique<DistrictRegister>();
        list = r->lista;
        opened = std::move(r);
    } else if (window == QLatin1String("cad_ent")) {
        auto r = std::make_unique<DelivererRegister>();
        list = r->lista;
        opened = std::move(r);
    } else {
        auto d = std::make_unique<LookupDialog>(
            window == QLatin1String("cons_pro") ? LookupDialog::products() : LookupDialog::customers(), *w.db,
            [](std::int64_t) { return true; });
        list = d->List1;
        opened = std::move(d);
    }
    opened->show();
    QVERIFY(QTest::qWaitForWindowActive(opened.get()));
    list->setFocus();
    // The cursor starts on row 5, mid-list, in column 0.
    list->setCurrentIndex(list->model()->index(5, 0));
    const int last = list->model()->rowCount() - 1;
    // Checks that the list shows exactly the 12 rows inserted, so "last" is row 11.
    QCOMPARE(last, 11);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), last);
    QCOMPARE(list->currentIndex().column(), 0);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(list->currentIndex().column(), 0);
    // The keys must not move the focus out of the list.
    QVERIFY(list->hasFocus());
}

// A search reads its rows a page at a time: End reads them all and reaches the very last.
void TestWindowKeys::lookupEndReadsTheWholeList() {
    World w;
    // Two full pages and 17 rows more, so the last page read is only partly filled.
    const int count = LookupListModel::PageSize * 2 + 17;
    {
        // All the inserts run in one transaction, committed at once.
        db::Transaction tx(*w.db);
        for (int i = 1; i <= count; ++i)
            w.db->exec(
                QStringLiteral("insert into produtos (codigo, produto, valor, controle_estoque) "
                               "values (?, ?, ?, ?)"),
                {i, QStringLiteral("Gás %1").arg(i, 4, 10, QLatin1Char('0')), Money::fromUnits(1), false});
        tx.commit();
    }
    LookupDialog dialog(LookupDialog::products(), *w.db, [](std::int64_t) { return true; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Text1->setFocus();
    // The typed "gas" is expected to find names written "Gás".
    QTest::keyClicks(dialog.Text1, QStringLiteral("gas"));
    // After the search, fewer rows than all of them have been read.
    QVERIFY(dialog.model->rowCount() < count);
    dialog.List1->setFocus();
    QTest::keyClick(dialog.List1, Qt::Key_End);
    // End must read every remaining page, then put the cursor on the last row.
    QCOMPARE(dialog.model->rowCount(), count);
    QCOMPARE(dialog.List1->currentIndex().row(), count - 1);
    QCOMPARE(dialog.model->name(count - 1), QStringLiteral("Gás %1").arg(count, 4, 10, QLatin1Char('0')));
}

void TestWindowKeys::labelNames_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    // Each row gives a label's text and the name labelName must make of it: the "&" and the colon
    // dropped, blanks before the colon or at the end trimmed, and "&&" kept as one "&".
    QTest::newRow("Alt letter and colon") << "&Pagamento:"
                                          << "Pagamento";
    QTest::newRow("blank before the colon") << "Endereço :"
                                            << "Endereço";
    QTest::newRow("trailing blank") << "Cidade/Estado: "
                                    << "Cidade/Estado";
    QTest::newRow("letter inside") << "Pe&didos:"
                                   << "Pedidos";
    QTest::newRow("a plain ampersand") << "Pão && Cia:"
                                       << "Pão & Cia";
    QTest::newRow("no colon") << "Página"
                              << "Página";
}

// Checks labelName on its own, as boxesAreNamedByTheirLabels relies on it.
void TestWindowKeys::labelNames() {
    QFETCH(QString, label);
    QFETCH(QString, name);
    QCOMPARE(labelName(label), name);
}

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
