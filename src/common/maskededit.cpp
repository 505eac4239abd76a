#include "maskededit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>

namespace varunda {

namespace {

constexpr QChar slotChar = QLatin1Char('#');

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// The line control asks its validator about every change before it publishes the text, and
// takes over whatever text the validator hands back. That is the one place where pasted,
// dropped or undone text can be put back on the mask without a broken text ever showing.
class MaskedEdit::Conformer : public QValidator {
public:
    explicit Conformer(MaskedEdit* edit) : QValidator(edit), edit_(edit) {}

    State validate(QString& input, int& pos) const override {
        input = edit_->conform(edit_->accepted_, input, pos);
        edit_->accepted_ = input;
        return Acceptable;
    }

private:
    MaskedEdit* edit_;
};

MaskedEdit::MaskedEdit(const QString& mask, QChar prompt, QWidget* parent)
    : QLineEdit(parent), mask_(mask), prompt_(prompt) {
    accepted_ = blankText();
    setValidator(new Conformer(this));
    QLineEdit::setText(accepted_);
    setCursorPosition(0);
}

QString MaskedEdit::blankText() const {
    QString t = mask_;
    for (QChar& c : t) {
        if (c == slotChar)
            c = prompt_;
    }
    return t;
}

bool MaskedEdit::isBlank() const {
    return text() == blankText();
}

QString MaskedEdit::digits() const {
    const QString t = text();
    QString out;
    for (int i = 0; i < t.size() && i < mask_.size(); ++i) {
        if (isDigitSlot(i) && isAsciiDigit(t[i]))
            out += t[i];
    }
    return out;
}

void MaskedEdit::setText(const QString& text) {
    QString t = blankText();
    for (int i = 0; i < t.size() && i < text.size(); ++i) {
        if (isDigitSlot(i) && isAsciiDigit(text[i]))
            t[i] = text[i];
    }
    QLineEdit::setText(t);
}

void MaskedEdit::clear() {
    QLineEdit::setText(blankText());
}

bool MaskedEdit::isDigitSlot(int pos) const {
    return pos >= 0 && pos < mask_.size() && mask_[pos] == slotChar;
}

bool MaskedEdit::conforms(const QString& text) const {
    if (text.size() != mask_.size())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        if (isDigitSlot(i) ? !(isAsciiDigit(text[i]) || text[i] == prompt_) : text[i] != mask_[i])
            return false;
    }
    return true;
}

int MaskedEdit::nextSlot(int pos) const {
    for (int i = qMax(pos, 0); i < mask_.size(); ++i) {
        if (isDigitSlot(i))
            return i;
    }
    return -1;
}

int MaskedEdit::previousSlot(int pos) const {
    for (int i = qMin(pos, int(mask_.size())) - 1; i >= 0; --i) {
        if (isDigitSlot(i))
            return i;
    }
    return -1;
}

int MaskedEdit::skipLiterals(int pos) const {
    while (pos < mask_.size() && !isDigitSlot(pos))
        ++pos;
    return pos;
}

QString MaskedEdit::blanked(const QString& text, int start, int end) const {
    QString t = text;
    for (int i = qMax(start, 0); i < end && i < t.size(); ++i) {
        if (isDigitSlot(i))
            t[i] = prompt_;
    }
    return t;
}

QString MaskedEdit::conform(const QString& previous, const QString& edited, int& cursor) const {
    if (conforms(edited))
        return edited;
    const QString old = conforms(previous) ? previous : blankText();
    const int oldSize = int(old.size());
    const int newSize = int(edited.size());
    const int at = qBound(0, cursor, newSize);

    // The edit replaced old[prefix, oldSize - suffix) by edited[prefix, newSize - suffix).
    // An inserted run ends at the cursor, so the common tail may not reach past it; that
    // settles where the edit was when repeated characters would allow several readings.
    int suffix = 0;
    while (suffix < oldSize && suffix < newSize - at &&
           old[oldSize - 1 - suffix] == edited[newSize - 1 - suffix])
        ++suffix;
    int prefix = 0;
    while (prefix < oldSize - suffix && prefix < newSize - suffix && old[prefix] == edited[prefix])
        ++prefix;

    QString result = blanked(old, prefix, oldSize - suffix);
    int pos = prefix;
    bool wrote = false;
    for (int i = prefix; i < newSize - suffix; ++i) {
        if (!isAsciiDigit(edited[i]))
            continue;
        const int slot = nextSlot(pos);
        if (slot < 0)
            break;
        result[slot] = edited[i];
        pos = slot + 1;
        wrote = true;
    }
    cursor = wrote ? skipLiterals(pos) : prefix;
    return result;
}

void MaskedEdit::replaceRange(int start, int end, const QString& with, int cursorAfter) {
    if (end > start) {
        setSelection(start, end - start);
        insert(with);
    }
    setCursorPosition(cursorAfter);
}

int MaskedEdit::firstEmptySlot() const {
    const QString t = text();
    for (int pos = nextSlot(0); pos >= 0; pos = nextSlot(pos + 1)) {
        if (pos >= t.size() || t.at(pos) == prompt_)
            return pos;
    }
    return -1;
}

void MaskedEdit::keepCaretInReach() {
    if (hasSelectedText())
        return;
    const int empty = firstEmptySlot();
    if (empty >= 0 && cursorPosition() > empty)
        setCursorPosition(empty);
}

void MaskedEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    keepCaretInReach();
}

void MaskedEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    keepCaretInReach();
}

void MaskedEdit::typeDigit(QChar digit) {
    // A digit typed past an empty position would leave a gap the operator cannot see.
    keepCaretInReach();
    const QString t = text();
    int start = cursorPosition();
    int end = start;
    if (hasSelectedText()) {
        start = selectionStart();
        end = start + int(selectedText().size());
    }
    QString next = blanked(t, start, end);
    const int slot = nextSlot(start);
    if (slot < 0) {
        // Nowhere left to type; a selection is still cleared.
        replaceRange(start, end, next.mid(start, end - start), start);
        return;
    }
    next[slot] = digit;
    end = qMax(end, slot + 1);
    replaceRange(start, end, next.mid(start, end - start), skipLiterals(slot + 1));
}

// Blanks the selection if there is one, otherwise the digit position `slot` (if any).
void MaskedEdit::blankSelectionOr(int slot, int cursorAfter) {
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = start + int(selectedText().size());
        replaceRange(start, end, blanked(text(), start, end).mid(start, end - start), start);
        return;
    }
    if (slot < 0)
        return;
    replaceRange(slot, slot + 1, QString(prompt_), cursorAfter);
}

void MaskedEdit::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);

    if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
        const int slot = previousSlot(cursorPosition());
        blankSelectionOr(slot, slot);
        event->accept();
        return;
    }
    // Shift+Delete is cut on some platforms; the line control handles it and it is laid
    // back onto the mask like any other edit.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        blankSelectionOr(nextSlot(cursorPosition()), cursorPosition());
        event->accept();
        return;
    }

    const QString typed = event->text();
    // Ctrl+Alt is how AltGr arrives on some systems; that still types a character.
    const bool shortcut =
        (mods & Qt::MetaModifier) || ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier));
    const bool printable =
        !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    if (printable && !shortcut) {
        for (QChar c : typed) {
            if (isAsciiDigit(c))
                typeDigit(c);
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QSize MaskedEdit::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    int digitWidth = 0;
    for (char d = '0'; d <= '9'; ++d)
        digitWidth = qMax(digitWidth, fm.horizontalAdvance(QLatin1Char(d)));
    // Room for one more digit keeps the last one clear of the cursor and the frame.
    int textWidth = digitWidth;
    for (int i = 0; i < mask_.size(); ++i)
        textWidth +=
            isDigitSlot(i) ? qMax(digitWidth, fm.horizontalAdvance(prompt_)) : fm.horizontalAdvance(mask_[i]);

    const QMargins tm = textMargins();
    const QMargins cm = contentsMargins();
    // The line edit keeps a 2-pixel margin on each side of its text.
    const int contentWidth = textWidth + 4 + tm.left() + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QSize base = QLineEdit::sizeHint();
    const int width =
        style()
            ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(contentWidth, base.height()), this)
            .width();
    return {width, base.height()};
}

QSize MaskedEdit::minimumSizeHint() const {
    return {sizeHint().width(), QLineEdit::minimumSizeHint().height()};
}

} // namespace varunda
