#include "widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace varunda {

int charsWide(const QWidget* field, int chars) {
    return field->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14;
}

void makeDisplay(QLineEdit* field) {
    field->setEnabled(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    field->setPalette(palette);
}

void limitTyping(QLineEdit* field, int chars) {
    field->setMaxLength(chars);
    field->setToolTip(QStringLiteral("Até %1 caracteres.").arg(chars));
}

QLabel* buddyLabel(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace varunda
