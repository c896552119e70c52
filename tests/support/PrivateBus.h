#pragma once
// A session bus daemon of its own for as long as the object lives, so tests
// that claim the program's bus name never meet one another. It starts no
// service by activation. The daemon is started with posix_spawn, not
// QProcess: ThreadSanitizer follows the tests that use it, and loses the
// test's own lock history after the way QProcess starts a child.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class PrivateBus {
public:
    PrivateBus()
    {
        const QByteArray daemon = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     m_dir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                     // The limits of a session bus, not the daemon's own
                     // lower ones: messages up to the protocol's 128 MiB, and
                     // many calls and callers at once.
                     "<limit name=\"max_incoming_bytes\">1000000000</limit>"
                     "<limit name=\"max_outgoing_bytes\">1000000000</limit>"
                     "<limit name=\"max_message_size\">1000000000</limit>"
                     "<limit name=\"max_replies_per_connection\">50000</limit>"
                     "<limit name=\"max_completed_connections\">100000</limit>"
                     "<limit name=\"max_connections_per_user\">100000</limit>"
                     "</busconfig>\n");
        config.close();

        // The daemon prints its address on its standard output, a pipe here.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        QByteArray configOption = "--config-file=" + QFile::encodeName(config.fileName());
        char nofork[] = "--nofork";
        char printAddress[] = "--print-address=1";
        QByteArray program = daemon;
        char *argv[] = {program.data(), configOption.data(), nofork, printAddress, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const bool started = posix_spawn(&m_pid, daemon.constData(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (!started) {
            m_pid = -1;
            ::close(out[0]);
            return;
        }
        QByteArray line;
        const QDeadlineTimer deadline(10000);
        while (!line.contains('\n') && !deadline.hasExpired()) {
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, n);
        }
        ::close(out[0]);
        if (line.contains('\n'))
            m_address = QString::fromUtf8(line.left(line.indexOf('\n')).trimmed());
    }
    ~PrivateBus()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        const QDeadlineTimer deadline(5000);
        while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                break;
            }
            ::usleep(10000);
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Empty when the daemon could not be started.
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_address;
};
