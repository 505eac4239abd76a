#pragma once

#include "money.h"

#include <QString>
#include <optional>

namespace varunda {

namespace db {
class Database;
}

// The delivery fee of a customer's district: the fee stored for the district in bairros when
// there is one, otherwise the general fee of the settings.
class DistrictFees {
public:
    explicit DistrictFees(db::Database& db) : db_(db) {}

    // What two district names are compared by: without blanks around or doubled inside,
    // letter case and accents ("  são  joão " is "SAO JOAO"). Customers' districts are typed
    // by hand, so "Centro", "centro " and "Céntro" are the one district.
    static QString key(const QString& bairro);

    // The fee stored for the district; nothing when none matches or the name is blank.
    std::optional<Money> taxaDoBairro(const QString& bairro) const;
    // The fee of an order for a customer of that district.
    Money taxa(const QString& bairro, Money geral) const;

private:
    db::Database& db_;
};

} // namespace varunda
