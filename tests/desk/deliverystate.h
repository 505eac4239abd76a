#pragma once

#include "database.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace varunda::test {

// Where a stored order is, as the board's tests read it back.
struct DeliveryState {
    QString situacao;
    std::optional<qlonglong> codEnt;
    std::optional<QDateTime> saida, entrega;
};

inline DeliveryState deliveryState(db::Database& db, int numero) {
    auto r = db.query(
        QStringLiteral("select situacao, cod_ent, saida, entrega from pedidos where numero = ?"), {numero});
    if (!r.next())
        return {};
    return {r.text(u"situacao").value_or(QString()), r.integer(u"cod_ent"), r.dateTime(u"saida"),
            r.dateTime(u"entrega")};
}

} // namespace varunda::test
