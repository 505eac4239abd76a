#include "districtfees.h"

#include "database.h"
#include "sortkey.h"

namespace varunda {

QString DistrictFees::key(const QString& bairro) {
    return sortkey::fold(bairro.simplified());
}

std::optional<Money> DistrictFees::taxaDoBairro(const QString& bairro) const {
    const QString wanted = key(bairro);
    if (wanted.isEmpty())
        return std::nullopt;
    // A shop has a few dozen districts: read whole and compared here, where the fold is the
    // same as the register's duplicate check.
    auto rows = db_.query(QStringLiteral("select bairro, taxa from bairros"));
    while (rows.next()) {
        if (key(rows.text(u"bairro").value_or(QString())) == wanted)
            return rows.money(u"taxa");
    }
    return std::nullopt;
}

Money DistrictFees::taxa(const QString& bairro, Money geral) const {
    return taxaDoBairro(bairro).value_or(geral);
}

} // namespace varunda
