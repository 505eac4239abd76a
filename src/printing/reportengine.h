#pragma once

#include "money.h"
#include "progress.h"
#include "reportform.h"
#include "reportpages.h"

#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace varunda {
namespace db {
class Database;
}

// One run of a report form: the form file in the program's directory, the preview
// window's title, the record selection and the formula fields ("name='text'").
struct ReportRun {
    QString file;
    QString title;
    QString selection;
    QStringList formulas;
};

// A report filled and laid out, ready to preview and print.
struct BuiltReport {
    QString title;                // the form's title and subtitle, formulas filled in
    QString heading;              // the title every page carries
    QString shop;                 // the shop's name every page carries
    QStringList letterhead;       // the shop's lines above the title, blank ones left out
    QStringList header, footer;   // the lines above and below the table
    QByteArray pixqr;             // the text of the QR code beside the footer, empty when none
    QStringList headings;         // the table's column headings
    QList<QStringList> records;   // one per record, as shown
    QList<QStringList> tableRows; // every row of the table: records, group headings, totals
    QMap<QString, Money> totals;  // grand total of each summed field
    int count = 0;                // records
    QList<QStringList> labels;    // mailing labels, one list of lines each
    std::shared_ptr<ReportPages> pages;
    QPageSize pageSize{QPageSize::A4};
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// Shows a built report. The real one opens a maximised preview from which the operator
// prints or saves a PDF; tests replace it.
class ReportViewer {
public:
    virtual ~ReportViewer() = default;
    virtual void show(const BuiltReport& report, const QString& windowTitle, QWidget* parent) = 0;
};

// nullptr puts the real preview back; the caller keeps ownership.
ReportViewer& reportViewer();
void setReportViewer(ReportViewer* viewer);

// An error the operator is shown.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

namespace reports {

// The printed page's text area in layout units (1/96 inch), so preview and printer break
// the pages alike.
QSizeF pageArea(const BuiltReport& report);

// The form file's full path in the program's directory.
QString formPath(const QString& file);
bool formExists(const QString& file);
// "Arquivo <directory>\<file> não encontrado."
QString missingFormMessage(const QString& file);

// The value of each "name='text'" formula by name; empty texts are skipped.
QMap<QString, QString> formulaValues(const QStringList& formulas);

// Fills and lays out the form, each page under the shop's name (the settings' first ticket
// line) and the report's title and over the moment it was printed and its number. The
// settings' ticket lines are the formulas linha1 to linha4 unless the run gives them. Throws FormulaError for
// a selection it cannot read and db::Error when the data source fails. The records read and then
// laid out are counted on `progress`, which the engine also tells while it works on the source;
// Cancelled when the operator stops it (the engine's work included), finish() left to the
// caller, who shows the report. A source that names more than the program's tables and the
// functions of plain reading is refused (ReportError) before anything reaches the engine, as is
// a report past rowLimit() records.
BuiltReport build(db::Database& db, const ReportForm& form, const ReportRun& run,
                  Progress& progress = Progress::none());

// Past this many records a report stops with a message: no real report comes near, a source
// that runs away would fill the memory. Tests lower it; 0 puts the default back.
constexpr qint64 DefaultRowLimit = 5'000'000;
qint64 rowLimit();
void setRowLimit(qint64 rows);

// On the server every form is read under this role, which may only read the program's tables
// (the README says how to make it). A missing one, and one that is a superuser, are refused
// with these messages.
QString readingRole();
// Tests name another; empty puts "varunda_relatorio" back.
void setReadingRole(const QString& role);
QString missingRoleMessage(const QString& file);
QString superuserRoleMessage(const QString& file);

// Writes the report as a PDF file titled with its heading; false when the file could not be written.
bool savePdf(const BuiltReport& report, const QString& path);

// Checks the file (the missing-file message), reads it, fills it from the run's database
// and shows it, with a progress dialog while a long one is prepared. Every failure is shown to
// the operator, followed by `afterFailure` when given; false when nothing was shown, a
// report the operator cancelled included.
bool run(const ReportRun& run, QWidget* parent = nullptr, const QString& afterFailure = {});

} // namespace reports

} // namespace varunda
