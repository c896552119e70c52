#pragma once
// The program on the session bus: one running instance under the name
// pl.riraza.Spinacz, reopened by org.freedesktop.Application.Activate, and
// the text service pl.riraza.Spinacz.Services.ConvertText on the object
// /pl/riraza/Spinacz. The bus is served on a thread of its own, which takes
// each request and each activation as it arrives, whatever is being
// converted; the requests are converted one after another on a second
// thread, through the program's text service, so no request waits for the
// program's event loop. Activations are carried out in that loop, once it is
// free, and answered then. Once the program's end has begun, the name is
// given up and what still arrives is refused, as is every activation the
// loop has not carried out by then.
#include "service/TextService.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ServiceCall;

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
namespace sessionbus {
class ServingThread;
}

class ServicesHost : public QObject {
    Q_OBJECT
public:
    static const QString kBusName;
    static const QString kObjectPath;
    static const QString kServicesInterface;

    enum class Start {
        Owner,     // this process is the program's one instance
        Forwarded, // another instance runs and came forward (when asked to)
        NoAnswer,  // another process holds the name and did not come forward
        NoBus,     // no session bus: nothing to offer, nothing to forward to
    };

    // How long a second launch waits quietly for the first instance to come
    // forward. While that instance's connection to the bus lives and its
    // process runs, the launch then says so (onBusy) and goes on waiting, up
    // to kGiveUpMs; a process that has been stopped is given up on after
    // kBusyNoticeMs.
    static constexpr int kBusyNoticeMs = 3000;
    static constexpr int kGiveUpMs = 60000;

    // On the bus at address; the session bus when it is empty.
    explicit ServicesHost(const QString &address = {}, QObject *parent = nullptr);
    ~ServicesHost() override;

    // The host of this process, or nullptr.
    static ServicesHost *instance();

    // Offers the objects, then claims the bus name; when another process
    // holds it, asks that one to come forward instead (unless told not to),
    // handing it this launch's platform data (its startup id or activation
    // token), and waits for its answer in a local event loop. A holder that
    // gives the name up without coming forward (it left the bus, or its end
    // had begun) leaves the name free: it is claimed again. After NoAnswer,
    // noAnswerReason() says what went wrong.
    Start start(const QVariantMap &platformData = {}, bool askToComeForward = true);
    QString noAnswerReason() const { return m_noAnswerReason; }

    // Requests wait until a service is set, then are answered in order;
    // those that waited were sent before the program had any window. Each
    // request is judged inside or not by the service's focus as it arrives
    // (TextService::ourWindowHasTheFocus), not when its turn comes. A
    // service takes over in the event loop, after the step that set it.
    // Setting none returns once a request being converted is done: the
    // service it replaces may then go.
    void setServicesProvider(service::TextService *service);
    int pendingRequests() const { return m_pendingCount.load(); }
    // Activations taken and not yet answered.
    int pendingActivations() const
    {
        const std::lock_guard lock(m_endingLock);
        return int(m_activations.size());
    }

    // The program's end has begun: its event loop has been told to end and
    // carries out nothing more that is handed to it. Gives the bus name up
    // at once, so that a launch meanwhile takes it and becomes the program;
    // an activation or a request that still reaches this instance is
    // refused with an error, never answered as if it were carried out, and
    // so is every activation taken before whose turn in the loop has not
    // come (it is never carried out then). Requests taken before are served
    // as before. Once more, does nothing. The host does this as it goes.
    void endServing();

    // Runs in start(), in the local event loop, once the instance asked to
    // come forward still runs but has not answered within kBusyNoticeMs:
    // the launch goes on waiting.
    std::function<void()> onBusy;
    // Runs when a second launch or another program asks to reopen, with the
    // platform data of its request.
    std::function<void(const QVariantMap &platformData)> onActivate;
    // Runs in the program's event loop when an activation or a conversion
    // failed unexpectedly, with the failure and the entry it came through.
    std::function<void(std::exception_ptr failure, const char *entry)> onFailure;

