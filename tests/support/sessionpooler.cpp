/*
 * Relays the PostgreSQL wire protocol between local TCP clients and the test server's Unix socket,
 * all on a worker thread. A client's startup packet is read whole and a pool key is taken from it.
 * Then either an idle server connection with the same key is handed over, its cached greeting
 * replayed, or a new server connection is opened. Server bytes are forwarded at once and also
 * split into messages to track the greeting and the ReadyForQuery status. A server left without a
 * client is sent DISCARD ALL when idle, and pooled once that reset answers idle.
 */
#include "sessionpooler.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <atomic>
#include <list>

namespace varunda::test {

namespace {

// The host value of the test URL is taken as the server's socket directory; the file name inside
// it follows the server's convention for port 5432.
QString serverSocketPath() {
    const auto match =
        QRegularExpression(QStringLiteral("host=(\\S+)")).match(qEnvironmentVariable("VARUNDA_TEST_DB_URL"));
    return match.captured(1) + QStringLiteral("/.s.PGSQL.5432");
}

// Reads four bytes at `at` as a big-endian length or code; the caller must make sure four bytes
// are there.
quint32 int32At(const QByteArray& data, qsizetype at) {
    return qFromBigEndian<quint32>(data.constData() + at);
}

// A login's user, database and options: the server connections it may be given.
QByteArray poolKey(const QByteArray& startup) {
    QByteArray key;
    // The packet is its length and protocol code (eight bytes), then name and value fields each
    // ending in a zero byte; the trailing empty field leaves an odd count, which the i + 1 bound
    // drops. Only user, database and options enter the key, so other parameters never keep
    // sessions apart.
    const QList<QByteArray> fields = startup.mid(8).split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i] == "user" || fields[i] == "database" || fields[i] == "options")
            key += fields[i] + '=' + fields[i + 1] + '\n';
    }
    return key;
}

} // namespace

// Lives in the pooler's thread; everything it owns is only touched there.
class SessionPooler::Worker : public QObject {
public:
    struct Client;
    struct Server {
        QLocalSocket* socket = nullptr;
        QByteArray key;
        QByteArray hello; // the server's answer to the login, up to its first ReadyForQuery
        bool greeted = false;
        QByteArray pending; // the server's bytes not yet read as whole messages
        char status = 0;    // of the last ReadyForQuery: 'I' idle, 'T' in a transaction, 'E' failed
        Client* client = nullptr;
        // True from sending DISCARD ALL until the ReadyForQuery that answers it.
        bool resetting = false;
        bool idle = false; // reset and waiting for the next client
        // Set when the server socket disconnects; a gone server is never handed over again.
        bool gone = false;
    };
    struct Client {
        QTcpSocket* socket = nullptr;
        QByteArray login; // bytes before the login is read
        Server* server = nullptr;
        QByteArray seen; // the client's bytes, for a trigger split across reads
    };

    // Port 0 lets the system pick a free port, which is returned for the constructor to keep.
    quint16 listen() {
        listener_ = new QTcpServer(this);
        QObject::connect(listener_, &QTcpServer::newConnection, this, [this] { accept(); });
        listener_->listen(QHostAddress::LocalHost, 0);
        return listener_->serverPort();
    }

