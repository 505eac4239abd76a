/*
 * Reads a report form's text into a ReportForm, one "key: value" line at a time, and throws a
 * FormError naming the offending line. parse walks the lines in order, so a field's ratio, a
 * column, a group or a sum may only name fields declared on earlier lines. Text lines that may
 * hold {field} references are queued and checked only after the whole file is read, so they may
 * name fields declared further down. Indented lines after "source:" continue the data source's
 * SQL. load reads a file as UTF-8 and hands its text to parse.
 */
#include "reportform.h"

#include <QFile>
#include <QRegularExpression>
#include <QSizeF>

namespace varunda {

namespace {

// Every parse error goes through here with "linha N: " in front, so the operator can find the
// line; [[noreturn]] lets the checks that call it carry on as if the input were valid.
[[noreturn]] void fail(int line, const QString& what) {
    throw FormError(QStringLiteral("linha %1: %2").arg(line).arg(what));
}

// The type word is trimmed and compared case-insensitively ("Money" works). The result carries
// only the kind and the quantity flag; an unknown word gives nullopt, which each caller turns into
// a line error.
std::optional<ReportForm::Field> kindNamed(const QString& word) {
    ReportForm::Field f;
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("text"))
        f.kind = ValueKind::Text;
    else if (w == QLatin1String("integer"))
        f.kind = ValueKind::Integer;
    else if (w == QLatin1String("money"))
        f.kind = ValueKind::Money;
    else if (w == QLatin1String("quantity")) {
        // A quantity is stored as money-kind, so it passes the money checks for sums and ratios;
        // only the flag sets it apart.
        f.kind = ValueKind::Money;
        f.quantity = true;
    } else if (w == QLatin1String("yesno"))
        f.kind = ValueKind::YesNo;
    else if (w == QLatin1String("date"))
        f.kind = ValueKind::Date;
    else if (w == QLatin1String("time"))
        f.kind = ValueKind::Time;
    else
        return std::nullopt;
    return f;
}

// A letter or underscore, then letters, digits or underscores: "qtde_2" passes, while "2x", "a.b"
// and "" fail.
bool isName(const QString& s) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return name.match(s).hasMatch();
}

// Empty pieces count, so "a||" gives three parts and fails when two are expected.
QStringList parts(const QString& value, int line, int count) {
    QStringList out = value.split(QLatin1Char('|'));
    for (auto& p : out)
        p = p.trimmed();
    if (out.size() != count)
        fail(line, QStringLiteral("esperava %1 partes separadas por \"|\"").arg(count));
    return out;
}

// Every {field} of a text line must be a declared field; {@name} is a formula.
void checkTemplate(const ReportForm& form, const QString& text, int line) {
    // Each brace pair's inner text is checked: "{@data}" only needs "data" to be a valid name,
    // while "{qtde}" must be a declared field; "{}" fails because no field has an empty name.
    static const QRegularExpression ref(QStringLiteral("\\{([^}]*)\\}"));
    for (auto it = ref.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name.startsWith(QLatin1Char('@')) ? !isName(name.mid(1)) : !form.field(name))
            fail(line, QStringLiteral("campo desconhecido {%1}").arg(name));
    }
}

} // namespace

