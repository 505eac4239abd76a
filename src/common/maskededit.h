#pragma once

#include <QLineEdit>
#include <QString>

namespace varunda {

// Masked entry field. The mask uses "#" for a digit position; every other character is a
// literal ("##/##/####"). The text is always the whole mask: literals in place and the
// prompt character (a blank unless told otherwise) in every digit position not typed yet,
// so "########" after typing 1234 reads "1234    ", and an empty date reads "  /  /    ".
// Only digits enter digit positions; other keys are dropped. Typing overwrites.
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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isDigitSlot(int pos) const;
    void normalise();
    QString mask_;
    QChar prompt_;
    bool normalising_ = false;
};

} // namespace varunda
