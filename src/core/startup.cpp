#include "startup.h"

#include "database.h"
#include "ordernumbers.h"
#include "programfolders.h"
#include "programlog.h"
#include "schema.h"
#include "serveraddress.h"
#include "services.h"
#include "session.h"
#include "transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QtGlobal>
#include <algorithm>
#include <optional>

namespace varunda::startup {

namespace {

// The file holds something, but not what this program needs; the reason is in the
// operator's words.
struct Unusable {
    QString reason;
};

// The file or server database was made by a newer program: used here, its unknown layout
// and triggers would meet this program's writes. It is refused and left as it is.
struct Newer {
    QString message;
};

// What the operator is told when the database is refused or cannot be made goes to the log
// as well, so that a start that ended there is found later.
void logFailure(const QString& text) {
    qCritical("%s", qUtf8Printable(text));
}

Outcome refuseNewer(QWidget* parent, const Newer& n) {
    logFailure(n.message);
    Services::messages().error(parent, n.message);
    Services::programEnd().end(1);
    return Outcome::Failed;
}

std::function<void(db::Database&)>& creationCheckpoint() {
    static std::function<void(db::Database&)> checkpoint;
    return checkpoint;
}

// The engine's own text is English and may carry SQL: it goes to the log only.
void logEngineError(const db::Error& e) {
    qWarning("Varunda: erro da base de dados (%d): %s", e.code(), e.what());
}

QString reasonFor(const db::Error& e) {
    logEngineError(e);
    switch (e.kind()) {
    case db::Error::Kind::NotADatabase:
        return QStringLiteral("o arquivo está danificado ou a senha da base de dados não confere");
    case db::Error::Kind::Busy:
        return QStringLiteral("o arquivo está em uso por outro programa");
    case db::Error::Kind::CannotOpen:
    case db::Error::Kind::ReadOnly:
        return QStringLiteral("o arquivo não pode ser lido e gravado neste local");
    default:
        return QStringLiteral("erro ao ler a base de dados");
    }
}

Outcome fail(QWidget* parent, const QString& what, const QString& reason) {
    const QString text = QStringLiteral("Não foi possível %1 a base de dados \"%2\": %3.")
                             .arg(what, QDir::toNativeSeparators(databasePath()), reason);
    logFailure(text);
    Services::messages().error(parent, text);
    Services::programEnd().end(1);
    return Outcome::Failed;
}

// The server is named as the operator configured it, without any password.
Outcome failOnServer(QWidget* parent, const QString& what, const QString& reason) {
    const QString text = QStringLiteral("Não foi possível %1 a base de dados no servidor \"%2\": %3.")
                             .arg(what, db::Database::describeServer(serverUrl()), reason);
    logFailure(text);
    Services::messages().error(parent, text);
    Services::programEnd().end(1);
    return Outcome::Failed;
}

QString serverReasonFor(const db::Error& e) {
    logEngineError(e);
    switch (e.kind()) {
    case db::Error::Kind::CannotOpen:
        return QStringLiteral(
            "o servidor não respondeu ou recusou o acesso; verifique o endereço, o usuário e a "
            "senha, e se o servidor está ligado");
    case db::Error::Kind::ReadOnly:
        return QStringLiteral("o servidor só permite leitura");
    case db::Error::Kind::Busy:
    case db::Error::Kind::Conflict:
        return QStringLiteral("a base de dados está ocupada por outra estação; tente de novo");
    default:
        return QStringLiteral("erro ao ler a base de dados");
    }
}

// Declining the first start leaves the disk as it was: the folders made for the question go
// again, as long as nothing has been put in them.
Outcome decline(const QStringList& madeFolders) {
    for (const QString& folder : madeFolders)
        if (!QDir().rmdir(folder))
            break;
    Services::programEnd().end(0);
    return Outcome::Declined;
}

bool hasTable(const QStringList& tables, const QString& name) {
    return tables.contains(name, Qt::CaseInsensitive);
}

// Checks everything start-up and the login read, before anything is written, so that a
// file that is not usable is reported and left exactly as it was. Then raises an older
// file, sets a missing currency mode and puts the order counter past every number used.
void prepare(db::Database& db) {
    const QStringList tables = db.tables();
    if (!hasTable(tables, QStringLiteral("geral")))
        throw Unusable{QStringLiteral("a tabela de configurações não existe")};
    if (!hasTable(tables, QStringLiteral("usuarios")))
        throw Unusable{QStringLiteral("a tabela de usuários não existe")};
    std::optional<std::int64_t> versao;
    {
        auto geral = db.query(QStringLiteral("select versao from geral"));
        if (!geral.next())
            throw Unusable{QStringLiteral("a tabela de configurações está vazia")};
        versao = geral.integer(QStringLiteral("versao"));
    }
    if (const auto newer = schema::newerLevel(db))
        throw Newer{schema::newerLevelMessage(*newer)};
    // Reads the users the way the login will, so a damaged table shows up here.
    db.query(QStringLiteral("select * from usuarios")).next();

    // Nothing is written before this point.
    db.useRollbackJournal();

    if (versao && *versao < schema::Level)
        schema::atualiza_base(db, int(*versao));
    db.exec(QStringLiteral("update geral set moeda = 0 where moeda is null"));
    // Copies made by earlier releases set the counter by the orders alone, behind the exits
    // of deleted ones; nothing to write once it is past them.
    ordernumbers::continueAbove(db);
}

// Builds the new file under a temporary name and gives it the program's name only once
// its tables and settings row are committed, so that an interrupted creation never leaves
// a "varunda.mdb" that later starts would refuse. `replacing` is an existing file without
// any table, which the new one takes the place of.
std::shared_ptr<db::Database> createFile(const QString& path, bool replacing) {
    const QString temporary = path + QStringLiteral(".criando");
    // Left by a creation that was interrupted: it never became the database.
    QFile::remove(temporary + QStringLiteral("-journal"));
    QFile::remove(temporary);
    try {
        {
            auto db = db::Database::create(temporary, databaseKey());
            schema::cria_base(*db);
            if (const auto& checkpoint = creationCheckpoint())
                checkpoint(*db);
            db->close();
        }
        if (replacing && !QFile::remove(path))
            throw Unusable{QStringLiteral("o arquivo vazio existente não pôde ser substituído")};
        if (!QFile::rename(temporary, path))
            throw Unusable{QStringLiteral("o arquivo criado não pôde receber o nome da base de dados")};
    } catch (...) {
        QFile::remove(temporary + QStringLiteral("-journal"));
        QFile::remove(temporary);
        throw;
    }
    return db::Database::open(path, databaseKey());
}

// The shared database on a server: the same checks and upgrade as a file; an empty
// database gets the same question and the program's tables, all in one transaction.
Outcome openServer(QWidget* parent) {
    if (const QString refused = serveraddress::refusal(serverUrl()); !refused.isEmpty()) {
        qWarning("VARUNDA_DB_URL: %s", qPrintable(refused));
        Services::messages().error(parent, refused);
        Services::programEnd().end(1);
        return Outcome::Failed;
    }
    std::shared_ptr<db::Database> db;
    try {
        db = db::Database::connect(serverUrl());
        if (!db->tables().isEmpty()) {
            prepare(*db);
            session().base_dados = std::move(db);
            return Outcome::Opened;
        }
    } catch (const db::Error& e) {
        return failOnServer(parent, QStringLiteral("abrir"), serverReasonFor(e));
    } catch (const Unusable& u) {
        return failOnServer(parent, QStringLiteral("abrir"), u.reason);
    } catch (const Newer& n) {
        return refuseNewer(parent, n);
    }
    if (!Services::messages().question(parent,
                                       QStringLiteral("Base de dados não encontrada. Deseja criá-la?\n\n"
                                                      "Servidor: %1")
                                           .arg(db::Database::describeServer(serverUrl())))) {
        Services::programEnd().end(0);
        return Outcome::Declined;
    }
    try {
        schema::cria_base(*db);
        session().base_dados = std::move(db);
        return Outcome::Created;
    } catch (const db::Error& e) {
        return failOnServer(parent, QStringLiteral("criar"), serverReasonFor(e));
    }
}

} // namespace

QString serverUrl() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("VARUNDA_DB_URL")).trimmed();
}

