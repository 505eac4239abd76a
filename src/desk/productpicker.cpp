#include "productpicker.h"

#include "sortkey.h"

#include <QAbstractItemModel>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

namespace varunda {

namespace {

// How many matches show at once; more scroll.
constexpr int VisibleMatches = 8;

bool beginsWord(const QString& text, const QString& word) {
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
        if (at == 0 || !text.at(at - 1).isLetterOrNumber())
            return true;
    return false;
}

} // namespace

QList<int> findByWords(const QStringList& texts, const QString& typed, int first) {
    const QString whole = sortkey::fold(typed).simplified();
    const QStringList words = whole.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // Whoever types "gas" means the gas before the sparkling water.
    QList<int> groups[3];
    for (int row = qMax(0, first); row < texts.size(); ++row) {
        const QString text = sortkey::fold(texts[row]).simplified();
        bool all = true, starts = true;
        for (const QString& word : words) {
            if (!text.contains(word)) {
                all = false;
                break;
            }
            starts = starts && beginsWord(text, word);
        }
        if (!all)
            continue;
        groups[text.startsWith(whole) ? 0 : starts ? 1 : 2].append(row);
    }
    return groups[0] + groups[1] + groups[2];
}

ProductPicker::ProductPicker(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The combo's own completion only knows beginnings and would write over what is typed.
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &ProductPicker::edited);
    // The entry set from outside (a code typed elsewhere, a new order) ends the typing.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (typing_ && !selecting_) {
            typing_ = false;
            matches_.clear();
            if (list_)
                list_->hide();
        }
    });
    // The entries refilled under the typing: the rows found are no longer theirs.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] {
        typing_ = false;
        matches_.clear();
        if (list_)
            list_->hide();
    });
}

QString ProductPicker::typedText() const {
    return typing_ ? lineEdit()->text() : QString();
}

void ProductPicker::find(const QString& typed) {
    if (!typing_) {
        typing_ = true;
        before_ = currentIndex();
    }
    if (lineEdit()->text() != typed)
        lineEdit()->setText(typed);
    QStringList texts;
    texts.reserve(count());
    for (int row = 0; row < count(); ++row)
        texts << itemText(row);
    matches_ = findByWords(texts, typed, firstChoice_);
    selectKeepingText(matches_.isEmpty() ? (firstChoice_ > 0 ? 0 : -1) : matches_.first());
    showMatches();
}

void ProductPicker::edited(const QString& text) {
    find(text);
}

void ProductPicker::selectKeepingText(int row) {
    QLineEdit* field = lineEdit();
    const QString typed = field->text();
    const int cursor = field->cursorPosition();
    selecting_ = true;
    setCurrentIndex(row);
    selecting_ = false;
    if (field->text() != typed) {
        field->setText(typed);
        field->setCursorPosition(cursor);
    }
    if (list_ && list_->isVisible())
        list_->setCurrentRow(int(matches_.indexOf(row)));
}

void ProductPicker::showMatches() {
    if (matches_.isEmpty()) {
        if (list_)
            list_->hide();
        return;
    }
    // On the window itself, so that it lies over whatever is under the field and never
    // takes the focus from it.
    if (!list_ || list_->parentWidget() != window()) {
        delete list_;
        list_ = new QListWidget(window());
        list_->setObjectName(objectName() + QStringLiteral("_encontrados"));
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setSelectionMode(QAbstractItemView::SingleSelection);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            selectKeepingText(item->data(Qt::UserRole).toInt());
            take();
        });
    }
    list_->clear();
    for (int row : matches_) {
        auto* item = new QListWidgetItem(itemText(row), list_);
        item->setData(Qt::UserRole, row);
    }
    list_->setCurrentRow(int(matches_.indexOf(currentIndex())));
    placeMatchList();
    list_->show();
    list_->raise();
}

void ProductPicker::placeMatchList() {
    QWidget* top = window();
    const int rows = qMin(int(matches_.size()), VisibleMatches);
    const int frame = 2 * list_->frameWidth();
    const int height = rows * qMax(1, list_->sizeHintForRow(0)) + frame;
    const int wide = list_->sizeHintForColumn(0) + frame +
                     (int(matches_.size()) > rows ? list_->verticalScrollBar()->sizeHint().width() : 0);
    QPoint at = mapTo(top, QPoint(0, this->height()));
    // Above the field when the window ends below it.
    if (at.y() + height > top->height())
        at = mapTo(top, QPoint(0, -height));
    list_->setGeometry(at.x(), at.y(), qMax(width(), wide), height);
}

void ProductPicker::moveInMatches(int steps) {
    if (matches_.isEmpty())
        return;
    const int at = int(matches_.indexOf(currentIndex()));
    const int to = qBound(0, at + steps, int(matches_.size()) - 1);
    selectKeepingText(matches_[to]);
    if (list_)
        list_->scrollToItem(list_->item(to));
}

void ProductPicker::take() {
    if (!typing_)
        return;
    typing_ = false;
    matches_.clear();
    if (list_)
        list_->hide();
    // The same entry again: the field shows its whole text.
    setCurrentIndex(currentIndex());
    lineEdit()->selectAll();
    emit taken(currentIndex());
}

void ProductPicker::giveUp() {
    typing_ = false;
    matches_.clear();
    if (list_)
        list_->hide();
    setCurrentIndex(before_ >= 0 && before_ < count() ? before_ : currentIndex());
    lineEdit()->selectAll();
}

void ProductPicker::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typing_ && plain) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            take();
            event->accept();
            return;
        case Qt::Key_Escape:
            giveUp();
            event->accept();
            return;
        case Qt::Key_Up:
            moveInMatches(-1);
            event->accept();
            return;
        case Qt::Key_Down:
            moveInMatches(1);
            event->accept();
            return;
        case Qt::Key_PageUp:
            moveInMatches(-VisibleMatches);
            event->accept();
            return;
        case Qt::Key_PageDown:
            moveInMatches(VisibleMatches);
            event->accept();
            return;
        default:
            break;
        }
    } else if (plain && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // A new search: what is typed replaces the product shown, wherever the caret was.
        lineEdit()->clear();
    }
    QComboBox::keyPressEvent(event);
}

// A letter composed by an input method (an accent and its letter) starts a search as a key does.
void ProductPicker::inputMethodEvent(QInputMethodEvent* event) {
    if (!typing_ && !event->commitString().isEmpty())
        lineEdit()->clear();
    QComboBox::inputMethodEvent(event);
}

void ProductPicker::focusOutEvent(QFocusEvent* event) {
    take();
    QComboBox::focusOutEvent(event);
}

void ProductPicker::hideEvent(QHideEvent* event) {
    take();
    QComboBox::hideEvent(event);
}

void ProductPicker::showPopup() {
    // The whole list, with what was found so far current.
    take();
    QComboBox::showPopup();
}

} // namespace varunda
