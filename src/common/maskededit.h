#pragma once

#include <QLineEdit>
#include <QString>

namespace varunda {

// Masked entry field. The mask uses "#" for a digit position; every other character is a
// literal ("##/##/####"). The text is always the whole mask: literals in place and the
// prompt character (a blank unless told otherwise) in every digit position not typed yet,
// so "########" after typing 1234 reads "1234    ", and an empty date reads "  /  /    ".
// Only digits enter digit positions; other keys are dropped. Typing overwrites.
// Changes that do not come from typing (paste, cut, drag and drop, undo, QLineEdit::setText
// through a base pointer) are laid back onto the mask before the new text is published, so
// textChanged never carries a text that breaks the mask.
class MaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskedEdit(const QString& mask, QChar prompt = QLatin1Char(' '), QWidget* parent = nullptr);

    QString mask() const { return mask_; }
    QChar promptChar() const { return prompt_; }
    // The text of the empty field: literals and prompt characters.
    QString blankText() const;
    // True when the text equals the blank mask.
    bool isBlank() const;
    // The typed digits with literals and prompts left out.
    QString digits() const;

    // Lays text over the mask position by position: a digit position takes a digit of the
    // same position (a blank or anything else leaves it blank); literals stay. Text longer
    // than the mask is cut. Hides QLineEdit::setText so every caller keeps the mask.
    void setText(const QString& text);
    void clear();

    // Wide enough for the whole mask.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // However the field got the focus (Tab, a button, a click past what is typed), the
    // caret waits on the first empty position, never past it.
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Conformer;

    bool isDigitSlot(int pos) const;
    bool conforms(const QString& text) const;
    // First digit position at or after pos, -1 if none.
    int nextSlot(int pos) const;
    // Last digit position before pos, -1 if none.
    int previousSlot(int pos) const;
    // First digit position still holding the prompt, -1 when every one is typed.
    int firstEmptySlot() const;
    // Moves a caret that waits past the first empty position back to it.
    void keepCaretInReach();
    // Position after pos skipping literals, so the cursor waits on the next digit position.
    int skipLiterals(int pos) const;
    QString blanked(const QString& text, int start, int end) const;
    // Text after an arbitrary edit of `previous` into `edited`, back on the mask.
    QString conform(const QString& previous, const QString& edited, int& cursor) const;
    // Replaces [start, end) through the line control so undo and textEdited behave as for
    // any typed change.
    void replaceRange(int start, int end, const QString& with, int cursorAfter);
    void typeDigit(QChar digit);
    void blankSelectionOr(int slot, int cursorAfter);

    QString mask_;
    QChar prompt_;
    QString accepted_; // the last text that conformed, the base for laying the next edit back
};

} // namespace varunda
