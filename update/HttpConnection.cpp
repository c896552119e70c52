/*
 * Sends one GET per request over a QSslSocket and reads the HTTP/1.x reply with its own parser.
 * Send checks the method and address, then connectTo opens the socket, arms the deadline timer and
 * the network watch, and writes the request. readAvailable feeds bytes to parse, which walks the
 * Stage values: whole lines go to headerLine and body bytes to takeBody. headersDone chooses a
 * redirect, the framing or an immediate end from the status and headers; a redirect runs connectTo
 * again under the same deadline. Every request ends in complete or fail, which close the
 * transport, clear m_busy and call one handler.
 */
#include "HttpConnection.h"
#include "HttpConnection_p.h"
#include "PageText.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

#ifndef SPINACZ_WEB_HOST
#error "SPINACZ_WEB_HOST must be defined by the build"
#endif

namespace update {

namespace {

// Test overrides. While these are empty or zero, the code uses the built-in host, the caller's
// timeout, the system's certificate authorities alone and the system's interface list.
QUrl g_testBase;
int g_testTimeout = 0;
QList<QSslCertificate> g_testCertificates;
std::function<std::vector<InterfaceState>()> g_testInterfaces;

// What the socket keeps before this side reads it: the network waits while
// the UI thread is busy.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// How often a request waiting for the server looks whether the system still
// has a network that leads there: a connection attempt over an interface
// taken down meanwhile is never told of it, and would wait its deadline.
constexpr int kNetworkWatchMs = 1000;
// A chunk's size line: sixteen hex digits and a short extension at most.
constexpr qsizetype kMaximumChunkLine = 256;

QUrl base()
{
    if (!g_testBase.isEmpty())
        return g_testBase;
    // The host macro is pasted into the literal at compile time, so the build must define it as a
    // string. The trailing slash gives the base the path "/", which onServer replaces.
    return QUrl(QStringLiteral("https://") + QStringLiteral(SPINACZ_WEB_HOST) + u'/');
}

int defaultPort(const QUrl &url)
{
    // Only https gets 443; any other scheme, including plain http from a test base, gets 80.
    return url.scheme() == u"https" ? 443 : 80;
}

// Requests and redirects go to the base address's server alone, and in the
// program only over HTTPS.
bool onOurServer(const QUrl &url)
{
    const QUrl b = base();
    // A URL that carries a user name or password is refused even when its host matches.
    if (!url.isValid() || url.scheme() != b.scheme() || url.host() != b.host() || !url.userInfo().isEmpty())
        return false;
    return url.port(defaultPort(b)) == b.port(defaultPort(b));
}

bool isDigits(const QByteArray &text)
{
    // An empty text is false, so an empty Content-Length or status code never passes as a number.
    // Signs and spaces fail too.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header name is a token: letters, digits and a few marks, nothing else.
bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// A header value holds no control byte but the tab.
bool isValueCharacter(char c)
{
    // The cast to unsigned makes bytes 0x80 and up count as value characters, for example UTF-8 in
    // a reason phrase. As a signed char they would be negative and fail the >= 0x20 test.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

std::vector<InterfaceState> interfacesNow()
{
    if (g_testInterfaces)
        return g_testInterfaces();
    std::vector<InterfaceState> interfaces;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = i.flags();
        InterfaceState state;
        // An interface counts as up only if it is both up and running, so one switched on but
        // without a link counts as down.
        state.up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        state.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &entry : i.addressEntries())
            state.addresses << entry.ip();
        interfaces.push_back(std::move(state));
    }
    return interfaces;
}

// The address a request goes to, once known: the socket's peer, else the
// host when it is written as an address (or is the machine's own name for
// itself); null while a name is still being looked up.
QHostAddress peerOf(const QAbstractSocket &socket, const QUrl &url)
{
    // The peer address is known only after the socket connects; until then the URL's host is used
    // instead.
    if (!socket.peerAddress().isNull())
        return socket.peerAddress();
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    // A host given as a name yields a null address. interfacesCarry treats a null address as
    // carried, so nothing is judged while the name is still being looked up.
    return QHostAddress(host);
}

} // namespace

bool interfacesCarry(const std::vector<InterfaceState> &interfaces, const QHostAddress &peer)
{
    // With no interface list or no known peer there is no ground to fail on, so the request goes
    // on.
    if (interfaces.empty() || peer.isNull())
        return true;
    const bool toLoopback = peer.isLoopback();
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const InterfaceState &i) {
        if (!i.up || i.loopback != toLoopback)
            return false;
        return toLoopback || std::any_of(i.addresses.begin(), i.addresses.end(),
                                         [&](const QHostAddress &a) { return a.protocol() == peer.protocol(); });
    });
}