QString databasePath() {
    return QDir(Services::dataDirectory().path()).filePath(QStringLiteral("varunda.mdb"));
}

QByteArray databaseKey() {
    if (!session().chave_digitada.isEmpty())
        return session().chave_digitada;
    const QString fromEnv =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("VARUNDA_DB_PASSWORD"));
    return fromEnv.isEmpty() ? QByteArrayLiteral("kobrimu47") : fromEnv.toUtf8();
}

bool startLog() {
    programlog::maskSecret(QString::fromUtf8(databaseKey()));
    serveraddress::maskInLog(serverUrl());
    return programlog::install(Services::dataDirectory().path());
}

OpenedFile openAskingKey(const QString& path, const QByteArray& key, QWidget* parent, const QString& label,
                         db::Database::Sharing sharing) {
    std::optional<db::Error> refused;
    try {
        return {db::Database::open(path, key, sharing), key, false, std::nullopt};
    } catch (const db::Error& e) {
        if (e.kind() != db::Error::Kind::NotADatabase || !db::Database::mayBeEncryptedFile(path))
            throw;
        refused = e;
    }
    QString text = label;
    constexpr int Tries = 3;
    for (int attempt = 1; attempt <= Tries; ++attempt) {
        const auto typed = Services::passwordPrompt().ask(parent, text);
        if (!typed) {
            qInfo("Senha da base de dados \"%s\" não digitada: abertura cancelada.",
                  qUtf8Printable(QDir::toNativeSeparators(path)));
            return {};
        }
        const QByteArray tried = typed->toUtf8();
        if (!tried.isEmpty()) {
            try {
                auto db = db::Database::open(path, tried, sharing);
                // Whatever reaches the log later, the password that opened the file does not.
                programlog::maskSecret(*typed);
                return {std::move(db), tried, true, std::nullopt};
            } catch (const db::Error& e) {
                if (e.kind() != db::Error::Kind::NotADatabase)
                    throw;
                refused = e;
            }
        }
        // Counted, never the password typed.
        qWarning("Senha da base de dados \"%s\" não confere (tentativa %d de %d).",
                 qUtf8Printable(QDir::toNativeSeparators(path)), attempt, Tries);
        text = QStringLiteral("A senha não confere. Tente outra vez.\n\n") + label;
    }
    OpenedFile none;
    none.refused = refused;
    return none;
}

