#include "HttpConnection.h"
#include "HttpConnection_p.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>

#ifndef SPINACZ_WEB_HOST
#error "SPINACZ_WEB_HOST must be defined by the build"
#endif

namespace update {

namespace {

QUrl g_testBase;
int g_testTimeout = 0;
QList<QSslCertificate> g_testCertificates;

QUrl base()
{
    if (!g_testBase.isEmpty())
        return g_testBase;
    return QUrl(QStringLiteral("https://") + QStringLiteral(SPINACZ_WEB_HOST) + u'/');
}

// Requests and redirects go to the base address's server alone, and in the
// program only over HTTPS.
bool onOurServer(const QUrl &url)
{
    const QUrl b = base();
    if (!url.isValid() || url.scheme() != b.scheme() || url.host() != b.host() || !url.userInfo().isEmpty())
        return false;
    const int defaultPort = b.scheme() == u"https" ? 443 : 80;
    return url.port(defaultPort) == b.port(defaultPort);
}

QNetworkAccessManager *manager()
{
    static QPointer<QNetworkAccessManager> m;
    if (!m)
        m = new QNetworkAccessManager(QCoreApplication::instance());
    return m;
}

// Errors of the network layer, below any HTTP status: the connection, the
// time-out, TLS, a proxy.
bool isTransportError(QNetworkReply::NetworkError e)
{
    return e != QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied;
}

} // namespace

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

HttpConnection::HttpConnection() = default;

HttpConnection::~HttpConnection()
{
    if (m_reply) {
        QObject::disconnect(m_reply, nullptr, nullptr, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void HttpConnection::Send(const QString &method, const QString &url, int timeoutSeconds)
{
    m_url = url;
    m_body.clear();
    m_stopped = false;
    m_stopDetail.clear();
    m_tlsErrors.clear();
    m_busy = true;
    const std::weak_ptr<HttpConnection> weak = weak_from_this();
    const QUrl target(url, QUrl::StrictMode);
    if (method != u"GET" || !onOurServer(target)) {
        // Refused here; told as every other end of a request, later.
        QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
            if (const auto self = weak.lock()) {
                self->m_busy = false;
                self->fail(RequestFailure::NoAnswer, QStringLiteral("address off the server, not sent"));
            }
        });
        return;
    }

    QNetworkRequest request(target);
    request.setTransferTimeout(g_testTimeout > 0 ? g_testTimeout : timeoutSeconds * 1000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    if (!g_testCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(g_testCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = manager()->get(request);
    m_reply = reply;

    QObject::connect(reply, &QNetworkReply::redirected, reply, [this, weak, reply](const QUrl &next) {
        if (onOurServer(next)) {
            emit reply->redirectAllowed();
            return;
        }
        if (const auto self = weak.lock()) {
            m_stopped = true;
            m_stopReason = RequestFailure::Unreadable;
            m_stopDetail = QStringLiteral("redirect off the server refused: ") + next.toString();
        }
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, weak](const QList<QSslError> &errors) {
        const auto self = weak.lock();
        if (!self)
            return;
        for (const QSslError &e : errors)
            m_tlsErrors += (m_tlsErrors.isEmpty() ? QString() : QStringLiteral("; ")) + e.errorString();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, weak, reply] {
        const auto self = weak.lock();
        if (!self || m_stopped)
            return;
        m_body += reply->read(m_maxBytes + 1 - m_body.size());
        if (m_body.size() > m_maxBytes) {
            m_stopped = true;
            m_stopReason = RequestFailure::Unreadable;
            m_stopDetail = QStringLiteral("body over %1 bytes").arg(m_maxBytes);
            m_body.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, weak] {
        if (const auto self = weak.lock())
            finished();
    });
}

void HttpConnection::finished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    m_busy = false;
    if (m_stopped) {
        m_body.clear();
        fail(m_stopReason, m_stopDetail);
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(error)) {
        m_body.clear();
        const bool tls = error == QNetworkReply::SslHandshakeFailedError || !m_tlsErrors.isEmpty();
        QString detail = reply->errorString();
        if (!m_tlsErrors.isEmpty())
            detail += QStringLiteral(" (") + m_tlsErrors + u')';
        fail(tls ? RequestFailure::NotSecure : RequestFailure::NoAnswer, detail);
        return;
    }
    if (!status.isValid()) {
        m_body.clear();
        fail(RequestFailure::Unreadable, reply->errorString());
        return;
    }
    m_body += reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes) {
        m_body.clear();
        fail(RequestFailure::Unreadable, QStringLiteral("body over %1 bytes").arg(m_maxBytes));
        return;
    }
    QStringDecoder decode(QStringConverter::encodingForHtml(m_body).value_or(QStringConverter::Utf8));
    const QString content = decode(m_body);
    m_body.clear();
    // A copy: the handler may detach itself, and with it this connection's
    // last owner, while it runs.
    const ContentHandler handler = m_handler;
    if (handler)
        handler(*this, m_url, status.toInt(), content);
}

void HttpConnection::fail(RequestFailure why, const QString &detail)
{
    const ErrorHandler handler = m_errorHandler;
    if (handler)
        handler(*this, m_url, why, detail);
}

} // namespace update
