#include "ticketport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varunda {

namespace {

constexpr int SendBuffer = 8 * 1024;

// The addresses of a host name, or nullopt when the lookup outlasts the deadline. The system's
// lookup cannot be given a time limit of its own, so it runs on a thread of its own, which is
// left to finish by itself when the time is up.
std::optional<QHostInfo> lookUp(const QString& host, const QDeadlineTimer& deadline) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<QHostInfo> info;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host] {
        QHostInfo info = QHostInfo::fromName(host);
        const std::lock_guard lock(shared->mutex);
        shared->info = std::move(info);
        shared->finished.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->finished.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)),
                              [&] { return shared->info.has_value(); });
    return shared->info;
}

QString unfinished(const QString& port) {
    return QStringLiteral("A impressão do cupom em %1 não terminou.").arg(port);
}

} // namespace

bool FileTicketPort::exists() const {
    return QFileInfo::exists(path_);
}

namespace {

// The devices whose last ticket is still held by a write that never returned. Allocated once
// and never freed: a held write may end after the program's statics are gone.
struct HeldPorts {
    std::mutex mutex;
    QSet<QString> paths;
};
HeldPorts& heldPorts() {
    static auto* held = new HeldPorts;
    return *held;
}

struct FileWrite {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool opened = false;
    qint64 written = 0;
    QString error;
};

} // namespace

// Opening and writing run on a thread of their own, since neither can be given a time limit
// on every system (a FIFO or a printer out of paper holds open() or write() for good). The
// desk stops waiting when the time is up and leaves the thread detached. That is safe: the
// thread owns its file and shares only `job` (kept alive by its own reference) and the
// never-freed list of held ports, so it touches nothing the desk or the exit tears down, and
// a detached thread does not hold the program's exit. While it holds the device, later
// tickets for it are refused at once rather than queued behind it, so no second thread piles
// up and no ticket is mixed into the one still pending.
std::optional<QString> FileTicketPort::write(const QByteArray& bytes) {
    const auto late = [this](const char* why) -> QString {
        qWarning("ticket port %s: %s", qPrintable(path_), why);
        return QStringLiteral("A impressora em %1 não respondeu a tempo.").arg(path_);
    };
    HeldPorts& held = heldPorts();
    {
        const std::lock_guard lock(held.mutex);
        if (held.paths.contains(path_))
            return late("the ticket before is still being written");
        held.paths.insert(path_);
    }
    auto job = std::make_shared<FileWrite>();
    std::thread([job, path = path_, bytes] {
        QFile port(path);
        bool opened = port.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        qint64 written = 0;
        while (opened && written < bytes.size()) {
            const qint64 n = port.write(bytes.constData() + written, bytes.size() - written);
            if (n <= 0)
                break;
            written += n;
        }
        QString error = port.errorString();
        port.close();
        {
            const std::lock_guard lock(heldPorts().mutex);
            heldPorts().paths.remove(path);
        }
        const std::lock_guard lock(job->mutex);
        job->done = true;
        job->opened = opened;
        job->written = written;
        job->error = std::move(error);
        job->finished.notify_all();
    }).detach();

    std::unique_lock lock(job->mutex);
    if (!job->finished.wait_for(lock, std::chrono::milliseconds(std::max(limitMs_, 0)),
                                [&] { return job->done; }))
        return late("the device did not take the ticket in time");
    if (!job->opened) {
        qWarning("ticket port %s: %s", qPrintable(path_), qPrintable(job->error));
        return QStringLiteral("Não foi possível abrir a impressora em %1.").arg(path_);
    }
    if (job->written < bytes.size()) {
        qWarning("ticket port %s: %s", qPrintable(path_), qPrintable(job->error));
        return unfinished(path_);
    }
    return std::nullopt;
}

NetworkTicketPort::NetworkTicketPort(QString host, quint16 port, NetworkLimits limits)
    : host_(std::move(host)), port_(port), limits_(limits) {}

QString NetworkTicketPort::name() const {
    const QString host =
        host_.contains(QLatin1Char(':')) ? QLatin1Char('[') + host_ + QLatin1Char(']') : host_;
    return host + QLatin1Char(':') + QString::number(port_);
}

