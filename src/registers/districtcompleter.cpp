#include "districtcompleter.h"

#include "districtfees.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace varunda {

DistrictCompleter::DistrictCompleter(QLineEdit* field, QStringList districts)
    : QObject(field), districts_(std::move(districts)), model_(new QStringListModel(this)),
      completer_(new QCompleter(this)) {
    completer_->setObjectName(QStringLiteral("bairros"));
    completer_->setModel(model_);
    // The list is filtered here, by the folded names; the completer shows it as it is.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    field->setCompleter(completer_);
    // Runs before the field asks the completer for its popup.
    connect(field, &QLineEdit::textEdited, this, &DistrictCompleter::typed);
}

QStringList DistrictCompleter::matching(const QStringList& districts, const QString& typed) {
    const QString wanted = DistrictFees::key(typed);
    QStringList out;
    if (wanted.isEmpty())
        return out;
    for (const QString& district : districts) {
        const QString key = DistrictFees::key(district);
        if (key.startsWith(wanted) || key.contains(QLatin1Char(' ') + wanted))
            out << district;
    }
    return out;
}

void DistrictCompleter::typed(const QString& text) {
    model_->setStringList(matching(districts_, text));
}

} // namespace varunda
