#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace varunda {

// Where the delivery ticket goes: the receipt printer's port, written as a file.
class TicketPort {
public:
    virtual ~TicketPort() = default;
    // Shown in messages.
    virtual QString name() const = 0;
    virtual bool exists() const = 0;
    // Writes the whole ticket and closes the port whatever happens; the error in Portuguese
    // when it could not be opened or written in full.
    virtual std::optional<QString> write(const QByteArray& bytes) = 0;
};

// A device or file by name.
class FileTicketPort final : public TicketPort {
public:
    explicit FileTicketPort(QString path) : path_(std::move(path)) {}
    QString name() const override { return path_; }
    bool exists() const override;
    std::optional<QString> write(const QByteArray& bytes) override;

private:
    QString path_;
};

// VARUNDA_TICKET_PORT, else "LPT1:" on Windows and "/dev/usb/lp0" elsewhere.
QString ticketPortName();

// The port of the run (a FileTicketPort on ticketPortName() unless replaced). nullptr puts
// the real one back; the caller keeps ownership.
TicketPort& ticketPort();
void setTicketPort(TicketPort* port);

} // namespace varunda
