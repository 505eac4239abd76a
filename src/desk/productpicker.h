#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

class QListWidget;

namespace varunda {

// The entries of `texts` from `first` on that hold every word of `typed` (blanks part of it),
// case and accents ignored, best first: those that begin with the whole text, then those
// where each word begins a word, then the rest; each group in the list's own order.
QList<int> findByWords(const QStringList& texts, const QString& typed, int first = 0);

// A drop-down of products that finds them by name. The first key typed replaces the
// product shown; what is typed stays in the field, blanks and all, and narrows a list under
// it to the entries whose text holds every typed word, in any order, case and accents
// ignored. The first of them is the current entry at every key, so whatever follows the
// current entry (a code field) keeps in step while typing. Enter, Tab or leaving the field
// take the current entry and show its whole text; Esc goes back to the entry chosen before
// the typing; Up and Down move through the list.
//
// Entries before firstChoice() (a placeholder such as "SELECIONE O PRODUTO...") are never
// found: no match leaves the first of them current. The entries are the combo's own, so
// their rows stay what the caller filled in.
class ProductPicker : public QComboBox {
    Q_OBJECT
public:
    explicit ProductPicker(QWidget* parent = nullptr);

    int firstChoice() const { return firstChoice_; }
    void setFirstChoice(int row) { firstChoice_ = row; }

    // True from the first key typed until the entry is taken or the typing is given up.
    bool typing() const { return typing_; }
    QString typedText() const;
    // Narrows to the entries that match `typed`, as if it had been typed.
    void find(const QString& typed);
    // The entries the typing found, best first, as rows of the combo.
    const QList<int>& matches() const { return matches_; }
    // The list of matches under the field; hidden when nothing is being typed.
    QListWidget* matchList() const { return list_; }

    void showPopup() override;

signals:
    // The entry was taken by Enter, Tab, a click on the list or leaving the field.
    void taken(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void edited(const QString& text);
    // The entry becomes current while the field keeps what was typed.
    void selectKeepingText(int row);
    void showMatches();
    void placeMatchList();
    void moveInMatches(int steps);
    // Takes the current entry: the field shows its whole text.
    void take();
    void giveUp();

    QListWidget* list_ = nullptr;
    QList<int> matches_;
    int firstChoice_ = 1;
    int before_ = -1; // the entry current when the typing began
    bool typing_ = false;
    bool selecting_ = false; // the entry is being changed by the typing itself
};

} // namespace varunda
