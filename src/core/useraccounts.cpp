#include "useraccounts.h"

#include "database.h"
#include "datetime.h"
#include "failedanswer.h"
#include "passwords.h"

#include <QRegularExpression>
#include <limits>

namespace varunda {

namespace {

// Column of each right, in the order of the check boxes.
constexpr std::array<const char16_t*, 10> RightColumns = {u"ped", u"pro", u"cli", u"rel", u"usu",
                                                          u"con", u"ent", u"bac", u"exc", u"etg"};

const QString SaveFailed = QStringLiteral("Não foi possível gravar os dados do usuário.");

// The users register's own right, "usu".
constexpr int UsersRight = 4;

} // namespace

UserAccounts::UserAccounts(db::Database& db) : db_(db) {}

QList<UserAccounts::Entry> UserAccounts::list() {
    QList<Entry> out;
    auto st = db_.query(QStringLiteral("select codigo, usuario from usuarios order by usuario collate ptbr"));
    while (st.next())
        out.append(
            {std::int32_t(st.integer(u"codigo").value_or(0)), st.text(u"usuario").value_or(QString())});
    return out;
}

std::optional<UserAccounts::User> UserAccounts::load(std::int32_t codigo) {
    // The password column is not even read: nothing on screen may show it.
    auto st = db_.query(QStringLiteral("select codigo, usuario, data_cadastro, ped, pro, cli, rel, usu, con, "
                                       "ent, bac, exc, etg from usuarios where codigo = ?"),
                        {codigo});
    if (!st.next())
        return std::nullopt;
    User u;
    u.codigo = std::int32_t(st.integer(u"codigo").value_or(0));
    u.usuario = st.text(u"usuario").value_or(QString());
    u.data_cadastro = st.date(u"data_cadastro").value_or(QDate());
    for (int i = 0; i < int(RightColumns.size()); ++i)
        u.rights[i] = st.boolean(QStringView(RightColumns[i])).value_or(false);
    return u;
}

bool UserAccounts::keeperBesides(std::optional<std::int32_t> codigo) {
    auto st = codigo ? db_.query(QStringLiteral("select codigo from usuarios where usu = ? and codigo <> ?"),
                                 {true, *codigo})
                     : db_.query(QStringLiteral("select codigo from usuarios where usu = ?"), {true});
    return st.next();
}

void UserAccounts::lockUsers() {
    // The code index is not unique, and the last keeper of the users register is checked
    // before the write: a lock for the length of the save or deletion keeps both true between
    // desks without a change of the schema (db::Database::lockForWriting).
    db_.lockForWriting(QStringLiteral("usuarios"));
}

bool UserAccounts::stored(std::int32_t codigo) {
    return db_.query(QStringLiteral("select codigo from usuarios where codigo = ?"), {codigo}).next();
}

std::int64_t UserAccounts::nextCode() {
    auto st = db_.query(QStringLiteral("select max(codigo) as maior from usuarios"));
    if (st.next()) {
        if (const auto highest = st.integer(u"maior"))
            return *highest + 1;
    }
    return 1;
}

std::optional<QDate> UserAccounts::registrationDate(const QString& text) {
    if (const auto full = parseDate(text))
        return full;
    // A date typed with a two-digit year, as the old date conversion read it.
    static const QRegularExpression shortForm(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{2})$"));
    const auto m = shortForm.match(text.left(8));
    if (!m.hasMatch())
        return std::nullopt;
    const int yy = m.captured(3).toInt();
    const QDate d(yy < 30 ? 2000 + yy : 1900 + yy, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

UserAccounts::SaveAnswer UserAccounts::save(const Form& form) {
    bool known = false;
    const std::int32_t code = form.cod.trimmed().toInt(&known);
    bool existing = false;
    try {
        existing = known && stored(code);
    } catch (const db::Error& e) {
        return Answer::failed(SaveFailed, QStringLiteral("users register: reading the user failed: ") +
                                              QString::fromUtf8(e.what()));
    }

    // An existing user keeps the stored password when the field is left empty; a password
    // made only of spaces is refused like a missing one.
    const bool keepPassword = existing && form.sen.isEmpty();
    if (form.usu.trimmed().isEmpty() || (!keepPassword && form.sen.trimmed().isEmpty()))
        return Answer::refused(QStringLiteral("Campos obrigatórios: Usuário e senha."));
    const auto date = registrationDate(form.cad);
    if (!date)
        return Answer::refused(QStringLiteral("Data de cadastro inválida."), QStringLiteral("cad"));

    SaveAnswer result = Answer::ok(QStringLiteral("Dados gravados com sucesso."));
    result.cad = formatDate(*date);

    try {
        const auto r = form.rights;
        // Hashed before the lock is taken: the slow hash must not hold up the other desks.
        const QString senha = keepPassword ? QString() : passwords::hash(form.sen);
        db::Transaction tx(db_);
        lockUsers();
        if (!r[UsersRight] && !keeperBesides(existing ? std::optional<std::int32_t>(code) : std::nullopt))
            return Answer::refused(NoKeeperLeft, QStringLiteral("Check5"));
        if (!existing) {
            // A code shown for a row that is gone is given again to the same record, unless
            // another desk has given it to a new user meanwhile.
            const std::int64_t codigo = known && !stored(code) ? code : nextCode();
            // The code column holds 32-bit numbers; one more would wrap round.
            if (codigo > std::numeric_limits<std::int32_t>::max())
                return Answer::refused(NoCodeLeft);
            db_.exec(
                QStringLiteral(
                    "insert into usuarios (codigo, usuario, senha, data_cadastro, ped, pro, cli, "
                    "rel, usu, con, ent, bac, exc, etg) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {codigo, form.usu, senha, *date, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]});
            result.codigo = std::int32_t(codigo);
            result.added = true;
        } else if (keepPassword) {
            db_.exec(QStringLiteral(
                         "update usuarios set usuario = ?, data_cadastro = ?, ped = ?, pro = ?, cli = ?, "
                         "rel = ?, usu = ?, con = ?, ent = ?, bac = ?, exc = ?, etg = ? where codigo = ?"),
                     {form.usu, *date, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], code});
            result.codigo = code;
        } else {
            db_.exec(
                QStringLiteral("update usuarios set usuario = ?, senha = ?, data_cadastro = ?, ped = ?, "
                               "pro = ?, cli = ?, rel = ?, usu = ?, con = ?, ent = ?, bac = ?, exc = ?, "
                               "etg = ? where codigo = ?"),
                {form.usu, senha, *date, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], code});
            result.codigo = code;
        }
        tx.commit();
    } catch (const db::Error& e) {
        return Answer::failed(e.kind() == db::Error::Kind::Busy ? HeldByAnotherDesk : SaveFailed,
                              QStringLiteral("users register: saving failed: ") +
                                  QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return Answer::failed(SaveFailed, QStringLiteral("users register: saving failed: ") +
                                              QString::fromUtf8(e.what()));
    }
    return result;
}

Answer UserAccounts::remove(std::int32_t codigo) {
    try {
        db::Transaction tx(db_);
        lockUsers();
        const bool keeper =
            db_.query(QStringLiteral("select codigo from usuarios where codigo = ? and usu = ?"),
                      {codigo, true})
                .next();
        if (keeper && !keeperBesides(codigo))
            return Answer::refused(LastKeeper);
        db_.exec(QStringLiteral("delete from usuarios where codigo = ?"), {codigo});
        tx.commit();
    } catch (const db::Error& e) {
        return Answer::failed(
            e.kind() == db::Error::Kind::Busy ? HeldByAnotherDesk
                                              : QStringLiteral("Não foi possível excluir o usuário."),
            QStringLiteral("users register: deletion failed: ") + QString::fromUtf8(e.what()));
    }
    return Answer::ok();
}

} // namespace varunda
