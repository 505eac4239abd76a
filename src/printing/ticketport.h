#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace varunda {

// Where the delivery ticket goes: the receipt printer's port, written as a file, or a printer
// on the network.
class TicketPort {
public:
    virtual ~TicketPort() = default;
    // Shown in messages.
    virtual QString name() const = 0;
    virtual bool exists() const = 0;
    // Writes the whole ticket and closes the port whatever happens; on failure one sentence in
    // Portuguese naming the port, which the caller completes with what the operator does next.
    virtual std::optional<QString> write(const QByteArray& bytes) = 0;
};

// A device or file by name. A printer out of paper may stop taking data, and the device then
// holds the write: the desk waits for it at most `limitMs` and answers as a network printer
// that does not respond.
class FileTicketPort final : public TicketPort {
public:
    explicit FileTicketPort(QString path, int limitMs = 6000) : path_(std::move(path)), limitMs_(limitMs) {}
    QString name() const override { return path_; }
    bool exists() const override;
    std::optional<QString> write(const QByteArray& bytes) override;

private:
    QString path_;
    int limitMs_;
};

// How long a network printer may take, in milliseconds: to take the connection, and to take
// the whole ticket once connected. The program waits on them with the window frozen, so they
// are short.
struct NetworkLimits {
    int connectMs = 3000;
    int writeMs = 3000;
};

// A printer that takes raw print jobs over TCP (the "9100" port of network printers).
class NetworkTicketPort final : public TicketPort {
public:
    NetworkTicketPort(QString host, quint16 port, NetworkLimits limits = {});
    QString name() const override;
    // An address is taken to be there: whether it answers shows when printing.
    bool exists() const override { return true; }
    std::optional<QString> write(const QByteArray& bytes) override;

private:
    QString host_;
    quint16 port_;
    NetworkLimits limits_;
};

constexpr quint16 DefaultPrinterPort = 9100;

struct NetworkAddress {
    QString host;
    quint16 port = DefaultPrinterPort;
};

// A network printer's address: "host:port" (a name or an IPv4 address, "[IPv6]:port"), or a
// bare IP address, which takes port 9100. Anything else ("LPT1:", "COM3", "/dev/usb/lp0", a
// file name) is a device or a file.
std::optional<NetworkAddress> networkAddress(const QString& name);

// VARUNDA_TICKET_PORT, else "LPT1:" on Windows and "/dev/usb/lp0" elsewhere.
QString ticketPortName();

// The port a name gives: a network printer for an address, else the device or file. An empty
// name is ticketPortName().
std::unique_ptr<TicketPort> makeTicketPort(const QString& name, NetworkLimits limits = {});

// The port of the run: the one a test put in with setTicketPort(), else the one `configured`
// names (geral.cupom_porta; empty: ticketPortName()). nullptr puts the real one back; the
// caller keeps ownership.
TicketPort& ticketPort(const QString& configured = {}, NetworkLimits limits = {});
void setTicketPort(TicketPort* port);

} // namespace varunda
