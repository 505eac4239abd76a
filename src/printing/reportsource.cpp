/*
 * Decides from a query's text alone whether a report form's source may run. tokens() turns the
 * text into words, quoted names, literals, numbers and one-character symbols, drops comments, and
 * gives up on text it cannot read the same way on both engines. refusedSource() then walks those
 * tokens once, keeping a stack of frames with one frame per open parenthesis. Each frame records
 * whether it holds a call's arguments and whether a table name is due after from, join or a comma.
 * A name where a table is due must be a given table or a with query. A name followed by "(" must
 * be an allowed function, a sized type or a syntax word. The first reason found is returned;
 * nullopt means nothing was refused.
 */
#include "reportsource.h"

#include <QList>
#include <QSet>

namespace varunda::reports {

namespace {

// Only Word and Quoted tokens count as names for the checks. Literal and Number tokens are never
// inspected after reading. A Symbol holds exactly one character.
struct Token {
    enum Kind { Word, Quoted, Literal, Number, Symbol };
    Kind kind;
    QString text; // words and quoted names in lower case
};

// Words of the language that stand before "(" without calling anything.
const QSet<QString>& syntaxWords() {
    // Only the words in this set keep a following "(" from being read as a call. So "exists
    // (select ...)" opens a plain frame, while "count(" opens a call frame. Entries must be lower
    // case, because token text is lowered.
    static const QSet<QString> words{
        QStringLiteral("select"),  QStringLiteral("from"),        QStringLiteral("where"),
        QStringLiteral("and"),     QStringLiteral("or"),          QStringLiteral("not"),
        QStringLiteral("in"),      QStringLiteral("exists"),      QStringLiteral("as"),
        QStringLiteral("on"),      QStringLiteral("using"),       QStringLiteral("join"),
        QStringLiteral("union"),   QStringLiteral("all"),         QStringLiteral("any"),
        QStringLiteral("some"),    QStringLiteral("over"),        QStringLiteral("filter"),
        QStringLiteral("when"),    QStringLiteral("then"),        QStringLiteral("else"),
        QStringLiteral("case"),    QStringLiteral("between"),     QStringLiteral("like"),
        QStringLiteral("is"),      QStringLiteral("with"),        QStringLiteral("recursive"),
        QStringLiteral("lateral"), QStringLiteral("except"),      QStringLiteral("intersect"),
        QStringLiteral("having"),  QStringLiteral("by"),          QStringLiteral("distinct"),
        QStringLiteral("limit"),   QStringLiteral("offset"),      QStringLiteral("values"),
        QStringLiteral("within"),  QStringLiteral("materialized")};
    return words;
}

// Type names that take a size in a cast: "cast(x as varchar(10))".
const QSet<QString>& sizedTypes() {
    // These are looked up only for names followed by "(" where no table is due. That lets
    // "varchar(10)" inside a cast pass as if it were an allowed function.
    static const QSet<QString> types{QStringLiteral("varchar"),   QStringLiteral("char"),
                                     QStringLiteral("character"), QStringLiteral("varying"),
                                     QStringLiteral("numeric"),   QStringLiteral("decimal")};
    return types;
}

// Words after which the tables of a from clause end.
const QSet<QString>& clauseWords() {
    // Each of these words clears both inFrom and tableDue of the current frame. Names after it are
    // then read as columns or calls, and commas there no longer mark a table as due.
    static const QSet<QString> words{
        QStringLiteral("where"),  QStringLiteral("group"),  QStringLiteral("order"),
        QStringLiteral("having"), QStringLiteral("limit"),  QStringLiteral("offset"),
        QStringLiteral("union"),  QStringLiteral("except"), QStringLiteral("intersect"),
        QStringLiteral("window"), QStringLiteral("select"), QStringLiteral("values"),
        QStringLiteral("with"),   QStringLiteral("fetch")};
    return words;
}

// Words of statements that change something, of a query that makes a table ("into") or locks
// rows ("for update"): none has a place in a report.
const QSet<QString>& changingWords() {
    // These are matched only against unquoted words, anywhere in the query. A column spelt update
    // is refused unless it is written in double quotes.
    static const QSet<QString> words{
        QStringLiteral("insert"), QStringLiteral("update"),    QStringLiteral("delete"),
        QStringLiteral("merge"),  QStringLiteral("returning"), QStringLiteral("into"),
        QStringLiteral("for"),    QStringLiteral("create"),    QStringLiteral("drop"),
        QStringLiteral("alter"),  QStringLiteral("truncate"),  QStringLiteral("grant"),
        QStringLiteral("copy"),   QStringLiteral("attach"),    QStringLiteral("pragma"),
        QStringLiteral("vacuum"), QStringLiteral("notify"),    QStringLiteral("listen")};
    return words;
}

// Names of the engines' own catalogues and of what reaches outside the database.
bool catalogueName(const QString& name) {
    // This is a prefix match on the lower-cased name and applies to every name, not only tables. A
    // column merely starting with one of these prefixes is refused too.
    for (const char* prefix : {"pg_", "sqlite_", "pragma_", "information_schema", "dblink"})
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool wordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

// This rule also ends number tokens, so a number runs over letters: 1e5 and 12abc each form one
// Number token.
bool wordPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The source as the engines read it, comments dropped; nullopt and `why` for text this reading
// cannot follow the same way on both engines.
std::optional<QList<Token>> tokens(const QString& sql, QString& why) {
    // out receives tokens in source order. i is the cursor shared with the quoted lambda below.
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Reads from the opening quote at i up to its closing quote; a doubled quote stands for one
    // quote inside. For 'it''s' the text becomes it's and i ends just past the last quote. Returns
    // false when the text ends before the quote closes.
    const auto quoted = [&](QChar quote, QString& text) {
        for (++i; i < n; ++i) {
            if (sql[i] == quote) {
                if (i + 1 < n && sql[i + 1] == quote) {
                    text += quote;
                    ++i;
                    continue;
                }
                ++i;
                return true;
            }
            text += sql[i];
        }
        return false;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // A line comment runs up to the newline, which the next pass skips as space. If there
            // is no newline, it runs to the end of the text.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // Not nested, as on the file: on the server a nested one hides less, never more.
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unterminated block comment is refused rather than skipped, since everything after
            // it would be hidden.
            if (end < 0) {
                why = QStringLiteral("comentário sem fim");
                return std::nullopt;
            }
            i = end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            if (!quoted(c, text)) {
                why = QStringLiteral("aspas sem fim");
                return std::nullopt;
            }
            // Both kinds are lower-cased, so a double-quoted "Vendas" matches a table given as
            // vendas.
            out.append({c == QLatin1Char('"') ? Token::Quoted : Token::Literal, text.toLower()});
        } else if (wordStart(c)) {
            const qsizetype start = i;
            while (i < n && wordPart(sql[i]))
                ++i;
            const QString word = sql.mid(start, i - start).toLower();
            // E'...', U&'...', X'...': escapes one engine reads and the other does not.
            if (i < n && (sql[i] == QLatin1Char('\'') || sql[i] == QLatin1Char('"') ||
                          (word == QLatin1String("u") && sql[i] == QLatin1Char('&')))) {
                why = QStringLiteral("texto com prefixo (%1)").arg(word);
                return std::nullopt;
            }
            // Any word followed with no space by a quote is refused, not only e, u or x. For
            // example, select'a' fails at the check above.
            out.append({Token::Word, word});
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            const qsizetype start = i;
            while (i < n && (wordPart(sql[i]) || sql[i] == QLatin1Char('.')))
                ++i;
            // Kept as written and never checked further.
            out.append({Token::Number, sql.mid(start, i - start)});
        } else if (QStringLiteral("$[]`\\{}").contains(c)) {
            // Dollar quotes, bracketed names and escapes hide text from this reading.
            why = QStringLiteral("caractere não permitido (%1)").arg(c);
            return std::nullopt;
        } else {
            // Every other character becomes a one-character Symbol, so "<>" is two tokens. Later
            // code only looks at ( ) , ; and the dot.
            out.append({Token::Symbol, QString(c)});
            ++i;
        }
    }
    return out;
}

// These three helpers return false for any index outside the list. Callers may therefore test i -
// 1 or i + 1 without bounds checks.
bool isSymbol(const QList<Token>& t, qsizetype i, char symbol) {
    return i >= 0 && i < t.size() && t[i].kind == Token::Symbol && t[i].text == QLatin1Char(symbol);
}

bool isWord(const QList<Token>& t, qsizetype i, const char* word) {
    return i >= 0 && i < t.size() && t[i].kind == Token::Word && t[i].text == QLatin1String(word);
}

bool isName(const QList<Token>& t, qsizetype i) {
    return i >= 0 && i < t.size() && (t[i].kind == Token::Word || t[i].kind == Token::Quoted);
}

// The index of the ")" that closes the "(" at i; -1 when none does.
qsizetype closing(const QList<Token>& t, qsizetype i) {
    // Depth counts from the "(" at i. For "f(a(b))", with i on the first "(", depth goes 1, 2, 1,
    // 0 and the index of the last ")" is returned.
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (isSymbol(t, i, '('))
            ++depth;
        else if (isSymbol(t, i, ')') && --depth == 0)
            return i;
    }
    return -1;
}

// A with clause's query name: "name as (", "name as [not] materialized (" or
// "name (columns) as (".
bool namesQuery(const QList<Token>& t, qsizetype i) {
    if (!isName(t, i))
        return false;
    qsizetype next = i + 1;
    // A column list is skipped whole. In "t (a, b) as (select ...)", next lands on as.
    if (isSymbol(t, next, '(')) {
        next = closing(t, next);
        if (next < 0)
            return false;
        ++next;
    }
    if (!isWord(t, next, "as"))
        return false;
    ++next;
    if (isWord(t, next, "not"))
        ++next;
    if (isWord(t, next, "materialized"))
        ++next;
    // For "s as not materialized (", next moves past not and materialized and lands on the "(".
    return isSymbol(t, next, '(');
}

} // namespace

