/*
 * Exercises two kinds of field. MaskedEdit is a line edit whose text always keeps the length and
 * literals of its mask, with each '#' holding a digit or the prompt character. NumericKeyFilter
 * filters the keys that reach a plain QLineEdit. The MaskedEdit rows cover the blank text, typing,
 * editing keys with and without a selection, setText, insert and the clipboard, and fitsMask
 * checks every emitted text against the mask. The filter rows cover dropped characters, the point
 * that turns into a comma, editing keys and shortcuts passing through, and installing only once.
 * They also cover the grouping mode, whose typed text readTypedAmount and formatAmount must read
 * and show consistently.
 */
#include "keyfilter.h"
#include "maskededit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using varunda::MaskedEdit;
using varunda::NumericKeyFilter;

namespace {

// Literals in place and a digit or the prompt in every "#" position.
bool fitsMask(const QString& text, const QString& mask, QChar prompt) {
    // A text of another length can never fit, whatever its characters, and checking this first
    // keeps the loop's indexing inside both strings.
    if (text.size() != mask.size())
        return false;
    for (int i = 0; i < mask.size(); ++i) {
        // Example: with mask '##/##' and prompt ' ', the text '1 /3 ' fits, '1a/3 ' fails at index
        // 1, and '12-34' fails at the literal at index 2.
        const bool ok =
            mask[i] == QLatin1Char('#')
                ? (text[i] == prompt || (text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')))
                : text[i] == mask[i];
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

class TestMaskedEdit : public QObject {
    Q_OBJECT
private slots:
    void blankMask_data();
    void blankMask();
    void typing_data();
    void typing();
    void editingKeys_data();
    void editingKeys();
    void setTextOverlay_data();
    void setTextOverlay();
    void pasteKeepsMask_data();
    void pasteKeepsMask();
    void clipboardPasteAndCut();
    void signalsNeverCarryBrokenText();
    void enterAndTabReachTheWindow();
    void sizeHintFitsMask();

    void numericFilterTyping_data();
    void numericFilterTyping();
    void numericFilterPassesEditingKeys();
    void numericFilterInstalledOnce();
    void amountFieldTyping_data();
    void amountFieldTyping();
};

void TestMaskedEdit::blankMask_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QChar>("prompt");
    QTest::addColumn<QString>("blank");
    QTest::newRow("register code") << "########" << QChar(' ') << "        ";
    QTest::newRow("desk code") << "####" << QChar(' ') << "    ";
    // The prompt fills only the '#' positions; the '-' stays as written.
    QTest::newRow("postal code") << "#####-###" << QChar(' ') << "     -   ";
    QTest::newRow("day and month") << "##/##" << QChar(' ') << "  /  ";
    QTest::newRow("date") << "##/##/####" << QChar(' ') << "  /  /    ";
    // With '_' as the prompt the blank text shows underscores, and fitsMask then accepts '_' as an
    // empty position.
    QTest::newRow("time with underscores") << "##:##:##" << QChar('_') << "__:__:__";
}

void TestMaskedEdit::blankMask() {
    QFETCH(QString, mask);
    QFETCH(QChar, prompt);
    QFETCH(QString, blank);

    MaskedEdit e(mask, prompt);
    QCOMPARE(e.text(), blank);
    QCOMPARE(e.blankText(), blank);
    QVERIFY(e.isBlank());
    // A blank field reads as no digits, not as its prompt characters.
    QVERIFY(e.digits().isEmpty());

    // One digit is enough to make the field non-blank, and clear() must bring back the exact blank
    // text, literals included.
    QTest::keyClicks(&e, "1");
    QVERIFY(!e.isBlank());
    QCOMPARE(e.digits(), QStringLiteral("1"));
    e.clear();
    QCOMPARE(e.text(), blank);
    QVERIFY(e.isBlank());
}

void TestMaskedEdit::typing_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QChar>("prompt");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    // Digits fill the positions from the left and the caret rests after the last one typed, at 4.
    QTest::newRow("part of a code") << "########" << QChar(' ') << "1234"
                                    << "1234    " << 4;
    QTest::newRow("full date") << "##/##/####" << QChar(' ') << "25122024"
                               << "25/12/2024" << 10;
    // After two digits the caret skips the '/' at index 2 and waits at 3, the next digit position.
    QTest::newRow("cursor skips literal") << "##/##/####" << QChar(' ') << "25"
                                          << "25/  /    " << 3;
    // A typed '/' is dropped rather than moving to the next group, so '2/5' gives the same text as
    // '25'.
    QTest::newRow("typed slash dropped") << "##/##/####" << QChar(' ') << "2/5"
                                         << "25/  /    " << 3;
    // In '12a3b-45 678x' the letters, the '-' and the space are dropped; the eight digits fill the
    // eight '#' positions and the caret ends at 9, the end of the text.
    QTest::newRow("letters and signs dropped") << "#####-###" << QChar(' ') << "12a3b-45 678x"
                                               << "12345-678" << 9;
    // Digits past the last position are ignored, not shifted in.
    QTest::newRow("full field ignores more") << "####" << QChar(' ') << "123456"
                                             << "1234" << 4;
    QTest::newRow("underscore prompt") << "##:##:##" << QChar('_') << "1234"
                                       << "12:34:__" << 6;
    // Typing the prompt character itself is dropped like any other non-digit.
    QTest::newRow("typed prompt dropped") << "##:##:##" << QChar('_') << "1_2"
                                          << "12:__:__" << 3;
}

void TestMaskedEdit::typing() {
    QFETCH(QString, mask);
    QFETCH(QChar, prompt);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, cursor);

    MaskedEdit e(mask, prompt);
    QSignalSpy edited(&e, &QLineEdit::textEdited);
    QTest::keyClicks(&e, keys);
    QCOMPARE(e.text(), text);
    QCOMPARE(e.cursorPosition(), cursor);
    // textEdited must fire and carry the final masked text, so listeners never see the raw keys.
    QVERIFY(!edited.isEmpty());
    QCOMPARE(edited.last().at(0).toString(), text);
}

// Starting from a filled field with the cursor (and optionally a selection) placed, one key.
void TestMaskedEdit::editingKeys_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursorAfter");

    const QString date = QStringLiteral("##/##/####");
    const QString code = QStringLiteral("########");
    // A digit overwrites rather than inserts, so the length never changes.
    QTest::newRow("digit overwrites") << code << "12345678" << 0 << 0 << int(Qt::Key_9) << "92345678" << 1;
    // The cursor at 2 sits on the '/', so the '0' goes to index 3 and the caret jumps past it to
    // 4, giving '25/02/2024'.
    QTest::newRow("digit on a literal goes to next slot")
        << date << "25/12/2024" << 2 << 0 << int(Qt::Key_0) << "25/02/2024" << 4;
    // Backspace blanks the digit before the caret and moves the caret back onto it, from 4 to 3.
    QTest::newRow("backspace blanks previous")
        << code << "1234    " << 4 << 0 << int(Qt::Key_Backspace) << "123     " << 3;
    // From 3 the previous position is the '/', so backspace blanks the '5' at index 1 and leaves
    // the caret there.
    QTest::newRow("backspace skips literal")
        << date << "25/12/2024" << 3 << 0 << int(Qt::Key_Backspace) << "2 /12/2024" << 1;
    // With repeated digits, the blank lands at the caret's own previous position, index 2, and not
    // at the first matching '1'.
    QTest::newRow("backspace among equal digits")
        << code << "11111111" << 3 << 0 << int(Qt::Key_Backspace) << "11 11111" << 2;
    QTest::newRow("backspace at start")
        << code << "12345678" << 0 << 0 << int(Qt::Key_Backspace) << "12345678" << 0;
    // Delete blanks the digit under the caret and leaves the caret where it was.
    QTest::newRow("delete blanks at cursor")
        << code << "12345678" << 5 << 0 << int(Qt::Key_Delete) << "12345 78" << 5;
    // Delete at 2, on the literal, blanks the next digit position, index 3, while the caret stays
    // at 2.
    QTest::newRow("delete on literal blanks next")
        << date << "25/12/2024" << 2 << 0 << int(Qt::Key_Delete) << "25/ 2/2024" << 2;
    // A digit over a selection blanks all of it and writes at its start: over the full selection
    // of ten, only '3' remains among blanks and literals.
    QTest::newRow("digit replaces selection")
        << date << "25/12/2024" << 0 << 10 << int(Qt::Key_3) << "3 /  /    " << 1;
    // The selection covers indexes 2 to 5; the '7' lands in the first digit position, 3, index 4
    // is blanked, the literals stay, and the caret ends at 4.
    QTest::newRow("digit in part selection")
        << date << "25/12/2024" << 2 << 4 << int(Qt::Key_7) << "25/7 /2024" << 4;
    // Backspace on a selection blanks only the digits inside it, indexes 1 to 5, and puts the
    // caret at the selection's start.
    QTest::newRow("backspace blanks selection")
        << date << "25/12/2024" << 1 << 5 << int(Qt::Key_Backspace) << "2 /  /2024" << 1;
    QTest::newRow("delete blanks selection")
        << code << "12345678" << 2 << 3 << int(Qt::Key_Delete) << "12   678" << 2;
    // A key that is not a digit leaves both text and selection untouched, so the caret still
    // reports the selection's end, 10.
    QTest::newRow("letter keeps selection text")
        << date << "25/12/2024" << 0 << 10 << int(Qt::Key_A) << "25/12/2024" << 10;
}

void TestMaskedEdit::editingKeys() {
    QFETCH(QString, mask);
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, cursorAfter);

