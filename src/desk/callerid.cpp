#include "callerid.h"

#include "session.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace varunda {

namespace {

constexpr int DefaultRetryMs = 5000;
// A server that took the connection and has not ended its greeting by then is not answering.
constexpr int DefaultGreetingMs = 15000;
// A line longer than this is no caller-ID line; the rest up to its end is dropped.
constexpr qsizetype LongestLine = 1024;

bool onlyDigits(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A line's text without control characters (a NUL, a stray escape): a number sent with one
// is the same number, and the same call, as without.
QString withoutControls(const QByteArray& line) {
    QString text = QString::fromLatin1(line);
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text;
}

// Takes the complete lines out of a device's buffer, without waiting for more. A line longer
// than LongestLine is dropped whole, up to its end: cut in pieces, its tail would read as a line
// of its own. `skipping` stays set while such a line's end has not come yet.
template <typename Device> QStringList completeLines(Device* device, bool& skipping) {
    QStringList lines;
    while (device->canReadLine()) {
        const QByteArray line = device->readLine(LongestLine + 1);
        if (!line.endsWith('\n'))
            skipping = true;
        else if (skipping)
            skipping = false;
        else
            lines << withoutControls(line).trimmed();
    }
    // A line that never ends would keep growing in the buffer.
    if (skipping || device->bytesAvailable() > LongestLine) {
        device->read(device->bytesAvailable());
        skipping = true;
    }
    return lines;
}

// 30 s of silence, then a probe every 10 s; three unanswered probes end the connection.
void keepAliveWithinAMinute([[maybe_unused]] qintptr descriptor) {
#ifdef Q_OS_LINUX
    const int idle = 30, interval = 10, count = 3;
    const int fd = int(descriptor);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

} // namespace

std::optional<CallerIdCall> ncidCall(QStringView line) {
    if (!line.startsWith(QLatin1String("CID:")))
        return std::nullopt;
    const QList<QStringView> parts = line.mid(4).split(QLatin1Char('*'));
    // "*LABEL*value*LABEL*value*": after the first star, labels and values alternate.
    QString date, time, lineName;
    std::optional<QString> number;
    for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
        const QStringView label = parts[i].trimmed();
        const QString value = parts[i + 1].trimmed().toString();
        if (label == QLatin1String("NMBR") && !number)
            number = value;
        else if (label == QLatin1String("DATE"))
            date = value;
        else if (label == QLatin1String("TIME"))
            time = value;
        else if (label == QLatin1String("LINE"))
            lineName = value;
    }
    if (!number || number->isEmpty())
        return std::nullopt;
    if (date.isEmpty() && time.isEmpty())
        return CallerIdCall{*number, {}};
    // Tabs would split the news the desks send each other.
    QString identity = QStringList{date, time, lineName, *number}.join(QLatin1Char('*'));
    identity.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return CallerIdCall{*number, identity};
}

std::optional<QString> ncidNumber(QStringView line) {
    if (const auto call = ncidCall(line))
        return call->number;
    return std::nullopt;
}

std::optional<QString> modemNumber(QStringView line) {
    const QStringView text = line.trimmed();
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals > 0 && text.left(equals).trimmed() == QLatin1String("NMBR")) {
        const QString value = text.mid(equals + 1).trimmed().toString();
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    if (onlyDigits(text))
        return text.toString();
    return std::nullopt;
}

std::optional<CallerIdCall> ModemCallReader::read(QStringView line) {
    const QStringView text = line.trimmed();
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QStringView label = equals > 0 ? text.left(equals).trimmed() : QStringView();
    const QString value = equals > 0 ? text.mid(equals + 1).trimmed().toString() : QString();
    if (label == QLatin1String("DATE")) {
        date_ = value;
        return std::nullopt;
    }
    if (label == QLatin1String("TIME")) {
        time_ = value;
        return std::nullopt;
    }
    if (text == QLatin1String("RING")) {
        // A new ring: a date or time left from before belongs to no call.
        date_.clear();
        time_.clear();
        return std::nullopt;
    }
    const auto number = modemNumber(text);
    if (!number)
        return std::nullopt;
    CallerIdCall call{*number, {}};
    if (!date_.isEmpty() || !time_.isEmpty()) {
        call.identity = QStringList{date_, time_, *number}.join(QLatin1Char('*'));
        call.identity.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    date_.clear();
    time_.clear();
    return call;
}

// ---- NCID -------------------------------------------------------------------------------------

NcidSource::NcidSource(const QString& host, quint16 port, QObject* parent)
    : CallerIdSource(parent), host_(host), port_(port), socket_(new QTcpSocket(this)),
      retry_(new QTimer(this)), greeting_(new QTimer(this)) {
    retry_->setSingleShot(true);
    retry_->setInterval(DefaultRetryMs);
    connect(retry_, &QTimer::timeout, this, &NcidSource::start);
    greeting_->setSingleShot(true);
    greeting_->setInterval(DefaultGreetingMs);
    connect(greeting_, &QTimer::timeout, this, [this] {
        if (lastState_.isEmpty())
            qWarning("NCID %s:%u: no greeting from the server", qPrintable(host_), unsigned(port_));
        // Closed quietly: its close is this, not the server going away.
        const QSignalBlocker quiet(socket_);
        socket_->abort();
        lost(QStringLiteral("Bina: %1:%2 não responde; tentando de novo.").arg(host_).arg(port_));
    });
    connect(socket_, &QTcpSocket::connected, this, [this] {
        greeted_ = false;
        skipping_ = false;
        // The server only speaks when a call comes: without keep-alive a server that died or a
        // cable pulled would look connected for good. Qt sets only the switch; how soon the
        // system probes is set below where the system allows it per connection (Linux);
        // elsewhere it is the system's own (Windows: KeepAliveTime in the registry).
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        keepAliveWithinAMinute(socket_->socketDescriptor());
        // Connected is said once the server has greeted: a port that takes connections may
        // be anything but the caller-ID server.
        greeting_->start();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &NcidSource::readLines);
    connect(socket_, &QTcpSocket::disconnected, this,
            [this] { lost(QStringLiteral("Bina: conexão encerrada; tentando de novo.")); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (lastState_.isEmpty())
            qWarning("NCID %s:%u: %s", qPrintable(host_), unsigned(port_),
                     qPrintable(socket_->errorString()));
        lost(QStringLiteral("Bina: sem conexão com %1:%2; tentando de novo.").arg(host_).arg(port_));
    });
}

NcidSource::~NcidSource() {
    // No state reports while the source goes away.
    socket_->disconnect(this);
    socket_->abort();
}

void NcidSource::setRetryInterval(int ms) {
    retry_->setInterval(ms);
}

void NcidSource::setGreetingLimit(int ms) {
    greeting_->setInterval(ms);
}

void NcidSource::start() {
    retry_->stop();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        return;
    greeted_ = false;
    if (lastState_.isEmpty())
        emit stateChanged(QStringLiteral("Bina: conectando a %1:%2...").arg(host_).arg(port_));
    socket_->connectToHost(host_, port_);
}

void NcidSource::lost(const QString& why) {
    // Said once, not at every retry against a server that stays away.
    if (why != lastState_) {
        lastState_ = why;
        emit stateChanged(why);
    }
    greeting_->stop();
    socket_->abort();
    if (!retry_->isActive())
        retry_->start();
}

void NcidSource::readLines() {
    for (const QString& line : completeLines(socket_, skipping_)) {
        if (!greeted_) {
            if (line.startsWith(QLatin1String("300 "))) {
                greeted_ = true;
                greeting_->stop();
                lastState_.clear();
                emit stateChanged(QStringLiteral("Bina: conectada a %1:%2.").arg(host_).arg(port_));
            }
            continue;
        }
        if (const auto call = ncidCall(line))
            emit callArrived(call->number, call->identity);
    }
}

// ---- Serial -----------------------------------------------------------------------------------

SerialSource::SerialSource(const QString& portName, const QString& startCommand, QObject* parent)
    : CallerIdSource(parent), portName_(portName), startCommand_(startCommand), port_(new QSerialPort(this)),
      retry_(new QTimer(this)) {
    retry_->setSingleShot(true);
    retry_->setInterval(DefaultRetryMs);
    connect(retry_, &QTimer::timeout, this, &SerialSource::start);
    connect(port_, &QSerialPort::readyRead, this, &SerialSource::readLines);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        if (lastState_.isEmpty())
            qWarning("Bina serial %s: %s", qPrintable(portName_), qPrintable(port_->errorString()));
        lost(QStringLiteral("Bina: porta %1 indisponível; tentando de novo.").arg(portName_));
    });
}

SerialSource::~SerialSource() {
    port_->disconnect(this);
    if (port_->isOpen())
        port_->close();
}

void SerialSource::setRetryInterval(int ms) {
    retry_->setInterval(ms);
}

void SerialSource::start() {
    retry_->stop();
    if (port_->isOpen())
        return;
    port_->setPortName(portName_);
    port_->setBaudRate(QSerialPort::Baud9600);
    if (!port_->open(QIODevice::ReadWrite)) {
        // errorOccurred has already reported it and set the retry going.
        if (!retry_->isActive())
            lost(QStringLiteral("Bina: porta %1 indisponível; tentando de novo.").arg(portName_));
        return;
    }
    lastState_.clear();
    skipping_ = false;
    if (!startCommand_.isEmpty())
        port_->write(startCommand_.toLatin1() + "\r");
    emit stateChanged(QStringLiteral("Bina: porta %1 aberta.").arg(portName_));
}

void SerialSource::lost(const QString& why) {
    if (why != lastState_) {
        lastState_ = why;
        emit stateChanged(why);
    }
    if (port_->isOpen())
        port_->close();
    if (!retry_->isActive())
        retry_->start();
}

void SerialSource::readLines() {
    for (const QString& line : completeLines(port_, skipping_)) {
        if (const auto call = reader_.read(line))
            emit callArrived(call->number, call->identity);
    }
}

// ---- Choice -----------------------------------------------------------------------------------

std::unique_ptr<CallerIdSource> makeCallerIdSource(const RunSettings& settings) {
    const QString address = settings.bina_endereco.trimmed();
    if (address.isEmpty())
        return nullptr;
    if (settings.bina_fonte == QLatin1String("S"))
        return std::make_unique<SerialSource>(address, settings.bina_inicio.trimmed());
    if (settings.bina_fonte == QLatin1String("N")) {
        QString host = address;
        quint16 port = NcidSource::DefaultPort;
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !address.contains(QLatin1Char(']')) && address.count(QLatin1Char(':')) == 1) {
            bool ok = false;
            const uint given = address.mid(colon + 1).toUInt(&ok);
            if (!ok || given == 0 || given > 65535)
                return nullptr;
            host = address.left(colon);
            port = quint16(given);
        }
        return std::make_unique<NcidSource>(host, port);
    }
    return nullptr;
}

} // namespace varunda