    void accept() {
        // std::list keeps each Client's address fixed as more are added, so the handlers may hold
        // the pointer.
        while (QTcpSocket* socket = listener_->nextPendingConnection()) {
            clients_.push_back({});
            Client* client = &clients_.back();
            client->socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, client] { fromClient(*client); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [client] {
                // Its goodbye went to the server, which ends the session.
                if (client->server && client->server->client == client)
                    client->server->socket->disconnectFromServer();
            });
            // Bytes may have arrived before readyRead was connected, so the buffer is read once
            // now.
            fromClient(*client);
        }
    }

    void fromClient(Client& client) {
        if (!client.server) {
            client.login += client.socket->readAll();
            // Each pre-login packet starts with its own length, counting those four bytes; a
            // packet not yet whole waits for the next read, e.g. 30 bytes of a 40-byte packet stay
            // buffered.
            while (client.login.size() >= 8) {
                const quint32 length = int32At(client.login, 0);
                if (quint32(client.login.size()) < length)
                    return;
                const QByteArray packet = client.login.left(length);
                client.login.remove(0, length);
                const quint32 code = int32At(packet, 4);
                if (code == 80877103 || code == 80877104) { // no TLS, no GSS encryption
                    // The one byte refuses the request; the client then sends its plain startup
                    // packet.
                    client.socket->write("N");
                    continue;
                }
                logIn(client, packet);
                // Bytes sent after the startup packet belong to the session and go straight to the
                // server.
                if (!client.login.isEmpty())
                    client.server->socket->write(std::exchange(client.login, {}));
                return;
            }
            return;
        }
        const QByteArray data = client.socket->readAll();
        // Keeping the last 64 bytes of earlier reads lets a trigger that straddles two reads still
        // match.
        client.seen = client.seen.right(64) + data;
        if (!cutAt_.isEmpty() && client.seen.contains(cutAt_)) {
            // Cleared so the cut happens once per cutClientWhenSends call.
            cutAt_.clear();
            Server& server = *client.server;
            if (deliverCut_)
                server.socket->write(data);
            // Both links are cleared before abort, so the client's disconnected handler finds no
            // server and leaves the session running.
            server.client = nullptr;
            client.server = nullptr;
            client.socket->abort();
            // Idle when cut off, nothing on its way: reset now; else once the server answers.
            if (!deliverCut_ && server.status == 'I')
                reset(server);
            return;
        }
        client.server->socket->write(data);
    }

    void logIn(Client& client, const QByteArray& packet) {
        const QByteArray key = poolKey(packet);
        for (Server& server : servers_) {
            if (server.idle && !server.gone && server.key == key) {
                server.idle = false;
                --idleServers;
                ++handedOver;
                server.client = &client;
                client.server = &server;
                // The reused server already answered a login, so this client receives that same
                // exchange, ending with its first ReadyForQuery.
                client.socket->write(server.hello);
                return;
            }
        }
        servers_.push_back({});
        Server* server = &servers_.back();
        server->key = key;
        server->client = &client;
        client.server = server;
        server->socket = new QLocalSocket(this);
        QObject::connect(server->socket, &QLocalSocket::readyRead, this,
                         [this, server] { fromServer(*server); });
        QObject::connect(server->socket, &QLocalSocket::disconnected, this, [this, server] {
            // A server that ends its session leaves the pool for good, and its client, if any, is
            // disconnected too.
            server->gone = true;
            if (server->idle) {
                server->idle = false;
                --idleServers;
            }
            if (server->client)
                server->client->socket->disconnectFromHost();
        });
        server->socket->connectToServer(serverSocketPath());
        // Blocks the worker thread up to five seconds; the packet is written either way.
        server->socket->waitForConnected(5000);
        server->socket->write(packet);
    }

    void fromServer(Server& server) {
        const QByteArray data = server.socket->readAll();
        // Bytes are forwarded before parsing, unchanged; a client that was cut gets none.
        if (server.client && server.client->socket->state() == QAbstractSocket::ConnectedState)
            server.client->socket->write(data);
        server.pending += data;
        bool ready = false;
        while (server.pending.size() >= 5) {
            // After the type byte comes a length counting itself but not the type, hence the 1 +:
            // ReadyForQuery is Z, length 5 and a status byte, six bytes, its status at index 5.
            const qsizetype length = 1 + qsizetype(int32At(server.pending, 1));
            if (server.pending.size() < length)
                break;
            const QByteArray message = server.pending.left(length);
            server.pending.remove(0, length);
            // hello takes every message up to and including the first ReadyForQuery, since greeted
            // is set only after the append.
            if (!server.greeted)
                server.hello += message;
            if (message.at(0) == 'Z') {
                server.greeted = true;
                server.status = message.at(5);
                ready = true;
            }
        }
        // Only a ReadyForQuery on a server with no client changes pool state; one left in a
        // transaction ('T' or 'E') stays as it is.
        if (!ready || server.client)
            return;
        if (server.resetting) {
            server.resetting = false;
            // This ReadyForQuery answers DISCARD ALL; only an idle answer puts the server in the
            // pool.
            if (server.status == 'I') {
                server.idle = true;
                ++idleServers;
            }
        } else if (server.status == 'I') {
            reset(server);
        }
    }

    // As a pooler's reset query leaves a session for its next client.
    void reset(Server& server) {
        const QByteArray sql("DISCARD ALL");
        // A simple Query message: type byte, length counting itself, the text and its zero byte;
        // for DISCARD ALL (11 characters) the length is 4 + 11 + 1 = 16.
        QByteArray message(5, '\0');
        message[0] = 'Q';
        qToBigEndian<quint32>(quint32(4 + sql.size() + 1), message.data() + 1);
        message += sql + '\0';
        server.resetting = true;
        server.socket->write(message);
    }

    // A trigger set now looks at the bytes sent from now on.
    void forgetSeen() {
        for (Client& client : clients_)
            client.seen.clear();
    }

    QByteArray cutAt_;
    bool deliverCut_ = false;
    // Written on the worker thread and read from the test's thread, hence atomic.
    std::atomic<int> idleServers = 0;
    std::atomic<int> handedOver = 0;

private:
    QTcpServer* listener_ = nullptr;
    std::list<Server> servers_; // stable addresses for the connections' handlers
    std::list<Client> clients_;
};

SessionPooler::SessionPooler() {
    // The thread runs before the worker moves so the blocking call has an event loop; port_ is set
    // when the constructor returns.
    thread_.start();
    worker_ = new Worker;
    worker_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        worker_, [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
}

SessionPooler::~SessionPooler() {
    // The worker and its sockets belong to the pool thread, so they are deleted there before it
    // stops.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString SessionPooler::url(const QString& serverUrl) const {
    // A later value of the same key wins in a connection string.
    return serverUrl +
           QStringLiteral(" host=127.0.0.1 port=%1 sslmode=disable gssencmode=disable").arg(port_);
}

void SessionPooler::cutClientWhenSends(const QByteArray& text, bool deliver) {
    // Blocking, so the trigger is in place before the caller sends anything; forgetSeen keeps
    // earlier bytes from matching.
    QMetaObject::invokeMethod(
        worker_,
        [this, text, deliver] {
            worker_->cutAt_ = text;
            worker_->deliverCut_ = deliver;
            worker_->forgetSeen();
        },
        Qt::BlockingQueuedConnection);
}

int SessionPooler::idleServers() const {
    // Read straight from the atomic, without a call into the worker thread.
    return worker_->idleServers;
}

int SessionPooler::handedOver() const {
    return worker_->handedOver;
}

} // namespace varunda::test
