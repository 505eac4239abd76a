#pragma once

#include <QApplication>
#include <QTest>

namespace varunda::test {

inline QWidget* focused() {
    return QApplication::focusWidget();
}

// A key as the operator presses it: to the focused control, then the event loop runs on.
inline void press(int key) {
    QTest::keyClick(focused(), Qt::Key(key));
    QCoreApplication::processEvents();
}

inline void typeText(const QString& text) {
    QTest::keyClicks(focused(), text);
    QCoreApplication::processEvents();
}

} // namespace varunda::test