void setInterfacesForTesting(std::function<std::vector<InterfaceState>()> interfaces)
{
    g_testInterfaces = std::move(interfaces);
}

QString baseAddress()
{
    return base().toString();
}

QString webHost()
{
    return base().host();
}

QString webAuthority()
{
    return base().authority();
}

QUrl onServer(const QString &address)
{
    const QUrl given(address);
    QUrl url = base();
    url.setPath(given.path());
    url.setQuery(given.query());
    return url;
}

QString failureText(RequestFailure why)
{
    // These are user-facing texts. Unreadable breaks out to the final return, which also covers
    // any value outside the enum.
    switch (why) {
    case RequestFailure::Unreachable:
        return QStringLiteral("Nie można połączyć się z serwerem: brak sieci albo nieznany adres.");
    case RequestFailure::NoAnswer:
        return QStringLiteral("Serwer nie odpowiada.");
    case RequestFailure::NotSecure:
        return QStringLiteral("Połączenie nie jest bezpieczne.");
    case RequestFailure::TooLarge:
        return QStringLiteral("Odpowiedź serwera jest za duża.");
    case RequestFailure::RedirectedAway:
        return QStringLiteral("Serwer przekierował zapytanie pod inny adres, a program go tam nie wysyła.");
    case RequestFailure::Unreadable:
        break;
    }
    return QStringLiteral("Odpowiedź serwera jest nieczytelna.");
}

QString statusText(int status)
{
    return QStringLiteral("Serwer zgłosił błąd (HTTP %1).").arg(status);
}

void setBaseAddressForTesting(const QUrl &b)
{
    g_testBase = b;
}

void setTimeoutForTesting(int milliseconds)
{
    g_testTimeout = milliseconds;
}

void setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates)
{
    g_testCertificates = certificates;
}

RequestFailure failureOfSocketError(QAbstractSocket::SocketError error, bool reached, bool tls)
{
    // tls is checked before reached: the handshake comes after the TCP connection is made, so
    // otherwise a refused certificate would read as NoAnswer.
    if (tls)
        return RequestFailure::NotSecure;
    if (reached)
        return RequestFailure::NoAnswer;
    // A host never reached is told apart from one that does not answer, at
    // once: its name not found, the connection refused, or the system
    // saying that no route or no network leads there (no route to the host
    // or its network, told as a network error; no address of this machine
    // to reach it from, told as an unknown one).
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::UnknownSocketError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        return RequestFailure::Unreachable;
    default:
        return RequestFailure::NoAnswer;
    }
}

std::shared_ptr<HttpConnection> HttpConnection::make()
{
    // Made is private, so only make() can build the tag. Every connection is therefore
    // shared-owned, and weak_from_this in Send and connectTo always yields a usable pointer.
    return std::make_shared<HttpConnection>(Made{});
}

HttpConnection::HttpConnection(Made) {}

HttpConnection::~HttpConnection()
{
    // Disconnects and aborts any socket still open, so a destroyed connection calls neither
    // handler.
    closeTransport();
}

