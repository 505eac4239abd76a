#pragma once

#include "formula.h"

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace varunda {

// A report form read from its file (the format is described in forms/README.md).
struct ReportForm {
    struct Field {
        QString name;
        ValueKind kind = ValueKind::Text;
        bool quantity = false; // a money-kind amount shown as a plain quantity ("2", "1,5")
        // Computed as numerator / denominator of two other fields when set; with `first`
        // set, only where that field is null ("preco or valor_tot / qtde").
        QString numerator, denominator, first;
    };
    struct Column {
        QString field;
        QString heading;
        int width = 10; // percent of the page's width
    };
    struct Sum {
        QString field;
        QString caption;
    };

    QString title;
    QString subtitle;
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    KnownColumns selectable;
    QString source; // SQL with "{selection}" where the selection's condition goes
    QList<Field> fields;
    QList<Column> columns;
    QStringList letterhead; // centred lines above the title, blank ones left out
    QStringList header, footer;
    QString pixqr; // the text of a QR code drawn beside the footer; none when it comes out blank
    QString groupField, groupHeading;
    QList<Sum> sums;
    QString countCaption;
    int labelColumns = 0; // mailing labels across the page instead of a table
    QStringList label;

    const Field* field(const QString& name) const;

    // Throws FormError naming the line.
    static ReportForm parse(const QString& text);
    static ReportForm load(const QString& path);
};

class FormError : public std::runtime_error {
public:
    explicit FormError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace varunda
