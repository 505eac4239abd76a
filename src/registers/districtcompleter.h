#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace varunda {

// Offers the registered districts while a district is typed. A district is offered when one
// of its words starts with what was typed, letter case, accents and doubled blanks aside:
// "sao" offers "São João" and "Vila São José". Whatever is typed stays allowed; a district
// with no fee of its own is just not offered.
class DistrictCompleter : public QObject {
    Q_OBJECT
public:
    DistrictCompleter(QLineEdit* field, QStringList districts);

    // The districts offered for a typed text, in the order given; none for blank text.
    static QStringList matching(const QStringList& districts, const QString& typed);

    QCompleter* completer() const { return completer_; }

private:
    void typed(const QString& text);

    QStringList districts_;
    QStringListModel* model_;
    QCompleter* completer_;
};

} // namespace varunda