void HttpConnection::Send(const QString &method, const QString &url, int timeoutSeconds)
{
    // A request still under way is dropped silently, with no event for it.
    closeTransport();
    m_url = url;
    m_body.clear();
    m_tlsErrors.clear();
    m_redirects = 0;
    m_busy = true;
    // For example, 30 seconds gives 30000 ms; a positive test timeout replaces the caller's value.
    m_timeout = g_testTimeout > 0 ? g_testTimeout : qint64(timeoutSeconds) * 1000;
    // The deadline starts here and is not reset by redirects, because connectTo only reads its
    // remaining time.
    m_deadline = QDeadlineTimer(m_timeout);
    // In strict mode a malformed address becomes an invalid URL, and onOurServer rejects invalid
    // URLs.
    const QUrl target(url, QUrl::StrictMode);
    if (method != u"GET" || !onOurServer(target)) {
        // Refused here; told as every other end of a request, later.
        const std::weak_ptr<HttpConnection> weak = weak_from_this();
        // The failure is queued so Send returns before the error handler runs. A connection that
        // is destroyed or abandoned before then gets no event. The reason given is NoAnswer.
        QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
            if (const auto self = weak.lock(); self && self->m_busy)
                self->fail(RequestFailure::NoAnswer, QStringLiteral("address off the server, not sent"));
        });
        return;
    }
    connectTo(target);
}

void HttpConnection::abandon()
{
    closeTransport();
    // m_url keeps its value; only m_busy and the buffers decide that nothing is under way.
    m_busy = false;
    m_body.clear();
}

void HttpConnection::connectTo(const QUrl &url)
{
    // Only per-reply state is reset here; m_redirects, m_deadline and m_tlsErrors belong to the
    // whole request and carry across redirects.
    closeTransport();
    m_current = url;
    m_stage = Stage::StatusLine;
    m_in.clear();
    m_headers.clear();
    m_headerBytes = 0;
    m_received = 0;
    m_status = 0;
    m_reached = false;

    const std::weak_ptr<HttpConnection> weak = weak_from_this();
    // The socket has no parent. closeTransport schedules its deletion, and the two timers are its
    // children, so they go with it.
    auto *socket = new QSslSocket;
    m_socket = socket;
    // Once 64 KiB wait unread, the socket stops reading from the network until readAvailable takes
    // some.
    socket->setReadBufferSize(kReadBufferBytes);
    // Every slot holds the connection while it runs: a handler may let go of
    // its last owner.
    const auto guarded = [weak](auto member) {
        // Any signal arguments are ignored. A signal that arrives after complete or fail finds
        // m_busy false and does nothing.
        return [weak, member](auto &&...) {
            if (const auto self = weak.lock(); self && self->m_busy)
                ((*self).*member)();
        };
    };
    QObject::connect(socket, &QSslSocket::readyRead, socket, guarded(&HttpConnection::readAvailable));
    QObject::connect(socket, &QSslSocket::disconnected, socket, guarded(&HttpConnection::closedByServer));
    // Marking the TCP connection as made turns later socket errors into NoAnswer rather than
    // Unreachable.
    QObject::connect(socket, &QSslSocket::connected, socket, [weak] {
        if (const auto self = weak.lock())
            self->m_reached = true;
    });
    // The errors are only recorded, not ignored, so the handshake still fails and errorOccurred
    // reports it with this text attached.
    QObject::connect(socket, &QSslSocket::sslErrors, socket, [weak](const QList<QSslError> &errors) {
        if (const auto self = weak.lock())
            for (const QSslError &e : errors)
                self->m_tlsErrors += (self->m_tlsErrors.isEmpty() ? QString() : QStringLiteral("; ")) + e.errorString();
    });
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [weak, socket](QAbstractSocket::SocketError error) {
        const auto self = weak.lock();
        if (!self || !self->m_busy)
            return;
        // The server closing the connection may be how a reply ends, so it goes to the same path
        // as the disconnected signal.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            self->closedByServer();
            return;
        }
        // Any recorded certificate error marks the failure as a TLS one, whatever error the socket
        // reports last.
        const bool tls = error == QAbstractSocket::SslHandshakeFailedError ||
                         error == QAbstractSocket::SslInternalError || !self->m_tlsErrors.isEmpty();
        QString detail = socket->errorString();
        if (!self->m_tlsErrors.isEmpty())
            detail += QStringLiteral(" (") + self->m_tlsErrors + u')';
        self->fail(failureOfSocketError(error, self->m_reached, tls), detail);
    });

    auto *timer = new QTimer(socket);
    m_timer = timer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, guarded(&HttpConnection::deadlinePassed));
    // The delay is clamped at zero, so an expired deadline fires at once. For example, a 30 s
    // request redirected after 12 s gets a timer of about 18 s.
    timer->start(std::chrono::milliseconds(std::max<qint64>(0, m_deadline.remainingTime())));
    // Looked at first as the event loop comes back, then every second.
    auto *watch = new QTimer(socket);
    m_networkWatch = watch;
    QObject::connect(watch, &QTimer::timeout, socket, guarded(&HttpConnection::watchNetwork));
    watch->start(kNetworkWatchMs);
    QTimer::singleShot(0, socket, guarded(&HttpConnection::watchNetwork));

    const bool tls = url.scheme() == u"https";
    const quint16 port = quint16(url.port(defaultPort(url)));
    if (tls) {
        // The system's default configuration is kept, peer verification included. The test
        // certificates are only added to its trusted authorities.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!g_testCertificates.isEmpty())
            config.addCaCertificates(g_testCertificates);
        socket->setSslConfiguration(config);
        socket->connectToHostEncrypted(url.host(), port);
    } else {
        socket->connectToHost(url.host(), port);
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != defaultPort(url))
        host += ':' + QByteArray::number(url.port());
    // The request is written before the connection is up; the socket holds the bytes until the
    // connection, and any TLS handshake, is made. "Connection: close" makes the server close after
    // its reply, which BodyUntilClose relies on. "identity" matches the encoding check in
    // headersDone.
    socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                  "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

