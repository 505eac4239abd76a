#pragma once

#include <QKeySequence>
#include <QLatin1String>
#include <QString>
#include <utility>

class QAbstractButton;
class QAbstractItemView;
class QLabel;
class QLineEdit;
class QWidget;

namespace varunda {

// Makes a control under the name the rest of the program (and its tests) know it by.
template <typename T, typename... Args> T* named(const char* name, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)...);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Width for a number of characters of the field's own font, frame included.
int charsWide(const QWidget* field, int chars);

// A field that only shows data: disabled so it takes no typing, but drawn in the normal
// text colour so that it stays easy to read.
void makeDisplay(QLineEdit* field);

// A field that takes at most `chars` characters, and says so in its tooltip: a field that
// stops taking keys without a word looks broken.
void limitTyping(QLineEdit* field, int chars);

// A label with the field as its buddy, so the field is known by the label's text.
QLabel* buddyLabel(const QString& text, QWidget* field, QWidget* parent);

// Makes the field the label's buddy. A screen reader names a text field by its buddy
// label, but a combo or spin box by its current text ("Dinheiro"); those are given the
// label's text as their name, so they read "Pagamento: Dinheiro".
void linkLabel(QLabel* label, QWidget* field);

// The name a label gives its field: its text without the "&" of the Alt letter and without
// the closing ":" ("&Pagamento:" names "Pagamento").
QString labelName(const QString& labelText);

// A button pressed by a key of its own rather than an Alt letter (Esc for each of a
// window's several "Fechar", a letter on the delivery board): the key is named in its
// tooltip, and the window checks know the button has one.
void documentKey(QAbstractButton* button, const QKeySequence& key);
// The key documentKey gave the button; empty when none.
QKeySequence documentedKey(const QAbstractButton* button);

// Home and End in a list reach its first and last rows (a table's own go to the first and
// last column), reading in whatever rows the model holds back.
void homeEndReachRows(QAbstractItemView* view);

// The hourglass over the whole program while it waits (a copy, a network printer); back to
// normal when this goes, before any message about the outcome.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace varunda
