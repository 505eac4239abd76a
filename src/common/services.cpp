#include "services.h"

#include "programfolders.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>

namespace varunda {

QString applicationTitle() {
    return QStringLiteral("Varunda");
}

int messageBoxWidthFor(const QString& title) {
    // Title bars often use a bolder, larger font than the box: a quarter more, plus the
    // window manager's icon and buttons.
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(title);
    return titleWidth * 5 / 4 + 160;
}

namespace {

// A box as narrow as a short text cuts its title in the title bar: the box is made at least
// as wide as the title, with room for the frame's icon and buttons.
void widenForTitle(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(messageBoxWidthFor(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& title,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title.isEmpty() ? applicationTitle() : title, text, buttons, parent);
    widenForTitle(box);
    if (auto* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("OK"));
    if (auto* yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("Sim"));
    if (auto* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("Não"));
    box.setDefaultButton(defaultButton);
    return box.exec();
}

class RealMessages final : public Messages {
public:
    void information(QWidget* parent, const QString& text, const QString& title) override {
        showBox(parent, QMessageBox::Information, text, title, QMessageBox::Ok, QMessageBox::Ok);
    }
    void exclamation(QWidget* parent, const QString& text, const QString& title) override {
        showBox(parent, QMessageBox::Warning, text, title, QMessageBox::Ok, QMessageBox::Ok);
    }
    void error(QWidget* parent, const QString& text) override {
        showBox(parent, QMessageBox::Critical, text, {}, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool question(QWidget* parent, const QString& text, const QString& title) override {
        return showBox(parent, QMessageBox::NoIcon, text, title, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes) == QMessageBox::Yes;
    }
    bool destructiveQuestion(QWidget* parent, const QString& text, const QString& title) override {
        return showBox(parent, QMessageBox::Question, text, title, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No) == QMessageBox::Yes;
    }
};

class RealOpener final : public WindowOpener {
public:
    int openModal(QDialog* window) override { return window->exec(); }
};

class RealProgramEnd final : public ProgramEnd {
public:
    void end(int code) override {
        if (ended_)
            return;
        ended_ = true;
        code_ = code;
        // Leaves every running event loop, the modal ones included; start-up checks
        // ended() itself when no loop runs yet.
        QApplication::closeAllWindows();
        QCoreApplication::exit(code);
    }
    bool ended() const override { return ended_; }
    int exitCode() const override { return code_; }

private:
    bool ended_ = false;
    int code_ = 0;
};

class RealClock final : public Clock {
public:
    QDateTime moment() const override { return QDateTime::currentDateTime(); }
};

class RealDirectory final : public ProgramDirectory {
public:
    QString path() const override { return currentProgramFolders().programDir; }
};

class RealDataDirectory final : public DataDirectory {
public:
    QString path() const override { return currentProgramFolders().dataDir; }
};

class RealPrinters final : public PrinterList {
public:
    QStringList printers() const override { return QPrinterInfo::availablePrinterNames(); }
};

class RealPasswordPrompt final : public PasswordPrompt {
public:
    std::optional<QString> ask(QWidget* parent, const QString& label) override {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(applicationTitle());
        dialog.setLabelText(label);
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Cancelar"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }
};

template <typename Base, typename Real> struct Slot {
    Real real;
    Base* current = &real;
    Base& get() { return *current; }
    void set(Base* b) { current = b ? b : &real; }
};

Slot<Messages, RealMessages>& messagesSlot() {
    static Slot<Messages, RealMessages> s;
    return s;
}
Slot<WindowOpener, RealOpener>& openerSlot() {
    static Slot<WindowOpener, RealOpener> s;
    return s;
}
Slot<ProgramEnd, RealProgramEnd>& endSlot() {
    static Slot<ProgramEnd, RealProgramEnd> s;
    return s;
}
Slot<Clock, RealClock>& clockSlot() {
    static Slot<Clock, RealClock> s;
    return s;
}
Slot<ProgramDirectory, RealDirectory>& directorySlot() {
    static Slot<ProgramDirectory, RealDirectory> s;
    return s;
}
Slot<DataDirectory, RealDataDirectory>& dataDirectorySlot() {
    static Slot<DataDirectory, RealDataDirectory> s;
    return s;
}
Slot<PrinterList, RealPrinters>& printersSlot() {
    static Slot<PrinterList, RealPrinters> s;
    return s;
}

Slot<PasswordPrompt, RealPasswordPrompt>& passwordSlot() {
    static Slot<PasswordPrompt, RealPasswordPrompt> s;
    return s;
}

} // namespace

Messages& Services::messages() {
    return messagesSlot().get();
}
WindowOpener& Services::opener() {
    return openerSlot().get();
}
ProgramEnd& Services::programEnd() {
    return endSlot().get();
}
Clock& Services::clock() {
    return clockSlot().get();
}
ProgramDirectory& Services::directory() {
    return directorySlot().get();
}
DataDirectory& Services::dataDirectory() {
    return dataDirectorySlot().get();
}
PrinterList& Services::printers() {
    return printersSlot().get();
}
PasswordPrompt& Services::passwordPrompt() {
    return passwordSlot().get();
}

void Services::setMessages(Messages* m) {
    messagesSlot().set(m);
}
void Services::setOpener(WindowOpener* o) {
    openerSlot().set(o);
}
void Services::setProgramEnd(ProgramEnd* e) {
    endSlot().set(e);
}
void Services::setClock(Clock* c) {
    clockSlot().set(c);
}
void Services::setDirectory(ProgramDirectory* d) {
    directorySlot().set(d);
}
void Services::setDataDirectory(DataDirectory* d) {
    dataDirectorySlot().set(d);
}
void Services::setPrinters(PrinterList* p) {
    printersSlot().set(p);
}
void Services::setPasswordPrompt(PasswordPrompt* p) {
    passwordSlot().set(p);
}

} // namespace varunda
