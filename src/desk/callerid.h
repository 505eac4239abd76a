#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

class QSerialPort;
class QTcpSocket;
class QTimer;

namespace varunda {

struct RunSettings;

// Where incoming calls come from. A source reads in the background and never blocks: it
// reports each call's number as the line gave it, and its own state as a short text for the
// desk to show quietly.
class CallerIdSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the line; a source that cannot open keeps trying by itself.
    virtual void start() = 0;

signals:
    // The number field as the line sent it, not yet normalised, and the call's identity as
    // the source gives it (empty when the line gives nothing but the number).
    void callArrived(const QString& raw, const QString& identity = QString());
    void stateChanged(const QString& state);
};

// A call as a caller-ID line reports it: the number field as sent, and its identity, made of
// the date, time, line and number as the source wrote them, so that every desk hearing the
// same source names the same call alike. Empty identity: the source gave only the number.
struct CallerIdCall {
    QString number;
    QString identity;
};

// A line sent by the NCID server: a "CID:" line, fields read by label
// ("CID: *DATE*0312*TIME*0925*LINE*-*NMBR*11987654321*MESG*NONE*NAME*ANA*"). nullopt for
// any other line, or a CID line without a number.
std::optional<CallerIdCall> ncidCall(QStringView line);
// Its number alone.
std::optional<QString> ncidNumber(QStringView line);
// The number of a line sent by a caller-ID modem: "NMBR = 33334444", or a line of digits alone.
std::optional<QString> modemNumber(QStringView line);

// A caller-ID modem reports a call over several lines ("DATE = 0312", "TIME = 0925",
// "NMBR = 33334444"); the number ends it. Takes the lines one by one.
class ModemCallReader {
public:
    std::optional<CallerIdCall> read(QStringView line);

private:
    QString date_;
    QString time_;
};

// The network protocol of the NCID daemon over TCP (port 3333 by default). Calls count only
// after the greeting has ended with "300 End of connection startup"; the call log sent
// before it is not new calls. Connected is said then too; a server silent past the greeting
// limit is said not to answer. Reconnects by itself after the server goes away.
class NcidSource : public CallerIdSource {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 3333;
    NcidSource(const QString& host, quint16 port, QObject* parent = nullptr);
    ~NcidSource() override;
    void start() override;
    // How long it waits before trying again (ms).
    void setRetryInterval(int ms);
    // How long a server that took the connection has to end its greeting (ms).
    void setGreetingLimit(int ms);

private:
    void readLines();
    void lost(const QString& why);
    QString host_;
    quint16 port_;
    QTcpSocket* socket_ = nullptr;
    QTimer* retry_ = nullptr;
    QTimer* greeting_ = nullptr;
    bool greeted_ = false;
    bool skipping_ = false; // inside a line too long to be one
    QString lastState_;     // the failure last reported, so a dead server is not reported every retry
};

// A serial modem or caller-ID box: sends the start command, then reads lines.
class SerialSource : public CallerIdSource {
    Q_OBJECT
public:
    SerialSource(const QString& portName, const QString& startCommand, QObject* parent = nullptr);
    ~SerialSource() override;
    void start() override;
    void setRetryInterval(int ms);

private:
    void readLines();
    void lost(const QString& why);
    QString portName_;
    QString startCommand_;
    ModemCallReader reader_;
    QSerialPort* port_ = nullptr;
    QTimer* retry_ = nullptr;
    QString lastState_;
    bool skipping_ = false;
};

// The source the settings name (bina_fonte "S" or "N"); nullptr for none, or for an address
// that names nothing usable.
std::unique_ptr<CallerIdSource> makeCallerIdSource(const RunSettings& settings);

} // namespace varunda
