/*
 * Turns a selection formula into a SQL condition by walking the text left to right with one
 * cursor, pos_, which every helper advances. Each comparison yields a known column name, an
 * operator and a bound value, and the values go into the Condition's params in the same order as
 * their "?" placeholders. Any unexpected character stops the reading at once through fail, which
 * throws FormulaError with the cursor's position, so a partial condition is never returned.
 */
#include "formula.h"

#include <QDate>
#include <QRegularExpression>

namespace varunda {

namespace {

class Parser {
public:
    Parser(const QString& text, const KnownColumns& known) : s_(text), known_(known) {}

    // Blank or empty text gives a Condition with empty sql and no params; otherwise comparisons
    // alternate with "and": "{pedidos.numero} >= 10 and {pedidos.numero} <= 20" yields
    // "pedidos.numero >= ? and pedidos.numero <= ?" with params 10 and 20.
    Condition parse() {
        Condition out;
        skipBlanks();
        if (atEnd())
            return out;
        QStringList parts;
        for (;;) {
            parts << comparison(out.params);
            skipBlanks();
            if (atEnd())
                break;
            if (!keyword(u"and"))
                fail(QStringLiteral("esperava \"and\""));
        }
        out.sql = parts.join(QStringLiteral(" and "));
        return out;
    }

private:
    // The position shown is one-based, so a fault at the first character reads "posição 1";
    // callers that move pos_ back first make it point at the start of the bad token.
    [[noreturn]] void fail(const QString& what) const {
        throw FormulaError(
            QStringLiteral("Fórmula de seleção inválida (posição %1): %2.").arg(pos_ + 1).arg(what));
    }

    bool atEnd() const { return pos_ >= s_.size(); }
    QChar peek(int ahead = 0) const { return pos_ + ahead < s_.size() ? s_.at(pos_ + ahead) : QChar(); }
    void skipBlanks() {
        while (!atEnd() && peek().isSpace())
            ++pos_;
    }

