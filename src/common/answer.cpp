/*
 * Builds failed answers and shows any answer to the operator. present chooses a box from the
 * status and the window's AnswerBoxes, then moves focus to the named field, and returns true only
 * for Done.
 */
#include "answer.h"

#include "services.h"

#include <QWidget>
#include <QtGlobal>

namespace varunda {

Answer Answer::failed(const QString& message, const QString& detail) {
    // The detail is logged only when it is non-empty. The returned answer carries just the
    // operator's message, with no focus.
    if (!detail.isEmpty())
        qWarning("%s", qUtf8Printable(detail));
    return {Status::Failed, message, {}};
}

namespace {

// Maps a box kind to a message call. The title reaches only the exclamation box.
void show(QWidget* window, AnswerBoxes::Box box, const QString& text, const QString& title) {
    switch (box) {
    case AnswerBoxes::Box::Information:
        Services::messages().information(window, text);
        break;
    case AnswerBoxes::Box::Exclamation:
        Services::messages().exclamation(window, text, title);
        break;
    case AnswerBoxes::Box::Error:
        Services::messages().error(window, text);
        break;
    }
}

} // namespace

bool present(QWidget* window, const Answer& answer, const AnswerBoxes& boxes) {
    switch (answer.status) {
    case Answer::Status::Done:
        // A Done without a message shows nothing. It returns before the focus step.
        if (!answer.message.isEmpty())
            Services::messages().information(window, answer.message);
        return true;
    case Answer::Status::Refused:
        // A refusal without words (the thing chosen is gone) only stops the operation.
        if (!answer.message.isEmpty())
            show(window, boxes.refused, answer.message, boxes.title);
        break;
    case Answer::Status::Failed:
        // A failure always shows its box, even when the message is empty.
        show(window, boxes.failed, answer.message, boxes.title);
        break;
    }
    // Only a refusal or a failure gets here. A null window, or a name not found among the window's
    // children, leaves the focus where it was.
    if (!answer.focus.isEmpty() && window) {
        if (auto* field = window->findChild<QWidget*>(answer.focus))
            field->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

} // namespace varunda