Outcome openDatabase(QWidget* parent) {
    if (!serverUrl().isEmpty())
        return openServer(parent);
    // The user's data folder or the one the setting names may not exist yet.
    const QString folder = Services::dataDirectory().path();
    const QStringList madeFolders = folder.isEmpty() ? QStringList() : missingFolders(folder);
    // Made for this user alone: the shop's customers and orders are not for other accounts.
    if (folder.isEmpty() || !makePrivateFolder(folder)) {
        Services::messages().error(
            parent,
            folder.isEmpty()
                ? QStringLiteral("Não foi possível determinar a pasta da base de dados. Indique uma "
                                 "pasta na configuração VARUNDA_DATA_DIR.")
                : QStringLiteral("Não foi possível criar a pasta da base de dados \"%1\". Verifique se "
                                 "o local pode ser gravado ou indique outra pasta na configuração "
                                 "VARUNDA_DATA_DIR.")
                      .arg(QDir::toNativeSeparators(folder)));
        Services::programEnd().end(1);
        return Outcome::Failed;
    }

    const QString path = databasePath();
    const QFileInfo file(path);
    // An empty file, or a keyed file without a single table, holds nothing: a creation
    // that never finished. It is offered for creation like a missing file.
    bool emptyShell = file.isFile() && file.size() == 0;
    if (file.isFile() && !emptyShell) {
        // A file of earlier releases, or copied in by hand, may be readable by all; its
        // journal takes its permissions. The folder is left as the user made it.
        keepPrivate(file.canonicalFilePath());
        try {
            auto opened =
                openAskingKey(path, databaseKey(), parent, QStringLiteral("Senha da base de dados:"));
            if (opened.refused)
                return fail(parent, QStringLiteral("abrir"), reasonFor(*opened.refused));
            // Giving up on the password is the operator's choice, like declining a creation.
            if (!opened.db) {
                Services::programEnd().end(0);
                return Outcome::Declined;
            }
            // Kept for this run only: backups, restores and a new file use the same key.
            if (opened.asked)
                session().chave_digitada = opened.key;
            std::shared_ptr<db::Database> db = std::move(opened.db);
            emptyShell = db->tables().isEmpty();
            if (!emptyShell) {
                prepare(*db);
                session().base_dados = std::move(db);
                return Outcome::Opened;
            }
        } catch (const db::Error& e) {
            return fail(parent, QStringLiteral("abrir"), reasonFor(e));
        } catch (const Unusable& u) {
            return fail(parent, QStringLiteral("abrir"), u.reason);
        } catch (const Newer& n) {
            return refuseNewer(parent, n);
        }
    }

    // Names the folder, which for an installed program is not the one it was started from.
    if (!Services::messages().question(parent,
                                       QStringLiteral("Base de dados não encontrada. Deseja criá-la?\n\n"
                                                      "Pasta da base de dados: %1")
                                           .arg(QDir::toNativeSeparators(folder))))
        return decline(madeFolders);
    try {
        session().base_dados = createFile(path, emptyShell);
        return Outcome::Created;
    } catch (const db::Error& e) {
        return fail(parent, QStringLiteral("criar"), reasonFor(e));
    } catch (const Unusable& u) {
        return fail(parent, QStringLiteral("criar"), u.reason);
    }
}