void HttpConnection::closeTransport()
{
    if (QSslSocket *socket = m_socket) {
        // m_socket is cleared first, so a nested call finds nothing to close.
        m_socket = nullptr;
        // All slots are disconnected before abort, so the signals abort itself emits reach no
        // handler.
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        if (m_timer)
            m_timer->stop();
        if (m_networkWatch)
            m_networkWatch->stop();
        socket->abort();
        // The socket is deleted later because this may run inside one of its own signals.
        socket->deleteLater();
    }
}

void HttpConnection::readAvailable()
{
    // The loop stops when the request ends or the socket is replaced by a redirect, since parse
    // then returns false.
    while (m_busy && m_socket && m_socket->bytesAvailable() > 0) {
        const QByteArray piece = m_socket->read(kReadBufferBytes);
        if (piece.isEmpty())
            break;
        // m_received counts every byte read; closedByServer uses it to tell a reply that never
        // began from one cut short.
        m_received += piece.size();
        m_in += piece;
        if (!parse())
            return;
    }
}

bool HttpConnection::parse()
{
    // Returns true when it needs more bytes, and false once the request has ended or moved to a
    // redirect.
    while (m_busy) {
        switch (m_stage) {
        case Stage::StatusLine:
        case Stage::Headers:
        case Stage::Trailers:
        case Stage::ChunkSize: {
            const qsizetype end = m_in.indexOf('\n');
            const bool chunkLine = m_stage == Stage::ChunkSize;
            // Before the newline arrives, the whole buffer counts as the line, so an endless line
            // fails as soon as it passes the limit. For example, 65000 header bytes plus 600
            // unterminated bytes exceeds 65536.
            const qint64 taken = end < 0 ? m_in.size() : end + 1;
            // Chunk-size lines have their own limit and do not add to m_headerBytes; trailer lines
            // do.
            if (chunkLine ? taken > kMaximumChunkLine : m_headerBytes + taken > kMaximumHeaderBytes) {
                fail(RequestFailure::Unreadable,
                     chunkLine ? QStringLiteral("chunk size line too long")
                               : QStringLiteral("headers over %1 bytes").arg(kMaximumHeaderBytes));
                return false;
            }
            if (end < 0)
                return true;
            QByteArray line = m_in.left(end);
            m_in.remove(0, end + 1);
            // A bare LF is accepted as a line end, as well as CRLF.
            if (line.endsWith('\r'))
                line.chop(1);
            if (!chunkLine)
                m_headerBytes += taken;
            if (!headerLine(line))
                return false;
            break;
        }
        case Stage::Body:
            // With Content-Length 0, m_left is 0 on entry, so takeBody(0) takes nothing and the
            // reply completes at once.
            if (!takeBody(m_left))
                return false;
            if (m_left == 0) {
                // Bytes after the stated length stay in m_in and are never read.
                complete();
                return false;
            }
            return true;
        case Stage::BodyUntilClose:
            // Everything is body; the reply can end only in closedByServer.
            return takeBody(m_in.size());
        case Stage::ChunkData:
            if (!takeBody(m_left))
                return false;
            if (m_left > 0)
                return true;
            m_stage = Stage::ChunkEnd;
            break;
        case Stage::ChunkEnd:
            if (m_in.startsWith("\r\n") || m_in.startsWith('\n')) {
                m_in.remove(0, m_in.startsWith('\n') ? 1 : 2);
                m_stage = Stage::ChunkSize;
                break;
            }
            // Waits while nothing or only "\r" has come, since the rest of the line end may still
            // arrive; anything else is an error.
            if (m_in.size() < 2 && (m_in.isEmpty() || m_in.at(0) == '\r'))
                return true;
            fail(RequestFailure::Unreadable, QStringLiteral("chunk not ended by a line end"));
            return false;
        }
    }
    return false;
}

