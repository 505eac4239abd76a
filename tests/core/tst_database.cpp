#include "database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace varunda;
using namespace varunda::db;

namespace {

const QByteArray Key = "chave-de-teste";

QByteArray contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class tst_Database : public QObject {
    Q_OBJECT

private slots:
    void createdFileIsEncryptedAndReopens();
    void wrongKeyLeavesFileUntouched();
    void notADatabase_data();
    void notADatabase();
    void openMissingCreatesNothing();
    void createRefusesExistingFile();
    void createFailureLeavesNothing_data();
    void createFailureLeavesNothing();
    void typedReadsRoundTrip();
    void nullReadsAsNullopt();
    void storedForms();
    void boundTextIsData();
    void readerOrder();
    void readErrors();
    void transactions();
    void errorKinds();
    void introspection();
    void unreadableServerAddressKeepsThePassword_data();
    void unreadableServerAddressKeepsThePassword();

private:
    QTemporaryDir dir_;
    std::unique_ptr<Database> scratch();
};

std::unique_ptr<Database> tst_Database::scratch() {
    static int n = 0;
    auto db = Database::create(dir_.filePath(QStringLiteral("scratch%1.db").arg(++n)), Key);
    db->exec("create table t (i integer, s text, m integer, b integer, d text, h text, dt text, r real)");
    return db;
}

void tst_Database::createdFileIsEncryptedAndReopens() {
    QVERIFY(Database::encryptionAvailable());
    const QString path = dir_.filePath("enc.db");
    {
        auto db = Database::create(path, Key);
        QCOMPARE(db->tables(), QStringList());
        // A new file already holds its keyed header, before any table is made.
        QVERIFY(QFileInfo(path).size() > 0);
        db->exec("create table t (s text)");
        db->exec("insert into t values (?)", {"segredo"});
    }
    const QByteArray bytes = contents(path);
    QVERIFY(bytes.size() >= 16);
    QVERIFY(bytes.left(16) != QByteArray("SQLite format 3\0", 16));
    QVERIFY(!bytes.contains("segredo"));

    auto db = Database::open(path, Key);
    auto st = db->query("select s from t");
    QVERIFY(st.next());
    QCOMPARE(*st.text(u"s"), QString("segredo"));
}

void tst_Database::wrongKeyLeavesFileUntouched() {
    const QString path = dir_.filePath("wrongkey.db");
    Database::create(path, Key)->exec("create table t (s text)");
    const QByteArray before = contents(path);
    const QStringList filesBefore = entries(dir_.path());

    try {
        Database::open(path, "outra-chave");
        QFAIL("opened with a wrong key");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::NotADatabase);
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(contents(path), before);
    QCOMPARE(entries(dir_.path()), filesBefore);
    QVERIFY_THROWS_EXCEPTION(Error, Database::open(path, QByteArray()));
    QVERIFY(Database::open(path, Key)->hasColumn("t", "s"));
}

void tst_Database::notADatabase_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("isto não é um banco de dados\n").repeated(200);
    QTest::newRow("plain header") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x07');
}

void tst_Database::notADatabase() {
    QFETCH(QByteArray, bytes);
    const QString path = dir_.filePath("bad.db");
    QFile::remove(path);
    writeFile(path, bytes);
    try {
        Database::open(path, Key);
        QFAIL("opened a file that is no database");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::NotADatabase);
    }
    QCOMPARE(contents(path), bytes);
}

void tst_Database::openMissingCreatesNothing() {
    QTemporaryDir empty;
    const QStringList paths = {empty.filePath("nada.db"), empty.filePath("sub/nada.db"), empty.path()};
    for (const QString& path : paths) {
        try {
            Database::open(path, Key);
            QFAIL(qPrintable("opened " + path));
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::CannotOpen);
        }
    }
    QCOMPARE(entries(empty.path()), QStringList());
}

