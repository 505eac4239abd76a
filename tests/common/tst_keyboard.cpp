/*
 * Checks keyboard behaviour that the program installs for the whole application. Enter, or the
 * keypad's Enter, on a focused push button clicks that button, even when another button is the
 * window's default. A focused line edit still gets its own returnPressed, and Ctrl+Enter clicks
 * nothing. Installing the behaviour again must still give one click per key. The file also checks
 * that the toolkit's translations load, twice over, so Qt's standard button texts and a field's
 * context menu appear in Portuguese. Form builds the small window each test uses and counts every
 * signal it sees.
 */
#include "keyboard.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace varunda;

namespace {

// A small window as the program builds them: a field that confirms on Enter and two
// buttons that do not take Enter as a default.
struct Form {
    QDialog window;
    QLineEdit* field = new QLineEdit(&window);
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), &window);
    QPushButton* other = new QPushButton(QStringLiteral("Gravar"), &window);
    int fieldEnters = 0, okClicks = 0, otherClicks = 0;

    Form() {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(ok);
        layout->addWidget(other);
        // Auto-default is switched off, so any click that Enter causes must come from the
        // installed behaviour and not from Qt's dialog handling.
        for (QPushButton* b : {ok, other})
            b->setAutoDefault(false);
        QObject::connect(field, &QLineEdit::returnPressed, [this] { ++fieldEnters; });
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
        window.show();
        window.activateWindow();
    }
};

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Installed once for the whole run; installedOnce calls it twice more and still expects a
    // single click per key.
    void initTestCase() { installEnterPressesButton(); }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.field->setFocus();
        // Tab moves the focus from the field to OK, the next widget in creation order.
        QTest::keyClick(f.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.ok);
        // The keypad's Enter is sent with KeypadModifier, as a real keypad sends it, so this row
        // checks that this variant clicks too.
        QTest::keyClick(f.ok, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(f.okClicks, 1);
        QTest::keyClick(f.ok, Qt::Key_Tab);
        QTest::keyClick(f.other, Qt::Key(key));
        // OK stays at one, so the second key went only to the button holding the focus.
        QCOMPARE(f.okClicks, 1);
        QCOMPARE(f.otherClicks, 1);
        QCOMPARE(f.fieldEnters, 0);
    }

    // The focused button wins over the window's default one, as on Windows.
    void focusedButtonWinsOverTheDefault() {
        Form f;
        f.ok->setDefault(true);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.other->setFocus();
        QTest::keyClick(f.other, Qt::Key_Return);
        QCOMPARE(f.otherClicks, 1);
        QCOMPARE(f.okClicks, 0);
        QVERIFY(f.window.isVisible());
    }

    void fieldsKeepTheirEnter() {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.field->setFocus();
        QTest::keyClick(f.field, Qt::Key_Return);
        QCOMPARE(f.fieldEnters, 1);
        QCOMPARE(f.okClicks + f.otherClicks, 0);
    }

    void enterWithCtrlIsLeftAlone() {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.ok->setFocus();
        QTest::keyClick(f.ok, Qt::Key_Return, Qt::ControlModifier);
        // With Control held, the key is left alone and OK is not clicked.
        QCOMPARE(f.okClicks, 0);
    }

    void installedOnce() {
        installEnterPressesButton();
        installEnterPressesButton();
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.ok->setFocus();
        QTest::keyClick(f.ok, Qt::Key_Return);
        QCOMPARE(f.okClicks, 1);
    }

    // Qt's own texts: the standard buttons of a box, a field's right-click menu.
    void toolkitSpeaksPortuguese() {
        QVERIFY(loadToolkitTranslations());
        QVERIFY(loadToolkitTranslations()); // a second call changes nothing
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
        QMessageBox box(QMessageBox::Question, QStringLiteral("Varunda"), QStringLiteral("?"),
                        QMessageBox::Save | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
        QCOMPARE(box.button(QMessageBox::Save)->text(), QStringLiteral("Salvar"));
        QLineEdit field;
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(texts.contains(QStringLiteral("Copiar")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("Colar")), qPrintable(texts.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