    // The longest answer a request can get, in UTF-8 bytes; a request whose
    // text alone is longer is refused before it is converted.
    qsizetype largestAnswer() const { return m_largestAnswer; }

    // For the bus side, on its serving thread, as each request arrives.
    void takeRequest(const std::shared_ptr<ServiceCall> &call);
    // The same for an activation: carried out in the program's event loop
    // and answered there once the window has come forward; refused once the
    // end has begun, also when it has begun before the activation's turn.
    // Takes the invocation's reference, and gives it up with the answer.
    void takeActivation(GDBusMethodInvocation *invocation, const QVariantMap &platformData);

protected:
    void setLargestAnswer(qsizetype bytes) { m_largestAnswer = bytes; }
    void setPatience(int busyNoticeMs, int giveUpMs)
    {
        m_busyNoticeMs = busyNoticeMs;
        m_giveUpMs = giveUpMs;
    }

private:
    // How asking the holder of the name to come forward ended.
    enum class Forward {
        Came,    // it answered
        Gone,    // it left the bus without answering: the name is free
        NoAnswer // it refused, stopped, or did not answer in time
    };
    Forward askToComeForward(const QVariantMap &platformData);
    void registerObjects();

    struct Request {
        std::shared_ptr<ServiceCall> call;
        bool fromInside;
    };
    void serveQueued();
    void serve(const Request &request, service::TextService &service);
    void releaseMemoryWhenIdle(std::size_t bytes);
    void releaseMemoryAfterRest(unsigned served);
    void reportFailure(std::exception_ptr failure, const char *entry);
    void unregister();
    void carryOutActivation(quint64 number, const QVariantMap &platformData);
    // Whether onActivate ran to its end; a failure is reported.
    bool activate(const QVariantMap &platformData);
    void refuseAsEnding(GDBusMethodInvocation *invocation);

    QString m_address;
    qsizetype m_largestAnswer;
    QString m_noAnswerReason;
    int m_busyNoticeMs = kBusyNoticeMs;
    int m_giveUpMs = kGiveUpMs;
    GDBusConnection *m_connection = nullptr;
    // The bus's own thread (requests arrive, activations are answered) and
    // the one that converts; both are stopped before the host goes, and
    // never reset while either may run. Both are GLib main contexts, not the
    // program's pool: the bus is served from one, and the requests are
    // converted in the order they came, one at a time, with the rest before
    // memory goes back to the system timed there.
    std::unique_ptr<sessionbus::ServingThread> m_thread;
    std::unique_ptr<sessionbus::ServingThread> m_converter;
    std::vector<unsigned> m_registrations;
    // Set in the event loop as the end begins, read on the serving thread;
    // under m_endingLock, which the bus name is given up under too, so every
    // refusal goes out after the name has gone.
    mutable std::mutex m_endingLock;
    bool m_ending = false;
    // Activations handed to the event loop and not yet answered, by the
    // number each was taken with; under m_endingLock. Each is answered
    // once: by the event loop once carried out, or refused as the end
    // begins.
    std::map<quint64, GDBusMethodInvocation *> m_activations;
    quint64 m_activationsTaken = 0;
    // The service, set in the event loop and read on both threads under
    // m_serviceLock; the converting thread holds m_convertLock for as long
    // as it uses it, so a service replaced is no longer in use once
    // m_convertLock has been taken after it.
    std::mutex m_serviceLock;
    std::mutex m_convertLock;
    service::TextService *m_service = nullptr;
    unsigned m_handOvers = 0; // in the event loop
    // Requests that wait for their turn, in the order they arrived.
    std::mutex m_queueLock;
    std::deque<Request> m_queue;
    std::atomic<int> m_pendingCount = 0;
    // Requests served, and the bytes they moved since the memory they freed
    // was last given back; on the converting thread only.
    unsigned m_served = 0;
    std::size_t m_bytesSinceRelease = 0;
    // Every answer the bus has not yet taken holds a copy.
    const std::shared_ptr<const bool> m_answersSending = std::make_shared<const bool>(true);
};
