/*
 * Sets up a database for the settling-up tests and gives them a separate tally of what a deliverer
 * still owes, read directly from pedidos. OrderRow holds one order's columns, and order() fills
 * one with the defaults of a delivered, uncancelled, unsettled order. SettlementWorld::add writes
 * a row, turning empty codes and deliverer 0 into SQL nulls. acertos takes a snapshot of every
 * order's settling moment, so a test can compare the map before and after an action. scan sums
 * only the open orders of one deliverer, by payment method, and lists their numbers by stored
 * moment.
 */
#pragma once

#include "database.h"
#include "fakes.h"
#include "money.h"
#include "payment.h"
#include "settlement.h"
#include "testdb.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>
#include <algorithm>
#include <optional>
#include <tuple>

namespace varunda::test {

// The text must parse, because the optional result is dereferenced without a check.
inline Money amount(const char* text) {
    return *Money::parse(QString::fromUtf8(text));
}

// One stored order as the settling up tests write it.
struct OrderRow {
    QDate data;
    QTime hora;
    QString pagamento; // "D", "C", "P" or "" (stored as null)
    Money total;
    Money taxa;
    std::optional<Money> trocoPara;
    // Defaults to "E". That is the only state scan counts and the only one for which add stores an
    // entrega time. An empty value is stored as null.
    QString situacao = QStringLiteral("E");
    bool cancelado = false;
    // Deliverer 0 is stored as null, meaning no deliverer. Deliverer 2 also makes add use customer
    // 8 instead of 7.
    qlonglong codEnt = 1;
    // Unset means the order is still open. scan skips any order whose acerto is not null.
    std::optional<QDateTime> acerto;
};

// A delivered order of `codEnt` stored at data + hora.
inline OrderRow order(QDate data, QTime hora, const char* pagamento, const char* total, const char* taxa,
                      std::optional<Money> trocoPara = std::nullopt, qlonglong codEnt = 1) {
    OrderRow o;
    o.data = data;
    o.hora = hora;
    o.pagamento = QString::fromLatin1(pagamento);
    o.total = amount(total);
    o.taxa = amount(taxa);
    o.trocoPara = trocoPara;
    o.codEnt = codEnt;
    return o;
}

// Fake services, a fresh database on the engine under test, two customers and three
// deliverers: Zeca (1), Bruno (2), and Amaro (3), who no longer works but still owes.
struct SettlementWorld {
    FakeServices fakes;
    std::shared_ptr<db::Database> db = createProgramDatabase();

    SettlementWorld() {
        db->exec(QStringLiteral("insert into clientes (codigo, fone, nome, bairro) values "
                                "(7, '3333', 'Ana Souza', 'Centro'), (8, '4444', 'Bento Lima', 'Vila')"));
        // The three bound booleans go, in order, to the three ativo placeholders: deliverers 1 and
        // 2 active, 3 inactive.
        db->exec(QStringLiteral("insert into entregadores (codigo, nome, ativo) values (1, 'Zeca', ?), "
                                "(2, 'Bruno', ?), (3, 'Amaro', ?)"),
                 {true, true, false});
    }

    // Inserts one order and returns its autoincremented numero. The customer follows the
    // deliverer: codEnt 2 gives customer 8, any other value gives 7. A delivered order gets
    // entrega 1200 seconds after data plus hora, so 10:00 gives 10:20. Any other state stores a
    // null entrega.
    std::int32_t add(const OrderRow& o) {
        db->exec(QStringLiteral(
                     "insert into pedidos (cod_cli, taxa, total, data, hora, obs, cancelado, pagamento, "
                     "troco_para, situacao, cod_ent, entrega, acerto) "
                     "values (?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?)"),
                 {o.codEnt == 2 ? 8 : 7, o.taxa, o.total, o.data, o.hora, o.cancelado,
                  o.pagamento.isEmpty() ? db::Param(nullptr) : db::Param(o.pagamento), o.trocoPara,
                  o.situacao.isEmpty() ? db::Param(nullptr) : db::Param(o.situacao),
                  o.codEnt == 0 ? db::Param(nullptr) : db::Param(o.codEnt),
                  o.situacao == QLatin1String("E") ? db::Param(QDateTime(o.data, o.hora).addSecs(1200))
                                                   : db::Param(nullptr),
                  o.acerto});
        // lastInsertId is the numero just assigned. It is narrowed to the 32-bit type that acertos
        // and scan key by.
        return std::int32_t(db->lastInsertId());
    }

    // Every order's settling moment, by number, for seeing what changed.
    QMap<std::int32_t, QString> acertos() {
        QMap<std::int32_t, QString> out;
        // A null acerto shows as "-", so settling an order changes its entry in the map. A null
        // numero would be keyed as 0.
        auto rows = db->query(QStringLiteral("select numero, acerto from pedidos"));
        while (rows.next())
            out.insert(std::int32_t(rows.integer(u"numero").value_or(0)),
                       rows.text(u"acerto").value_or(QStringLiteral("-")));
        return out;
    }

    // What a deliverer owes, from a plain read of every stored order: the numbers in the
    // order the list shows them and each figure added up on its own.
    struct Scan {
        QList<std::int32_t> numeros;
        Money dinheiro, troco, cartao, pix, naoInformado, taxas;
        int cartaoPedidos = 0, pixPedidos = 0, naoInformadoPedidos = 0;
    };
    // Counts an order only if it belongs to codEnt, is in state E, is not cancelled and has no
    // acerto. A null cancelado counts as not cancelled. Every counted order adds its taxa, and its
    // total goes to exactly one bucket by pagamento. Anything other than D, C or P, null included,
    // lands in naoInformado.
    Scan scan(qlonglong codEnt) {
        struct Row {
            QDateTime when;
            std::int32_t numero;
        };
        QList<Row> open;
        Scan out;
        auto rows = db->query(QStringLiteral("select * from pedidos"));
        while (rows.next()) {
            if (rows.integer(u"cod_ent") != codEnt || rows.text(u"situacao") != QStringLiteral("E") ||
                rows.boolean(u"cancelado").value_or(false) || !rows.isNull(u"acerto"))
                continue;
            // data, hora and numero are dereferenced, so every counted row needs them. add always
            // writes data and hora.
            open.append({QDateTime(*rows.date(u"data"), *rows.time(u"hora")),
                         std::int32_t(*rows.integer(u"numero"))});
            const QString method = rows.text(u"pagamento").value_or(QString());
            const Money total = *rows.money(u"total");
            out.taxas += *rows.money(u"taxa");
            if (method == QLatin1String("D")) {
                out.dinheiro += total;
                // Change counts only when the note is above the total. A cash total of 50 with a
                // note of 100 adds 50 to troco; a note of 50 or less, or no note, adds nothing.
                if (const auto note = rows.money(u"troco_para"); note && *note > total)
                    out.troco += *note - total;
            } else if (method == QLatin1String("C")) {
                out.cartao += total;
                ++out.cartaoPedidos;
            } else if (method == QLatin1String("P")) {
                out.pix += total;
                ++out.pixPedidos;
            } else {
                out.naoInformado += total;
                ++out.naoInformadoPedidos;
            }
        }
        // Sorted by stored moment, then by numero, so two orders at the same moment still come out
        // in a fixed order whatever order the query returned them in.
        std::sort(open.begin(), open.end(), [](const Row& a, const Row& b) {
            return std::tie(a.when, a.numero) < std::tie(b.when, b.numero);
        });
        for (const auto& r : open)
            out.numeros << r.numero;
        return out;
    }
};

} // namespace varunda::test
