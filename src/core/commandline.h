#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QProcessEnvironment;

namespace varunda::startup {

// What the command line asks to be told before any window: the text and the program's
// exit code.
struct CommandLineAnswer {
    QString text;
    int exitCode = 0;
};

// --help (-h) and --version (-v); nothing when the program should start. Options of the
// windowing toolkit (-platform, -style, -reverse...) are left to it; any other option is
// refused with exit code 2.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments);

// The URL of `--copy-to URL` (or `--copy-to=URL`), when the program is asked to copy its
// file to a server instead of starting.
std::optional<QString> copyToRequested(const QStringList& arguments);

// Whether `--trocar-senha-base` asks for the database file's password to be changed instead
// of starting.
bool changeKeyRequested(const QStringList& arguments);

// The same for the process's own arguments, written to standard output (a refusal to the
// standard error); the exit code when the program should end here. Needs no display, so it
// runs before the application exists.
std::optional<int> answerCommandLine(int argc, char** argv);

// The operator's message when the windows have no display server to go to (on Linux, no
// DISPLAY nor WAYLAND_DISPLAY for a desktop platform); empty when the windows can open.
QString missingDisplay(const QStringList& arguments, const QProcessEnvironment& environment);

// The message when the windowing toolkit fails to start for another reason (its platform
// plugin cannot be loaded); `detail` is the toolkit's own text.
QString displayFailedText(const QString& detail);

} // namespace varunda::startup