void tst_Database::createRefusesExistingFile() {
    const QString path = dir_.filePath("existing.db");
    writeFile(path, "não mexa");
    QVERIFY_THROWS_EXCEPTION(Error, Database::create(path, Key));
    QCOMPARE(contents(path), QByteArray("não mexa"));

    const QString made = dir_.filePath("made.db");
    Database::create(made, Key)->exec("create table t (s text)");
    const QByteArray before = contents(made);
    QVERIFY_THROWS_EXCEPTION(Error, Database::create(made, Key));
    QCOMPARE(contents(made), before);
}

void tst_Database::createFailureLeavesNothing_data() {
    QTest::addColumn<QString>("subdir");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("missing directory") << "nao/existe" << false << Key;
    QTest::newRow("read-only directory") << "ro" << true << Key;
    QTest::newRow("empty key") << "ok" << false << QByteArray();
}

void tst_Database::createFailureLeavesNothing() {
    QFETCH(QString, subdir);
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, key);
    QTemporaryDir root;
    const QString target = root.filePath(subdir);
    if (!readOnly && !subdir.contains('/'))
        QVERIFY(QDir().mkpath(target));
    if (readOnly) {
        QVERIFY(QDir().mkpath(target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(target + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions do not bind this user");
        }
    }
    QVERIFY_THROWS_EXCEPTION(Error, Database::create(target + "/novo.db", key));
    QVERIFY(!QFileInfo::exists(target + "/novo.db"));
    QVERIFY(!QFileInfo::exists(target + "/novo.db-journal"));
    if (readOnly)
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_Database::typedReadsRoundTrip() {
    auto db = scratch();
    const QDate d(2024, 2, 29);
    const QTime h(23, 59, 58);
    const QDateTime dt(QDate(1999, 12, 31), QTime(0, 0, 1));
    const std::int64_t big = std::numeric_limits<std::int64_t>::min();
    db->exec("insert into t values (?, ?, ?, ?, ?, ?, ?, ?)",
             {big, QString("Ação ç ã €"), Money::fromRaw(-123456789012345), true, d, h, dt, nullptr});
    db->exec("insert into t (i, s, b) values (?, ?, ?)", {0, "", false});

    auto st = db->query("select * from t order by rowid");
    QVERIFY(st.next());
    QCOMPARE(*st.integer(u"i"), big);
    QCOMPARE(*st.text(u"S"), QString("Ação ç ã €")); // names match regardless of case
    QCOMPARE(*st.money(u"m"), Money::fromRaw(-123456789012345));
    QCOMPARE(*st.boolean(u"b"), true);
    QCOMPARE(*st.date(u"d"), d);
    QCOMPARE(*st.time(u"h"), h);
    QCOMPARE(*st.dateTime(u"dt"), dt);
    QVERIFY(st.next());
    QCOMPARE(*st.integer(u"i"), 0);
    QVERIFY(st.text(u"s").has_value());
    QCOMPARE(*st.text(u"s"), QString(""));
    QCOMPARE(*st.boolean(u"b"), false);
    QVERIFY(!st.next());
    QVERIFY(!st.next()); // stays at the end rather than starting over

    st.reset();
    int rows = 0;
    while (st.next())
        ++rows;
    QCOMPARE(rows, 2);
}

void tst_Database::nullReadsAsNullopt() {
    auto db = scratch();
    db->exec("insert into t (i) values (null)");
    db->exec("insert into t (i) values (?)", {std::optional<int>()});
    db->exec("insert into t (d, h, dt) values (?, ?, ?)", {QDate(), QTime(), QDateTime()});
    auto st = db->query("select * from t");
    int rows = 0;
    while (st.next()) {
        ++rows;
        for (const char16_t* c : {u"i", u"s", u"m", u"b", u"d", u"h", u"dt"})
            QVERIFY(st.isNull(c));
        QVERIFY(!st.integer(u"i") && !st.text(u"s") && !st.money(u"m") && !st.boolean(u"b"));
        QVERIFY(!st.date(u"d") && !st.time(u"h") && !st.dateTime(u"dt"));
    }
    QCOMPARE(rows, 3);
}

void tst_Database::storedForms() {
    auto db = scratch();
    db->exec("insert into t (m, b, d, h, dt) values (?, ?, ?, ?, ?)",
             {Money::fromUnits(12), true, QDate(2024, 5, 1), QTime(14, 5, 0),
              QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9))});
    auto st = db->query("select typeof(m) tm, m, b, d, h, dt from t");
    QVERIFY(st.next());
    QCOMPARE(*st.text(u"tm"), QString("integer"));
    QCOMPARE(*st.integer(u"m"), 120000);
    QCOMPARE(*st.integer(u"b"), 1);
    QCOMPARE(*st.text(u"d"), QString("2024-05-01 00:00:00"));
    QCOMPARE(*st.text(u"h"), QString("1899-12-30 14:05:00"));
    QCOMPARE(*st.text(u"dt"), QString("2024-05-01 14:05:09"));
    // Stored dates compare as text in date order.
    for (const auto& [from, to, expected] : {std::tuple{QDate(2024, 4, 30), QDate(2024, 5, 1), 1},
                                             std::tuple{QDate(2024, 5, 2), QDate(2025, 1, 1), 0},
                                             std::tuple{QDate(2023, 12, 31), QDate(2024, 4, 30), 0}}) {
        auto n = db->query("select count(*) n from t where d between ? and ?", {from, to});
        QVERIFY(n.next());
        QCOMPARE(*n.integer(u"n"), expected);
    }

    QCOMPARE(parseStored("2024-05-01 14:05:09"), QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9)));
    QVERIFY(!parseStored("2024-02-30 00:00:00"));
    QVERIFY(!parseStored("01/05/2024"));
}