    // Built with the mask only; the expected texts in these rows show that the prompt is then a
    // space.
    MaskedEdit e(mask);
    // setText lays the starting text by position, in the same way setTextOverlay checks.
    e.setText(start);
    if (selectionLength > 0)
        e.setSelection(cursor, selectionLength);
    else
        e.setCursorPosition(cursor);
    QTest::keyClick(&e, Qt::Key(key));
    QCOMPARE(e.text(), text);
    QCOMPARE(e.cursorPosition(), cursorAfter);
}

void TestMaskedEdit::setTextOverlay_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");

    QTest::newRow("matching date") << "##/##/####"
                                   << "25/12/2024"
                                   << "25/12/2024"
                                   << "25122024";
    // Digits alone do not skip the literals: '25122024' is laid on position by position, so the
    // '1' at index 2 and the '0' at index 5 fall on '/' and are lost.
    QTest::newRow("digits only lie by position") << "##/##/####"
                                                 << "25122024"
                                                 << "25/22/24  "
                                                 << "252224";
    // The 'a' and the space become blanks instead of pulling later characters to the left.
    QTest::newRow("non-digits leave blanks") << "##/##/####"
                                             << "2a/1 /2024"
                                             << "2 /1 /2024"
                                             << "212024";
    QTest::newRow("longer text is cut") << "##/##/####"
                                        << "25/12/20241999"
                                        << "25/12/2024"
                                        << "25122024";
    QTest::newRow("short code") << "########"
                                << "42"
                                << "42      "
                                << "42";
    // Leading blanks stay where they are, so a right-aligned code keeps its place and digits()
    // gives only '42'.
    QTest::newRow("padded code") << "####"
                                 << "  42"
                                 << "  42"
                                 << "42";
    QTest::newRow("empty") << "#####-###"
                           << ""
                           << "     -   "
                           << "";
    // A digit in a literal position is discarded: the '6' at index 5 gives way to the '-'.
    QTest::newRow("literal positions ignore digits") << "#####-###"
                                                     << "123456789"
                                                     << "12345-789"
                                                     << "12345789";
}

