#include "keyfilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace varunda {

void NumericKeyFilter::install(QLineEdit* field) {
    if (!field || field->findChild<NumericKeyFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    field->installEventFilter(new NumericKeyFilter(field));
}

bool NumericKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);

    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Ctrl+Alt is how AltGr arrives on some systems, and that types a character.
    const bool shortcut =
        (mods & Qt::MetaModifier) || ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier));
    const QString typed = key->text();
    if (shortcut || typed.isEmpty() ||
        !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); }))
        return false;

    QString allowed;
    for (QChar c : typed) {
        if (c == QLatin1Char('.'))
            c = QLatin1Char(',');
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char(','))
            return true;
        allowed += c;
    }
    if (allowed == typed)
        return false;
    // The point of the numeric keypad and of the main keyboard both arrive here as a comma,
    // delivered as a key of its own so the field treats it like any typed comma.
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, mods, allowed, key->isAutoRepeat(),
                    ushort(allowed.size()));
    QCoreApplication::sendEvent(watched, &comma);
    return true;
}

} // namespace varunda
