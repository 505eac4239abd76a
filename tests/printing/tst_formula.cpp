/*
 * Tests parseSelection, which turns a selection formula over a fixed map of known columns into an
 * SQL condition and its bound values. Accepted rows give the formula, the exact SQL expected and
 * the bound values rendered as text by `render`. Refused rows expect a FormulaError whose message
 * starts with the shared prefix and contains a fragment that names the problem. Because the SQL is
 * compared exactly, the parser's spacing, lower-casing and parenthesising are part of what is
 * checked.
 */
#include "formula.h"

#include <QTest>

using namespace varunda;

namespace {

// The only columns a formula may name, each with the kind its value must have. A column outside
// the map is refused, and the Time kind is known but refused for comparison.
const KnownColumns known = {
    {QStringLiteral("pedidos.numero"), ValueKind::Integer},
    {QStringLiteral("pedidos.data"), ValueKind::Date},
    {QStringLiteral("pedidos.cancelado"), ValueKind::YesNo},
    {QStringLiteral("pedidos.total"), ValueKind::Money},
    {QStringLiteral("clientes.nome"), ValueKind::Text},
    {QStringLiteral("pedidos.hora"), ValueKind::Time},
};

// Bound values as comparable text: the stored form of each.
QStringList render(const QList<db::Param>& params) {
    // Integers render as their digits and texts in single quotes; anything else renders as "?".
    // For example, TRUE binds 1, and a date binds the quoted text '2005-03-01 00:00:00'.
    QStringList out;
    for (const auto& p : params) {
        const auto& v = p.value();
        if (std::holds_alternative<std::int64_t>(v))
            out << QString::number(std::get<std::int64_t>(v));
        else if (std::holds_alternative<QString>(v))
            out << QLatin1Char('\'') + std::get<QString>(v) + QLatin1Char('\'');
        else
            out << QStringLiteral("?");
    }
    return out;
}

} // namespace

class TestFormula : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestFormula::accepted_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("params");

    // An empty or all-blank formula yields empty SQL and no values, meaning no condition at all.
    QTest::newRow("empty") << ""
                           << "" << QStringList();
    QTest::newRow("blanks") << "   "
                            << "" << QStringList();
    QTest::newRow("order number") << "{pedidos.numero}=15"
                                  << "pedidos.numero = ?" << QStringList{"15"};
    // Yes/no values bind as integers: TRUE is 1 and FALSE is 0.
    QTest::newRow("stock") << "{pedidos.cancelado}=TRUE"
                           << "pedidos.cancelado = ?" << QStringList{"1"};
    // FALSE also matches null, so it becomes a parenthesised "or is null" pair that keeps the
    // surrounding "and" binding correctly. Dates bind as text at midnight.
    QTest::newRow("sales period")
        << "{pedidos.cancelado}=FALSE and {pedidos.data}>=#2005/03/01# and {pedidos.data}<=#2005/03/31#"
        << "(pedidos.cancelado = ? or pedidos.cancelado is null) and pedidos.data >= ? and pedidos.data <= ?"
        << QStringList{"0", "'2005-03-01 00:00:00'", "'2005-03-31 00:00:00'"};
    // 2000 was a leap year, so 29 February is accepted here, while the 2005 case among the refused
    // rows is rejected.
    QTest::newRow("birthday leap day") << "{pedidos.data}>=#2000/02/29#"
                                       << "pedidos.data >= ?" << QStringList{"'2000-02-29 00:00:00'"};
    // Blanks inside the braces and the case of column names and keywords are ignored; the SQL
    // comes out lower-case.
    QTest::newRow("spaces and case")
        << "  { Pedidos.Numero } = 7  AND {pedidos.cancelado}=false "
        << "pedidos.numero = ? and (pedidos.cancelado = ? or pedidos.cancelado is null)"
        << QStringList{"7", "0"};
    QTest::newRow("single-quoted text") << "{clientes.nome}='Ana'"
                                        << "clientes.nome = ?" << QStringList{"'Ana'"};
    // The quote and the SQL-looking text stay inside the bound value, and the SQL keeps only the
    // placeholder.
    QTest::newRow("text with SQL inside") << "{clientes.nome}=\"x' or 1=1 --\""
                                          << "clientes.nome = ?" << QStringList{"'x' or 1=1 --'"};
    // Money binds as an integer scaled by 10000: 10.5 × 10000 = 105000.
    QTest::newRow("money") << "{pedidos.total}>=10.5"
                           << "pedidos.total >= ?" << QStringList{"105000"};
    QTest::newRow("negative") << "{pedidos.numero}>=-1"
                              << "pedidos.numero >= ?" << QStringList{"-1"};
}

