#include "database.h"
#include "fakes.h"
#include "lookupdialog.h"
#include "sortkey.h"
#include "testdb.h"

#include <QtTest>

using namespace varunda;

// The sort key the database keeps is the one the program folds typed text into, on either
// engine, however the row is written.
class tst_SortKey : public QObject {
    Q_OBJECT

private slots:
    void storedKeyIsTheFold_data();
    void storedKeyIsTheFold();
    void listsInReadingOrder();
    void containingPattern_data();
    void containingPattern();
};

void tst_SortKey::storedKeyIsTheFold_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "Pizza grande 8"
                           << "PIZZA GRANDE 8";
    QTest::newRow("acute") << "Água"
                           << "AGUA";
    QTest::newRow("capital acute") << "ÁGUA"
                                   << "AGUA";
    QTest::newRow("cedilla") << "açúcar Ç"
                             << "ACUCAR C";
    QTest::newRow("every small") << "áàâãäéèêëíìîïóòôõöúùûüçñýÿ"
                                 << "AAAAAEEEEIIIIOOOOOUUUUCNYY";
    QTest::newRow("every capital") << "ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑÝŸ"
                                   << "AAAAAEEEEIIIIOOOOOUUUUCNYY";
    QTest::newRow("apostrophe") << "Pão d'Água"
                                << "PAO D'AGUA";
    // Letters outside the table stay as they are on both engines.
    QTest::newRow("others") << "æøß Œ ĳ"
                            << "æøß Œ ĳ";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SortKey::storedKeyIsTheFold() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(sortkey::fold(name), key);

    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    // A customer's name may be empty; a product's may not.
    const bool product = !name.isEmpty();
    db->exec("insert into clientes (codigo, fone, nome) values (1, '5133330001', ?)", {name});
    // A copy's rows come with a key of their own: the database's wins.
    db->exec("insert into clientes (codigo, fone, nome, nome_ordem) values (2, '5133330002', ?, 'x')",
             {name});
    db->exec("insert into clientes (codigo, fone, nome) values (3, '5133330003', 'Outro')");
    db->exec("update clientes set nome = ? where codigo = 3", {name});
    // A key given as the ASCII name's upper() while the name has other letters too.
    db->exec("insert into clientes (codigo, fone, nome, nome_ordem) values (4, '5133330004', ?, ?)",
             {name, name.toUpper()});
    if (product) {
        db->exec("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                 "values (1, ?, 0, 0, 0)",
                 {name});
        db->exec(
            "insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual, produto_ordem) "
            "values (2, 'Outro', 0, 0, 0, 'y')");
        db->exec("update produtos set produto = ? where codigo = 2", {name});
    }
    QStringList keys;
    for (auto st = db->query("select nome_ordem from clientes order by codigo"); st.next();)
        keys << st.text(u"nome_ordem").value_or("<null>");
    QCOMPARE(keys, QStringList(4, key));
    keys.clear();
    for (auto st = db->query("select produto_ordem from produtos order by codigo"); st.next();)
        keys << st.text(u"produto_ordem").value_or("<null>");
    QCOMPARE(keys, QStringList(product ? 2 : 0, key));

    // A name taken away takes its key along.
    db->exec("update clientes set nome = null where codigo = 1");
    auto none = db->query("select nome_ordem from clientes where codigo = 1");
    QVERIFY(none.next());
    QVERIFY(none.isNull(u"nome_ordem"));
}

// Case and accents do not split the alphabet; equal keys go by the exact name, then the code.
void tst_SortKey::listsInReadingOrder() {
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    int codigo = 0;
    for (const char* name : {"Coca", "banana", "Çaroline", "Água", "abacate", "Banana", "banana", "Ágata"}) {
        ++codigo;
        db->exec("insert into produtos (codigo, produto, valor, controle_estoque, estoque_atual) "
                 "values (?, ?, 0, 0, 0)",
                 {codigo, QString::fromUtf8(name)});
        db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)",
                 {codigo, QString::number(5133330000 + codigo), QString::fromUtf8(name)});
    }
    const QStringList expected{"abacate#5", "Ágata#8",  "Água#4",     "Banana#6",
                               "banana#2",  "banana#7", "Çaroline#3", "Coca#1"};
    for (const LookupKind* kind : {&LookupDialog::products(), &LookupDialog::customers()}) {
        QStringList listed;
        for (auto st = db->query(kind->listQuery()); st.next();)
            listed << *st.text(kind->nameColumn) + u'#' + QString::number(*st.integer(u"codigo"));
        QCOMPARE(listed, expected);
    }
}

void tst_SortKey::containingPattern_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("folded") << "josé"
                            << "%JOSE%";
    // The accent typed as a combining mark after its letter (NFD) finds the composed name.
    QTest::newRow("decomposed accent") << QStringLiteral("jose\u0301") << "%JOSE%";
    QTest::newRow("percent") << "100%"
                             << "%100!%%";
    QTest::newRow("underscore") << "bar_c"
                                << "%BAR!_C%";
    QTest::newRow("the escape sign") << "oba!"
                                     << "%OBA!!%";
}

// The pattern finds the typed text and nothing else on the engine: a typed % or _ is only
// itself.
void tst_SortKey::containingPattern() {
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    QCOMPARE(sortkey::containing(typed), pattern);
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    const QStringList names{"José", "100%", "1000", "bar_c", "barxc", "oba!", "obal"};
    for (int i = 0; i < names.size(); ++i)
        db->exec("insert into clientes (codigo, fone, nome) values (?, ?, ?)",
                 {i + 1, QString::number(i + 1), names[i]});
    QStringList found;
    for (auto st = db->query("select nome from clientes where nome_ordem like ? escape '!' order by codigo",
                             {pattern});
         st.next();)
        found << *st.text(u"nome");
    QCOMPARE(found, QStringList{pattern == QStringLiteral("%JOSE%") ? QStringLiteral("José") : typed});
}

QTEST_MAIN(tst_SortKey)
#include "tst_sortkey.moc"
