#pragma once
// One GET to the maker's web server, answered later on the UI thread. Only
// HTTPS to the built-in host is sent (tests put a local server in its
// place); redirects are followed only to the same server, the transfer has
// a time-out and the body a size limit. TLS checks stay as the system has
// them.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;

namespace update {

// "https://" + the maker's host + "/", or the test server's base address.
QString baseAddress();
// The host of the base address in force.
QString webHost();
// An address on the maker's host as it is reached now: the same path and
// query on the base address in force.
QUrl onServer(const QString &address);
// Tests: every request goes to this base address (plain HTTP allowed);
// an empty URL restores the maker's host.
void setBaseAddressForTesting(const QUrl &base);
// Tests: a transfer time-out in milliseconds in place of the one asked for;
// 0 restores it.
void setTimeoutForTesting(int milliseconds);

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // (connection, URL, HTTP status, content)
    using ContentHandler = std::function<void(HttpConnection &, const QString &, int, const QString &)>;

    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // Sends the request and returns at once. A reply of the server, whatever
    // its status, reaches the content handler; a request that fails (no
    // connection, time-out, refused redirect, an address off the server)
    // reaches nobody. A body over the size limit arrives empty.
    void Send(const QString &method, const QString &url, int timeoutSeconds);

    // The handler may detach itself while it runs.
    void attachContentReceived(ContentHandler handler) { m_handler = std::move(handler); }
    void detachContentReceived() { m_handler = nullptr; }
    bool isContentReceivedAttached() const { return static_cast<bool>(m_handler); }

    void setMaximumBytes(qint64 bytes) { m_maxBytes = bytes; }
    bool isBusy() const { return !m_reply.isNull(); }

private:
    void finished();

    ContentHandler m_handler;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QString m_url;
    qint64 m_maxBytes = 4 * 1024;
    bool m_overflow = false;
};

} // namespace update
