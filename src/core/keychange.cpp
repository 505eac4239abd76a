// `varunda --trocar-senha-base`: the database file written again under a new password.

#include "database.h"
#include "filecopy.h"
#include "filehold.h"
#include "programlog.h"
#include "schema.h"
#include "services.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdio>
#endif

namespace varunda::startup {

namespace {

std::function<void(const QString&)>& keyChangeCheckpoint() {
    static std::function<void(const QString&)> checkpoint;
    return checkpoint;
}

// What a copy is called while it is written, beside the file it is to replace; each change
// has a name of its own.
QString copyPrefix(const QString& file) {
    return QFileInfo(file).fileName() + QStringLiteral(".nova-senha");
}

// Copies that changes cut short (the program killed, the power gone) left beside the file;
// none of them ever became the database. Only while the file is held alone: then no other
// change is writing one.
void removeLeftovers(const QString& file) {
    const QDir folder = QFileInfo(file).absoluteDir();
    const QString prefix = copyPrefix(file);
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QChar after = name.size() > prefix.size() ? name.at(prefix.size()) : QChar();
        if (after.isNull() || after == QLatin1Char('.') || after == QLatin1Char('-'))
            QFile::remove(folder.filePath(name));
    }
}

// Puts `from` in the place of `to` in one step (over an existing file on Windows too), so
// `to` is always either the old or the new file.
bool replaceFile(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    qWarning("Varunda: could not rename %s over %s: error %lu", qPrintable(from), qPrintable(to),
             GetLastError());
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    qWarning("Varunda: could not rename %s over %s: %s", qPrintable(from), qPrintable(to),
             qPrintable(qt_error_string()));
    return false;
#endif
}

// The new password, typed twice alike; nothing when the operator cancels.
std::optional<QByteArray> askNewKey(QWidget* parent) {
    auto& prompt = Services::passwordPrompt();
    for (;;) {
        const auto first = prompt.ask(parent, QStringLiteral("Nova senha da base de dados:"));
        if (!first)
            return std::nullopt;
        if (first->isEmpty()) {
            Services::messages().information(
                parent, QStringLiteral("A senha da base de dados não pode ficar em branco."));
            continue;
        }
        const auto second = prompt.ask(parent, QStringLiteral("Repita a nova senha da base de dados:"));
        if (!second)
            return std::nullopt;
        if (*second != *first) {
            Services::messages().information(
                parent,
                QStringLiteral("As duas senhas digitadas não são iguais. Digite a nova senha outra vez."));
            continue;
        }
        programlog::maskSecret(*first);
        return first->toUtf8();
    }
}

std::optional<std::int64_t> levelOf(db::Database& db) {
    auto geral = db.query(QStringLiteral("select versao from geral"));
    return geral.next() ? geral.integer(u"versao") : std::nullopt;
}

// The copy as a desk will meet it: opened with the new password alone, at the file's level.
// (Database::copyWithKey has already compared every table's rows.)
void checkCopy(const QString& copy, const QByteArray& key, std::optional<std::int64_t> level) {
    auto db = db::Database::open(copy, key);
    if (levelOf(*db) != level)
        throw db::Error(db::Error::Kind::NotADatabase,
                        QStringLiteral("o nível da cópia não confere com o do arquivo"), {}, {});
    db->close();
}

} // namespace

