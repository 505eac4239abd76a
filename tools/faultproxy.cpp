#include "faultproxy.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <list>

namespace varunda {

namespace {

QString serverSocketPath(const QString& url) {
    const QString host = QRegularExpression(QStringLiteral("(?:^|\\s)host=(\\S+)")).match(url).captured(1);
    QString port = QRegularExpression(QStringLiteral("(?:^|\\s)port=(\\d+)")).match(url).captured(1);
    if (port.isEmpty())
        port = QStringLiteral("5432");
    return (host.isEmpty() ? QStringLiteral("/var/run/postgresql") : host) + QStringLiteral("/.s.PGSQL.") +
           port;
}

// The protocol's first message of a connection has no type byte; the others do.
constexpr quint32 CancelRequestCode = 80877102;

} // namespace

// Lives in the proxy's thread; everything it owns is only touched there.
class FaultProxy::Worker : public QObject {
public:
    struct Link {
        QTcpSocket* client = nullptr;
        QLocalSocket* server = nullptr;
        bool stalled = false;
        bool clientGone = false;
        bool serverGone = false;
        QByteArray seen; // the client's bytes, for a trigger split across reads
        // Random faults: the client's bytes read and not yet passed on, whole messages only.
        QByteArray pending;
        bool started = false; // the first, untyped message has gone
        bool timed = false;   // stalled for a while by faultAtRandom, not until resume()
    };

    explicit Worker(QString socketPath) : socketPath_(std::move(socketPath)) {}

    quint16 listen() {
        listener_ = new QTcpServer(this);
        QObject::connect(listener_, &QTcpServer::newConnection, this, [this] { accept(); });
        listener_->listen(QHostAddress::LocalHost, 0);
        // Connections over on both sides are let go of now and then; a long run makes many.
        auto* reaper = new QTimer(this);
        QObject::connect(reaper, &QTimer::timeout, this, [this] { reap(); });
        reaper->start(2000);
        return listener_->serverPort();
    }

    void accept() {
        while (QTcpSocket* client = listener_->nextPendingConnection()) {
            if (refuse_) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto* server = new QLocalSocket(this);
            server->connectToServer(socketPath_);
            // No server there (stopped, restarting): the client hears so at once, as it would
            // from the server's own socket.
            if (!server->waitForConnected(5000)) {
                server->deleteLater();
                client->abort();
                client->deleteLater();
                continue;
            }
            links_.push_back({});
            Link* link = &links_.back();
            link->client = client;
            link->server = server;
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
            fromClient(*link);
        }
    }

    void fromClient(Link& link) {
        if (link.stalled)
            return;
        if (randomFaults())
            return fromClientAtRandom(link);
        const QByteArray data = link.client->peek(link.client->bytesAvailable());
        link.seen = link.seen.right(64) + data;
        if (!cutAt_.isEmpty() && link.seen.contains(cutAt_)) {
            cutAt_.clear();
            link.client->read(data.size());
            cutLink(link, data, deliverCut_);
            return;
        }
        if (!trigger_.isEmpty() && link.seen.contains(trigger_)) {
            link.stalled = true;
            ++stalls;
            return; // left unread until resume()
        }
        link.client->read(data.size());
        link.server->write(data);
    }

    // Cuts both sides, the bytes written whole before the close (which the server reads after
    // them) or never.
    void cutLink(Link& link, const QByteArray& data, bool deliver) {
        if (deliver) {
            link.server->write(data);
            link.server->flush();
            link.server->disconnectFromServer();
        } else {
            link.server->abort();
        }
        link.client->abort();
    }

    bool randomFaults() const { return cutShare_ > 0 || stallShare_ > 0; }

    // Whole messages are passed on as they come; at the end of each statement the dice say
    // whether it goes, is held back a while, or the connection is cut there.
    void fromClientAtRandom(Link& link) {
        link.pending += link.client->readAll();
        qsizetype at = 0;
        for (;;) {
            const qsizetype left = link.pending.size() - at;
            const char* head = link.pending.constData() + at;
            if (!link.started) {
                if (left < 8)
                    break;
                const quint32 length = qFromBigEndian<quint32>(head);
                if (left < qsizetype(length))
                    break;
                // A cancel request comes on a connection of its own and ends it.
                link.started = qFromBigEndian<quint32>(head + 4) != CancelRequestCode;
                at += length;
                continue;
            }
            if (left < 5)
                break;
            const qsizetype length = 1 + qsizetype(qFromBigEndian<quint32>(head + 1));
            if (left < length)
                break;
            const char type = head[0];
            at += length;
            if (type != 'Q' && type != 'S')
                continue;
            ++statements;
            const QByteArray statement = link.pending.left(at);
            link.pending.remove(0, at);
            at = 0;
            const double dice = random_.generateDouble();
            if (dice < cutShare_) {
                ++cuts;
                cutLink(link, statement, random_.generateDouble() < 0.5);
                link.pending.clear();
                return;
            }
            if (dice < cutShare_ + stallShare_) {
                link.stalled = true;
                link.timed = true;
                ++stalls;
                link.pending.prepend(statement);
                const int ms = 1 + int(random_.bounded(quint32(qMax(maxStallMs_, 1))));
                QTimer::singleShot(ms, this, [this, &link] { endTimedStall(link); });
                return;
            }
            link.server->write(statement);
        }
        // A statement's first messages go at once: the server only acts at its end.
        if (at > 0) {
            link.server->write(link.pending.left(at));
            link.pending.remove(0, at);
        }
    }