bool HttpConnection::headerLine(const QByteArray &line)
{
    switch (m_stage) {
    case Stage::StatusLine: {
        // "HTTP/1.x NNN reason"
        const QByteArray code = line.mid(9, 3);
        if (!(line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) || !isDigits(code) ||
            (line.size() > 12 && line.at(12) != ' ') || !std::all_of(line.begin(), line.end(), isValueCharacter)) {
            fail(RequestFailure::Unreadable, QStringLiteral("no status line: ") + QString::fromLatin1(line.left(40)));
            return false;
        }
        m_status = code.toInt();
        m_stage = Stage::Headers;
        return true;
    }
    case Stage::Headers:
    case Stage::Trailers: {
        if (line.isEmpty()) {
            if (m_stage == Stage::Headers)
                return headersDone();
            // An empty line in trailers ends a chunked reply.
            complete();
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1);
        // A colon at 0 is an empty name, and no colon also fails. Space before the colon is not a
        // token character, so "Host : x" fails.
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), isTokenCharacter) ||
            !std::all_of(value.begin(), value.end(), isValueCharacter)) {
            fail(RequestFailure::Unreadable, QStringLiteral("malformed header line"));
            return false;
        }
        // Names are lowercased so lookups match any case. Trailer fields are checked but not kept.
        if (m_stage == Stage::Headers)
            m_headers.append({name, value.trimmed()});
        return true;
    }
    case Stage::ChunkSize: {
        // The size line, its extension too, holds no control byte but the
        // tab, as a header line.
        const qsizetype extension = line.indexOf(';');
        const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
        // At most 15 hex digits keeps the value within qint64. For example, "1a;x=y" gives 26
        // bytes.
        bool ok = size.size() <= 15 && !size.isEmpty() && std::all_of(line.begin(), line.end(), isValueCharacter);
        const qint64 bytes = ok ? size.toLongLong(&ok, 16) : 0;
        // The isxdigit pass accepts bare hex digits only, so a sign or prefix that the number
        // conversion might take is rejected.
        if (!ok || bytes < 0 || !std::all_of(size.begin(), size.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            })) {
            fail(RequestFailure::Unreadable, QStringLiteral("malformed chunk size"));
            return false;
        }
        m_left = bytes;
        // A size of 0 is the last chunk; trailers follow up to an empty line.
        m_stage = bytes == 0 ? Stage::Trailers : Stage::ChunkData;
        return true;
    }
    default:
        return true;
    }
}

