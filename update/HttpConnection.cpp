#include "HttpConnection.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#ifndef SPINACZ_WEB_HOST
#error "SPINACZ_WEB_HOST must be defined by the build"
#endif

namespace update {

namespace {

QUrl g_testBase;
int g_testTimeout = 0;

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

// A reply counts as the server's answer when it carries an HTTP status and
// failed, if at all, only by that status.
bool isServerAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int e = reply.error();
    return e == QNetworkReply::NoError || (e >= 201 && e <= 299) || (e >= 401 && e <= 499);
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
    m_overflow = false;
    const QUrl target(url, QUrl::StrictMode);
    if (method != u"GET" || !onOurServer(target))
        return;

    QNetworkRequest request(target);
    request.setTransferTimeout(g_testTimeout > 0 ? g_testTimeout : timeoutSeconds * 1000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = manager()->get(request);
    m_reply = reply;

    const std::weak_ptr<HttpConnection> weak = weak_from_this();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &next) {
        if (onOurServer(next))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, weak, reply] {
        const auto self = weak.lock();
        if (!self || m_overflow)
            return;
        m_body += reply->read(m_maxBytes + 1 - m_body.size());
        if (m_body.size() > m_maxBytes) {
            m_overflow = true;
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
    const bool answered = m_overflow ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                                     : isServerAnswer(*reply);
    if (!answered)
        return;
    if (!m_overflow) {
        m_body += reply->read(m_maxBytes + 1 - m_body.size());
        if (m_body.size() > m_maxBytes)
            m_body.clear();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QStringDecoder decode(QStringConverter::encodingForHtml(m_body).value_or(QStringConverter::Utf8));
    const QString content = decode(m_body);
    m_body.clear();
    // A copy: the handler may detach itself, and with it this connection's
    // last owner, while it runs.
    const ContentHandler handler = m_handler;
    if (handler)
        handler(*this, m_url, status, content);
}

} // namespace update
