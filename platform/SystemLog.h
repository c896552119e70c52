#pragma once
// The system log (syslog, read by journald). Messages are always passed as an
// argument of a fixed "%s" format, never as the format itself.
#include <QString>
#include <memory>

namespace platform {

class SystemLogSink {
public:
    virtual ~SystemLogSink() = default;
    virtual void write(const QString &message) = 0;
};

// Writes one line to the system log through the current sink.
void systemLog(const QString &message);

// Replaces the sink (tests record the lines); nullptr restores syslog.
// Returns the previous sink.
std::shared_ptr<SystemLogSink> setSystemLogSink(std::shared_ptr<SystemLogSink> sink);

// A sink that keeps the lines in memory, for tests.
class RecordingSystemLog : public SystemLogSink {
public:
    void write(const QString &message) override { lines.push_back(message); }
    std::vector<QString> lines;
};

} // namespace platform