void TestMaskedEdit::setTextOverlay() {
    QFETCH(QString, mask);
    QFETCH(QString, given);
    QFETCH(QString, text);
    QFETCH(QString, digits);

    MaskedEdit e(mask);
    // A long text is set first, so each row also proves that setText replaces every position
    // instead of writing over what was there.
    e.setText("99999999999999");
    e.setText(given);
    QCOMPARE(e.text(), text);
    QCOMPARE(e.digits(), digits);
    // isBlank must agree with an empty digits() in every row, including the padded and empty ones.
    QCOMPARE(e.isBlank(), digits.isEmpty());
}

// insert() is what a context-menu paste and a drop come down to.
void TestMaskedEdit::pasteKeepsMask_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");

    // Unlike setText, insert takes the digits in order and skips the literals, so '25122024' fills
    // the date completely.
    QTest::newRow("digits into blank date") << "##/##/####"
                                            << "" << 0 << 0 << "25122024"
                                            << "25/12/2024";
    QTest::newRow("formatted date into blank") << "##/##/####"
                                               << "" << 0 << 0 << "25/12/2024"
                                               << "25/12/2024";
    // insert overwrites from the caret, as typing does: indexes 2 and 3 become '9' and '0'.
    QTest::newRow("overwrites from cursor") << "########"
                                            << "12345678" << 2 << 0 << "90"
                                            << "12905678";
    QTest::newRow("equal digits overwrite at cursor") << "########"
                                                      << "11111111" << 3 << 0 << "22"
                                                      << "11122111";
    // With '11' typed and the caret at 2, the pasted '11' lands at indexes 2 and 3, after the
    // existing ones.
    QTest::newRow("equal digits land at cursor") << "########"
                                                 << "11" << 2 << 0 << "11"
                                                 << "1111    ";
    // The '9' goes to the selection's start and the other selected positions, indexes 3 to 5,
    // become blank.
    QTest::newRow("replaces selection") << "########"
                                        << "12345678" << 2 << 4 << "9"
                                        << "129   78";
    // Characters other than digits in the pasted text are skipped, so its '.' and '-' vanish while
    // the mask's own '-' stays.
    QTest::newRow("formatted postal code") << "#####-###"
                                           << "" << 0 << 0 << "12.345-678"
                                           << "12345-678";
    QTest::newRow("too long is cut") << "####"
                                     << "" << 0 << 0 << "123456789"
                                     << "1234";
    QTest::newRow("no digits changes nothing") << "########"
                                               << "1234" << 2 << 0 << "abc"
                                               << "1234    ";
    // With the caret at the end there is no position left, so the pasted digit is dropped and the
    // text is unchanged.
    QTest::newRow("at the end is dropped") << "####"
                                           << "1234" << 4 << 0 << "5"
                                           << "1234";
}