CopyReport changeDatabaseKey(QWidget* parent) {
    const QString path = databasePath();
    const QString shown = QDir::toNativeSeparators(path);
    const QString unchanged = QStringLiteral("A senha da base de dados não foi trocada.\n");
    if (!serverUrl().isEmpty())
        return {
            QStringLiteral("O programa usa a base de dados do servidor \"%1\" (VARUNDA_DB_URL): a senha "
                           "da base de dados é só do arquivo cifrado de uma estação sem servidor. A senha "
                           "de acesso ao servidor é trocada no próprio servidor.\n")
                    .arg(db::Database::describeServer(serverUrl())) +
                unchanged,
            1};
    // A link stays a link: the file it names is changed, its copy written beside it, on the
    // same disk.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile())
        return {QStringLiteral("Base de dados não encontrada: %1\n").arg(shown) + unchanged, 1};
    const auto cannotOpen = [&](const QString& reason) -> CopyReport {
        return {QStringLiteral("Não foi possível abrir a base de dados \"%1\": %2.\n").arg(shown, reason) +
                    unchanged,
                1};
    };

    // First of all, before anything is asked or read: a desk with the file open would go on
    // writing to the file this change replaces, and a second change would take this one's
    // place.
    bool inUse = false;
    auto hold = db::FileHold::take(target, db::FileHold::Mode::Alone, &inUse);
    if (!hold) {
        if (inUse)
            return {QStringLiteral("Feche o programa em todas as estações antes de trocar a senha.\n") +
                        unchanged,
                    1};
        return cannotOpen(QStringLiteral("o arquivo não pode ser lido e gravado neste local"));
    }

    std::unique_ptr<db::Database> file;
    std::optional<std::int64_t> level;
    try {
        auto opened =
            openAskingKey(target, databaseKey(), parent, QStringLiteral("Senha atual da base de dados:"),
                          db::Database::Sharing::HeldAlone);
        if (opened.refused)
            throw *opened.refused;
        if (!opened.db)
            return {unchanged, 1};
        file = std::move(opened.db);
        // A newer program's file is left exactly as it is, not even its journal switched.
        if (const auto newer = schema::newerLevel(*file))
            return {schema::newerLevelMessage(*newer) + QLatin1Char('\n') + unchanged, 1};
        level = levelOf(*file);
        file->useRollbackJournal();
    } catch (const db::Error& e) {
        return cannotOpen(openingFailure(e));
    }
    const auto key = askNewKey(parent);
    if (!key)
        return {unchanged, 1};

    removeLeftovers(target);
    const QString copy =
        files::unusedName(QFileInfo(target).absolutePath(), copyPrefix(target) + QStringLiteral(".XXXXXX"));
    try {
        if (copy.isEmpty())
            throw db::Error(db::Error::Kind::CannotOpen, QStringLiteral("nenhum nome livre para a cópia"), {},
                            {});
        file->copyWithKey(copy, *key, keyChangeCheckpoint());
        checkCopy(copy, *key, level);
    } catch (const db::Error& e) {
        qWarning("Varunda: erro da base de dados (%d): %s", e.code(), e.what());
        QFile::remove(copy + QStringLiteral("-journal"));
        QFile::remove(copy);
        return {QStringLiteral("Não foi possível gravar a base de dados \"%1\" com a nova senha: a cópia não "
                               "pôde ser gravada ou não conferiu com o arquivo.\n")
                        .arg(shown) +
                    unchanged,
                1};
    }
    file->close();
    file.reset();
#ifdef Q_OS_WIN
    // Windows renames nothing over a file that a handle of ours has open: the hold is let go
    // of just before. A desk that opens the file in that instant makes the rename fail (its
    // handle, like the engine's, does not share deletion), and the file stays as it was.
    hold.reset();
#endif
    if (!replaceFile(copy, target)) {
        QFile::remove(copy);
        return {QStringLiteral("Não foi possível pôr a base de dados com a nova senha no lugar de \"%1\".\n")
                        .arg(shown) +
                    unchanged,
                1};
    }
    // Elsewhere the hold outlived the rename: a desk that opened the old file meanwhile finds
    // it held, and the name then gives the new one.
    hold.reset();
    return {
        QStringLiteral("A senha da base de dados \"%1\" foi trocada.\n"
                       "A partir de agora o programa pede esta senha ao iniciar (a não ser que ela esteja "
                       "na configuração VARUNDA_DB_PASSWORD).\n"
                       "Os backups feitos antes da troca continuam com a senha antiga: ao restaurar um "
                       "deles, o programa pede a senha com que ele foi feito.\n")
            .arg(shown),
        0};
}

void setKeyChangeCheckpoint(std::function<void(const QString&)> checkpoint) {
    keyChangeCheckpoint() = std::move(checkpoint);
}

} // namespace varunda::startup
