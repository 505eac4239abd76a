#pragma once

// The program's encrypted file as a shop leaves it, and ways to compare it before and after.

#include "database.h"
#include "fakes.h"
#include "schema.h"
#include "startup.h"

#include <QDir>
#include <QFile>

namespace varunda::test {

// The program's built-in password.
inline const QByteArray BuiltInKey = "kobrimu47";

inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList entriesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every table's rows, as text, for comparing a file before and after.
inline QStringList contents(db::Database& db) {
    QStringList out;
    for (const QString& table : db.tables()) {
        auto rows = db.query(QStringLiteral("select * from \"%1\" order by 1").arg(table));
        while (rows.next()) {
            QStringList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << rows.text(rows.columnName(c)).value_or(QStringLiteral("<null>"));
            out << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return out;
}

// The program's file under the built-in password, with a user, a product and a customer, at
// `path` (the program's own by default); its rows as contents() reads them.
inline QStringList createShopFile(const QString& path = startup::databasePath()) {
    auto db = db::Database::create(path, BuiltInKey);
    schema::cria_base(*db);
    // As start-up leaves it, so that a start changes nothing.
    db->exec(QStringLiteral("update geral set moeda = 0"));
    db->exec(QStringLiteral("insert into usuarios (codigo, usuario, senha) values (1, 'ana', 'x')"));
    db->exec(QStringLiteral("insert into produtos (codigo, produto, valor) values (5, 'Gás P13', 1100000)"));
    db->exec(QStringLiteral("insert into clientes (codigo, fone, nome) values (7, '32221234', 'Conceição')"));
    return contents(*db);
}

// Scripts the two entries of a new password.
inline void typeNewKey(FakePasswordPrompt& prompt, const QString& key) {
    prompt.answers.enqueue(key);
    prompt.answers.enqueue(key);
}

} // namespace varunda::test