void TestMaskedEdit::pasteKeepsMask() {
    QFETCH(QString, mask);
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(QString, pasted);
    QFETCH(QString, text);

    MaskedEdit e(mask);
    e.setText(start);
    if (selectionLength > 0)
        e.setSelection(cursor, selectionLength);
    else
        e.setCursorPosition(cursor);
    e.insert(pasted);
    QCOMPARE(e.text(), text);
}

void TestMaskedEdit::clipboardPasteAndCut() {
    QClipboard* clipboard = QApplication::clipboard();
    MaskedEdit e(QStringLiteral("##/##/####"));
    // The clipboard holds a word and dots around the digits; Ctrl+V keeps only the eight digits
    // and lays them into the mask.
    clipboard->setText(QStringLiteral("data: 07.03.2024"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.text(), QStringLiteral("07/03/2024"));

    // Cutting the month blanks it in the field, while the clipboard gets the two digits without
    // any padding.
    e.setSelection(3, 2);
    QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(e.text(), QStringLiteral("07/  /2024"));
    QCOMPARE(clipboard->text(), QStringLiteral("03"));

    // Whatever undo brings back still fits the mask.
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(fitsMask(e.text(), e.mask(), e.promptChar()), qPrintable(e.text()));

    // Through the base class, setText still cannot break the mask.
    static_cast<QLineEdit&>(e).setText(QStringLiteral("1x2"));
    // Unlike MaskedEdit::setText, which lays text by position, the base-class call ends with the
    // digits in order: '1x2' gives '12/  /    '.
    QCOMPARE(e.text(), QStringLiteral("12/  /    "));
    static_cast<QLineEdit&>(e).clear();
    QVERIFY(e.isBlank());
}

void TestMaskedEdit::signalsNeverCarryBrokenText() {
    MaskedEdit e(QStringLiteral("##/##/####"));
    QStringList seen;
    connect(&e, &QLineEdit::textChanged, &e, [&](const QString& t) { seen << t; });
    connect(&e, &QLineEdit::textEdited, &e, [&](const QString& t) { seen << t; });

    // Typing, insert, Backspace and both setText paths are mixed, and every text emitted along the
    // way is collected.
    QTest::keyClicks(&e, QStringLiteral("1a2"));
    e.insert(QStringLiteral("3/4"));
    QTest::keyClick(&e, Qt::Key_Backspace);
    e.setText(QStringLiteral("31/12/1999"));
    static_cast<QLineEdit&>(e).setText(QStringLiteral("0101"));

    QVERIFY(!seen.isEmpty());
    for (const QString& t : seen)
        QVERIFY2(fitsMask(t, e.mask(), e.promptChar()), qPrintable(QLatin1Char('"') + t + QLatin1Char('"')));
    // The last text comes from the base setText with '0101', whose digits fill the day and month
    // in order.
    QCOMPARE(seen.last(), QStringLiteral("01/01/    "));
}

void TestMaskedEdit::enterAndTabReachTheWindow() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* first = new MaskedEdit(QStringLiteral("####"));
    auto* second = new QLineEdit;
    // The middle field is a plain line edit with the numeric filter, to show that the filter also
    // lets Enter and Tab through.
    NumericKeyFilter::install(second);
    auto* third = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(third);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy returned(first, &QLineEdit::returnPressed);
    first->setFocus();
    // Enter must reach returnPressed and Tab must move the focus, so the mask's key handling does
    // not swallow the keys a window relies on.
    QTest::keyClick(first, Qt::Key_Return);
    QCOMPARE(returned.count(), 1);

    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(second->hasFocus());
    QSignalSpy returnedFiltered(second, &QLineEdit::returnPressed);
    QTest::keyClick(second, Qt::Key_Enter);
    QCOMPARE(returnedFiltered.count(), 1);
    QTest::keyClick(second, Qt::Key_Tab);
    QVERIFY(third->hasFocus());
}

