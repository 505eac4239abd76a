#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace varunda::test {

// Everything one connection to a loopback printer sends until it closes.
inline QByteArray receiveOne(QTcpServer& server) {
    if (!server.hasPendingConnections() && !server.waitForNewConnection(2000))
        return "<no connection>";
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray data;
    while (true) {
        data += peer->readAll();
        if (peer->state() != QAbstractSocket::ConnectedState || !peer->waitForReadyRead(2000))
            break;
    }
    data += peer->readAll();
    delete peer;
    return data;
}

} // namespace varunda::test
