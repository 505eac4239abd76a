#include "session.h"

namespace varunda {

bool AccessRights::toolbarEnabled(int position) const {
    if (position == 8)
        return true;
    if (noUsers)
        return position == 4;
    // A null toolbar right is not a grant: only "ped" and "exc" default to allowed.
    const std::optional<bool>* byPosition[] = {&pro, &cli, &rel, &usu, &con, &ent, &bac};
    if (position < 1 || position > 7)
        return false;
    return byPosition[position - 1]->value_or(false);
}

QString keyCaptionFor(const std::optional<QString>& foneNumero) {
    if (!foneNumero || *foneNumero == QStringLiteral("F"))
        return QStringLiteral("Fone:");
    return QStringLiteral("Número:");
}

int ticketColumns(std::optional<std::int64_t> stored) {
    for (const int width : TicketWidths)
        if (stored == width)
            return width;
    return TicketWidths[0];
}

Session& session() {
    static Session s;
    return s;
}

void resetSession() {
    session() = Session{};
}

} // namespace varunda
