#pragma once
// One GET to the maker's web server, answered later on the UI thread. Only
// HTTPS to the built-in host is sent (tests put a local server in its
// place), each request on a connection of its own; redirects are followed
// only to the same server and at most five times. The whole request, from
// sending to the reply's last byte and across redirects, has one deadline;
// the reply's headers and body have size limits, and what is read from the
// network waits in a small buffer, so a reply never takes more memory than
// those limits. A reply counts only when it ends as its framing says
// (its length, its last chunk or, without either, the closed connection).
// The server's certificate is checked as the system checks it.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QSslSocket;
class QTimer;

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
    Unreachable,    // the host not reached: its name not found, the connection
                    // refused, no route or no network to it as the system says
    NoAnswer,       // no whole reply: closed without a word, the deadline
    NotSecure,      // the server's certificate or the TLS handshake was refused
    Unreadable,     // headers over their limit, a broken or cut reply, a
                    // malformed redirect or one too many
    TooLarge,       // a body over its limit, by its stated length or as it came
    RedirectedAway, // a redirect off the server (another scheme, host, name
                    // of the host or port), never followed
};

// The reason as the user reads it.
QString failureText(RequestFailure why);
// The reason of a reply whose HTTP status is not 2xx, as the user reads it.
QString statusText(int status);

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // (connection, URL, HTTP status, content)
    using ContentHandler = std::function<void(HttpConnection &, const QString &, int, const QString &)>;
    // (connection, URL, why, what went wrong, for the journal)
    using ErrorHandler = std::function<void(HttpConnection &, const QString &, RequestFailure, const QString &)>;

    // The limit on a reply's status line and headers together.
    static constexpr qint64 kMaximumHeaderBytes = 64 * 1024;
    // Redirects followed for one request.
    static constexpr int kMaximumRedirects = 5;

private:
    // Only make() can name it: a connection exists only owned by a
    // shared_ptr, which its requests need in order to end.
    struct Made {
        explicit Made() = default;
    };

public:
    // A new connection, owned by a shared_ptr; the only way to make one.
    static std::shared_ptr<HttpConnection> make();
    explicit HttpConnection(Made);
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // Sends the request and returns at once. Every request ends in exactly
    // one of the two events, on the UI thread, at the latest when the
    // deadline (in seconds from now) has passed: a whole reply of the
    // server, with its HTTP status whatever it is, reaches the content
    // handler; anything else reaches the error handler.
    void Send(const QString &method, const QString &url, int timeoutSeconds);
    // Ends the request under way, if any, without either event.
    void abandon();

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
    // Where the reply's reading stands.
    enum class Stage { StatusLine, Headers, Body, BodyUntilClose, ChunkSize, ChunkData, ChunkEnd, Trailers };

    void connectTo(const QUrl &url);
    void closeTransport();
    void readAvailable();
    // Reads what has come; false once the request has ended.
    bool parse();
    bool headerLine(const QByteArray &line);
    bool headersDone();
    bool takeBody(qint64 most);
    void closedByServer();
    void deadlinePassed();
    // Ends the request at once when no interface of this machine can carry
    // it any more.
    void watchNetwork();
    void complete();
    void fail(RequestFailure why, const QString &detail);
    QByteArray header(const QByteArray &name, bool *several = nullptr) const;

    ContentHandler m_handler;
    ErrorHandler m_errorHandler;
    QPointer<QSslSocket> m_socket;
    QPointer<QTimer> m_timer;
    QPointer<QTimer> m_networkWatch;
    QDeadlineTimer m_deadline;
    qint64 m_timeout = 0;
    QString m_url;
    QUrl m_current;
    qint64 m_maxBytes = 4 * 1024;
    bool m_busy = false;

    // The reply being read.
    Stage m_stage = Stage::StatusLine;
    QByteArray m_in;
    QByteArray m_body;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    qint64 m_headerBytes = 0;
    qint64 m_left = 0;
    qint64 m_received = 0;
    int m_status = 0;
    int m_redirects = 0;
    // Whether the socket of the request under way reached its host.
    bool m_reached = false;
    // What TLS refused, for the journal.
    QString m_tlsErrors;
};

} // namespace update
