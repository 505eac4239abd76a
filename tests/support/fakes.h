#pragma once

#include "progress.h"
#include "services.h"
#include "session.h"

#include <QDialog>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace varunda::test {

// Records every message; answers questions from a script (an unscripted question is
// recorded as unexpected and answered "Não").
class FakeMessages final : public Messages {
public:
    enum class Kind { Information, Exclamation, Error, Question };
    // The icon and the default button a real box would show.
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Button { Ok, Yes, No };
    struct Entry {
        Kind kind;
        QString text;
        QString title;
        Icon icon = Icon::None;
        Button defaultButton = Button::Ok;
    };

    void information(QWidget*, const QString& text, const QString& title) override {
        log.append({Kind::Information, text, title, Icon::Information, Button::Ok});
    }
    void exclamation(QWidget*, const QString& text, const QString& title) override {
        log.append({Kind::Exclamation, text, title, Icon::Warning, Button::Ok});
    }
    void error(QWidget*, const QString& text) override {
        log.append({Kind::Error, text, {}, Icon::Critical, Button::Ok});
    }
    bool question(QWidget*, const QString& text, const QString& title) override {
        return answer({Kind::Question, text, title, Icon::None, Button::Yes});
    }
    bool destructiveQuestion(QWidget*, const QString& text, const QString& title) override {
        return answer({Kind::Question, text, title, Icon::Question, Button::No});
    }

    QStringList texts() const {
        QStringList out;
        for (const auto& e : log)
            out << e.text;
        return out;
    }
    QString lastText() const { return log.isEmpty() ? QString() : log.last().text; }
    void clear() {
        log.clear();
        answers.clear();
        unexpectedQuestions.clear();
    }

    QList<Entry> log;
    QQueue<bool> answers;
    QStringList unexpectedQuestions;

private:
    bool answer(const Entry& asked) {
        log.append(asked);
        if (answers.isEmpty()) {
            unexpectedQuestions.append(asked.text);
            return false;
        }
        return answers.dequeue();
    }
};

// Instead of running a modal loop, hands the window to the test's handler and then
// closes it; records the objectName of every window opened.
class FakeOpener final : public WindowOpener {
public:
    int openModal(QDialog* window) override {
        opened.append(window->objectName());
        window->show();
        if (onOpen)
            onOpen(window);
        const int result = window->result();
        if (window->isVisible())
            window->reject();
        return result;
    }
    std::function<void(QDialog*)> onOpen;
    QStringList opened;
};

class FakeProgramEnd final : public ProgramEnd {
public:
    void end(int c) override {
        if (!ended_)
            code = c;
        ended_ = true;
        ++calls;
    }
    bool ended() const override { return ended_; }
    int exitCode() const override { return code; }
    int code = 0;
    int calls = 0;

private:
    bool ended_ = false;
};

// Shows `date` and `time`. Moments queued in `ticks` are read one per reading, each staying
// the clock's until the next: a queue of 23:59:59 and 00:00:00 puts midnight between two reads.
class FakeClock final : public Clock {
public:
    QDateTime moment() const override {
        if (!ticks.isEmpty()) {
            const QDateTime next = ticks.dequeue();
            date = next.date();
            time = next.time();
        }
        ++readings;
        return QDateTime(date, time);
    }
    mutable QDate date{2026, 3, 14};
    mutable QTime time{9, 26, 53};
    mutable QQueue<QDateTime> ticks;
    mutable int readings = 0;
};

// A fresh, empty program directory per test.
class FakeDirectory final : public ProgramDirectory {
public:
    QString path() const override { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The data folder; by default the program directory of the run, as for a program started
// from its build folder. A test that sets `dir` keeps its data elsewhere.
class FakeDataDirectory final : public DataDirectory {
public:
    QString path() const override { return dir.isEmpty() ? Services::directory().path() : dir; }
    QString file(const QString& name) const { return path() + QLatin1Char('/') + name; }
    QString dir;
};

class FakePrinters final : public PrinterList {
public:
    QStringList printers() const override { return names; }
    QStringList names{QStringLiteral("Impressora de teste")};
};

// Answers password dialogs from a script (nothing: cancelled) and records each label asked.
// An unscripted dialog is recorded as unexpected and answered with nothing typed, which no
// file opens with.
class FakePasswordPrompt final : public PasswordPrompt {
public:
    std::optional<QString> ask(QWidget*, const QString& label) override {
        labels.append(label);
        if (answers.isEmpty()) {
            unexpected.append(label);
            return QString();
        }
        return answers.dequeue();
    }
    QQueue<std::optional<QString>> answers;
    QStringList labels;
    QStringList unexpected;
};

// Records what each long work told and answers "Cancelar" where a test wants it.
class FakeProgressDisplay final : public ProgressDisplay {
public:
    struct Run {
        QString text;
        QList<int> percents; // every percentage shown, in order, repeats included
        QStringList parts;   // every part begun, in order
        bool cancelled = false;
        int updates = 0; // times the work asked the display
    };
    std::unique_ptr<Progress> open(QWidget*, const QString& text) override;

    QList<Run> runs;
    // Answers "stop" at the first update at or past this percentage; -1: never.
    int cancelAt = -1;
    // Answers "stop" as soon as a part of this name has begun; empty: never.
    QString cancelInPart;
    // Answers "stop" at this update of a run, as an operator pressing "Cancelar" while the
    // work shows no change; -1: never.
    int cancelAtUpdate = -1;
};

// Installs every fake for one test and puts the real services and a fresh session back
// afterwards.
struct FakeServices {
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeMessages messages;
    FakeOpener opener;
    FakeProgramEnd programEnd;
    FakeClock clock;
    FakeDirectory directory;
    FakeDataDirectory dataDirectory;
    FakePrinters printers;
    FakePasswordPrompt passwords;
    FakeProgressDisplay progress;
};

} // namespace varunda::test
