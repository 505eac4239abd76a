#pragma once

#include <QString>

class QWidget;

namespace varunda {

// What a rules class answers to an operation: done, refused (what was typed or chosen
// cannot be taken) or failed (the database or the disk would not do it; nothing was
// changed). The message is for the operator; focus is the objectName of the field to send
// them back to. A rules class whose answer carries more (the code given, the settings
// saved) derives its own answer from this one.
struct Answer {
    enum class Status { Done, Refused, Failed };
    Status status = Status::Done;
    QString message; // for Done, the notice to show, if any
    QString focus;

    bool done() const { return status == Status::Done; }
    bool refused() const { return status == Status::Refused; }
    bool failed() const { return status == Status::Failed; }

    static Answer ok(const QString& message = {}) { return {Status::Done, message, {}}; }
    static Answer refused(const QString& message, const QString& focus = {}) {
        return {Status::Refused, message, focus};
    }
    // `detail` is the engine's own account of the failure: it goes to the log, never to
    // the operator, who gets the message in plain words.
    static Answer failed(const QString& message, const QString& detail = {});
};

// How a window shows answers. By default a refusal is a notice and a failure an error;
// a window that the operator knows by other boxes keeps them.
struct AnswerBoxes {
    enum class Box { Information, Exclamation, Error };
    Box refused = Box::Information;
    Box failed = Box::Error;
    QString title; // the exclamation box's own title, if any

    // Every answer as a notice, failures too.
    static AnswerBoxes notices() { return {Box::Information, Box::Information, {}}; }
};

// The one way a window shows an answer: a notice for Done with a message, the box for a
// refusal or failure, then the focus to the field named (looked up among the window's
// children). True when done.
bool present(QWidget* window, const Answer& answer, const AnswerBoxes& boxes = {});

} // namespace varunda
