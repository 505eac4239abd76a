/*
 * Builds and shows reports described by form files. It runs a form's SQL source with the
 * operator's selection, under a reading role and a row limit, and reads every row into a Record of
 * display texts and amounts in field order. It then lays the records out on TablePages:
 * letterhead, title, header, then either labels or a table with group subtotals and totals, and
 * finally the count and the footer, optionally beside a PIX QR code. reports::run is the entry
 * point: it loads the form, builds the report under a progress display, hands it to the current
 * viewer and turns every failure into a message for the operator. The viewer, row limit and
 * reading role are file-wide settings, each with a setter that restores its default.
 */
#include "reportengine.h"

#include "database.h"
#include "datetime.h"
#include "pixcode.h"
#include "reportpreview.h"
#include "reportsource.h"
#include "services.h"
#include "session.h"
#include "ticket.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <utility>

namespace varunda {

namespace {

// The default viewer. It shows the built pages in a maximised modal preview window.
class PreviewViewer final : public ReportViewer {
public:
    void show(const BuiltReport& report, const QString& windowTitle, QWidget* parent) override;
};

// When null, reportViewer falls back to the built-in preview.
ReportViewer* currentViewer = nullptr;
// The most records build accepts. setRowLimit replaces it.
qint64 currentRowLimit = reports::DefaultRowLimit;
const QString DefaultReadingRole = QStringLiteral("varunda_relatorio");
// The role that reports read the shared database with. setReadingRole replaces it.
QString currentReadingRole = DefaultReadingRole;

using Values = QMap<QString, QString>;

// One record's values in the order of the form's fields: a report of a year holds
// hundreds of thousands, so no map per record. A null value stays empty.
struct Record {
    // Parallel to form.fields: index i holds field i's display text, or an empty string.
    QList<QString> shown;
    // Stays zero for fields that are not amounts, so sums and ratios over them add nothing.
    QList<Money> amounts;
};

int fieldIndex(const ReportForm& form, const QString& name) {
    // The first field with that name, or -1 when there is none.
    for (int i = 0; i < form.fields.size(); ++i)
        if (form.fields.at(i).name == name)
            return i;
    return -1;
}

// The record's values by field name, as the lines of a form refer to them.
Values valuesOf(const ReportForm& form, const Record& r) {
    Values out;
    for (int i = 0; i < form.fields.size(); ++i)
        out.insert(form.fields.at(i).name, r.shown.at(i));
    return out;
}

// Replaces "{name}" with the record's field and "{@name}" with a formula value, and copies the
// text around them as it is. Unknown names give empty text. With numero=12 and linha1="Loja",
// "Pedido {numero} - {@linha1}" becomes "Pedido 12 - Loja".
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

bool rightAligned(const ReportForm::Field& f) {
    return f.kind == ValueKind::Integer || f.kind == ValueKind::Money;
}

QString amountText(const ReportForm::Field& f, Money m) {
    // The field's quantity flag chooses plain quantity formatting over money formatting.
    return f.quantity ? plainQuantity(m) : formatAmount(m);
}

Record readRecord(const db::Statement& row, const ReportForm& form) {
    Record r;
    r.shown.resize(form.fields.size());
    r.amounts.resize(form.fields.size());
    // Fields are filled in order, so a field named by `first`, `numerator` or `denominator` has a
    // value only if it comes earlier in form.fields.
    for (int i = 0; i < form.fields.size(); ++i) {
        const auto& f = form.fields.at(i);
        if (!f.first.isEmpty()) {
            // The stored figure when there is one; the ratio stands in for older rows only.
            const int kept = fieldIndex(form, f.first);
            if (!r.shown.at(kept).isEmpty()) {
                // An earlier field with a shown value supplies both the amount and the text,
                // formatted under this field's own quantity flag.
                r.amounts[i] = r.amounts.at(kept);
                r.shown[i] = amountText(f, r.amounts.at(kept));
                continue;
            }
        }
        if (!f.numerator.isEmpty()) {
            const int n = fieldIndex(form, f.numerator);
            const int d = fieldIndex(form, f.denominator);
            // A missing index reads as a zero amount. When dividedBy gives no result, the field
            // stays empty and the row's own column is not consulted.
            if (const auto q = r.amounts.value(n).dividedBy(r.amounts.value(d))) {
                r.amounts[i] = *q;
                r.shown[i] = amountText(f, *q);
            }
            continue;
        }
        // A null column leaves an empty text and a zero amount.
        if (row.isNull(f.name))
            continue;
        switch (f.kind) {
        case ValueKind::Text:
            r.shown[i] = row.text(f.name).value_or(QString());
            break;
        case ValueKind::Integer:
            r.shown[i] = QString::number(row.integer(f.name).value_or(0));
            break;
        case ValueKind::Money: {
            const Money m = row.money(f.name).value_or(Money());
            r.amounts[i] = m;
            r.shown[i] = amountText(f, m);
            break;
        }
        case ValueKind::YesNo:
            r.shown[i] = row.boolean(f.name).value_or(false) ? QStringLiteral("Sim") : QStringLiteral("Não");
            break;
        case ValueKind::Date:
            r.shown[i] = formatDate(row.date(f.name).value_or(QDate()));
            break;
        case ValueKind::Time:
            r.shown[i] = formatTime(row.time(f.name).value_or(QTime()));
            break;
        }
    }
    return r;
}

QPageLayout pageLayout(const BuiltReport& report) {
    // A 12 mm margin on every side, used alike for the preview, the PDF and pageArea.
    return QPageLayout(report.pageSize, report.orientation, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

// The settings' ticket lines as the formulas linha1 to linha4, the shop's own words on
// every printout.
Values shopFormulas(db::Database& db) {
    Values out;
    const QStringList lines = shopLines(db);
    // Lines are numbered from 1, so the first settings line is {@linha1}.
    for (qsizetype i = 0; i < lines.size(); ++i)
        out.insert(QStringLiteral("linha%1").arg(i + 1), lines[i].trimmed());
    return out;
}

// A label's lines without the empty ones, so no label starts with or holds a gap.
QStringList labelLines(const ReportForm& form, const Values& values, const Values& formulas) {
    QStringList lines;
    for (const auto& line : form.label)
        if (const QString text = fill(line, values, formulas).trimmed(); !text.isEmpty())
            lines << text;
    return lines;
}

} // namespace

void PreviewViewer::show(const BuiltReport& report, const QString& windowTitle, QWidget* parent) {
    ReportPreview preview(report.pages, pageLayout(report), windowTitle, parent);
    preview.setWindowState(Qt::WindowMaximized);
    Services::opener().openModal(&preview);
}

ReportViewer& reportViewer() {
    static PreviewViewer real;
    return currentViewer ? *currentViewer : real;
}

void setReportViewer(ReportViewer* viewer) {
    currentViewer = viewer;
}

namespace reports {

QSizeF pageArea(const BuiltReport& report) {
    // Points to 96-dpi pixels: 540 points make 720 pixels.
    return pageLayout(report).paintRect(QPageLayout::Point).size() * (96.0 / 72.0);
}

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
        // Entries with no '=' or with nothing before it are skipped. A later entry with the same
        // name replaces an earlier one.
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

BuiltReport build(db::Database& db, const ReportForm& form, const ReportRun& run, Progress& progress) {
    const Condition condition = parseSelection(run.selection, form.selectable);
    Values formulas = shopFormulas(db);
    // The shop name is taken before the run's formulas are merged, so a run formula named linha1
    // changes the filled text but not report.shop.
    const QString shop = formulas.value(QStringLiteral("linha1"));
    formulas.insert(formulaValues(run.formulas));

    // The condition goes in at every {selection}, its values bound again for each place.
    const QStringList pieces = form.source.split(QStringLiteral("{selection}"));
    const QString sql =
        pieces.join(condition.sql.isEmpty() ? QStringLiteral("1 = 1")
                                            : QLatin1Char('(') + condition.sql + QLatin1Char(')'));
    QList<db::Param> params;
    // With two {selection} marks the source splits into three pieces, so the condition appears
    // twice and its parameters are appended twice, in order. An empty selection becomes "1 = 1".
    for (qsizetype i = 1; i < pieces.size(); ++i)
        params += condition.params;
    // The number of records is not known before they are read: counting them first would cost
    // as much as reading them. Told from the start, so that the window shows while the engine
    // works on the first record.
    progress.start(0);
    progress.part(QStringLiteral("Lendo os dados"), 0);
    // The source comes from a file anyone may edit: it only reads the program's tables, with
    // the functions of plain reading, under a role that can do no more on the server.
    const QString refused = QStringLiteral("O relatório \"%1\" foi recusado: a origem dos dados deve ser uma "
                                           "única consulta de leitura.")
                                .arg(run.file);
    db::ReadingLimits limits{db.tables(), reports::allowedFunctions(), reports::readingRole(), &progress};
    // refusedSource gives the reason when the text is not a single reading query over the
    // program's tables. The reason goes only to the log; the operator sees the general refusal.
    if (const auto why = reports::refusedSource(sql, limits.tables)) {
        qWarning("report %s: %s", qPrintable(run.file), qPrintable(*why));
        throw ReportError(refused);
    }
    // The server sends the whole answer at once: one past the limit is all it need send.
    const qint64 limit = reports::rowLimit();
    static const QRegularExpression lastSemicolon(QStringLiteral(";\\s*$"));
    // Only the shared server gets the wrapper. A trailing semicolon would be a syntax error inside
    // the parentheses, so it is removed first. The local database relies on the loop's check
    // alone.
    const QString reading = db.isShared()
                                ? QStringLiteral("select * from (\n%1\n) as relatorio limit %2")
                                      .arg(QString(sql).remove(lastSemicolon), QString::number(limit + 1))
                                : sql;
    std::optional<db::Statement> read;
    try {
        read.emplace(db.readingQuery(reading, params, limits));
    } catch (const db::Error& e) {
        // A role failure with no SQL state is reported as a superuser role, and one with a state
        // as a missing or unusable role.
        if (e.kind() == db::Error::Kind::ReadingRole) {
            qWarning("report %s: %s", qPrintable(run.file), e.what());
            throw ReportError(e.sqlState().isEmpty() ? reports::superuserRoleMessage(run.file)
                                                     : reports::missingRoleMessage(run.file));
        }
        // Any other database error goes up to run, which logs it and shows a general message.
        if (e.kind() != db::Error::Kind::NotAQuery)
            throw;
        qWarning("report %s: %s", qPrintable(run.file), e.what());
        throw ReportError(refused);
    }
    db::Statement& statement = *read;
    QList<Record> records;
    while (statement.next()) {
        // The check comes before the append: with a limit of 1000, exactly 1000 rows pass and the
        // 1001st stops the build.
        if (records.size() >= limit)
            throw ReportError(QStringLiteral("O relatório \"%1\" passou de %2 registros e foi interrompido. "
                                             "Confira a seleção e a origem dos dados do formulário.")
                                  .arg(run.file, formatCount(limit)));
        records << readRecord(statement, form);
        progress.advance();
    }
    // The second phase restarts the progress with a known total: one step per record, for labels
    // or rows.
    progress.start(records.size());
    progress.part(QStringLiteral("Montando as páginas"), records.size());

    BuiltReport report;
    report.pageSize = form.pageSize;
    report.orientation = form.orientation;
    report.count = int(records.size());
    // The title, letterhead, header, footer and QR text are filled from the first record only. An
    // empty report fills its field references with empty text.
    const Values firstRow = records.isEmpty() ? Values() : valuesOf(form, records.first());
    report.title = fill(form.title, firstRow, formulas);
    report.shop = shop;
    report.heading = report.title;
    if (report.heading.isEmpty()) {
        report.heading = run.title;
        // A run titled "Varunda - Vendas" gets the heading "Vendas". The prefix is 10 characters
        // long.
        if (report.heading.startsWith(QLatin1String("Varunda - ")))
            report.heading = report.heading.mid(10);
    }
    const PageFurniture furniture = PageFurniture::now(report.shop, report.heading);
    for (const auto& line : form.letterhead)
        if (const QString text = fill(line, firstRow, formulas).trimmed(); !text.isEmpty())
            report.letterhead << text;
    const QString subtitle = fill(form.subtitle, firstRow, formulas);
    for (const auto& line : form.header)
        report.header << fill(line, firstRow, formulas);
    for (const auto& line : form.footer)
        report.footer << fill(line, firstRow, formulas);
    report.pixqr = fill(form.pixqr, firstRow, formulas).trimmed().toUtf8();

    QList<TablePages::Column> columns;
    if (form.labelColumns > 0) {
        for (int c = 0; c < form.labelColumns; ++c)
            columns << TablePages::Column{100.0 / form.labelColumns, false, true};
    }
    for (const auto& c : form.columns) {
        const auto* f = form.field(c.field);
        columns << TablePages::Column{double(c.width), f && rightAligned(*f),
                                      !f || f->kind == ValueKind::Text};
    }
    // The page furniture's height is reserved below the area the content may use.
    auto pages = std::make_shared<TablePages>(pageArea(report) - QSizeF(0, furnitureHeight()), columns);
    using Style = TablePages::Style;
    using Kind = TablePages::RowKind;
    for (const auto& line : report.letterhead)
        pages->addParagraph(line, Style::Bold, Qt::AlignHCenter);
    if (!report.title.isEmpty())
        pages->addParagraph(report.title, Style::Title, Qt::AlignHCenter);
    if (!subtitle.isEmpty()) {
        pages->addParagraph(subtitle, Style::Subtitle, Qt::AlignHCenter);
        // The subtitle is joined to report.title only after the title paragraph has been laid out,
        // so the page shows them as two paragraphs.
        report.title += QLatin1Char('\n') + subtitle;
    }
    for (const auto& line : report.header)
        pages->addParagraph(line, Style::Plain);
    // The count and the footer close labels and tables alike, above the page furniture.
    auto finish = [&]() -> BuiltReport {
        if (!form.countCaption.isEmpty())
            pages->addParagraph(form.countCaption + QStringLiteral(": ") + formatCount(report.count),
                                Style::Bold);
        // An empty QR text, or one the QR library cannot encode, falls back to plain footer lines.
        const auto qr = report.pixqr.isEmpty() ? std::nullopt : PixCode::qrModules(report.pixqr);
        if (qr)
            pages->addBesideQr(report.footer, *qr);
        else
            for (const auto& line : report.footer)
                pages->addParagraph(line, Style::Plain);
        // Only one of the two paths ever calls finish, and report is moved out of it.
        report.pages = furnishedPages(pages, furniture);
        return std::move(report);
    };

    if (form.labelColumns > 0) {
        for (const auto& r : records) {
            report.labels << labelLines(form, valuesOf(form, r), formulas);
            progress.advance();
        }
        // Labels are laid out row by row, labelColumns at a time. With 7 labels and 3 columns the
        // rows hold 3, 3 and 1.
        for (qsizetype i = 0; i < report.labels.size(); i += form.labelColumns)
            pages->addLabels(report.labels.mid(i, form.labelColumns), int(form.label.size()));
        return finish();
    }

    auto addRow = [&](const QStringList& row, Kind kind) {
        report.tableRows << row;
        pages->addRow(row, kind);
    };
    for (const auto& c : form.columns)
        report.headings << c.heading;
    addRow(report.headings, Kind::Heading);

    auto totalRow = [&](const QString& caption, const QMap<QString, Money>& sums) {
        QStringList row;
        for (const auto& c : form.columns) {
            const auto* f = form.field(c.field);
            // Only summed columns get a value. The field must exist there, because it is
            // dereferenced.
            row << (sums.contains(c.field) ? amountText(*f, sums.value(c.field)) : QString());
        }
        // The caption takes the first cell only when that cell has no sum in it.
        if (!row.isEmpty() && row.first().isEmpty())
            row.first() = caption;
        return row;
    };
    // Indices are resolved once here instead of by name for every record.
    QList<int> summed, shownColumns;
    for (const auto& s : form.sums)
        summed << fieldIndex(form, s.field);
    for (const auto& c : form.columns)
        shownColumns << fieldIndex(form, c.field);
    const int groupIndex = form.groupField.isEmpty() ? -1 : fieldIndex(form, form.groupField);
    auto addSums = [&](QMap<QString, Money>& sums, const Record& r) {
        for (int i = 0; i < form.sums.size(); ++i)
            sums[form.sums.at(i).field] += r.amounts.value(summed.at(i));
    };
    const QString sumCaption = form.sums.isEmpty() ? QString() : form.sums.first().caption;

    QMap<QString, Money> groupSums;
    std::optional<QString> group;
    for (const auto& r : records) {
        if (!form.groupField.isEmpty()) {
            const QString value = r.shown.value(groupIndex);
            // A group changes whenever its value differs from the previous record's value. The
            // source must therefore sort by the group field, or one value gets several headings
            // and subtotals. For the values A, A, B the output is heading A, two rows, subtotal A,
            // heading B, one row, then the subtotal after the loop.
            if (!group || *group != value) {
                if (group && !form.sums.isEmpty())
                    addRow(totalRow(QStringLiteral("Subtotal"), groupSums), Kind::Total);
                groupSums.clear();
                group = value;
                addRow(QStringList{fill(form.groupHeading, valuesOf(form, r), formulas)}, Kind::Group);
            }
        }
        QStringList row;
        for (int c : shownColumns)
            row << r.shown.value(c);
        report.records << row;
        addRow(row, Kind::Record);
        addSums(groupSums, r);
        addSums(report.totals, r);
        progress.advance();
    }
    if (group && !form.sums.isEmpty())
        addRow(totalRow(QStringLiteral("Subtotal"), groupSums), Kind::Total);
    if (!form.sums.isEmpty()) {
        // Adding zero puts every summed field into the map, so an empty report shows zeros in the
        // total row instead of empty cells.
        for (const auto& s : form.sums)
            report.totals[s.field] += Money();
        addRow(totalRow(sumCaption, report.totals), Kind::Total);
    }
    return finish();
}

qint64 rowLimit() {
    return currentRowLimit;
}

void setRowLimit(qint64 rows) {
    // Zero or negative values restore the default limit.
    currentRowLimit = rows > 0 ? rows : DefaultRowLimit;
}

QString readingRole() {
    return currentReadingRole;
}

void setReadingRole(const QString& role) {
    // Empty text restores the default role.
    currentReadingRole = role.isEmpty() ? DefaultReadingRole : role;
}

QString missingRoleMessage(const QString& file) {
    // The role name is written into the SQL instructions the administrator is told to run.
    return QStringLiteral("O relatório \"%1\" não foi lido: no servidor, os relatórios leem os dados com o "
                          "papel \"%2\", que só lê as tabelas do programa, e ele não existe ou este "
                          "usuário não pode usá-lo. O administrador do servidor o cria assim (veja o "
                          "README):\n\n"
                          "CREATE ROLE %2 NOLOGIN;\n"
                          "GRANT USAGE ON SCHEMA public TO %2;\n"
                          "GRANT SELECT ON ALL TABLES IN SCHEMA public TO %2;\n"
                          "GRANT %2 TO <usuário do programa>;")
        .arg(file, readingRole());
}

QString superuserRoleMessage(const QString& file) {
    return QStringLiteral("O relatório \"%1\" não foi lido: o papel \"%2\" é um superusuário do servidor. "
                          "Os relatórios só são lidos com um papel que apenas lê as tabelas do programa "
                          "(veja o README).")
        .arg(file, readingRole());
}

bool savePdf(const BuiltReport& report, const QString& path) {
    return writePdf(*report.pages, pageLayout(report), path, report.heading);
}

// afterFailure is appended to every message. The function returns true only when the report was
// shown.
bool run(const ReportRun& r, QWidget* parent, const QString& afterFailure) {
    const auto tell = [parent, &afterFailure](const QString& text) {
        Services::messages().information(parent, text + afterFailure);
    };
    if (!formExists(r.file)) {
        tell(missingFormMessage(r.file));
        return false;
    }
    try {
        const ReportForm form = ReportForm::load(formPath(r.file));
        // With no open database, the ReportError below reaches the operator as a message.
        auto db = session().base_dados;
        if (!db)
            throw ReportError(QStringLiteral("O banco de dados não está aberto."));
        auto progress = progressDisplay().open(parent, QStringLiteral("Preparando o relatório..."));
        const BuiltReport report = build(*db, form, r, *progress);
        progress->finish();
        // The progress display is closed before the viewer opens, so it does not stay up behind
        // the modal preview.
        progress.reset();
        reportViewer().show(report, r.title, parent);
        return true;
    } catch (const Cancelled&) {
        // The operator stopped it: nothing was changed, nothing is said.
    } catch (const FormError& e) {
        tell(QStringLiteral("O arquivo %1 não pôde ser lido (%2).")
                 .arg(QDir::toNativeSeparators(formPath(r.file)), e.message()));
    } catch (const FormulaError& e) {
        tell(e.message());
    } catch (const ReportError& e) {
        tell(e.message());
    } catch (const db::Error& e) {
        // The details of the database error go to the log; the operator sees only the report's
        // file name.
        qWarning("report %s: %s", qPrintable(r.file), qPrintable(e.message()));
        tell(QStringLiteral("Não foi possível ler os dados do relatório %1.").arg(r.file));
    }
    return false;
}

} // namespace reports

} // namespace varunda
