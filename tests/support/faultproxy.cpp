/*
 * Runs a TCP relay on a loopback port, in its own thread, that passes bytes between a database
 * client and the server's local socket and can stall, cut or refuse connections on command. Each
 * public FaultProxy method runs its change on the worker's thread through a blocking queued call,
 * so the change is in effect when the call returns. Outside that thread only the atomic stall
 * count is read. Each accepted connection becomes a Link. The client's bytes are peeked and
 * matched against the cut and stall texts before they are forwarded.
 */
#include "faultproxy.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <list>

namespace varunda::test {

namespace {

QString serverSocketPath() {
    // Takes the host= value of the test database URL, the directory holding the server's local
    // socket. Without a match, the captured text is empty and the path starts at "/".
    const auto match =
        QRegularExpression(QStringLiteral("host=(\\S+)")).match(qEnvironmentVariable("VARUNDA_TEST_DB_URL"));
    return match.captured(1) + QStringLiteral("/.s.PGSQL.5432");
}

} // namespace

// Lives in the proxy's thread; everything it owns is only touched there.
class FaultProxy::Worker : public QObject {
public:
    // One relayed connection. While stalled, bytes are held in both directions and closes are not
    // passed on.
    struct Link {
        QTcpSocket* client = nullptr;
        QLocalSocket* server = nullptr;
        bool stalled = false;
        bool clientGone = false;
        bool serverGone = false;
        QByteArray seen; // the client's bytes, for a trigger split across reads
    };

    // Port 0 lets the system pick a free port, which url() then puts into the connection string.
    quint16 listen() {
        listener_ = new QTcpServer(this);
        QObject::connect(listener_, &QTcpServer::newConnection, this, [this] { accept(); });
        listener_->listen(QHostAddress::LocalHost, 0);
        return listener_->serverPort();
    }

    void accept() {
        // Loops because several connections may be pending when the signal fires. While refusing,
        // each new connection is aborted at once.
        while (QTcpSocket* client = listener_->nextPendingConnection()) {
            if (refuse_) {
                client->abort();
                client->deleteLater();
                continue;
            }
            // links_ is a list, so this pointer stays valid for the handlers below.
            links_.push_back({});
            Link* link = &links_.back();
            link->client = client;
            link->server = new QLocalSocket(this);
            link->server->connectToServer(serverSocketPath());
            // Blocks the worker thread for up to 5000 ms.
            link->server->waitForConnected(5000);
            // A connection opened after stall() starts stalled and is counted.
            link->stalled = stallAll_;
            if (link->stalled)
                ++stalls;
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, link] { fromClient(*link); });
            QObject::connect(link->server, &QLocalSocket::readyRead, this,
                             [this, link] { fromServer(*link); });
            QObject::connect(client, &QTcpSocket::disconnected, this, [this, link] {
                link->clientGone = true;
                settle(*link);
            });
            QObject::connect(link->server, &QLocalSocket::disconnected, this, [this, link] {
                link->serverGone = true;
                settle(*link);
            });
            // Handles any bytes that arrived before the handlers were connected.
            fromClient(*link);
        }
    }

    void fromClient(Link& link) {
        if (link.stalled)
            return;
        // Peeked rather than read, so that on a stall the bytes stay in the client's buffer for
        // resume() to forward.
        const QByteArray data = link.client->peek(link.client->bytesAvailable());
        // Keeps the last 64 bytes of earlier reads. For example, "COM" then "MIT" still matches a
        // trigger of "COMMIT".
        link.seen = link.seen.right(64) + data;
        // A cut fires once, since the text is cleared. With deliver set, the matching chunk
        // reaches the server before an orderly close. Otherwise the server side is aborted without
        // it. The client is aborted either way.
        if (!cutAt_.isEmpty() && link.seen.contains(cutAt_)) {
            cutAt_.clear();
            link.client->read(data.size());
            if (deliverCut_) {
                // Written whole before the close, which the server reads after the bytes.
                link.server->write(data);
                link.server->flush();
                link.server->disconnectFromServer();
            } else {
                link.server->abort();
            }
            link.client->abort();
            return;
        }
        // Not cleared here, so every link that sends the trigger stalls until resume().
        if (!trigger_.isEmpty() && link.seen.contains(trigger_)) {
            link.stalled = true;
            ++stalls;
            return; // left unread until resume()
        }
        link.client->read(data.size());
        link.server->write(data);
    }

    void fromServer(Link& link) {
        if (link.stalled)
            return;
        // The answer to a cut connection is dropped.
        if (link.client->state() == QAbstractSocket::UnconnectedState) {
            link.server->readAll(); // the answer to a cut connection is lost
            return;
        }
        link.client->write(link.server->readAll());
    }

    // A close reaches the other side once nothing is held back.
    void settle(Link& link) {
        // A close held back by a stall is passed on by resume(), which calls settle.
        if (link.stalled)
            return;
        if (link.clientGone && link.server->state() != QLocalSocket::UnconnectedState)
            link.server->disconnectFromServer();
        if (link.serverGone && link.client->state() != QAbstractSocket::UnconnectedState)
            link.client->disconnectFromHost();
    }

    // Clears the stall trigger, the refusal and the stall of new connections, but not a pending
    // cut. It then forwards each stalled link's held bytes both ways and passes on any closes.
    void resume() {
        trigger_.clear();
        refuse_ = false;
        stallAll_ = false;
        for (Link& link : links_) {
            if (!link.stalled)
                continue;
            link.stalled = false;
            link.seen.clear();
            if (link.server->state() == QLocalSocket::ConnectedState)
                link.server->write(link.client->readAll());
            if (link.client->state() == QAbstractSocket::ConnectedState)
                link.client->write(link.server->readAll());
            settle(link);
        }
    }

    // A trigger set now looks at the bytes sent from now on.
    void forgetSeen() {
        // Used by cutWhenClientSends. stallWhenClientSends does not call it, so bytes already seen
        // may match a stall trigger.
        for (Link& link : links_)
            link.seen.clear();
    }

    void stall() {
        stallAll_ = true;
        for (Link& link : links_) {
            // Counts only links that were not already stalled.
            if (!link.stalled)
                ++stalls;
            link.stalled = true;
        }
    }

    void cut() {
        for (Link& link : links_) {
            link.client->abort();
            link.server->abort();
        }
    }

    QByteArray trigger_;
    QByteArray cutAt_;
    bool deliverCut_ = false;
    bool refuse_ = false;
    bool stallAll_ = false;
    // Atomic because stalledCount() reads it from the test's thread without a queued call.
    std::atomic<int> stalls = 0;