void TestMaskedEdit::sizeHintFitsMask() {
    MaskedEdit date(QStringLiteral("##/##/####"));
    MaskedEdit code(QStringLiteral("####"));
    const QFontMetrics fm(date.font());
    // Each hint must be wider than the mask's length in zeros, so the whole mask shows; the height
    // stays that of a plain QLineEdit.
    QVERIFY(date.sizeHint().width() > fm.horizontalAdvance(QStringLiteral("00/00/0000")));
    QVERIFY(code.sizeHint().width() > fm.horizontalAdvance(QStringLiteral("0000")));
    QVERIFY(date.sizeHint().width() > code.sizeHint().width());
    QCOMPARE(date.sizeHint().height(), QLineEdit().sizeHint().height());
}

void TestMaskedEdit::numericFilterTyping_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    // With the plain filter, '.' becomes ',' and the 'a' is dropped.
    QTest::newRow("point becomes comma, letter dropped") << "1.5a"
                                                         << "1,5";
    QTest::newRow("comma passes") << "12,34"
                                  << "12,34";
    // '-', '+' and the spaces are dropped, leaving only the digits.
    QTest::newRow("signs and spaces dropped") << "-1 + 2"
                                              << "12";
    QTest::newRow("nothing but letters") << "abc"
                                         << "";
}

void TestMaskedEdit::numericFilterTyping() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QLineEdit field;
    NumericKeyFilter::install(&field);
    QTest::keyClicks(&field, keys);
    QCOMPARE(field.text(), text);
}