    // The held statement goes as if it had just arrived, the dice cast for it once only.
    void endTimedStall(Link& link) {
        if (!link.stalled || !link.timed)
            return;
        link.stalled = false;
        link.timed = false;
        qsizetype end = 0;
        // The held bytes start with the statement the dice stalled: it goes first, whole.
        for (qsizetype at = 0; at + 5 <= link.pending.size();) {
            const qsizetype length =
                1 + qsizetype(qFromBigEndian<quint32>(link.pending.constData() + at + 1));
            const char type = link.pending.at(at);
            at += length;
            if (type == 'Q' || type == 'S') {
                end = at;
                break;
            }
        }
        if (link.server->state() == QLocalSocket::ConnectedState)
            link.server->write(link.pending.left(end));
        link.pending.remove(0, end);
        if (link.client->state() == QAbstractSocket::ConnectedState)
            link.client->write(link.server->readAll());
        settle(link);
        if (link.client->state() == QAbstractSocket::ConnectedState)
            fromClientAtRandom(link);
    }

    void fromServer(Link& link) {
        if (link.stalled)
            return;
        if (link.client->state() == QAbstractSocket::UnconnectedState) {
            link.server->readAll(); // the answer to a cut connection is lost
            return;
        }
        link.client->write(link.server->readAll());
    }

    // A close reaches the other side once nothing is held back.
    void settle(Link& link) {
        if (link.stalled)
            return;
        if (link.clientGone && link.server->state() != QLocalSocket::UnconnectedState)
            link.server->disconnectFromServer();
        if (link.serverGone && link.client->state() != QAbstractSocket::UnconnectedState)
            link.client->disconnectFromHost();
    }

    void reap() {
        for (auto it = links_.begin(); it != links_.end();) {
            if (it->stalled || it->client->state() != QAbstractSocket::UnconnectedState ||
                it->server->state() != QLocalSocket::UnconnectedState) {
                ++it;
                continue;
            }
            it->client->disconnect(this);
            it->server->disconnect(this);
            it->client->deleteLater();
            it->server->deleteLater();
            it = links_.erase(it);
        }
    }

    void resume() {
        trigger_.clear();
        refuse_ = false;
        stallAll_ = false;
        for (Link& link : links_) {
            if (!link.stalled)
                continue;
            link.stalled = false;
            link.timed = false;
            link.seen.clear();
            if (link.server->state() == QLocalSocket::ConnectedState)
                link.server->write(link.pending + link.client->readAll());
            link.pending.clear();
            if (link.client->state() == QAbstractSocket::ConnectedState)
                link.client->write(link.server->readAll());
            settle(link);
        }
    }

    // A trigger set now looks at the bytes sent from now on.
    void forgetSeen() {
        for (Link& link : links_)
            link.seen.clear();
    }

    void stall() {
        stallAll_ = true;
        for (Link& link : links_) {
            if (!link.stalled)
                ++stalls;
            link.stalled = true;
            link.timed = false;
        }
    }

    void cut() {
        for (Link& link : links_) {
            link.client->abort();
            link.server->abort();
        }
    }

    void faultAtRandom(double cutShare, double stallShare, int maxStallMs, quint64 seed) {
        cutShare_ = qBound(0.0, cutShare, 1.0);
        stallShare_ = qBound(0.0, stallShare, 1.0 - cutShare_);
        maxStallMs_ = maxStallMs;
        random_.seed(quint32(seed ^ (seed >> 32)));
    }

    QByteArray trigger_;
    QByteArray cutAt_;
    bool deliverCut_ = false;
    bool refuse_ = false;
    bool stallAll_ = false;
    std::atomic<int> stalls = 0;
    std::atomic<int> statements = 0;
    std::atomic<int> cuts = 0;

private:
    QString socketPath_;
    QTcpServer* listener_ = nullptr;
    std::list<Link> links_; // stable addresses for the connections' handlers
    double cutShare_ = 0;
    double stallShare_ = 0;
    int maxStallMs_ = 0;
    QRandomGenerator random_;
};

FaultProxy::FaultProxy(const QString& serverUrl) {
    thread_.start();
    worker_ = new Worker(serverSocketPath(serverUrl));
    worker_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        worker_, [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
}

FaultProxy::~FaultProxy() {
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString FaultProxy::url(const QString& serverUrl) const {
    // A later value of the same key wins in a connection string.
    return serverUrl +
           QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable gssencmode=disable").arg(port_);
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
    return worker_->stalls;
}

void FaultProxy::faultAtRandom(double cutShare, double stallShare, int maxStallMs, quint64 seed) {
    QMetaObject::invokeMethod(
        worker_, [=, this] { worker_->faultAtRandom(cutShare, stallShare, maxStallMs, seed); },
        Qt::BlockingQueuedConnection);
}

int FaultProxy::statementCount() const {
    return worker_->statements;
}

int FaultProxy::cutCount() const {
    return worker_->cuts;
}

} // namespace varunda