private:
    QTcpServer* listener_ = nullptr;
    std::list<Link> links_; // stable addresses for the connections' handlers
};

FaultProxy::FaultProxy() {
    // The worker has no parent so it can be moved. listen() runs in the worker's thread, and the
    // blocking call sets port_ before the constructor returns.
    thread_.start();
    worker_ = new Worker;
    worker_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        worker_, [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
}

FaultProxy::~FaultProxy() {
    // Deleted in its own thread, where its listener and sockets, created with it as parent, are
    // deleted too. Only then does the thread stop.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString FaultProxy::url(const QString& serverUrl) const {
    // A later value of the same key wins in a connection string.
    return serverUrl + QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable").arg(port_);
}

void FaultProxy::stallWhenClientSends(const QByteArray& text) {
    QMetaObject::invokeMethod(
        worker_, [this, text] { worker_->trigger_ = text; }, Qt::BlockingQueuedConnection);
}

void FaultProxy::cutWhenClientSends(const QByteArray& text, bool deliver) {
    QMetaObject::invokeMethod(
        worker_,
        [this, text, deliver] {
            worker_->cutAt_ = text;
            worker_->deliverCut_ = deliver;
            worker_->forgetSeen();
        },
        Qt::BlockingQueuedConnection);
}

void FaultProxy::refuseNewConnections() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->refuse_ = true; }, Qt::BlockingQueuedConnection);
}

void FaultProxy::stall() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->stall(); }, Qt::BlockingQueuedConnection);
}

void FaultProxy::resume() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->resume(); }, Qt::BlockingQueuedConnection);
}

void FaultProxy::cut() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->cut(); }, Qt::BlockingQueuedConnection);
}

int FaultProxy::stalledCount() const {
    // Read directly, not through the worker's thread.
    return worker_->stalls;
}

} // namespace varunda::test
