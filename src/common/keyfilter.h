#pragma once

#include <QObject>

class QLineEdit;

namespace varunda {

// Key filter of money and quantity fields: a typed "." becomes ","; digits, "," and
// Backspace pass; every other typed character is dropped. Keys that type nothing
// (arrows, Tab, Enter, Delete, shortcuts with Ctrl) pass, so pasted text still reaches
// the field and is caught by the window's numeric checks.
class NumericKeyFilter : public QObject {
    Q_OBJECT
public:
    // Installs one filter on the field; the filter is owned by the field.
    static void install(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NumericKeyFilter(QObject* parent) : QObject(parent) {}
};

} // namespace varunda