std::optional<QString> NetworkTicketPort::write(const QByteArray& bytes) {
    const QDeadlineTimer connectBy(limits_.connectMs);
    const auto failed = [this](bool timedOut, const QString& why) -> QString {
        qWarning("ticket printer %s: %s", qPrintable(name()), qPrintable(why));
        if (timedOut)
            return QStringLiteral("A impressora em %1 não respondeu a tempo.").arg(name());
        return QStringLiteral("Não foi possível conectar à impressora em %1.").arg(name());
    };

    QList<QHostAddress> addresses;
    if (QHostAddress address; address.setAddress(host_)) {
        addresses << address;
    } else {
        const auto found = lookUp(host_, connectBy);
        if (!found)
            return failed(true, QStringLiteral("host name lookup timed out"));
        if (found->error() != QHostInfo::NoError || found->addresses().isEmpty())
            return failed(false, found->errorString());
        addresses = found->addresses();
    }

    // A name may stand for several addresses (IPv6 and IPv4): the first that answers takes it.
    QTcpSocket socket;
    bool connected = false;
    bool timedOut = false;
    QString why;
    for (const QHostAddress& address : addresses) {
        const qint64 left = connectBy.remainingTime();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        socket.connectToHost(address, port_, QIODevice::WriteOnly);
        connected = socket.waitForConnected(int(left));
        if (connected)
            break;
        timedOut = socket.error() == QAbstractSocket::SocketTimeoutError;
        why = socket.errorString();
        socket.abort();
    }
    if (!connected)
        return failed(timedOut, why.isEmpty() ? QStringLiteral("time limit reached") : why);

    // The system is let keep only a little of the ticket, so that what counts as written is
    // near what the printer took; the socket keeps the rest, and a printer that stops reading
    // leaves it there until the time is up.
    socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, SendBuffer);
    const QDeadlineTimer deadline(limits_.writeMs);
    bool done = socket.write(bytes) == bytes.size();
    while (done && socket.bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        done = left > 0 && socket.waitForBytesWritten(int(left));
    }
    if (!done) {
        qWarning("ticket printer %s: %s", qPrintable(name()), qPrintable(socket.errorString()));
        socket.abort();
        return unfinished(name());
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(int(std::max<qint64>(deadline.remainingTime(), 0)));
    socket.abort();
    return std::nullopt;
}

std::optional<NetworkAddress> networkAddress(const QString& name) {
    const QString text = name.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // A bare IP address takes the usual port of raw printing. Only the dotted form of IPv4
    // counts: "1234" is a file name before it is an address.
    static const QRegularExpression dottedQuad(QStringLiteral(R"(^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$)"));
    if (QHostAddress address;
        address.setAddress(text) &&
        (address.protocol() == QAbstractSocket::IPv6Protocol || dottedQuad.match(text).hasMatch()))
        return NetworkAddress{text, DefaultPrinterPort};

    static const QRegularExpression withPort(QStringLiteral(
        R"(^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?))(?::([0-9]{1,5}))?$)"));
    const auto match = withPort.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString v6 = match.captured(1);
    const QString host = v6.isEmpty() ? match.captured(2) : v6;
    if (!v6.isEmpty() && QHostAddress(v6).protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const QString portText = match.captured(3);
    if (portText.isEmpty()) {
        // "[::1]" is an address; a bare word ("COM3", "lp0") is a device or a file.
        if (v6.isEmpty())
            return std::nullopt;
        return NetworkAddress{host, DefaultPrinterPort};
    }
    const int port = portText.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return NetworkAddress{host, quint16(port)};
}

QString ticketPortName() {
    const QString configured = qEnvironmentVariable("VARUNDA_TICKET_PORT");
    if (!configured.isEmpty())
        return configured;
#ifdef Q_OS_WIN
    return QStringLiteral("LPT1:");
#else
    return QStringLiteral("/dev/usb/lp0");
#endif
}

std::unique_ptr<TicketPort> makeTicketPort(const QString& name, NetworkLimits limits) {
    const QString chosen = name.trimmed().isEmpty() ? ticketPortName() : name.trimmed();
    if (const auto address = networkAddress(chosen))
        return std::make_unique<NetworkTicketPort>(address->host, address->port, limits);
    return std::make_unique<FileTicketPort>(chosen, limits.connectMs + limits.writeMs);
}

namespace {
TicketPort* current = nullptr;
}

TicketPort& ticketPort(const QString& configured, NetworkLimits limits) {
    if (current)
        return *current;
    // Made each time so a changed setting takes effect on the next ticket.
    static std::unique_ptr<TicketPort> real;
    real = makeTicketPort(configured, limits);
    return *real;
}

void setTicketPort(TicketPort* port) {
    current = port;
}

} // namespace varunda
