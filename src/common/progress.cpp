#include "progress.h"

#include "services.h"

#include <QApplication>
#include <QProgressDialog>
#include <algorithm>

namespace varunda {

namespace {

int runningWork = 0;

// How long the work may go without letting the window answer.
constexpr qint64 QuietMillis = 40;

int percentOf(qint64 done, qint64 total) {
    if (total <= 0)
        return 0;
    return int(std::clamp<qint64>(done * 100 / total, 0, 100));
}

class NoProgress final : public Progress {
public:
    NoProgress() : Progress(Silent{}) {}

protected:
    bool update() override { return true; }
};

// The dialog of the run: shown by itself when the work lasts half a second, modal to the
// whole program so that nothing else is started meanwhile, "Cancelar" (or Esc) to stop.
class DialogProgress final : public Progress {
public:
    DialogProgress(QWidget* parent, const QString& text) : text_(text), dialog_(parent) {
        dialog_.setWindowTitle(applicationTitle());
        dialog_.setObjectName(QStringLiteral("progresso"));
        dialog_.setLabelText(text);
        dialog_.setCancelButtonText(QStringLiteral("Cancelar"));
        dialog_.setRange(0, 100);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(500);
        dialog_.setMinimumWidth(360);
        // Starts the half second after which the dialog shows itself.
        dialog_.setValue(0);
    }

    ~DialogProgress() override {
        if (pointer_)
            QApplication::restoreOverrideCursor();
    }

protected:
    bool update() override {
        const QString label = partName().isEmpty() ? text_ : text_ + QLatin1Char('\n') + partName();
        if (dialog_.labelText() != label)
            dialog_.setLabelText(label);
        // A work of unknown size shows a moving bar instead of a percentage.
        const int top = total() > 0 || finished() ? 100 : 0;
        if (dialog_.maximum() != top)
            dialog_.setRange(0, top);
        if (top > 0 && dialog_.value() != percent())
            dialog_.setValue(percent());
        // A waiting cursor over the dialog would say its "Cancelar" cannot be clicked.
        if (dialog_.isVisible() && !pointer_) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            pointer_ = true;
        }
        // Until the dialog shows, and with it its modality, the operator's keys and clicks wait:
        // a second click on the button that started the work would start it again inside itself.
        QApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                        : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

private:
    QString text_;
    QProgressDialog dialog_;
    bool pointer_ = false;
};

class DialogDisplay final : public ProgressDisplay {
public:
    std::unique_ptr<Progress> open(QWidget* parent, const QString& text) override {
        return std::make_unique<DialogProgress>(parent, text);
    }
};

DialogDisplay realDisplay;
ProgressDisplay* currentDisplay = &realDisplay;

} // namespace

Progress::Progress() {
    ++runningWork;
}

Progress::~Progress() {
    if (counted_)
        --runningWork;
}

void Progress::start(qint64 total) {
    total_ = std::max<qint64>(total, 0);
    done_ = 0;
    partUnits_ = partDone_ = 0;
    partName_.clear();
    finished_ = false;
    tell(true);
}

void Progress::part(const QString& name, qint64 units) {
    partName_ = name;
    partUnits_ = std::max<qint64>(units, 0);
    partDone_ = 0;
    tell(true);
}

void Progress::advance(qint64 units) {
    done_ += units;
    partDone_ += units;
    tell(false);
}

void Progress::finish() {
    if (finished_)
        return;
    finished_ = true;
    done_ = total_;
    partDone_ = partUnits_;
    lastPercent_ = 100;
    // Past this point nothing is undone: an answer of "stop" comes too late to count.
    update();
}

void Progress::check() {
    tell(true);
}

int Progress::percent() const {
    if (finished_)
        return 100;
    // Until the work says it is done, its last unit may still be undone.
    return std::min(percentOf(done_, total_), 99);
}

int Progress::partPercent() const {
    if (finished_)
        return 100;
    return percentOf(partDone_, partUnits_);
}

void Progress::tell(bool force) {
    if (cancelled_)
        throw Cancelled();
    const int now = percent();
    const int nowPart = partPercent();
    if (!force && now == lastPercent_ && nowPart == lastPartPercent_ && sinceTold_.isValid() &&
        sinceTold_.elapsed() < QuietMillis)
        return;
    lastPercent_ = now;
    lastPartPercent_ = nowPart;
    sinceTold_.start();
    if (!update()) {
        cancelled_ = true;
        throw Cancelled();
    }
}

Progress& Progress::none() {
    static NoProgress nothing;
    return nothing;
}

ProgressDisplay& progressDisplay() {
    return *currentDisplay;
}

void setProgressDisplay(ProgressDisplay* display) {
    currentDisplay = display ? display : &realDisplay;
}

bool longWorkRunning() {
    return runningWork > 0;
}

} // namespace varunda
