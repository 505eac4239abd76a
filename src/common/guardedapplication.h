#pragma once

#include <QApplication>

namespace varunda {

// The program's application object. An error that escapes a window's handler (a database
// file gone away, a disk that is full) is shown to the operator instead of taking the
// whole program down with whatever else is on screen.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace varunda