void TestFormula::accepted() {
    QFETCH(QString, formula);
    QFETCH(QString, sql);
    QFETCH(QStringList, params);
    // The same known-columns map is used for every row, so the outcome depends only on the
    // formula.
    const Condition c = parseSelection(formula, known);
    QCOMPARE(c.sql, sql);
    QCOMPARE(render(c.params), params);
}

void TestFormula::refused_data() {
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("message");

    // Refused rows: naming a column outside the map, or something that is not table.column, fails
    // before any value is read.
    QTest::newRow("unknown column") << "{produtos.valor}=1"
                                    << "a coluna {produtos.valor} não pode ser usada";
    QTest::newRow("column injection") << "{pedidos.numero;drop table x}=1"
                                      << "não é tabela.coluna";
    QTest::newRow("bare SQL") << "1=1"
                              << "esperava uma coluna entre chaves";
    // Comparisons can only be joined with "and", and the only operators are =, >= and <=.
    QTest::newRow("or") << "{pedidos.numero}=1 or {pedidos.numero}=2"
                        << "esperava \"and\"";
    QTest::newRow("other operator") << "{pedidos.numero}<>1"
                                    << "esperava =, >= ou <=";
    QTest::newRow("less than") << "{pedidos.numero}<1"
                               << "esperava =, >= ou <=";
    QTest::newRow("missing value") << "{pedidos.numero}="
                                   << "esperava um número";
    QTest::newRow("trailing and") << "{pedidos.numero}=1 and"
                                  << "esperava uma coluna";
    QTest::newRow("unclosed brace") << "{pedidos.numero=1"
                                    << "falta \"}\"";
    // The value must match the column's kind: a date for an integer column, or a plain number for
    // a date column, is refused.
    QTest::newRow("date for number") << "{pedidos.numero}=#2005/01/01#"
                                     << "esperava um número";
    QTest::newRow("number for date") << "{pedidos.data}>=20050101"
                                     << "esperava uma data";
    // The date is checked on the calendar: 2005 has no 29 February, and the message quotes the
    // date as written.
    QTest::newRow("impossible date") << "{pedidos.data}>=#2005/02/29#"
                                     << "data inválida #2005/02/29#";
    QTest::newRow("date in other form") << "{pedidos.data}>=#01/03/2005#"
                                        << "data inválida";
    QTest::newRow("unclosed date") << "{pedidos.data}>=#2005/03/01"
                                   << "falta \"#\"";
    QTest::newRow("word for yes/no") << "{pedidos.cancelado}=yes"
                                     << "esperava TRUE ou FALSE";
    // TRUE must stand alone; letters glued to it make the value unreadable.
    QTest::newRow("TRUE glued") << "{pedidos.cancelado}=TRUEx"
                                << "esperava TRUE ou FALSE";
    QTest::newRow("unquoted text") << "{clientes.nome}=Ana"
                                   << "esperava um texto entre aspas";
    QTest::newRow("unclosed text") << "{clientes.nome}='Ana"
                                   << "falta fechar as aspas";
    // Integer columns refuse fractions, while money columns such as pedidos.total accept them.
    QTest::newRow("fraction for whole") << "{pedidos.numero}=1.5"
                                        << "esperava um número inteiro";
    QTest::newRow("number glued to word") << "{pedidos.numero}=15abc"
                                          << "esperava um número";
    QTest::newRow("time column") << "{pedidos.hora}=1"
                                 << "não pode ser comparada";
    // Quotes are not doubled inside a text: the second quote ends it.
    QTest::newRow("doubled quote") << "{clientes.nome}='D''Avila'"
                                   << "esperava \"and\"";
    // Text after a complete comparison is read as a missing "and".
    QTest::newRow("trailing garbage") << "{pedidos.numero}=1;"
                                      << "esperava \"and\"";
}

void TestFormula::refused() {
    QFETCH(QString, formula);
    QFETCH(QString, message);
    // Only FormulaError is caught; if parseSelection returns normally, the row fails as accepted.
    try {
        parseSelection(formula, known);
        QFAIL("accepted");
    } catch (const FormulaError& e) {
        // Every refusal message carries the same opening, and it is printed in full when either
        // check fails.
        QVERIFY2(e.message().startsWith(QStringLiteral("Fórmula de seleção inválida")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestFormula)
#include "tst_formula.moc"