bool HttpConnection::headersDone()
{
    if (m_status >= 100 && m_status < 200) {
        // An interim reply: the real one follows.
        if (m_status == 101) {
            fail(RequestFailure::Unreadable, QStringLiteral("protocol switch not asked for"));
            return false;
        }
        // m_headerBytes is not reset, so interim replies count toward the header limit.
        m_headers.clear();
        m_stage = Stage::StatusLine;
        return true;
    }
    bool severalLocations = false;
    const QByteArray location = header("location", &severalLocations);
    // A redirect status without a Location header is not followed; it goes on and is delivered as
    // the reply.
    if (m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307 || m_status == 308) {
        if (!location.isEmpty() || severalLocations) {
            const QUrl next = m_current.resolved(QUrl(QString::fromLatin1(location), QUrl::StrictMode));
            QString refused;
            RequestFailure why = RequestFailure::Unreadable;
            if (severalLocations || !next.isValid()) {
                refused = QStringLiteral("malformed redirect");
            } else if (!onOurServer(next)) {
                refused = QStringLiteral("redirect off the server refused: ") + next.toString();
                why = RequestFailure::RedirectedAway;
            } else if (++m_redirects > kMaximumRedirects) {
                refused = QStringLiteral("more than %1 redirects").arg(kMaximumRedirects);
            }
            if (!refused.isEmpty()) {
                fail(why, refused);
                return false;
            }
            connectTo(next);
            // connectTo has already replaced the socket; returning false stops parse from reading
            // the old buffer further.
            return false;
        }
    }
    bool severalEncodings = false;
    const QByteArray encoding = header("content-encoding", &severalEncodings).toLower();
    if (severalEncodings || (!encoding.isEmpty() && encoding != "identity")) {
        fail(RequestFailure::Unreadable, QStringLiteral("encoded body not asked for"));
        return false;
    }
    bool severalTransfers = false, severalLengths = false;
    const QByteArray transfer = header("transfer-encoding", &severalTransfers).toLower();
    const QByteArray length = header("content-length", &severalLengths);
    // 204 and 304 replies have no body, so they complete here whatever their length headers say.
    if (m_status == 204 || m_status == 304) {
        complete();
        return false;
    }
    if (!transfer.isEmpty() || severalTransfers) {
        // Only a single "chunked" is accepted, and never together with Content-Length.
        if (severalTransfers || transfer != "chunked" || !length.isEmpty() || severalLengths) {
            fail(RequestFailure::Unreadable, QStringLiteral("unknown framing: ") + QString::fromLatin1(transfer));
            return false;
        }
        m_stage = Stage::ChunkSize;
        return true;
    }
    if (!length.isEmpty() || severalLengths) {
        // At most 15 digits keeps toLongLong within qint64.
        if (severalLengths || !isDigits(length) || length.size() > 15) {
            fail(RequestFailure::Unreadable, QStringLiteral("malformed length"));
            return false;
        }
        m_left = length.toLongLong();
        // A stated length over the limit fails before any body byte is read.
        if (m_left > m_maxBytes) {
            fail(RequestFailure::TooLarge, QStringLiteral("body over %1 bytes").arg(m_maxBytes));
            return false;
        }
        m_stage = Stage::Body;
        return true;
    }
    // Without a length or chunking, the body runs until the server closes.
    m_stage = Stage::BodyUntilClose;
    return true;
}

