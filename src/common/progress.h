#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <exception>
#include <future>
#include <memory>

class QWidget;

namespace varunda {

// Long work the operator stopped. By the time it is thrown the work has undone whatever it
// had begun, so the caller only has to say nothing and carry on.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// What long work tells as it goes, and the operator's "Cancelar" coming back. The work sets
// its size in units (rows, bytes), names each part as it begins it and counts units done;
// every count may throw Cancelled. The percentage shown stays below 100 until finish(),
// which the work calls once, when nothing can be undone any more: a bar at 100% always
// means the work is done.
class Progress {
public:
    Progress();
    virtual ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The whole work's size in units; a new start begins again at 0%. Work that cannot know
    // its size beforehand starts with 0 and shows that it is busy until it starts again.
    void start(qint64 total);
    // A part of the work begins (a table, a file): its name and its size in units.
    void part(const QString& name, qint64 units);
    // `units` more are done. Throws Cancelled when the operator asked to stop.
    void advance(qint64 units = 1);
    // The work is done: 100%, told once however often it is called.
    void finish();
    // Asks the display now, counting nothing; throws Cancelled when the operator asked to stop.
    void check();

    int percent() const;
    // The size the work gave itself; 0 while it does not know it.
    qint64 total() const { return total_; }
    // The current part's own percentage.
    int partPercent() const;
    QString partName() const { return partName_; }
    bool finished() const { return finished_; }

    // Work given no progress of its own reports to this one, which shows nothing and never
    // cancels.
    static Progress& none();

protected:
    // The silent progress of none() is no long work of its own.
    struct Silent {};
    explicit Progress(Silent) : counted_(false) {}

    // Shows the state; false when the operator asked to stop. Called when a percentage or
    // the part changes, and in between at least every few hundredths of a second, so that
    // a window can keep answering.
    virtual bool update() = 0;

private:
    void tell(bool force);

    qint64 total_ = 0, done_ = 0;
    qint64 partUnits_ = 0, partDone_ = 0;
    QString partName_;
    int lastPercent_ = -1, lastPartPercent_ = -1;
    bool finished_ = false;
    bool cancelled_ = false;
    bool counted_ = true;
    QElapsedTimer sinceTold_;
};

// Runs one step that nothing can interrupt (an engine's check of a whole file) in a thread of
// its own while `progress` keeps the window answering. A stop asked for meanwhile is taken
// once the step has ended: Cancelled instead of its result.
template <class Step> auto runBeside(Progress& progress, Step step) -> decltype(step()) {
    auto running = std::async(std::launch::async, std::move(step));
    bool stopped = false;
    do {
        if (!stopped) {
            try {
                progress.check();
            } catch (const Cancelled&) {
                stopped = true;
            }
        }
    } while (running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    auto result = running.get();
    if (stopped)
        throw Cancelled();
    return result;
}

// Opens what shows a long work's progress to the operator. The real one is a dialog that
// appears only when the work lasts more than half a second, with "Cancelar"; tests put in
// one that records what it was told and cancels where they want.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // `text` says what is being done ("Fazendo o backup...").
    virtual std::unique_ptr<Progress> open(QWidget* parent, const QString& text) = 0;
};

ProgressDisplay& progressDisplay();
// nullptr puts the real one back. The caller keeps ownership.
void setProgressDisplay(ProgressDisplay* display);

// True while any progress but none() exists, that is while long work is shown: windows that read the database
// on a timer leave their refresh for later, since the work may have it closed or in a transaction of its own.
bool longWorkRunning();

} // namespace varunda