CopyReport copyToServer(const QString& url, Progress& progress) {
    serveraddress::maskInLog(url);
    const QString path = databasePath();
    const QString server = db::Database::describeServer(url);
    const QString nothing = QStringLiteral("Nada foi gravado no servidor.\n");
    if (const QString refused = serveraddress::refusal(url); !refused.isEmpty())
        return {refused + QLatin1Char('\n') + nothing, 2};
    if (!QFileInfo(path).isFile())
        return {QStringLiteral("Base de dados não encontrada: %1\n").arg(QDir::toNativeSeparators(path)) +
                    nothing,
                1};
    std::unique_ptr<db::Database> file;
    try {
        file = db::Database::open(path, databaseKey());
        prepare(*file);
    } catch (const db::Error& e) {
        return {QStringLiteral("Não foi possível abrir a base de dados \"%1\": %2.\n")
                        .arg(QDir::toNativeSeparators(path), reasonFor(e)) +
                    nothing,
                1};
    } catch (const Unusable& u) {
        return {QStringLiteral("Não foi possível abrir a base de dados \"%1\": %2.\n")
                        .arg(QDir::toNativeSeparators(path), u.reason) +
                    nothing,
                1};
    } catch (const Newer& n) {
        return {n.message + QLatin1Char('\n') + nothing, 1};
    }
    try {
        auto target = db::Database::connect(url, db::ServerLimits::longJob());
        if (!target->tables().isEmpty())
            return {QStringLiteral(
                        "A base de dados no servidor \"%1\" não está vazia: a cópia só é feita para uma "
                        "base sem tabelas.\n")
                            .arg(server) +
                        nothing,
                    1};
        const auto copied = transfer::copyAll(*file, *target, progress);
        progress.finish();
        QString text = QStringLiteral("Copiado de \"%1\" para o servidor \"%2\":\n")
                           .arg(QDir::toNativeSeparators(path), server);
        for (const auto& t : copied)
            text += QStringLiteral("  %1 %2 %3\n")
                        .arg(t.table + QLatin1Char(':'), -18)
                        .arg(t.rows)
                        .arg(t.rows == 1 ? QStringLiteral("linha") : QStringLiteral("linhas"));
        text += QStringLiteral("As contagens de linhas conferem em todas as tabelas.\n");
        // Tables of older releases that this program no longer uses stay in the file only;
        // the operator is told so that nothing goes missing unnoticed.
        for (const QString& table : file->tables()) {
            const bool copiedToo = std::any_of(copied.begin(), copied.end(), [&](const auto& t) {
                return t.table.compare(table, Qt::CaseInsensitive) == 0;
            });
            if (copiedToo)
                continue;
            // The name comes from the file itself: quoted, never read as SQL.
            QString quoted = table;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            auto count = file->query(QStringLiteral("select count(*) as n from \"%1\"").arg(quoted));
            const qint64 rows = count.next() ? count.integer(u"n").value_or(0) : 0;
            text += QStringLiteral("Não copiada (o programa não usa esta tabela; ela continua no arquivo): "
                                   "%1, %2 %3\n")
                        .arg(table)
                        .arg(rows)
                        .arg(rows == 1 ? QStringLiteral("linha") : QStringLiteral("linhas"));
        }
        return {text, 0};
    } catch (const db::Error& e) {
        return {QStringLiteral("Não foi possível copiar para o servidor \"%1\": %2.\n")
                        .arg(server, serverReasonFor(e)) +
                    nothing,
                1};
    } catch (const transfer::CopyError& e) {
        return {
            QStringLiteral("A cópia para o servidor \"%1\" não conferiu: %2.\n").arg(server, e.message()) +
                nothing,
            1};
    } catch (const Cancelled&) {
        return {QStringLiteral("Cópia interrompida.\n") + nothing, 1};
    }
}

QString openingFailure(const db::Error& e) {
    return reasonFor(e);
}

QString openedDatabase() {
    if (!serverUrl().isEmpty())
        return QStringLiteral("servidor \"%1\"").arg(db::Database::describeServer(serverUrl()));
    return QStringLiteral("arquivo \"%1\"").arg(QDir::toNativeSeparators(databasePath()));
}

QString startLine(const std::optional<QString>& operador) {
    QString who;
    if (!operador)
        who = QStringLiteral("acesso encerrado sem operador");
    else if (operador->isEmpty())
        who = QStringLiteral("sem usuários cadastrados");
    else
        who = QStringLiteral("operador \"%1\"").arg(*operador);
    return QStringLiteral("Início do Varunda %1 (nível da base de dados %2), %3, %4.")
        .arg(schema::versionLabel())
        .arg(schema::Level)
        .arg(openedDatabase(), who);
}

bool hasUsers() {
    auto users = session().base_dados->query(QStringLiteral("select count(*) as n from usuarios"));
    return users.next() && users.integer(QStringLiteral("n")).value_or(0) > 0;
}

void setCreationCheckpoint(std::function<void(db::Database&)> checkpoint) {
    creationCheckpoint() = std::move(checkpoint);
}

} // namespace varunda::startup
