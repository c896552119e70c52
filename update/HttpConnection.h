#pragma once
// One GET to the maker's web server, answered later on the UI thread. Only
// HTTPS to the built-in host is sent (tests put a local server in its
// place); redirects are followed only to the same server, the transfer has
// a time-out and the body a size limit. The server's certificate is checked
// as the system checks it.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;

namespace update {

// "https://" + the maker's host (with its port, when the setting gives one)
// + "/", or the test server's base address.
QString baseAddress();
// The host name of the base address in force, without a port.
QString webHost();
// The host of the base address in force with its port, when it has one.
QString webAuthority();
// An address on the maker's host as it is reached now: the same path and
// query on the base address in force.
QUrl onServer(const QString &address);

// Why a request brought no reply of the server.
enum class RequestFailure {
    NoAnswer,   // no connection, refused, the time-out
    NotSecure,  // the server's certificate or the TLS handshake was refused
    Unreadable, // a body over the size limit, a redirect off the server, a broken reply
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // (connection, URL, HTTP status, content)
    using ContentHandler = std::function<void(HttpConnection &, const QString &, int, const QString &)>;
    // (connection, URL, why, what the network layer said, for the journal)
    using ErrorHandler = std::function<void(HttpConnection &, const QString &, RequestFailure, const QString &)>;

    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // Sends the request and returns at once. Every request ends in exactly
    // one of the two events, on the UI thread: a reply of the server, with
    // its HTTP status whatever it is, reaches the content handler; anything
    // else reaches the error handler.
    void Send(const QString &method, const QString &url, int timeoutSeconds);

    // A handler may detach itself while it runs.
    void attachContentReceived(ContentHandler handler) { m_handler = std::move(handler); }
    void detachContentReceived() { m_handler = nullptr; }
    bool isContentReceivedAttached() const { return static_cast<bool>(m_handler); }
    void attachError(ErrorHandler handler) { m_errorHandler = std::move(handler); }
    void detachError() { m_errorHandler = nullptr; }
    bool isErrorAttached() const { return static_cast<bool>(m_errorHandler); }

    void setMaximumBytes(qint64 bytes) { m_maxBytes = bytes; }
    bool isBusy() const { return m_busy; }

private:
    void finished();
    void fail(RequestFailure why, const QString &detail);

    ContentHandler m_handler;
    ErrorHandler m_errorHandler;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QString m_url;
    qint64 m_maxBytes = 4 * 1024;
    bool m_busy = false;
    // Set when this side ended the transfer: the reason it gives.
    bool m_stopped = false;
    RequestFailure m_stopReason = RequestFailure::Unreadable;
    QString m_stopDetail;
    // What TLS refused, for the journal.
    QString m_tlsErrors;
};

} // namespace update