bool HttpConnection::takeBody(qint64 most)
{
    const qint64 n = std::min<qint64>(most, m_in.size());
    m_body += m_in.left(n);
    m_in.remove(0, n);
    if (m_stage != Stage::BodyUntilClose)
        m_left -= n;
    // The limit applies to the whole body, across all chunks. With the default 4096, two 3000-byte
    // chunks fail on the second.
    if (m_body.size() > m_maxBytes) {
        fail(RequestFailure::TooLarge, QStringLiteral("body over %1 bytes").arg(m_maxBytes));
        return false;
    }
    return true;
}

void HttpConnection::closedByServer()
{
    // What came before the close is read first.
    readAvailable();
    // This runs twice when both the disconnected signal and the remote-close error arrive. The
    // second call finds m_busy false and does nothing.
    if (!m_busy)
        return;
    if (m_stage == Stage::BodyUntilClose) {
        complete();
        return;
    }
    // A close in Body or in a chunk stage with data already received counts as a cut reply.
    if (m_received == 0)
        fail(RequestFailure::NoAnswer, QStringLiteral("connection closed without a reply"));
    else
        fail(RequestFailure::Unreadable, QStringLiteral("reply cut short"));
}

void HttpConnection::deadlinePassed()
{
    // One deadline covers the whole request, from Send through every redirect to the last byte.
    fail(RequestFailure::NoAnswer, QStringLiteral("no whole reply within %1 ms").arg(m_timeout));
}

void HttpConnection::watchNetwork()
{
    // Once the transport is closed there is nothing to watch.
    if (!m_socket)
        return;
    const QHostAddress peer = peerOf(*m_socket, m_current);
    if (interfacesCarry(interfacesNow(), peer))
        return;
    fail(RequestFailure::Unreachable, QStringLiteral("no network interface up that leads to %1").arg(peer.toString()));
}

// Returns the last value. *several is only ever set, never cleared, so callers start it at false.
// "5" twice gives "5" without a flag; "5" then "6" sets it.
QByteArray HttpConnection::header(const QByteArray &name, bool *several) const
{
    QByteArray value;
    int count = 0;
    for (const auto &[n, v] : m_headers) {
        if (n != name)
            continue;
        // Repeated with the same value, it is one header.
        if (count > 0 && v != value && several)
            *several = true;
        value = v;
        ++count;
    }
    return value;
}

void HttpConnection::complete()
{
    bool severalTypes = false;
    const QByteArray type = header("content-type", &severalTypes);
    // Conflicting Content-Type values, or a body that cannot be read as text in its charset, end
    // the request as Unreadable.
    const std::optional<QString> text = severalTypes ? std::nullopt : bodyText(m_body, type);
    if (!text) {
        fail(RequestFailure::Unreadable, QStringLiteral("body not readable as text in its charset: ") +
                                             QString::fromLatin1(charsetOf(type).left(64)));
        return;
    }
    // The transport is closed and m_busy cleared before the handler runs, so the handler may call
    // Send again.
    closeTransport();
    m_busy = false;
    const QString content = *text;
    m_body.clear();
    m_in.clear();
    // A copy: the handler may detach itself, and with it this connection's
    // last owner, while it runs.
    const ContentHandler handler = m_handler;
    if (handler)
        handler(*this, m_url, m_status, content);
}

void HttpConnection::fail(RequestFailure why, const QString &detail)
{
    closeTransport();
    m_busy = false;
    m_body.clear();
    m_in.clear();
    // A copy, as in complete: the handler may detach itself, and with it this connection's last
    // owner, while it runs.
    const ErrorHandler handler = m_errorHandler;
    if (handler)
        handler(*this, m_url, why, detail);
}

} // namespace update
