#include "startup.h"

#include "database.h"
#include "schema.h"
#include "services.h"
#include "session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace varunda::startup {

namespace {

QString reasonFor(const db::Error& e) {
    switch (e.kind()) {
    case db::Error::Kind::NotADatabase:
        return QStringLiteral("o arquivo está danificado ou a senha da base de dados não confere");
    case db::Error::Kind::Busy:
        return QStringLiteral("o arquivo está em uso por outro programa");
    case db::Error::Kind::CannotOpen:
    case db::Error::Kind::ReadOnly:
        return QStringLiteral("o arquivo não pode ser lido e gravado neste local");
    default:
        return e.message();
    }
}

Outcome fail(QWidget* parent, const QString& what, const QString& reason) {
    Services::messages().error(parent, QStringLiteral("Não foi possível %1 a base de dados \"%2\": %3.")
                                           .arg(what, QDir::toNativeSeparators(databasePath()), reason));
    Services::programEnd().end(1);
    return Outcome::Failed;
}

// Raises an older file and sets a missing currency mode, before anything else reads it.
void prepare(db::Database& db) {
    std::optional<std::int64_t> versao;
    {
        auto geral = db.query(QStringLiteral("select versao from geral"));
        if (!geral.next())
            throw db::Error(0, QStringLiteral("a tabela de configurações está vazia"));
        versao = geral.integer(QStringLiteral("versao"));
    }
    if (versao && *versao < schema::Level)
        schema::atualiza_base(db, int(*versao));
    db.exec(QStringLiteral("update geral set moeda = 0 where moeda is null"));
}

} // namespace

QString databasePath() {
    return QDir(Services::directory().path()).filePath(QStringLiteral("varunda.mdb"));
}

QByteArray databaseKey() {
    const QString fromEnv =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("VARUNDA_DB_PASSWORD"));
    return fromEnv.isEmpty() ? QByteArrayLiteral("kobrimu47") : fromEnv.toUtf8();
}

Outcome openDatabase(QWidget* parent) {
    const QString path = databasePath();
    if (QFileInfo(path).isFile()) {
        try {
            std::shared_ptr<db::Database> db = db::Database::open(path, databaseKey());
            prepare(*db);
            session().base_dados = std::move(db);
            return Outcome::Opened;
        } catch (const db::Error& e) {
            return fail(parent, QStringLiteral("abrir"), reasonFor(e));
        }
    }

    if (!Services::messages().question(parent,
                                       QStringLiteral("Base de dados não encontrada. Deseja criá-la?"))) {
        Services::programEnd().end(0);
        return Outcome::Declined;
    }
    try {
        std::shared_ptr<db::Database> db = db::Database::create(path, databaseKey());
        try {
            schema::cria_base(*db);
        } catch (...) {
            // A file without its tables would pass for a database next time: remove it.
            db->close();
            db.reset();
            QFile::remove(path);
            throw;
        }
        session().base_dados = std::move(db);
        return Outcome::Created;
    } catch (const db::Error& e) {
        return fail(parent, QStringLiteral("criar"), reasonFor(e));
    }
}

bool hasUsers() {
    auto users = session().base_dados->query(QStringLiteral("select count(*) as n from usuarios"));
    return users.next() && users.integer(QStringLiteral("n")).value_or(0) > 0;
}

} // namespace varunda::startup
