#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <memory>

namespace varunda {

// Stands between the database layer and a PostgreSQL server on this machine, as a network
// that fails would: it passes traffic, or stalls it (nothing goes either way, closes
// included, until resume()), or cuts every connection. It listens on 127.0.0.1 and reaches
// the server's Unix socket; it runs in a thread of its own, so that the caller's thread may
// block in the client library.
class FaultProxy {
public:
    // Reaches the server that `serverUrl` names: a "key=value" connection string whose host
    // is the server's socket folder (and port, when not 5432).
    explicit FaultProxy(const QString& serverUrl);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // serverUrl with its host replaced by this proxy.
    QString url(const QString& serverUrl) const;

    // From the moment a client's bytes contain `text`, that connection stalls; the bytes with
    // it are held back.
    void stallWhenClientSends(const QByteArray& text);
    // From the moment a client's bytes, sent from now on, contain `text`, that connection is
    // cut on both sides, with the bytes delivered to the server first or never. Nothing the
    // server answers to them reaches the client.
    void cutWhenClientSends(const QByteArray& text, bool deliver);
    // New connections are closed as soon as they arrive, until resume().
    void refuseNewConnections();
    // Every connection, and those made meanwhile, stalls now.
    void stall();
    // Held bytes and closes go through, and traffic passes again; new connections are taken.
    void resume();
    // Closes every connection on both sides.
    void cut();
    // Connections that stalled since the proxy started.
    int stalledCount() const;

    // Faults at random, statement by statement (a simple query, or the messages of one
    // prepared statement's run up to its Sync; COMMIT is one like any other): a share of
    // them (0 to 1) cuts the connection, half of those after the statement reached the
    // server, and another share holds the statement back for up to maxStallMs before it goes.
    // The same seed gives the same faults for the same traffic.
    void faultAtRandom(double cutShare, double stallShare, int maxStallMs, quint64 seed);
    // Statements seen and connections cut by faultAtRandom.
    int statementCount() const;
    int cutCount() const;

private:
    class Worker;
    QThread thread_;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};

} // namespace varunda
