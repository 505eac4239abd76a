/*
 * Reads the command line before the application object exists. answerCommandLine looks for help
 * and version first, then for any option that neither the program nor the windowing toolkit knows;
 * its argc/argv form prints the answer and gives the exit code. copyToRequested and
 * changeKeyRequested each scan the arguments on their own for the two actions that replace a
 * normal start. missingDisplay and displayFailedText give the operator's text when the windows
 * cannot open, the first judged only from the platform plugin and the display variables.
 */
#include "commandline.h"

#include "schema.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <cstdio>

namespace varunda::startup {

namespace {

QString helpText() {
    // The %1 is filled with the schema's version label, the same one the --version text shows.
    return QStringLiteral(
               "Uso: varunda [opções]\n"
               "\n"
               "Varunda %1: Sistema de Gerenciamento de Tele Entrega.\n"
               "\n"
               "Opções:\n"
               "  -h, --help           mostra esta ajuda\n"
               "  -v, --version        mostra a versão do programa e o nível da base de dados\n"
               "  --copy-to URL        copia a base de dados desta estação (varunda.mdb, atualizada\n"
               "                       antes se for mais antiga) para uma base vazia no servidor\n"
               "                       PostgreSQL indicado, numa só transação, e confere as linhas\n"
               "  --trocar-senha-base  troca a senha da base de dados desta estação (varunda.mdb) por\n"
               "                       uma senha sua, digitada duas vezes; depois disso o programa\n"
               "                       pede a senha ao iniciar. Feche antes o programa em todas as\n"
               "                       estações que usam o arquivo. Os backups feitos antes\n"
               "                       continuam com a senha antiga\n"
               "\n"
               "Configurações (variáveis de ambiente):\n"
               "  VARUNDA_DB_PASSWORD  senha com que a base de dados é cifrada; sem ela vale a\n"
               "                       senha padrão do programa. Um arquivo criado com uma senha\n"
               "                       só abre com a mesma senha.\n"
               "                       A senha padrão vem escrita no próprio programa: ela só\n"
               "                       impede a leitura casual do arquivo. Para proteger os dados,\n"
               "                       troque-a por uma senha sua com --trocar-senha-base; o\n"
               "                       programa a pede então a cada início, ou a lê desta variável\n"
               "                       quando definida (por exemplo, no atalho ou script que abre\n"
               "                       o programa). A pasta da base e os arquivos que o programa\n"
               "                       grava só podem ser lidos pelo seu usuário.\n"
               "  VARUNDA_DB_URL       base de dados compartilhada num servidor PostgreSQL, para\n"
               "                       várias estações (ex.: postgresql://varunda@servidor/varunda).\n"
               "                       Sem ela, a base é o arquivo cifrado desta estação. A senha\n"
               "                       do servidor vem do arquivo de senhas do PostgreSQL\n"
               "                       (~/.pgpass) ou do login do sistema; o programa não a guarda.\n"
               "  VARUNDA_DATA_DIR     pasta da base de dados (varunda.mdb), criada se não existir.\n"
               "                       Sem ela, a base fica ao lado do programa quando ele roda da\n"
               "                       sua pasta, ou na pasta de dados do usuário quando o programa\n"
               "                       está instalado.\n"
               "  VARUNDA_TICKET_PORT  porta da impressora de cupom, ou servidor:porta de uma\n"
               "                       impressora de rede; sem ela, LPT1: no Windows e\n"
               "                       /dev/usb/lp0 nos demais sistemas. Vale quando a porta\n"
               "                       não está definida nas Configurações.\n")
        .arg(schema::versionLabel());
}

QString versionText() {
    // Two lines: the program's version label, then the database level from schema::Level.
    return QStringLiteral("Varunda %1\nNível da base de dados: %2\n")
        .arg(schema::versionLabel())
        .arg(schema::Level);
}

// The toolkit's options (-platform xcb, --style=fusion, -reverse...), whose values are the
// next argument unless given after "=".
const QStringList toolkitOptionsWithValue{QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qmljsdebugger"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("session"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("icon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("title"),
                                          QStringLiteral("display"),
                                          QStringLiteral("name"),
                                          QStringLiteral("visual"),
                                          QStringLiteral("font"),
                                          QStringLiteral("fn"),
                                          QStringLiteral("background"),
                                          QStringLiteral("bg"),
                                          QStringLiteral("foreground"),
                                          QStringLiteral("fg"),
                                          QStringLiteral("button"),
                                          QStringLiteral("btn"),
                                          QStringLiteral("inputstyle"),
                                          QStringLiteral("im")};
// Toolkit switches that take no value. unknownOption accepts them only bare, so "-reverse=1" is
// refused as unknown.
const QStringList toolkitFlags{
    QStringLiteral("reverse"),         QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),          QStringLiteral("sync"),        QStringLiteral("testability"),
    QStringLiteral("qwindowcontainer")};

// The first option neither the program nor the toolkit knows; empty when there is none.
QString unknownOption(const QStringList& arguments) {
    // Index 0 is the program's path and is never checked.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Plain arguments and a lone "-" are not options here, so they are passed over without a
        // word.
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-"))
            continue;
        if (a == QLatin1String("--trocar-senha-base"))
            continue;
        if (a == QLatin1String("--copy-to")) {
            // The URL after --copy-to is skipped so that a value starting with a dash is not taken
            // for an option. When --copy-to is the last argument, the loop simply ends.
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1String("--copy-to=")))
            continue;
        // The toolkit takes its options with one dash or two.
        QString word = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool valueAttached = word.contains(QLatin1Char('='));
        // Only the name before "=" is looked up. "--style=fusion" checks "style" with its value
        // attached, while "-style fusion" checks "style" and then skips "fusion".
        word = word.section(QLatin1Char('='), 0, 0);
        if (toolkitOptionsWithValue.contains(word)) {
            if (!valueAttached)
                ++i;
            continue;
        }
        if (toolkitFlags.contains(word) && !valueAttached)
            continue;
        // The option is returned as typed, dashes and value included, for the refusal message.
        return a;
    }
    return {};
}

} // namespace

