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
    r.etg = user.boolean(u"etg");
    return r;
}

QString keyCaption(db::Database& db) {
    std::optional<QString> foneNumero;
    auto geral = db.query(QStringLiteral("select fone_numero from geral"));
    if (geral.next())
        foneNumero = geral.text(u"fone_numero");
    return keyCaptionFor(foneNumero);
}

namespace {

AccessRights nothingButLeaving() {
    AccessRights none;
    // A null right would partly count as granted.
    none.ped = none.pro = none.cli = none.rel = none.usu = none.con = none.ent = none.bac = none.exc =
        none.etg = false;
    return none;
}

} // namespace

bool releAcesso() {
    Session& run = session();
    try {
        db::Database& db = *run.base_dados;
        run.keyCaption = keyCaption(db);
        // Compared as the login compares the name typed: regardless of letter case, first match.
        auto user = db.query(QStringLiteral("select * from usuarios"));
        bool anyone = false;
        while (user.next()) {
            anyone = true;
            if (!run.usuario.isEmpty() &&
                user.text(u"usuario").value_or(QString()).compare(run.usuario, Qt::CaseInsensitive) == 0) {
                run.rights = rightsOf(user);
                return true;
            }
        }
        if (anyone) {
            run.rights = nothingButLeaving();
            return false;
        }
        run.rights = AccessRights{};
        run.rights.noUsers = true;
        // Nobody was registered at the login either: the same operator, with the same rights.
        return run.usuario.isEmpty();
    } catch (const db::Error& e) {
        // Never the rights of the data replaced.
        qWarning("access: the operator's rights could not be read again: %s", e.what());
        run.rights = nothingButLeaving();
        return false;
    }
}

} // namespace varunda::access