void tst_Database::boundTextIsData() {
    auto db = scratch();
    const QString evil = "x'); drop table t; --\"";
    db->exec("insert into t (s) values (?)", {evil});
    auto st = db->query("select s from t where s = ?", {evil});
    QVERIFY(st.next());
    QCOMPARE(*st.text(u"s"), evil);
    QVERIFY(db->tables().contains("t"));
}

void tst_Database::readerOrder() {
    auto db = scratch();
    for (const char* name : {"Coca", "banana", "Água", "abacate", "Banana"})
        db->exec("insert into t (s) values (?)", {name});
    QStringList order;
    for (auto st = db->query("select s from t order by s collate ptbr"); st.next();)
        order << *st.text(u"s");
    QCOMPARE(order, (QStringList{"abacate", "Água", "Banana", "banana", "Coca"}));
}

void tst_Database::readErrors() {
    auto db = scratch();
    db->exec("insert into t (s, d, r) values ('abc', 'ontem', 1.5)");
    auto st = db->query("select s, d, r from t");
    QVERIFY_THROWS_EXCEPTION(Error, st.text(u"s")); // no row yet
    QVERIFY(st.next());
    QVERIFY_THROWS_EXCEPTION(Error, st.text(u"nome"));
    QVERIFY_THROWS_EXCEPTION(Error, st.columnIndex(u"nome"));
    QVERIFY_THROWS_EXCEPTION(Error, st.integer(u"s")); // text is no number
    QVERIFY_THROWS_EXCEPTION(Error, st.money(u"r"));   // a fraction of a raw amount
    QVERIFY_THROWS_EXCEPTION(Error, st.date(u"d"));    // not a stored date
    QVERIFY_THROWS_EXCEPTION(Error, db->query("select * from t where i = ?", {1, 2}));
    QVERIFY_THROWS_EXCEPTION(Error, db->exec("delete from t; drop table t"));
    QVERIFY(db->tables().contains("t"));
    try {
        db->exec("select * from nao_existe");
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::Other);
        QVERIFY2(e.message().contains("no such table"), qPrintable(e.message()));
        QCOMPARE(e.sql(), QString("select * from nao_existe"));
    }
    db->close();
    QVERIFY_THROWS_EXCEPTION(Error, db->exec("select 1"));
}

