#include "terminalprogress.h"

#include <atomic>
#include <csignal>

namespace varunda {

namespace {

// Set from the signal handler: nothing else may be touched there.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
}

using Handler = void (*)(int);
Handler previousHandler = SIG_DFL;

} // namespace

TerminalProgress::TerminalProgress(std::function<void(const QString&)> write) : write_(std::move(write)) {
    interrupted = 0;
    previousHandler = std::signal(SIGINT, onInterrupt);
}

TerminalProgress::~TerminalProgress() {
    std::signal(SIGINT, previousHandler == SIG_ERR ? SIG_DFL : previousHandler);
    // The last line is ended, so whatever is written next starts on a line of its own.
    if (!shown_.isEmpty())
        write_(QStringLiteral("\n"));
}

void TerminalProgress::interrupt() {
    interrupted = 1;
}

namespace {

QString lineOf(const QString& part, int partPercent, int percent) {
    return QStringLiteral("  %1: %2% (total %3%)").arg(part).arg(partPercent).arg(percent);
}

} // namespace

void TerminalProgress::show(const QString& line) {
    if (line == shown_)
        return;
    // Blanks cover what a longer line before left behind.
    write_(QLatin1Char('\r') + line.leftJustified(int(shown_.size())));
    shown_ = line;
}

bool TerminalProgress::update() {
    if (!partName().isEmpty()) {
        if (partName() != part_) {
            // The part before is done, however its rows were counted: its line is left at 100%.
            if (!part_.isEmpty()) {
                show(lineOf(part_, 100, percent()));
                write_(QStringLiteral("\n"));
                shown_.clear();
            }
            part_ = partName();
        }
        show(lineOf(part_, partPercent(), percent()));
    }
    return finished() || interrupted == 0;
}

} // namespace varunda
