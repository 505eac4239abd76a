#pragma once

#include "callqueue.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDateTime;
class QGroupBox;
class QLabel;
class QListWidget;
class QTimer;
class QWidget;

namespace varunda {

class CallerIdSource;
struct RunSettings;

// "Chamadas": the calls waiting on the desk, from this desk's caller-ID line and, on a
// shared server, from every other desk's; under them, the line's state. A call is taken
// oldest first; the desk that takes it removes it from the others.
class CallsPanel : public QObject {
    Q_OBJECT
public:
    explicit CallsPanel(QWidget* window);
    ~CallsPanel() override;

    // Makes the caller-ID source from the settings (nullptr for none); the panel owns what
    // it makes and starts it at once. Without a factory calls are typed by hand.
    using CallerIdFactory = std::function<std::unique_ptr<CallerIdSource>(const RunSettings&)>;
    void setCallerIdFactory(CallerIdFactory factory);
    // Opens the caller-ID source the run's settings now name, closing the one before.
    void callerIdChanged();

    // A call as the source reported it (see CallerIdSource::callArrived): normalised and put
    // on the list, unless another desk has already told of it.
    void chegaChamada(const QString& raw, const QString& identity = QString());
    // What another desk said on the "chamadas" channel: a new call, or one taken there.
    void ouveAviso(const QString& payload);
    // Drops the calls that have waited too long (run every few seconds).
    void expira_chamadas();
    // The oldest waiting call, taken off the list here and on the other desks.
    std::optional<WaitingCall> atende();
    const CallQueue& filaChamadas() const { return filaChamadas_; }

    QGroupBox* Frame4 = nullptr;
    QListWidget* chamadas = nullptr;
    QLabel* lab_bina = nullptr;

signals:
    // A double click on the list: the operator takes the oldest call.
    void answerRequested();

private:
    // A call put on the list, from this desk's line or another desk's, unless it is listed or
    // was taken; the customer is looked up here. True when listed now.
    bool recebeChamada(const QString& raw, const QDateTime& arrived, const QString& id);
    // Tells the desks sharing the server; a failure only costs them the news.
    void avisaOutrasEstacoes(const QString& news);
    // Brings the list in line with the queue, item by item: the rows left keep their place and
    // selection.
    void mostra_chamadas();

    CallQueue filaChamadas_;
    CallerIdFactory callerIdFactory_;
    std::unique_ptr<CallerIdSource> bina_;
    QTimer* expiraChamadas_ = nullptr;
};

} // namespace varunda