void TestMaskedEdit::numericFilterPassesEditingKeys() {
    QLineEdit field;
    NumericKeyFilter::install(&field);
    QTest::keyClicks(&field, QStringLiteral("125"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QStringLiteral("12"));
    QTest::keyClick(&field, Qt::Key_Left);
    // The keypad's decimal key is also turned into the comma, inserted at the caret between the 1
    // and the 2.
    QTest::keyClick(&field, Qt::Key_Period, Qt::KeypadModifier);
    QCOMPARE(field.text(), QStringLiteral("1,2"));
    QTest::keyClick(&field, Qt::Key_Home);
    QTest::keyClick(&field, Qt::Key_Delete);
    QCOMPARE(field.text(), QStringLiteral(",2"));

    // Shortcuts pass, so pasted text reaches the field unfiltered.
    QApplication::clipboard()->setText(QStringLiteral("7.5x"));
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    // Ctrl+V passes the filter, so the pasted '7.5x' keeps its point and its letter; only typed
    // keys are filtered.
    QCOMPARE(field.text(), QStringLiteral("7.5x"));
}

void TestMaskedEdit::numericFilterInstalledOnce() {
    QLineEdit field;
    NumericKeyFilter::install(&field);
    NumericKeyFilter::install(&field);
    // A second install must not add a second filter object as a child of the field.
    QCOMPARE(field.findChildren<NumericKeyFilter*>().size(), 1);
}

// A field of amounts: "." from the main keyboard stays and groups thousands when three digits
// follow it, else it is the decimal point; the keypad's decimal key types the comma. In the
// keys, "#" is the keypad's "." key and "%" its "," key (layouts differ).
void TestMaskedEdit::amountFieldTyping_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // formatAmount of what the field reads; empty: nothing
    // '1.000' has three digits after the point, so the point groups thousands and the field reads
    // one thousand, shown as 1.000,00.
    QTest::newRow("a thousand") << "1.000"
                                << "1.000"
                                << "1.000,00";
    QTest::newRow("a thousand and a half") << "1.000,50"
                                           << "1.000,50"
                                           << "1.000,50";
    QTest::newRow("comma decimals") << "1,5"
                                    << "1,5"
                                    << "1,50";
    // Not three digits after it: the point is taken as decimals, as many type them.
    QTest::newRow("point decimals") << "12.5"
                                    << "12.5"
                                    << "12,50";
    // With two digits after it, the point is the decimal point too, so '12.50' reads as 12,50.
    QTest::newRow("point and two decimals") << "12.50"
                                            << "12.50"
                                            << "12,50";
    // '0.500' has three digits after the point, but after a lone zero the point groups nothing, so
    // it reads as 0,50 and not as five hundred.
    QTest::newRow("a zero groups nothing") << "0.500"
                                           << "0.500"
                                           << "0,50";
    QTest::newRow("millions") << "12.345.678"
                              << "12.345.678"
                              << "12.345.678,00";
    QTest::newRow("a hundred thousand") << "100.000,00"
                                        << "100.000,00"
                                        << "100.000,00";
    QTest::newRow("keypad point") << "1#5"
                                  << "1,5"
                                  << "1,50";
    QTest::newRow("keypad comma") << "1%5"
                                  << "1,5"
                                  << "1,50";
    QTest::newRow("a thousand, keypad decimals") << "1.000#5"
                                                 << "1.000,5"
                                                 << "1.000,50";
    // Two points with a single digit after each cannot be thousands groups, so readTypedAmount
    // gives nothing and the read column is empty.
    QTest::newRow("two points, no group") << "1.5.0"
                                          << "1.5.0"
                                          << "";
    // After a group of three, a group of two is not a valid group, so the whole text is refused.
    QTest::newRow("group of two after a group") << "1.000.00"
                                                << "1.000.00"
                                                << "";
    QTest::newRow("letters dropped") << "1a.0b00"
                                     << "1.000"
                                     << "1.000,00";
}

void TestMaskedEdit::amountFieldTyping() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, read);
    QLineEdit field;
    NumericKeyFilter::install(&field, NumericKeyFilter::Point::Grouping);
    for (const QChar c : keys) {
        if (c == QLatin1Char('#'))
            QTest::keyClick(&field, Qt::Key_Period, Qt::KeypadModifier);
        else if (c == QLatin1Char('%'))
            QTest::keyClick(&field, Qt::Key_Comma, Qt::KeypadModifier);
        else
            QTest::keyClicks(&field, QString(c));
    }
    QCOMPARE(field.text(), text);
    // readTypedAmount returns an optional; an empty result is compared as an empty string, which
    // is what the refused rows expect.
    const auto value = varunda::readTypedAmount(field.text());
    QCOMPARE(value ? varunda::formatAmount(*value) : QString(), read);
    // What the field shows after it is formatted reads back the same.
    if (value)
        QCOMPARE(varunda::readTypedAmount(varunda::formatAmount(*value)), value);

    // A field of decimals (quantities) takes every point as the comma.
    QLineEdit decimals;
    NumericKeyFilter::install(&decimals);
    // Without Point::Grouping the point always becomes the comma, even where three digits would
    // follow it in a grouping field.
    QTest::keyClicks(&decimals, QStringLiteral("1.5"));
    QCOMPARE(decimals.text(), QStringLiteral("1,5"));
}

QTEST_MAIN(TestMaskedEdit)
#include "tst_maskededit.moc"
