#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace varunda::startup {

// What the command line asks to be told before any window: the text and the program's
// exit code.
struct CommandLineAnswer {
    QString text;
    int exitCode = 0;
};

// --help (-h) and --version (-v); nothing when the program should start. Other options
// belong to the windowing toolkit (-platform, -style, -reverse...) and are left to it.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments);

// The URL of `--copy-to URL` (or `--copy-to=URL`), when the program is asked to copy its
// file to a server instead of starting.
std::optional<QString> copyToRequested(const QStringList& arguments);

// Whether `--trocar-senha-base` asks for the database file's password to be changed instead
// of starting.
bool changeKeyRequested(const QStringList& arguments);

// The same for the process's own arguments, written to standard output; the exit code when
// the program should end here. Needs no display, so it runs before the application exists.
std::optional<int> answerCommandLine(int argc, char** argv);

} // namespace varunda::startup
