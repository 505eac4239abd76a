#pragma once

#include <QString>
#include <QThread>

namespace varunda::test {

// Stands between clients and the test server as a session pooler does: a server connection
// whose client went away while it was idle is reset (DISCARD ALL) and handed to the next
// client that logs in as the same user to the same database, the same server process
// serving it; the client is answered as the server answered the first login. One whose
// client went away inside a transaction is kept as it is until the server ends it. Listens on
// 127.0.0.1 and reaches the server's Unix socket; runs in a thread of its own.
class SessionPooler {
public:
    SessionPooler();
    ~SessionPooler();
    SessionPooler(const SessionPooler&) = delete;
    SessionPooler& operator=(const SessionPooler&) = delete;

    // serverUrl with its host replaced by the pooler.
    QString url(const QString& serverUrl) const;
    // From the moment a client's bytes, sent from now on, contain `text`, that client is cut
    // off, the bytes delivered to the server first or never; the server connection stays.
    void cutClientWhenSends(const QByteArray& text, bool deliver);
    // Server connections waiting, reset, for the next client.
    int idleServers() const;
    // Clients given a server connection another client had before.
    int handedOver() const;

private:
    class Worker;
    QThread thread_;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};

} // namespace varunda::test