std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words; read whole, "-reverse" is not "-v".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Only -h and -v are declared; every other option the parser meets stays unknown to it.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // Unknown options are the toolkit's; what matters here is only whether ours are present.
    parser.parse(arguments);
    // Help is checked before version, and both before unknown options. So "varunda --bogus --help"
    // prints the help and exits with 0 instead of refusing.
    if (parser.isSet(help))
        return CommandLineAnswer{helpText(), 0};
    if (parser.isSet(version))
        return CommandLineAnswer{versionText(), 0};
    // unknownOption runs only once help and version are absent, which is why -h, -v and their long
    // forms need no place in its lists.
    if (const QString unknown = unknownOption(arguments); !unknown.isEmpty())
        return CommandLineAnswer{QStringLiteral("varunda: opção desconhecida: %1\n"
                                                "Use \"varunda --help\" para ver as opções.\n")
                                     .arg(unknown),
                                 2};
    // No answer means the program goes on to start normally.
    return std::nullopt;
}

std::optional<QString> copyToRequested(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--copy-to"))
            return i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (a.startsWith(QLatin1String("--copy-to=")))
            return a.mid(10);
    }
    return std::nullopt;
}

bool changeKeyRequested(const QStringList& arguments) {
    // Only an exact match counts, anywhere after the program's path; "--trocar-senha-base=x" does
    // not.
    return arguments.mid(1).contains(QStringLiteral("--trocar-senha-base"));
}

std::optional<int> answerCommandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto answer = answerCommandLine(arguments);
    if (!answer)
        return std::nullopt;
    // A refusal goes where errors go, so that a script reading the output is not misled.
    std::FILE* out = answer->exitCode == 0 ? stdout : stderr;
    std::fputs(answer->text.toLocal8Bit().constData(), out);
    // Flushed so the text is written out before the caller acts on the returned exit code.
    std::fflush(out);
    return answer->exitCode;
}

QString missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    // The environment variable gives the platform first; a platform argument below overrides it.
    QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Each platform argument replaces the one before it, so the last one wins. A -platform
        // with no following value is ignored.
        if ((a == QLatin1String("-platform") || a == QLatin1String("--platform")) && i + 1 < arguments.size())
            platform = arguments[i + 1];
        else if (a.startsWith(QLatin1String("-platform=")) || a.startsWith(QLatin1String("--platform=")))
            platform = a.section(QLatin1Char('='), 1);
    }
    // Only the desktop's own plugins need a display server; offscreen (the tests) and the
    // like do not.
    const QString plugin = platform.section(QLatin1Char(':'), 0, 0).trimmed();
    // Anything after ":" is plugin parameters and is dropped, so "xcb:foo" counts as xcb. An empty
    // name stands for the toolkit's default and is treated as needing a server, and "wayland-egl"
    // counts as wayland.
    const bool needsServer =
        plugin.isEmpty() || plugin == QLatin1String("xcb") || plugin.startsWith(QLatin1String("wayland"));
    if (!needsServer)
        return {};
    // Either variable is enough; the message is given only when both are empty.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty() ||
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return {};
    return QStringLiteral("Varunda: não há tela gráfica disponível (as variáveis DISPLAY e WAYLAND_DISPLAY "
                          "não estão definidas).\nAbra o programa numa sessão gráfica.\n");
#else
    // On other systems the windows are never refused here.
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return {};
#endif
}

QString displayFailedText(const QString& detail) {
    // The toolkit's detail is put in unchanged on the last line.
    return QStringLiteral("Varunda: não foi possível abrir a tela gráfica.\nAbra o programa numa sessão "
                          "gráfica.\nDetalhe: %1\n")
        .arg(detail);
}

} // namespace varunda::startup
