#pragma once
// The program on the session bus: one running instance under the name
// pl.riraza.Spinacz, reopened by org.freedesktop.Application.Activate, and
// the text service pl.riraza.Spinacz.Services.ConvertText on the object
// /pl/riraza/Spinacz. Served on a thread of its own; requests are carried out
// in the program's event loop.
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class MyNSServiceProviderMBS;
class ServiceCall;

typedef struct _GDBusConnection GDBusConnection;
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

    // How long a second launch waits for the first instance to come forward.
    static constexpr int kForwardTimeoutMs = 3000;

    // On the bus at address; the session bus when it is empty.
    explicit ServicesHost(const QString &address = {}, QObject *parent = nullptr);
    ~ServicesHost() override;

    // The host of this process, or nullptr.
    static ServicesHost *instance();

    // Offers the objects, then claims the bus name; when another process
    // holds it, asks that one to come forward instead (unless told not to),
    // handing it this launch's platform data (its startup id or activation
    // token). After NoAnswer, noAnswerReason() says what went wrong.
    Start start(const QVariantMap &platformData = {}, bool askToComeForward = true);
    QString noAnswerReason() const { return m_noAnswerReason; }

    // Requests wait until a provider is set, then are answered in order;
    // those that waited were sent before the program had any window.
    void setServicesProvider(MyNSServiceProviderMBS *provider);
    int pendingRequests() const { return static_cast<int>(m_pending.size()); }

    // Runs when a second launch or another program asks to reopen, with the
    // platform data of its request.
    std::function<void(const QVariantMap &platformData)> onActivate;

    // For the bus side, in the program's event loop.
    void takeRequest(const QString &text, const std::shared_ptr<ServiceCall> &call);
    void activate(const QVariantMap &platformData);

    // The longest answer a request can get, in UTF-8 bytes; a request whose
    // text alone is longer is refused before it is converted.
    qsizetype largestAnswer() const { return m_largestAnswer; }

protected:
    void setLargestAnswer(qsizetype bytes) { m_largestAnswer = bytes; }

private:
    void answer(const QString &text, const std::shared_ptr<ServiceCall> &call, bool early);
    void unregister();

    qsizetype m_largestAnswer;
    QString m_noAnswerReason;
    QString m_address;
    GDBusConnection *m_connection = nullptr;
    std::unique_ptr<sessionbus::ServingThread> m_thread;
    std::vector<unsigned> m_registrations;
    MyNSServiceProviderMBS *m_provider = nullptr;
    std::vector<std::pair<QString, std::shared_ptr<ServiceCall>>> m_pending;
};
