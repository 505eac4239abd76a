#pragma once

#include <QLatin1String>
#include <QString>
#include <utility>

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
