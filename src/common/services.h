#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

class QWidget;
class QDialog;

namespace varunda {

// Every message box of the program goes through here. The title bar always reads
// "Varunda" unless a title is given; buttons read "OK", "Sim", "Não".
class Messages {
public:
    virtual ~Messages() = default;
    // Notice, refusal or success: information icon, OK, optional title of its own.
    virtual void information(QWidget* parent, const QString& text, const QString& title = {}) = 0;
    // Exclamation icon, OK, optional title of its own.
    virtual void exclamation(QWidget* parent, const QString& text, const QString& title = {}) = 0;
    // Critical error (a file that cannot be opened): critical icon, OK.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Yes/No question without icon; true for "Sim".
    virtual bool question(QWidget* parent, const QString& text, const QString& title = {}) = 0;
    // A question whose "Sim" destroys something: question icon and "Não" as the default
    // button, so an Enter pressed without reading keeps what is there. True for "Sim".
    virtual bool destructiveQuestion(QWidget* parent, const QString& text, const QString& title = {}) = 0;
};

// Opens windows modally. Tests replace it to act on the opened window and close it.
class WindowOpener {
public:
    virtual ~WindowOpener() = default;
    virtual int openModal(QDialog* window) = 0;
};

// Ends the program. After end() handlers return at once.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void end(int code = 0) = 0;
    virtual bool ended() const = 0;
    // The code the program ends with: the first end()'s, 0 before any.
    virtual int exitCode() const = 0;
};

// The wall clock. A moment is read once: a date and a time read in two calls may straddle
// midnight and name day D at 00:00:00.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime moment() const = 0;
    QDate today() const { return moment().date(); }
    QTime now() const { return moment().time(); }
};

// The program's folder, where the report forms are found: beside the binary for a build or
// portable folder, the shared-data folder (../share/varunda) for an installed program.
class ProgramDirectory {
public:
    virtual ~ProgramDirectory() = default;
    virtual QString path() const = 0;
};

// The folder that holds the database: VARUNDA_DATA_DIR when set, else the user's data
// folder for an installed program, else the program's folder. It may not exist yet.
class DataDirectory {
public:
    virtual ~DataDirectory() = default;
    virtual QString path() const = 0;
};

// Asks for a password in a small masked dialog titled "Varunda"; nothing when the operator
// cancels. What is typed is handed back only, never kept, logged or shown.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    virtual std::optional<QString> ask(QWidget* parent, const QString& label) = 0;
};

class PrinterList {
public:
    virtual ~PrinterList() = default;
    virtual QStringList printers() const = 0;
};

// The services of the run. Each starts as the real one; tests install fakes.
struct Services {
    static Messages& messages();
    static WindowOpener& opener();
    static ProgramEnd& programEnd();
    static Clock& clock();
    static ProgramDirectory& directory();
    static DataDirectory& dataDirectory();
    static PrinterList& printers();
    static PasswordPrompt& passwordPrompt();

    // nullptr puts the real one back. The caller keeps ownership.
    static void setMessages(Messages* m);
    static void setOpener(WindowOpener* o);
    static void setProgramEnd(ProgramEnd* e);
    static void setClock(Clock* c);
    static void setDirectory(ProgramDirectory* d);
    static void setDataDirectory(DataDirectory* d);
    static void setPrinters(PrinterList* p);
    static void setPasswordPrompt(PasswordPrompt* p);
};

// The application's title, shown in every message box's title bar.
QString applicationTitle();

// The least width of a message box whose title bar shows the title in full.
int messageBoxWidthFor(const QString& title);

} // namespace varunda
