#include "serveraddress.h"

#include "programlog.h"

#include <QUrl>
#include <algorithm>

namespace varunda::serveraddress {

namespace {

// A piece of a password shorter than this is masked only as part of the whole: masked
// alone it would take every such letter out of the log.
constexpr qsizetype ShortestPiece = 4;

bool isUrl(const QString& address) {
    return address.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// What follows "://" up to the path: the user, the password and the host.
QStringView authority(const QString& url) {
    const qsizetype start = url.indexOf(QLatin1String("://")) + 3;
    qsizetype end = url.indexOf(QLatin1Char('/'), start);
    if (end < 0)
        end = url.size();
    return QStringView(url).mid(start, end - start);
}

void addWithDecoded(QStringList& out, const QString& text) {
    if (text.isEmpty())
        return;
    out << text;
    const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
    if (decoded != text)
        out << decoded;
}

void addUrlSecrets(QStringList& out, const QString& url) {
    const QStringView host = authority(url);
    // Up to the last "@": a user's own "@" does not hide the password behind it.
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = at > 0 ? host.left(at).indexOf(QLatin1Char(':')) : -1;
    if (colon >= 0) {
        const QString password = host.mid(colon + 1, at - colon - 1).toString();
        addWithDecoded(out, password);
        for (const QStringView piece : QStringView(password).split(QLatin1Char('@'), Qt::SkipEmptyParts)) {
            if (piece.size() >= ShortestPiece)
                addWithDecoded(out, piece.toString());
        }
    }
    // "?password=...&..."
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0)
        return;
    for (const QStringView pair : QStringView(url).mid(query + 1).split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0 &&
            QUrl::fromPercentEncoding(pair.left(equals).toUtf8()).trimmed() == QLatin1String("password"))
            addWithDecoded(out, pair.mid(equals + 1).toString());
    }
}

// The client library's "key = value" pairs; a value in quotes with "\" escapes, or up to the
// next blank.
void addKeyValueSecrets(QStringList& out, const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    while (i < n) {
        skipBlanks();
        const qsizetype keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && !text[i].isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (i >= n || text[i] != QLatin1Char('=')) {
            if (i == keyStart)
                ++i;
            continue;
        }
        ++i;
        skipBlanks();
        const qsizetype valueStart = i;
        QString value;
        const bool quoted = i < n && text[i] == QLatin1Char('\'');
        if (quoted)
            ++i;
        while (i < n) {
            const QChar c = text[i];
            if (quoted ? c == QLatin1Char('\'') : c.isSpace())
                break;
            if (c == QLatin1Char('\\') && i + 1 < n)
                ++i;
            value += text[i++];
        }
        if (quoted && i < n)
            ++i;
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
            out << text.mid(valueStart, i - valueStart);
            if (!value.isEmpty())
                out << value;
        }
    }
}

} // namespace

QString refusal(const QString& address) {
    const QString trimmed = address.trimmed();
    if (isUrl(trimmed) && authority(trimmed).count(QLatin1Char('@')) > 1)
        return QStringLiteral(
            "Endereço do servidor inválido: use %40 para um @ no nome do usuário ou na senha.");
    return {};
}

QStringList secrets(const QString& address) {
    const QString trimmed = address.trimmed();
    QStringList out;
    if (isUrl(trimmed))
        addUrlSecrets(out, trimmed);
    else
        addKeyValueSecrets(out, trimmed);
    out.removeAll(QString());
    out.removeDuplicates();
    // The longest first, so that a piece does not leave the rest of a whole one.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return out;
}

QString scrubbed(QString text, const QString& address) {
    for (const QString& secret : secrets(address))
        text.replace(secret, QStringLiteral("***"));
    return text;
}

void maskInLog(const QString& address) {
    for (const QString& secret : secrets(address))
        programlog::maskSecret(secret);
}

} // namespace varunda::serveraddress