void tst_Database::transactions() {
    const QString path = dir_.filePath("tx.db");
    auto db = Database::create(path, Key);
    db->exec("create table t (i integer)");
    const auto count = [&] {
        auto st = db->query("select count(*) n from t");
        st.next();
        return *st.integer(u"n");
    };

    {
        Transaction tx(*db);
        db->exec("insert into t values (1)");
        QVERIFY(db->inTransaction());
    }
    QVERIFY(!db->inTransaction());
    QCOMPARE(count(), 0);

    try {
        Transaction tx(*db);
        db->exec("insert into t values (1)");
        throw std::runtime_error("falhou");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(count(), 0);

    {
        Transaction outer(*db);
        db->exec("insert into t values (1)");
        {
            Transaction inner(*db);
            db->exec("insert into t values (2)");
        }
        {
            Transaction inner(*db);
            db->exec("insert into t values (3)");
            inner.commit();
        }
        QCOMPARE(count(), 2);
        outer.commit();
        QVERIFY_THROWS_EXCEPTION(Error, outer.commit());
    }
    QVERIFY(!db->inTransaction());
    db.reset();
    db = Database::open(path, Key);
    QCOMPARE(count(), 2);
    auto st = db->query("select sum(i) s from t");
    QVERIFY(st.next());
    QCOMPARE(*st.integer(u"s"), 4);
}

void tst_Database::errorKinds() {
    const QString path = dir_.filePath("kinds.db");
    auto db = Database::create(path, Key);
    db->exec("create table t (i integer check (i > 0), u integer unique)");
    try {
        db->exec("insert into t (i) values (0)");
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::Constraint);
    }
    db->exec("insert into t (i, u) values (1, 1)");
    try {
        db->exec("insert into t (i, u) values (2, 1)");
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::Constraint);
    }

    // A second connection cannot write while the first holds the write lock.
    auto other = Database::open(path, Key);
    other->setBusyTimeout(0);
    Transaction tx(*db);
    db->exec("insert into t (i) values (5)");
    try {
        other->exec("insert into t (i) values (6)");
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::Busy);
    }
    tx.commit();
    other->exec("insert into t (i) values (6)");
}

void tst_Database::introspection() {
    auto db = Database::create(dir_.filePath("intro.db"), Key);
    db->exec("create table b (x integer, \"odd name\" text)");
    db->exec("create table a (y text)");
    db->exec("create index a_y on a (y)");
    QCOMPARE(db->tables(), QStringList({"b", "a"}));
    const auto cols = db->columns("B");
    QCOMPARE(cols.size(), 2);
    QCOMPARE(cols[1].name, QString("odd name"));
    QCOMPARE(cols[1].declaredType, QString("text"));
    QVERIFY(db->hasColumn("b", "X"));
    QVERIFY(!db->hasColumn("b", "y"));
    QVERIFY(!db->hasColumn("nada", "x"));
    QCOMPARE(db->indexes("a"), QStringList("a_y"));
    QCOMPARE(db->indexColumns("a_y"), QStringList("y"));
    QVERIFY_THROWS_EXCEPTION(Error, db->columns("a) ; drop table b; --"));
    QVERIFY(db->tables().contains("b"));
}

void tst_Database::unreadableServerAddressKeepsThePassword_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("dois-pontos em vez de igual")
        << QStringLiteral("host=servidor password:segredo123 dbname=loja");
    QTest::newRow("escape inválido na URL") << QStringLiteral("postgresql://ana:segr%zzedo123@servidor/loja");
    QTest::newRow("colchete sem par") << QStringLiteral("postgresql://ana:segredo123@[::1/loja");
}

void tst_Database::unreadableServerAddressKeepsThePassword() {
    QFETCH(QString, url);
    try {
        Database::connect(url);
        QFAIL("conectou");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), Error::Kind::CannotOpen);
        QVERIFY(!e.message().isEmpty());
        for (const QString& text : {e.message(), QString::fromUtf8(e.what()), e.sql()})
            QVERIFY2(!text.contains(QLatin1String("segr")), qPrintable(text));
    }
}

QTEST_MAIN(tst_Database)
#include "tst_database.moc"