// Exact, case-sensitive linear search; if a name is declared twice the first one wins. The pointer
// points into fields, so it is good only until fields changes.
const ReportForm::Field* ReportForm::field(const QString& name) const {
    for (const auto& f : fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

ReportForm ReportForm::parse(const QString& text) {
    ReportForm form;
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool inSource = false;
    QStringList source;
    // A text line waiting for the final {field} check, with its line number for the message.
    struct Pending {
        int line;
        QString text;
    };
    QList<Pending> templates;
    for (int i = 0; i < lines.size(); ++i) {
        // Line numbers in messages start at 1.
        const int n = i + 1;
        QString raw = lines.at(i);
        // Dropping a trailing carriage return makes files with CRLF line ends read like LF ones.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // While a source is open, each non-empty line that starts with whitespace is more SQL. Any
        // other line, a blank one included, ends the source and is then read as an ordinary line.
        if (inSource && !raw.isEmpty() && raw.at(0).isSpace()) {
            source << raw.trimmed();
            continue;
        }
        inSource = false;
        const QString trimmed = raw.trimmed();
        // Blank lines and lines starting with "#" are skipped.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const int colon = trimmed.indexOf(QLatin1Char(':'));
        if (colon < 0)
            fail(n, QStringLiteral("esperava \"chave: valor\""));
        // Only the key is lowercased and the value keeps its case. The split is at the first
        // colon, so "header: Total: {valor}" keeps "Total: {valor}" as its value.
        const QString key = trimmed.left(colon).trimmed().toLower();
        const QString value = trimmed.mid(colon + 1).trimmed();

        if (key == QLatin1String("title")) {
            form.title = value;
            templates.append({n, value});
        } else if (key == QLatin1String("subtitle")) {
            form.subtitle = value;
            templates.append({n, value});
        } else if (key == QLatin1String("page")) {
            // "80 x 297 mm" or "80.5x200mm" match (the value is lowercased first) and give that
            // exact size, always portrait; "A4" alone, without an orientation, is refused.
            static const QRegularExpression custom(
                QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*x\\s*(\\d+(?:\\.\\d+)?)\\s*mm$"));
            const QString v = value.toLower();
            if (v == QLatin1String("a4 portrait")) {
                form.pageSize = QPageSize(QPageSize::A4);
                form.orientation = QPageLayout::Portrait;
            } else if (v == QLatin1String("a4 landscape")) {
                form.pageSize = QPageSize(QPageSize::A4);
                form.orientation = QPageLayout::Landscape;
            } else if (const auto m = custom.match(v); m.hasMatch()) {
                const QSizeF size(m.captured(1).toDouble(), m.captured(2).toDouble());
                form.pageSize = QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
                form.orientation = QPageLayout::Portrait;
            } else {
                fail(n, QStringLiteral("página desconhecida \"%1\"").arg(value));
            }
        } else if (key == QLatin1String("where")) {
            // Each comma-separated item is "table.column kind", e.g. "cliente.nome text".
            // simplified() collapses runs of spaces, so the item splits into exactly two words. A
            // missing kind word reads as empty, which kindNamed refuses.
            for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList words = item.simplified().split(QLatin1Char(' '));
                const QStringList names = words.value(0).split(QLatin1Char('.'));
                const auto kind = kindNamed(words.value(1));
                if (words.size() != 2 || names.size() != 2 || !isName(names.at(0)) || !isName(names.at(1)) ||
                    !kind)
                    fail(n, QStringLiteral("esperava \"tabela.coluna tipo\""));
                // The dotted name is stored lowercased.
                form.selectable.insert(words.at(0).toLower(), kind->kind);
            }
        } else if (key == QLatin1String("source")) {
            // The first SQL line may sit on the "source:" line itself; the indented lines after it
            // follow.
            if (!value.isEmpty())
                source << value;
            inSource = true;
        } else if (key == QLatin1String("field")) {
            const QStringList p = value.split(QLatin1Char('|'));
            if (p.size() < 2 || p.size() > 3)
                fail(
                    n,
                    QStringLiteral(
                        "esperava \"nome | tipo\", \"nome | tipo | a / b\" ou \"nome | tipo | c or a / b\""));
            auto f = kindNamed(p.at(1));
            if (!f || !isName(p.at(0).trimmed()))
                fail(n, QStringLiteral("campo inválido"));
            f->name = p.at(0).trimmed();
            if (p.size() == 3) {
                QString computed = p.at(2).trimmed();
                // In "preco or valor_tot / qtde" the word before "or" goes to first, and the rest
                // is read as the ratio below.
                static const QRegularExpression fallback(QStringLiteral("^(\\w+)\\s+or\\s+(.*)$"));
                if (const auto m = fallback.match(computed); m.hasMatch()) {
                    f->first = m.captured(1);
                    computed = m.captured(2);
                    if (!form.field(f->first) || form.field(f->first)->kind != ValueKind::Money)
                        fail(n, QStringLiteral("esperava um campo em dinheiro já declarado antes de \"or\""));
                }
                const QStringList ratio = computed.split(QLatin1Char('/'));
                // The computed field must itself be money-kind, and both sides of the ratio must
                // be fields declared earlier; their kinds are not checked.
                if (ratio.size() != 2 || f->kind != ValueKind::Money || !form.field(ratio.at(0).trimmed()) ||
                    !form.field(ratio.at(1).trimmed()))
                    fail(n, QStringLiteral("esperava a divisão de dois campos já declarados"));
                f->numerator = ratio.at(0).trimmed();
                f->denominator = ratio.at(1).trimmed();
            }
            form.fields.append(*f);
        } else if (key == QLatin1String("column")) {
            // "field | heading | width", with the width a whole percent from 1 to 100; nothing
            // checks that the columns add up to 100.
            const QStringList p = parts(value, n, 3);
            bool ok = false;
            const int width = p.at(2).toInt(&ok);
            if (!form.field(p.at(0)) || !ok || width <= 0 || width > 100)
                fail(n, QStringLiteral("coluna inválida"));
            form.columns.append({p.at(0), p.at(1), width});
        } else if (key == QLatin1String("letterhead")) {
            form.letterhead << value;
            templates.append({n, value});
        } else if (key == QLatin1String("header")) {
            form.header << value;
            templates.append({n, value});
        } else if (key == QLatin1String("footer")) {
            form.footer << value;
            templates.append({n, value});
        } else if (key == QLatin1String("pixqr")) {
            form.pixqr = value;
            templates.append({n, value});
        } else if (key == QLatin1String("group")) {
            // Only one group is kept: a later "group:" line replaces the earlier one. Its heading
            // text is queued for the {field} check.
            const QStringList p = parts(value, n, 2);
            if (!form.field(p.at(0)))
                fail(n, QStringLiteral("campo desconhecido %1").arg(p.at(0)));
            form.groupField = p.at(0);
            form.groupHeading = p.at(1);
            templates.append({n, p.at(1)});
        } else if (key == QLatin1String("sum")) {
            // Only money-kind fields are summed, which includes quantity fields.
            const QStringList p = parts(value, n, 2);
            const Field* f = form.field(p.at(0));
            if (!f || f->kind != ValueKind::Money)
                fail(n, QStringLiteral("só se somam campos money ou quantity"));
            form.sums.append({p.at(0), p.at(1)});
        } else if (key == QLatin1String("count")) {
            form.countCaption = value;
        } else if (key == QLatin1String("labels")) {
            bool ok = false;
            // From 1 to 6 labels per row; without this key labelColumns stays 0 and the form lays
            // out a table.
            form.labelColumns = value.toInt(&ok);
            if (!ok || form.labelColumns < 1 || form.labelColumns > 6)
                fail(n, QStringLiteral("esperava de 1 a 6 etiquetas por linha"));
        } else if (key == QLatin1String("label")) {
            form.label << value;
            templates.append({n, value});
        } else {
            fail(n, QStringLiteral("chave desconhecida \"%1\"").arg(key));
        }
    }
    // The source lines are joined with newlines.
    form.source = source.join(QLatin1Char('\n'));
    if (form.source.isEmpty())
        fail(lines.size(), QStringLiteral("falta a fonte de dados (source)"));
    // The source must hold "{selection}" as the place where the run's selection condition goes.
    if (!form.source.contains(QLatin1String("{selection}")))
        fail(lines.size(), QStringLiteral("a fonte de dados não tem {selection}"));
    // A form without labels must have at least one column.
    if (form.labelColumns == 0 && form.columns.isEmpty())
        fail(lines.size(), QStringLiteral("nenhuma coluna"));
    // The templates are checked last, so they may name fields declared further down; each failure
    // still names the template's own line.
    for (const auto& t : templates)
        checkTemplate(form, t.text, t.line);
    return form;
}

ReportForm ReportForm::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormError(file.errorString());
    // The file's bytes are decoded as UTF-8. An open failure throws Qt's error text, without any
    // line number.
    return parse(QString::fromUtf8(file.readAll()));
}

} // namespace varunda