    // A word, case-insensitive, not followed by another letter or digit.
    bool keyword(QStringView word) {
        skipBlanks();
        if (s_.mid(pos_, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // The check after the word keeps "andrade" from reading as "and"; at the end of the text
        // peek gives a null QChar, which is no letter, so the word is accepted.
        const QChar after = peek(int(word.size()));
        if (after.isLetterOrNumber() || after == QLatin1Char('_'))
            return false;
        pos_ += int(word.size());
        return true;
    }

    QString comparison(QList<db::Param>& params) {
        skipBlanks();
        const int start = pos_;
        const QString name = column();
        const auto found = known_.constFind(name);
        if (found == known_.cend()) {
            // Moving back before failing makes the error point at the opening brace rather than
            // past the name.
            pos_ = start;
            fail(QStringLiteral("a coluna {%1} não pode ser usada neste relatório").arg(name));
        }
        const QString op = comparator();
        const db::Param v = value(*found);
        // Appended before the SQL text is built, so the parameters follow the comparisons' order.
        params << v;
        // A yes/no left null reads as "no" everywhere: an order of before the mark was kept
        // is not cancelled, a product without the mark keeps no stock.
        if (*found == ValueKind::YesNo && op == QLatin1String("=") && v.value() == db::Param(false).value())
            return QLatin1Char('(') + name + QStringLiteral(" = ? or ") + name + QStringLiteral(" is null)");
        return name + QLatin1Char(' ') + op + QStringLiteral(" ?");
    }

    // Only the table.column shape passes, so braces carry nothing else into the SQL; the name is
    // trimmed and lower-cased, "{ Pedidos.Numero }" giving "pedidos.numero", and KnownColumns keys
    // must be lower-case to match it.
    QString column() {
        if (peek() != QLatin1Char('{'))
            fail(QStringLiteral("esperava uma coluna entre chaves"));
        const int close = s_.indexOf(QLatin1Char('}'), pos_);
        if (close < 0)
            fail(QStringLiteral("falta \"}\""));
        const QString inner = s_.mid(pos_ + 1, close - pos_ - 1).trimmed();
        static const QRegularExpression shape(
            QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_][A-Za-z0-9_]*$"));
        if (!shape.match(inner).hasMatch())
            fail(QStringLiteral("\"{%1}\" não é tabela.coluna").arg(inner));
        pos_ = close + 1;
        return inner.toLower();
    }

    // Only =, >= and <= are accepted; a bare < or > fails here, and "==" reads as "=" and then
    // fails in value on the second sign.
    QString comparator() {
        skipBlanks();
        if (peek() == QLatin1Char('=')) {
            ++pos_;
            return QStringLiteral("=");
        }
        if ((peek() == QLatin1Char('>') || peek() == QLatin1Char('<')) && peek(1) == QLatin1Char('=')) {
            const QString op = s_.mid(pos_, 2);
            pos_ += 2;
            return op;
        }
        fail(QStringLiteral("esperava =, >= ou <="));
    }

    db::Param value(ValueKind kind) {
        skipBlanks();
        const int start = pos_;
        switch (kind) {
        case ValueKind::YesNo:
            if (keyword(u"true"))
                return true;
            if (keyword(u"false"))
                return false;
            fail(QStringLiteral("esperava TRUE ou FALSE"));
        // The pattern demands four, two and two digits, and QDate then rejects days that do not
        // exist, so a thirtieth of February fails as an invalid date.
        case ValueKind::Date: {
            if (peek() != QLatin1Char('#'))
                fail(QStringLiteral("esperava uma data entre #"));
            const int close = s_.indexOf(QLatin1Char('#'), pos_ + 1);
            if (close < 0)
                fail(QStringLiteral("falta \"#\""));
            const QString text = s_.mid(pos_ + 1, close - pos_ - 1);
            static const QRegularExpression shape(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
            const QDate d = shape.match(text).hasMatch()
                                ? QDate::fromString(text, QStringLiteral("yyyy/MM/dd"))
                                : QDate();
            if (!d.isValid())
                fail(QStringLiteral("data inválida #%1#").arg(text));
            pos_ = close + 1;
            return d;
        }
        // The text ends at the first matching quote with no escape, so single quotes may enclose
        // double quotes but not their own kind.
        case ValueKind::Text: {
            const QChar quote = peek();
            if (quote != QLatin1Char('\'') && quote != QLatin1Char('"'))
                fail(QStringLiteral("esperava um texto entre aspas"));
            const int close = s_.indexOf(quote, pos_ + 1);
            if (close < 0)
                fail(QStringLiteral("falta fechar as aspas"));
            const QString text = s_.mid(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return text;
        }
        case ValueKind::Integer:
        case ValueKind::Money: {
            // An optional minus sign, digits and an optional fraction; "12abc" fails on the letter
            // after it instead of reading 12.
            static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?"));
            const auto m = number.match(QStringView(s_).mid(pos_));
            if (!m.hasMatch())
                fail(QStringLiteral("esperava um número"));
            const QString text = m.captured();
            const QChar after = peek(int(text.size()));
            if (after.isLetterOrNumber() || after == QLatin1Char('_'))
                fail(QStringLiteral("esperava um número"));
            pos_ += int(text.size());
            if (kind == ValueKind::Integer) {
                bool ok = false;
                const qlonglong n = text.toLongLong(&ok);
                // toLongLong refuses a fraction or a value out of range, so "12.5" on an Integer
                // column fails here with the cursor back at the number.
                if (!ok) {
                    pos_ = start;
                    fail(QStringLiteral("esperava um número inteiro"));
                }
                return n;
            }
            // "12.5" becomes "12,5" before Money::parse reads it.
            QString brazilian = text;
            brazilian.replace(QLatin1Char('.'), QLatin1Char(','));
            const auto money = Money::parse(brazilian);
            if (!money) {
                pos_ = start;
                fail(QStringLiteral("número inválido"));
            }
            return *money;
        }
        // Time columns cannot be compared and fall through to the failure below.
        case ValueKind::Time:
            break;
        }
        fail(QStringLiteral("esta coluna não pode ser comparada"));
    }

    QString s_;
    const KnownColumns& known_;
    int pos_ = 0;
};

} // namespace

Condition parseSelection(const QString& formula, const KnownColumns& known) {
    return Parser(formula, known).parse();
}

} // namespace varunda
