/*
 * Helpers that give Qt widgets a common setup: width by characters, read-only and length-limited
 * fields, label–field pairing with a screen-reader name, a shortcut stored on its button, Home/End
 * row moves for item views and a scoped wait cursor. Apart from the button property and the
 * installed event filter, nothing here keeps state.
 */
#include "widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace varunda {

int charsWide(const QWidget* field, int chars) {
    // Measures a run of '0' digits in the field's own font and adds a fixed 14, so
    // charsWide(motivo, 50) is the width of fifty zeros plus 14.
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
    linkLabel(label, field);
    return label;
}

QString labelName(const QString& labelText) {
    QString name = labelText;
    // "&&" is a plain "&" in a caption.
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void linkLabel(QLabel* label, QWidget* field) {
    label->setBuddy(field);
    // Other widgets keep whatever accessible name they already had.
    if (qobject_cast<QComboBox*>(field) || qobject_cast<QAbstractSpinBox*>(field))
        field->setAccessibleName(labelName(label->text()));
}

namespace {

const char* const KeyProperty = "varunda_documentedKey";

// Sends Home and End to the first and last rows.
class HomeEndRows final : public QObject {
public:
    explicit HomeEndRows(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QAbstractItemModel* model = view_->model();
        if (!model)
            return false;
        const QModelIndex root = view_->rootIndex();
        if (key->key() == Qt::Key_End) {
            // Fetching until the model has no more makes End land on the true last row, not on the
            // last one loaded so far.
            while (model->canFetchMore(root))
                model->fetchMore(root);
        }
        const int rows = model->rowCount(root);
        if (rows == 0)
            return true;
        const int row = key->key() == Qt::Key_Home ? 0 : rows - 1;
        const QModelIndex current = view_->currentIndex();
        // The current column is kept, so End pressed in the third column lands on the last row's
        // third column.
        const int column = current.isValid() ? current.column() : 0;
        const QModelIndex target = model->index(row, column, root);
        view_->setCurrentIndex(target);
        view_->scrollTo(target);
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

void documentKey(QAbstractButton* button, const QKeySequence& key) {
    button->setProperty(KeyProperty, QVariant::fromValue(key));
    const QString named = key.toString(QKeySequence::NativeText);
    // An existing tooltip gets the key added in parentheses, so "Fechar" with Esc becomes "Fechar
    // (Esc)".
    button->setToolTip(button->toolTip().isEmpty()
                           ? named
                           : button->toolTip() + QStringLiteral(" (") + named + QLatin1Char(')'));
}

QKeySequence documentedKey(const QAbstractButton* button) {
    return button->property(KeyProperty).value<QKeySequence>();
}

void homeEndReachRows(QAbstractItemView* view) {
    view->installEventFilter(new HomeEndRows(view));
}

WaitCursor::WaitCursor() {
    // Qt stacks override cursors, so each destructor pops exactly the cursor its own constructor
    // pushed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace varunda
