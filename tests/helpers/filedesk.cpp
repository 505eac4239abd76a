// Another program on the same database file, for the tests of the key change:
//   varunda_filedesk desk <file> <password>
//     opens the file as a desk does, says "pronto", waits for a line on its input, then
//     stores a product (code 90) and ends;
//   varunda_filedesk trocar <data folder> <new password>
//     changes the password of the folder's varunda.mdb, saying "pronto" once its copy is
//     written and waiting there for a line, before the copy takes the file's place.
// Exits 0 when all went well, 1 (saying why on stderr) otherwise.

#include "database.h"
#include "fakes.h"
#include "startup.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

using namespace varunda;

namespace {

void sayReadyAndWait() {
    std::puts("pronto");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::fputs("a entrada terminou\n", stderr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("uso: varunda_filedesk desk|trocar <arquivo|pasta> <senha>\n", stderr);
        return 2;
    }
    if (args[1] == QLatin1String("desk")) {
        try {
            auto db = db::Database::open(args[2], args[3].toUtf8());
            sayReadyAndWait();
            db->exec(QStringLiteral("insert into produtos (codigo, produto) values (90, 'Outra estação')"));
        } catch (const db::Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    test::FakeServices fakes;
    fakes.dataDirectory.dir = args[2];
    fakes.passwords.answers.enqueue(args[3]);
    fakes.passwords.answers.enqueue(args[3]);
    startup::setKeyChangeCheckpoint([](const QString&) { sayReadyAndWait(); });
    const auto report = startup::changeDatabaseKey(nullptr);
    std::fputs(report.text.toLocal8Bit().constData(), report.exitCode == 0 ? stdout : stderr);
    return report.exitCode;
}
