#include "transfer.h"

#include "database.h"
#include "ordernumbers.h"
#include "schema.h"

#include <vector>

namespace varunda::transfer {

namespace {

qint64 rowCount(db::Database& db, const QString& table) {
    auto row = db.query(QStringLiteral("select count(*) as n from ") + table);
    return row.next() ? row.integer(u"n").value_or(0) : 0;
}

} // namespace

namespace {

// Copies the rows of every table of `to` from the same table of `from`, counting both sides.
QList<CopiedTable> copyRows(db::Database& from, db::Database& to, Progress& progress) {
    // A newer program's file has columns this layout lacks: copying it would drop them and
    // carry its level over, so that the newer program would never add them back.
    if (const auto level = schema::newerLevel(from))
        throw CopyError(QStringLiteral("a base de dados é de uma versão mais nova do programa (nível %1; "
                                       "este programa conhece até o nível %2)")
                            .arg(*level)
                            .arg(schema::Level));
    QList<CopiedTable> out;
    const QStringList tables = to.tables();
    // Every table counted first, so that the bar measures the whole copy.
    QList<qint64> sizes;
    qint64 total = 0;
    for (const QString& table : tables) {
        sizes << rowCount(from, table);
        total += sizes.last();
    }
    progress.start(total);
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const QString& table = tables[t];
        progress.part(table, sizes[t]);
        // Only names the new layout itself lists go into the statements' text.
        QStringList names;
        std::vector<bool> whole; // read and bound as whole numbers, the rest as text
        for (const auto& column : to.columns(table)) {
            names << column.name;
            whole.push_back(column.declaredType.contains(QLatin1String("int"), Qt::CaseInsensitive));
        }
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        auto insert =
            to.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        auto rows =
            from.query(QStringLiteral("select %1 from %2").arg(names.join(QStringLiteral(", ")), table));
        qint64 copied = 0;
        // Whole numbers (amounts, yes/no) go over as numbers, everything else in its stored
        // text form (dates included): the typed checks of either engine take them as they are.
        while (rows.next()) {
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (whole[size_t(i)]) {
                    const auto value = rows.integer(names[i]);
                    insert.bind(int(i) + 1, value ? db::Param(qlonglong(*value)) : db::Param(nullptr));
                } else {
                    const auto value = rows.text(names[i]);
                    insert.bind(int(i) + 1, value ? db::Param(*value) : db::Param(nullptr));
                }
            }
            insert.run();
            ++copied;
            progress.advance();
        }
        const qint64 there = rowCount(to, table);
        const qint64 here = rowCount(from, table);
        if (there != here || copied != here)
            throw CopyError(QStringLiteral("a tabela %1 tem %2 linhas na origem e %3 no destino")
                                .arg(table)
                                .arg(here)
                                .arg(there));
        out.append({table, copied});
    }
    // New orders follow every number either side has used, the counter's included: the
    // source's exits may outlive its newest orders, and a replaced database's numbers were
    // given too.
    ordernumbers::continueAbove(to, ordernumbers::highestUsed(from));
    return out;
}

} // namespace

QList<CopiedTable> copyAll(db::Database& from, db::Database& to, Progress& progress) {
    if (!to.tables().isEmpty())
        throw CopyError(QStringLiteral("o destino já tem tabelas"));
    db::Transaction tx(to);
    schema::cria_base(to);
    // The settings row comes from the source like every other row.
    to.exec(QStringLiteral("delete from geral"));
    const auto out = copyRows(from, to, progress);
    tx.commit();
    return out;
}

QList<CopiedTable> replaceAll(db::Database& from, db::Database& to, Progress& progress) {
    // A desk saving meanwhile would wait on a row deleted here and then change nothing: other
    // desks wait until the rows are in place, or finish first. Taking the locks may clash
    // with a desk's save half done (a deadlock the server breaks): the whole is made again.
    return db::retryingConflicts(to, [&] {
        db::Transaction tx(to);
        to.lockExclusively(schema::tableNames());
        for (const QString& table : to.tables()) {
            to.exec(QStringLiteral("delete from ") + table);
            progress.check();
        }
        const auto out = copyRows(from, to, progress);
        tx.commit();
        return out;
    });
}

} // namespace varunda::transfer
