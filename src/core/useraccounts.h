#pragma once

#include "answer.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace varunda {

namespace db {
class Database;
}

// The rights of a user, in the order of the window's check boxes: ped, pro, cli, rel, usu,
// con, ent, bac, exc, etg.
using UserRights = std::array<bool, 10>;

// The rules of the users register, without widgets. Passwords go in as salted hashes and
// never come back out: a loaded user carries no password at all.
class UserAccounts {
public:
    static inline const QString NoKeeperLeft =
        QStringLiteral("Ao menos um usuário deve ter acesso ao Cadastro de Usuários.");
    static inline const QString LastKeeper =
        QStringLiteral("Este é o único usuário com acesso ao Cadastro de Usuários. Não pode ser excluído.");
    static inline const QString NoCodeLeft =
        QStringLiteral("Não há mais códigos livres neste cadastro. Nada foi gravado.");

    explicit UserAccounts(db::Database& db);

    struct Entry {
        std::int32_t codigo;
        QString usuario;
    };
    // Every user, by name.
    QList<Entry> list();

    struct User {
        std::int32_t codigo = 0;
        QString usuario;
        QDate data_cadastro; // invalid when none is stored
        UserRights rights{}; // a null right reads as not granted
    };
    std::optional<User> load(std::int32_t codigo);

    // One more than the highest code stored; 1 for an empty table. Past the largest code the
    // column holds no user can be added.
    std::int64_t nextCode();

    struct Form {
        QString cod; // empty for a new user
        QString usu;
        QString sen; // empty keeps the stored password of an existing user
        QString cad; // "dd/mm/yyyy", or day, month and a two-digit year
        UserRights rights{};
    };
    // The answer to a save; when done, what the window shows of the user stored.
    struct SaveAnswer : Answer {
        SaveAnswer(Answer answer) : Answer(std::move(answer)) {}
        std::int32_t codigo = 0;
        bool added = false; // a new row (the window lists it)
        QString cad;        // the date as it should now read in the field
    };
    // Checks and stores; nothing is written unless the answer is done. Someone must keep the
    // users register: a user saved without its right needs another who has it.
    SaveAnswer save(const Form& form);

    // Deletes the user(s) with that code, unless they are the last with the users register's
    // right.
    Answer remove(std::int32_t codigo);

    // The registration date typed in the field: "dd/mm/yyyy", or a two-digit year
    // (14/03/26) read as 1930..2029. nullopt for an empty or impossible date.
    static std::optional<QDate> registrationDate(const QString& text);

private:
    // The first statement of a save or a deletion: another desk's waits until it ends.
    void lockUsers();
    bool stored(std::int32_t codigo);
    // Whether a user other than those with that code has the users register's right.
    bool keeperBesides(std::optional<std::int32_t> codigo);

    db::Database& db_;
};

} // namespace varunda
