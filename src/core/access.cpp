#include "access.h"

#include "database.h"

namespace varunda::access {

AccessRights rightsOf(const db::Statement& user) {
    AccessRights r;
    r.ped = user.boolean(u"ped");
    r.pro = user.boolean(u"pro");
    r.cli = user.boolean(u"cli");
    r.rel = user.boolean(u"rel");
    r.usu = user.boolean(u"usu");
    r.con = user.boolean(u"con");
    r.ent = user.boolean(u"ent");
    r.bac = user.boolean(u"bac");
    r.exc = user.boolean(u"exc");
    return r;
}

QString keyCaption(db::Database& db) {
    std::optional<QString> foneNumero;
    auto geral = db.query(QStringLiteral("select fone_numero from geral"));
    if (geral.next())
        foneNumero = geral.text(u"fone_numero");
    return keyCaptionFor(foneNumero);
}

} // namespace varunda::access
