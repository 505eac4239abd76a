#include "changeguard.h"

#include "services.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace varunda {

ChangeGuard::ChangeGuard(QDialog* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("changeGuard"));
    window->installEventFilter(this);
    unchanged_ = fields();
}

void ChangeGuard::markUnchanged() {
    unchanged_ = fields();
}

bool ChangeGuard::changed() const {
    return fields() != unchanged_;
}

bool ChangeGuard::mayClose() {
    if (!changed())
        return true;
    asking_ = true;
    const bool discard = Services::messages().destructiveQuestion(window_, Question);
    asking_ = false;
    if (discard)
        markUnchanged();
    return discard;
}

QStringList ChangeGuard::fields() const {
    QStringList out;
    const auto widgets = window_->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // A window opened over this one (a lookup, the cities) has fields of its own.
        if (w->window() != window_)
            continue;
        const QString name = w->objectName() + QLatin1Char('=');
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // The boxes read below show their own text.
            QWidget* owner = line->parentWidget();
            if (!qobject_cast<QComboBox*>(owner) && !qobject_cast<QAbstractSpinBox*>(owner))
                out << name + line->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            out << name + combo->currentText();
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            out << name + spin->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
            out << name + (button->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            out << name + text->toPlainText();
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            out << name + rich->toPlainText();
        }
    }
    return out;
}

bool ChangeGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Fields a caller fills before showing the window (the desk's phone number) are no
        // typing of the operator's.
        if (!shown_) {
            shown_ = true;
            markUnchanged();
        }
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !asking_)
            return !mayClose();
        break;
    }
    case QEvent::Close:
        // A program that ends closes every window; there is nothing left to keep them for.
        if (!asking_ && !Services::programEnd().ended() && !mayClose()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace varunda
