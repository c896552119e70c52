/*
 * Routes each message through one replaceable sink kept in a function-local shared pointer; the
 * default sink opens syslog only on its first write, with the process id, and logs the message's
 * UTF-8 at notice level.
 */
#include "SystemLog.h"

#include <QCoreApplication>
#include <syslog.h>

#include <mutex>

namespace platform {
namespace {

class SyslogSink : public SystemLogSink {
public:
    void write(const QString &message) override
    {
        std::call_once(m_opened, [] {
            // openlog keeps the pointer: the identity must live for the process.
            static const QByteArray ident = QByteArrayLiteral("spinacz");
            openlog(ident.constData(), LOG_PID, LOG_USER);
        });
        const QByteArray utf8 = message.toUtf8();
        ::syslog(LOG_NOTICE, "%s", utf8.constData());
    }

private:
    std::once_flag m_opened;
};

std::shared_ptr<SystemLogSink> &currentSink()
{
    static std::shared_ptr<SystemLogSink> sink = std::make_shared<SyslogSink>();
    return sink;
}

} // namespace

void systemLog(const QString &message)
{
    currentSink()->write(message);
}

std::shared_ptr<SystemLogSink> setSystemLogSink(std::shared_ptr<SystemLogSink> sink)
{
    auto previous = currentSink();
    // A null argument gets a fresh syslog sink, so currentSink never holds null and systemLog need
    // not check it.
    currentSink() = sink ? std::move(sink) : std::make_shared<SyslogSink>();
    return previous;
}

} // namespace platform
