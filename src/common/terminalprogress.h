#pragma once

#include "progress.h"

#include <QString>
#include <functional>

namespace varunda {

// Long work run from the terminal: one line per part ("  clientes: 45% (total 23%)") written
// over itself as it goes and left at its last figure when the next part begins; Ctrl+C stops
// the work as "Cancelar" does in a window.
class TerminalProgress final : public Progress {
public:
    // `write` puts text on the terminal as it is, without adding line ends.
    explicit TerminalProgress(std::function<void(const QString&)> write);
    ~TerminalProgress() override;

    // What Ctrl+C does while this progress exists; tests call it as the signal would.
    static void interrupt();

protected:
    bool update() override;

private:
    void show(const QString& line);

    std::function<void(const QString&)> write_;
    QString part_;  // the part whose line is being written
    QString shown_; // the line as last written
};

} // namespace varunda
