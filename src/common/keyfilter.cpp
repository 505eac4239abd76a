#include "keyfilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace varunda {

void NumericKeyFilter::install(QLineEdit* field, Point point) {
    if (!field || field->findChild<NumericKeyFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    field->installEventFilter(new NumericKeyFilter(field, point));
}

std::optional<Money> readTypedAmount(QStringView text) {
    const QStringView typed = text.trimmed();
    const qsizetype point = typed.indexOf(QLatin1Char('.'));
    if (point < 0 || typed.contains(QLatin1Char(',')))
        return Money::parse(typed);
    // A whole part of "0" or one starting with it groups nothing: "0.500" is half.
    const QStringView unsigned_ =
        typed.startsWith(QLatin1Char('-')) || typed.startsWith(QLatin1Char('+')) ? typed.mid(1) : typed;
    if (!unsigned_.startsWith(QLatin1Char('0')))
        if (const auto grouped = Money::parse(typed))
            return grouped;
    if (typed.indexOf(QLatin1Char('.'), point + 1) >= 0)
        return std::nullopt;
    return Money::parse(typed.left(point).toString() + QLatin1Char(',') + typed.mid(point + 1).toString());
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

    // The keypad's decimal key types "." or "," by the keyboard's layout; either way it is the
    // decimal comma.
    const bool keypadPoint =
        (mods & Qt::KeypadModifier) && (key->key() == Qt::Key_Period || key->key() == Qt::Key_Comma);
    const bool pointGroups = point_ == Point::Grouping && !keypadPoint;
    QString allowed;
    for (QChar c : typed) {
        if (c == QLatin1Char('.') && !pointGroups)
            c = QLatin1Char(',');
        if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char(',') && c != QLatin1Char('.'))
            return true;
        allowed += c;
    }
    if (allowed == typed)
        return false;
    // A point turned comma is delivered as a key of its own, so the field treats it like any
    // typed comma.
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, mods, allowed, key->isAutoRepeat(),
                    ushort(allowed.size()));
    QCoreApplication::sendEvent(watched, &comma);
    return true;
}

} // namespace varunda
