#include "ticketport.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <memory>

namespace varunda {

bool FileTicketPort::exists() const {
    return QFileInfo::exists(path_);
}

std::optional<QString> FileTicketPort::write(const QByteArray& bytes) {
    QFile port(path_);
    if (!port.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qWarning("ticket port %s: %s", qPrintable(path_), qPrintable(port.errorString()));
        return QStringLiteral("Não foi possível abrir a impressora em %1. O pedido está gravado; verifique a "
                              "impressora e clique em \"Gravar e Imprimir\" de novo.")
            .arg(path_);
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = port.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    const QString error = port.errorString();
    port.close();
    if (written < bytes.size()) {
        qWarning("ticket port %s: %s", qPrintable(path_), qPrintable(error));
        return QStringLiteral("A impressão do cupom em %1 não terminou. O pedido está gravado; verifique a "
                              "impressora e clique em \"Gravar e Imprimir\" de novo.")
            .arg(path_);
    }
    return std::nullopt;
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

namespace {
TicketPort* current = nullptr;
}

TicketPort& ticketPort() {
    if (current)
        return *current;
    // Read each time so a changed setting takes effect on the next ticket.
    static std::unique_ptr<FileTicketPort> real;
    real = std::make_unique<FileTicketPort>(ticketPortName());
    return *real;
}

void setTicketPort(TicketPort* port) {
    current = port;
}

} // namespace varunda