// Entries are compared with lower-cased token text, so they must stay lower case.
const QStringList& allowedFunctions() {
    static const QStringList names{
        // aggregates and windows
        QStringLiteral("count"), QStringLiteral("sum"), QStringLiteral("min"), QStringLiteral("max"),
        QStringLiteral("avg"), QStringLiteral("total"), QStringLiteral("group_concat"),
        QStringLiteral("string_agg"), QStringLiteral("row_number"), QStringLiteral("rank"),
        QStringLiteral("dense_rank"),
        // choices
        QStringLiteral("coalesce"), QStringLiteral("nullif"), QStringLiteral("ifnull"), QStringLiteral("iif"),
        QStringLiteral("greatest"), QStringLiteral("least"), QStringLiteral("cast"),
        // text (the file's engine calls its operators like and glob as functions)
        QStringLiteral("lower"), QStringLiteral("upper"), QStringLiteral("substr"),
        QStringLiteral("substring"), QStringLiteral("length"), QStringLiteral("char_length"),
        QStringLiteral("trim"), QStringLiteral("ltrim"), QStringLiteral("rtrim"), QStringLiteral("replace"),
        QStringLiteral("instr"), QStringLiteral("position"), QStringLiteral("strpos"), QStringLiteral("left"),
        QStringLiteral("right"), QStringLiteral("lpad"), QStringLiteral("rpad"), QStringLiteral("concat"),
        QStringLiteral("printf"), QStringLiteral("format"), QStringLiteral("like"), QStringLiteral("glob"),
        // numbers
        QStringLiteral("round"), QStringLiteral("abs"), QStringLiteral("floor"), QStringLiteral("ceil"),
        QStringLiteral("ceiling"), QStringLiteral("trunc"), QStringLiteral("mod"), QStringLiteral("sign"),
        // dates
        QStringLiteral("strftime"), QStringLiteral("date"), QStringLiteral("time"),
        QStringLiteral("datetime"), QStringLiteral("julianday"), QStringLiteral("extract"),
        QStringLiteral("date_part"), QStringLiteral("date_trunc"), QStringLiteral("to_char")};
    return names;
}

