#include "reportengine.h"

#include "database.h"
#include "datetime.h"
#include "services.h"
#include "session.h"
#include "ticket.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextTable>
#include <QToolBar>

namespace varunda {

namespace {

class PreviewViewer final : public ReportViewer {
public:
    void show(const BuiltReport& report, const QString& windowTitle, QWidget* parent) override {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(QPageLayout(report.pageSize, report.orientation, QMarginsF(12, 12, 12, 12),
                                          QPageLayout::Millimeter));
        printer.setDocName(windowTitle);
        QPrintPreviewDialog preview(&printer, parent);
        preview.setObjectName(QStringLiteral("preview"));
        preview.setWindowTitle(windowTitle);
        auto document = report.document;
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [document](QPrinter* p) { document->print(p); });
        // Printing to a file depends on the system's printers; saving a PDF does not.
        if (auto* bar = preview.findChild<QToolBar*>()) {
            bar->addSeparator();
            auto* save = bar->addAction(QStringLiteral("Salvar PDF..."));
            save->setObjectName(QStringLiteral("salvarPdf"));
            QObject::connect(save, &QAction::triggered, &preview, [&preview, &report, windowTitle] {
                const QString path = QFileDialog::getSaveFileName(&preview, QStringLiteral("Salvar PDF"),
                                                                  windowTitle + QStringLiteral(".pdf"),
                                                                  QStringLiteral("PDF (*.pdf)"));
                if (!path.isEmpty() && !reports::savePdf(report, path))
                    Services::messages().information(&preview,
                                                     QStringLiteral("Não foi possível salvar o arquivo %1.")
                                                         .arg(QDir::toNativeSeparators(path)));
            });
        }
        preview.setWindowState(Qt::WindowMaximized);
        Services::opener().openModal(&preview);
    }
};

ReportViewer* currentViewer = nullptr;

using Values = QMap<QString, QString>;

struct Record {
    Values shown;
    QMap<QString, Money> amounts;
};

QString fill(const QString& text, const Values& fields, const Values& formulas) {
    static const QRegularExpression ref(QStringLiteral("\\{(@?)([^}]*)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = ref.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += m.captured(1).isEmpty() ? fields.value(m.captured(2)) : formulas.value(m.captured(2));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QFont bold(QFont font) {
    font.setBold(true);
    return font;
}

bool rightAligned(const ReportForm::Field& f) {
    return f.kind == ValueKind::Integer || f.kind == ValueKind::Money;
}

QString amountText(const ReportForm::Field& f, Money m) {
    return f.quantity ? plainQuantity(m) : m.format(u"###,##0.00");
}

Record readRecord(const db::Statement& row, const ReportForm& form) {
    Record r;
    for (const auto& f : form.fields) {
        if (!f.numerator.isEmpty()) {
            const auto n = r.amounts.value(f.numerator);
            const auto d = r.amounts.value(f.denominator);
            if (const auto q = n.dividedBy(d)) {
                r.amounts.insert(f.name, *q);
                r.shown.insert(f.name, amountText(f, *q));
            }
            continue;
        }
        if (row.isNull(f.name))
            continue;
        switch (f.kind) {
        case ValueKind::Text:
            r.shown.insert(f.name, row.text(f.name).value_or(QString()));
            break;
        case ValueKind::Integer:
            r.shown.insert(f.name, QString::number(row.integer(f.name).value_or(0)));
            break;
        case ValueKind::Money: {
            const Money m = row.money(f.name).value_or(Money());
            r.amounts.insert(f.name, m);
            r.shown.insert(f.name, amountText(f, m));
            break;
        }
        case ValueKind::YesNo:
            r.shown.insert(f.name, row.boolean(f.name).value_or(false) ? QStringLiteral("Sim")
                                                                       : QStringLiteral("Não"));
            break;
        case ValueKind::Date:
            r.shown.insert(f.name, formatDate(row.date(f.name).value_or(QDate())));
            break;
        case ValueKind::Time:
            r.shown.insert(f.name, formatTime(row.time(f.name).value_or(QTime())));
            break;
        }
    }
    return r;
}

// Lays the report out as a document.
class Layout {
public:
    Layout(BuiltReport& report, const ReportForm& form) : report_(report), form_(form) {
        report_.document = std::make_shared<QTextDocument>();
        report_.document->setDefaultFont(QFont(QStringLiteral("Sans Serif"), 9));
        // A report is never edited: no undo history to keep for its many thousand inserts.
        report_.document->setUndoRedoEnabled(false);
        // Paginated to the printed page's text area (in the document's 96 dpi units), so the
        // columns' stops are known and preview and print break the pages alike.
        const QRectF area = QPageLayout(report_.pageSize, report_.orientation, QMarginsF(12, 12, 12, 12),
                                        QPageLayout::Millimeter)
                                .paintRect(QPageLayout::Point);
        report_.document->setPageSize(area.size() * (96.0 / 72.0));
        cursor_ = QTextCursor(report_.document.get());
    }

    void paragraph(const QString& text, int pointSize = 0, bool bold = false,
                   Qt::Alignment align = Qt::AlignLeft) {
        if (!first_)
            cursor_.insertBlock();
        first_ = false;
        QTextBlockFormat block;
        block.setAlignment(align);
        cursor_.setBlockFormat(block);
        QTextCharFormat chars;
        if (pointSize)
            chars.setFontPointSize(pointSize);
        chars.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        cursor_.setBlockCharFormat(chars);
        cursor_.insertText(text, chars);
    }

    // The table as one paragraph per row, its columns on tab stops: laying out a text table
    // cell by cell took most of a month's report (about 0.5 ms a row); plain lines take a
    // tenth of that. Runs of rows of one kind go in with a single insert.
    void table(const QList<QStringList>& rows, const QList<int>& kinds) {
        // kinds: 0 record, 1 heading row, 2 group heading, 3 total
        const double padding = 4;
        const double width = report_.document->pageSize().width() - 2 * report_.document->documentMargin();
        const QFontMetricsF metrics(report_.document->defaultFont());
        const QFontMetricsF boldMetrics(bold(report_.document->defaultFont()));
        QList<QTextOption::Tab> tabs;
        QList<double> room;
        QList<bool> elide;
        double x = 0;
        for (const auto& c : form_.columns) {
            const auto* f = form_.field(c.field);
            const double w = width * c.width / 100;
            const bool right = f && rightAligned(*f);
            tabs << (right ? QTextOption::Tab(x + w - padding, QTextOption::RightTab)
                           : QTextOption::Tab(x + padding, QTextOption::LeftTab));
            room << w - 2 * padding;
            // Only free text can outgrow its column and push the next one off its stop.
            elide << (!f || f->kind == ValueKind::Text);
            x += w;
        }
        QTextBlockFormat rowFormat;
        rowFormat.setTabPositions(tabs);
        rowFormat.setTopMargin(padding);
        QTextBlockFormat groupFormat;
        groupFormat.setLeftMargin(padding);
        groupFormat.setTopMargin(padding);
        QTextCharFormat plain;
        plain.setFontWeight(QFont::Normal);
        QTextCharFormat strong;
        strong.setFontWeight(QFont::Bold);

        auto line = [&](const QStringList& cells, int kind) {
            if (kind == 2)
                return boldMetrics.elidedText(cells.value(0), Qt::ElideRight, width - 2 * padding);
            const auto& m = kind == 0 ? metrics : boldMetrics;
            QString out;
            for (int c = 0; c < room.size(); ++c) {
                out += QLatin1Char('\t');
                const QString text = cells.value(c);
                out += elide.at(c) && !text.isEmpty() ? m.elidedText(text, Qt::ElideRight, room.at(c)) : text;
            }
            return out;
        };

        cursor_.beginEditBlock();
        QString run;
        int runKind = -1;
        auto flush = [&] {
            if (runKind < 0)
                return;
            const auto& chars = runKind == 0 ? plain : strong;
            cursor_.insertBlock(runKind == 2 ? groupFormat : rowFormat, chars);
            cursor_.insertText(run, chars);
            run.clear();
        };
        for (int r = 0; r < rows.size(); ++r) {
            const int kind = kinds.at(r);
            // Group headings and totals each start a run of their own.
            if (kind != runKind || kind != 0) {
                flush();
                runKind = kind;
            } else {
                run += QChar(QChar::ParagraphSeparator);
            }
            run += line(rows.at(r), kind);
        }
        flush();
        cursor_.endEditBlock();
        cursor_.movePosition(QTextCursor::End);
    }

    void labels(const QList<QStringList>& labels) {
        const int columns = form_.labelColumns;
        const int rows = int((labels.size() + columns - 1) / columns);
        if (rows == 0)
            return;
        cursor_.insertBlock();
        QTextTableFormat format;
        format.setCellPadding(10);
        format.setBorder(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QList<QTextLength> widths;
        for (int c = 0; c < columns; ++c)
            widths << QTextLength(QTextLength::PercentageLength, 100.0 / columns);
        format.setColumnWidthConstraints(widths);
        cursor_.beginEditBlock();
        QTextTable* t = cursor_.insertTable(rows, columns, format);
        for (int i = 0; i < labels.size(); ++i) {
            QTextCursor cell = t->cellAt(i / columns, i % columns).firstCursorPosition();
            cell.insertText(labels.at(i).join(QChar::LineSeparator));
        }
        cursor_.endEditBlock();
        cursor_.movePosition(QTextCursor::End);
    }

private:
    BuiltReport& report_;
    const ReportForm& form_;
    QTextCursor cursor_;
    bool first_ = true;
};

} // namespace

ReportViewer& reportViewer() {
    static PreviewViewer real;
    return currentViewer ? *currentViewer : real;
}

void setReportViewer(ReportViewer* viewer) {
    currentViewer = viewer;
}

namespace reports {

QString formPath(const QString& file) {
    return QDir(Services::directory().path()).filePath(file);
}

bool formExists(const QString& file) {
    return QFileInfo(formPath(file)).isFile();
}

QString missingFormMessage(const QString& file) {
    return QStringLiteral("Arquivo ") + QDir::toNativeSeparators(Services::directory().path()) +
           QDir::separator() + file + QStringLiteral(" não encontrado.");
}

QMap<QString, QString> formulaValues(const QStringList& formulas) {
    QMap<QString, QString> out;
    for (const auto& f : formulas) {
        const int eq = int(f.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            continue;
        QString value = f.mid(eq + 1).trimmed();
        // The text runs from the first quote to the last, so a quote inside it stays.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        out.insert(f.left(eq).trimmed(), value);
    }
    return out;
}

BuiltReport build(db::Database& db, const ReportForm& form, const ReportRun& run) {
    const Condition condition = parseSelection(run.selection, form.selectable);
    const Values formulas = formulaValues(run.formulas);

    QString sql = form.source;
    sql.replace(QStringLiteral("{selection}"), condition.sql.isEmpty()
                                                   ? QStringLiteral("1 = 1")
                                                   : QLatin1Char('(') + condition.sql + QLatin1Char(')'));
    auto statement = db.prepare(sql);
    for (int i = 0; i < condition.params.size(); ++i)
        statement.bind(i + 1, condition.params.at(i));
    QList<Record> records;
    while (statement.next())
        records << readRecord(statement, form);

    BuiltReport report;
    report.pageSize = form.pageSize;
    report.orientation = form.orientation;
    report.count = int(records.size());
    const Values firstRow = records.isEmpty() ? Values() : records.first().shown;
    report.title = fill(form.title, firstRow, formulas);
    const QString subtitle = fill(form.subtitle, firstRow, formulas);
    for (const auto& line : form.header)
        report.header << fill(line, firstRow, formulas);
    for (const auto& line : form.footer)
        report.footer << fill(line, firstRow, formulas);

    Layout layout(report, form);
    if (!report.title.isEmpty())
        layout.paragraph(report.title, 14, true, Qt::AlignHCenter);
    if (!subtitle.isEmpty()) {
        layout.paragraph(subtitle, 10, false, Qt::AlignHCenter);
        report.title += QLatin1Char('\n') + subtitle;
    }
    for (const auto& line : report.header)
        layout.paragraph(line);

    if (form.labelColumns > 0) {
        for (const auto& r : records) {
            QStringList lines;
            for (const auto& line : form.label)
                lines << fill(line, r.shown, formulas);
            report.labels << lines;
        }
        layout.labels(report.labels);
    } else {
        QList<int> kinds;
        for (const auto& c : form.columns)
            report.headings << c.heading;
        report.tableRows << report.headings;
        kinds << 1;

        auto totalRow = [&](const QString& caption, const QMap<QString, Money>& sums) {
            QStringList row;
            for (const auto& c : form.columns) {
                const auto* f = form.field(c.field);
                row << (sums.contains(c.field) ? amountText(*f, sums.value(c.field)) : QString());
            }
            if (!row.isEmpty() && row.first().isEmpty())
                row.first() = caption;
            return row;
        };
        auto addSums = [&](QMap<QString, Money>& sums, const Record& r) {
            for (const auto& s : form.sums)
                sums[s.field] += r.amounts.value(s.field);
        };
        const QString sumCaption = form.sums.isEmpty() ? QString() : form.sums.first().caption;

        QMap<QString, Money> groupSums;
        std::optional<QString> group;
        for (const auto& r : records) {
            if (!form.groupField.isEmpty()) {
                const QString value = r.shown.value(form.groupField);
                if (!group || *group != value) {
                    if (group && !form.sums.isEmpty()) {
                        report.tableRows << totalRow(QStringLiteral("Subtotal"), groupSums);
                        kinds << 3;
                    }
                    groupSums.clear();
                    group = value;
                    report.tableRows << QStringList{fill(form.groupHeading, r.shown, formulas)};
                    kinds << 2;
                }
            }
            QStringList row;
            for (const auto& c : form.columns)
                row << r.shown.value(c.field);
            report.records << row;
            report.tableRows << row;
            kinds << 0;
            addSums(groupSums, r);
            addSums(report.totals, r);
        }
        if (group && !form.sums.isEmpty()) {
            report.tableRows << totalRow(QStringLiteral("Subtotal"), groupSums);
            kinds << 3;
        }
        if (!form.sums.isEmpty()) {
            for (const auto& s : form.sums)
                report.totals[s.field] += Money();
            report.tableRows << totalRow(sumCaption, report.totals);
            kinds << 3;
        }
        layout.table(report.tableRows, kinds);
    }
    if (!form.countCaption.isEmpty())
        layout.paragraph(form.countCaption + QStringLiteral(": ") + QString::number(report.count), 0, true);
    for (const auto& line : report.footer)
        layout.paragraph(line);
    return report;
}

bool savePdf(const BuiltReport& report, const QString& path) {
    QFile::remove(path);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(
        QPageLayout(report.pageSize, report.orientation, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    report.document->print(&printer);
    return QFileInfo(path).size() > 0;
}

bool run(const ReportRun& r, QWidget* parent) {
    auto& messages = Services::messages();
    if (!formExists(r.file)) {
        messages.information(parent, missingFormMessage(r.file));
        return false;
    }
    try {
        const ReportForm form = ReportForm::load(formPath(r.file));
        auto db = session().base_dados;
        if (!db)
            throw ReportError(QStringLiteral("O banco de dados não está aberto."));
        const BuiltReport report = build(*db, form, r);
        reportViewer().show(report, r.title, parent);
        return true;
    } catch (const FormError& e) {
        messages.information(parent, QStringLiteral("O arquivo %1 não pôde ser lido (%2).")
                                         .arg(QDir::toNativeSeparators(formPath(r.file)), e.message()));
    } catch (const FormulaError& e) {
        messages.information(parent, e.message());
    } catch (const ReportError& e) {
        messages.information(parent, e.message());
    } catch (const db::Error& e) {
        qWarning("report %s: %s", qPrintable(r.file), qPrintable(e.message()));
        messages.information(parent,
                             QStringLiteral("Não foi possível ler os dados do relatório %1.").arg(r.file));
    }
    return false;
}

} // namespace reports

} // namespace varunda