std::optional<QString> refusedSource(const QString& sql, const QStringList& tables) {
    QString why;
    // A reading failure returns the tokenizer's own reason. Comments are already gone, so a
    // comment before select is accepted.
    const auto read = tokens(sql, why);
    if (!read)
        return why;
    const QList<Token>& t = *read;
    // Only the first token is tested, so "(select ...)" is refused.
    if (!isWord(t, 0, "select") && !isWord(t, 0, "with"))
        return QStringLiteral("não começa por select ou with");

    // Lowered so the given tables compare with the lower-cased token text.
    QSet<QString> known;
    for (const QString& table : tables)
        known.insert(table.toLower());
    // Query names are gathered before the walk, so a with query may be used before its definition
    // is reached. A name right after "." is left out, so schema.name as ( adds nothing.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (namesQuery(t, i) && (i == 0 || !isSymbol(t, i - 1, '.')))
            known.insert(t[i].text);
    const QStringList& allowed = allowedFunctions();

    // One frame per parenthesis: whether it is a call's arguments ("from" in
    // "extract(year from x)" names no table), and whether a table name is due.
    struct Frame {
        bool call = false;
        bool inFrom = false;
        bool tableDue = false;
    };
    // The outer frame is never removed, because a ")" that would remove it is refused.
    QList<Frame> frames{Frame{}};
    for (qsizetype i = 0; i < t.size(); ++i) {
        const Token& token = t[i];
        Frame& frame = frames.last();
        if (token.kind == Token::Symbol) {
            const QChar c = token.text.at(0);
            if (c == QLatin1Char(';')) {
                // A ";" is accepted only as the last token: "select 1;" passes, while "select 1;
                // select 2" is refused.
                if (i + 1 < t.size())
                    return QStringLiteral("mais de um comando");
            } else if (c == QLatin1Char('(')) {
                // "count(" opens a call frame. "in (" and "exists (" do not, since those words are
                // syntax words.
                const bool call = isName(t, i - 1) &&
                                  !(t[i - 1].kind == Token::Word && syntaxWords().contains(t[i - 1].text));
                // A parenthesis where a table is due holds a query or joined tables.
                const bool due = frame.tableDue;
                frame.tableDue = false;
                // The new frame starts with a table due when its parent had one. In "from (a join
                // b)", a is checked as a table. In "from (select ...)", select is a clause word
                // and clears the due table.
                frames.append(Frame{call, due, due});
            } else if (c == QLatin1Char(')')) {
                if (frames.size() == 1)
                    return QStringLiteral("parênteses desencontrados");
                frames.removeLast();
            } else if (c == QLatin1Char(',') && frame.inFrom) {
                frame.tableDue = true;
            }
            continue;
        }
        // Literals and numbers pass unchecked.
        if (!isName(t, i))
            continue;
        const QString& name = token.text;
        if (catalogueName(name))
            return QStringLiteral("nome de catálogo: %1").arg(name);
        if (token.kind == Token::Word) {
            if (changingWords().contains(name))
                return QStringLiteral("palavra não permitida: %1").arg(name);
            // A from or join inside a call frame is left alone.
            if (!frame.call && (name == QLatin1String("from") || name == QLatin1String("join"))) {
                frame.inFrom = frame.tableDue = true;
                continue;
            }
            if (clauseWords().contains(name)) {
                frame.inFrom = frame.tableDue = false;
                continue;
            }
            // After on or using, names such as b.id are read as columns.
            if (name == QLatin1String("on") || name == QLatin1String("using")) {
                frame.tableDue = false;
                continue;
            }
            // These words are skipped without using up the due table.
            if (frame.tableDue && (name == QLatin1String("lateral") || name == QLatin1String("only")))
                continue;
        }
        const bool called = isSymbol(t, i + 1, '(');
        // The first name where a table is due is the table. The alias after it, as in "from sales
        // s", is no longer due and passes. A table function or a qualified name like schema.table
        // is refused before the known check.
        if (frame.tableDue) {
            frame.tableDue = false;
            if (called || isSymbol(t, i + 1, '.'))
                return QStringLiteral("tabela não permitida: %1").arg(name);
            if (!known.contains(name))
                return QStringLiteral("tabela desconhecida: %1").arg(name);
            continue;
        }
        // Columns, aliases and keywords not followed by "(" pass.
        if (!called)
            continue;
        if (token.kind == Token::Word && syntaxWords().contains(name))
            continue;
        // Refuses calls such as a.f(. Such a call is not looked up in the allowed list.
        if (isSymbol(t, i - 1, '.'))
            return QStringLiteral("função qualificada: %1").arg(name);
        // namesQuery lets "q (a, b) as (" pass, which would otherwise look like a call to q.
        if (namesQuery(t, i) || allowed.contains(name) || sizedTypes().contains(name))
            continue;
        return QStringLiteral("função não permitida: %1").arg(name);
    }
    return std::nullopt;
}

} // namespace varunda::reports
