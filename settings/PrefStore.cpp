#include "PrefStore.h"

#include "platform/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace store {

QString preferencesPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/" SPINACZ_APP_ID "/preferences.json");
}

// ---------------------------------------------------------------- JSON file

namespace {

QString errnoText(const char *what, int err)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// Only a JSON string counts as a stored text.
std::optional<QString> textIn(const QJsonObject &values, const QString &key)
{
    const QJsonValue v = values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

JsonFileBackend::JsonFileBackend(QString path)
    : m_path(std::move(path))
{
    load();
}

void JsonFileBackend::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(file.errorString());
        return;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    file.close();
    if (err.error != QJsonParseError::NoError) {
        moveAside(err.errorString());
        return;
    }
    if (!doc.isObject()) {
        moveAside(QStringLiteral("not a JSON object"));
        return;
    }
    m_values = doc.object();
    m_committed = m_values;
}

void JsonFileBackend::moveAside(const QString &reason)
{
    const QString stem = m_path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    // QFile::rename never replaces an existing file, so earlier copies stay.
    for (int n = 2; !QFile::rename(m_path, target); ++n) {
        if (n > 100 || !QFile::exists(m_path)) {
            platform::systemLog(QStringLiteral("Plik preferencji %1 jest uszkodzony (%2) i nie udało się go odłożyć; zaczynam od ustawień domyślnych.")
                                    .arg(m_path, reason));
            return;
        }
        target = stem + QLatin1Char('-') + QString::number(n);
    }
    platform::systemLog(QStringLiteral("Plik preferencji %1 jest uszkodzony (%2), odkładam go jako %3 i zaczynam od ustawień domyślnych.")
                            .arg(m_path, reason, target));
}

std::optional<QString> JsonFileBackend::text(const QString &key)
{
    return textIn(m_values, key);
}

void JsonFileBackend::set(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

void JsonFileBackend::discardPending()
{
    m_values = m_committed;
}

bool JsonFileBackend::commit()
{
    const QByteArray data = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    QByteArray temp = QFile::encodeName(m_path) + QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        m_error = errnoText("mkstemp", errno);
        return false;
    }
    const char *failed = nullptr;
    int err = 0;
    if (!writeAll(fd, data))
        failed = "write";
    else if (::fsync(fd) != 0)
        failed = "fsync";
    if (failed)
        err = errno;
    if (::close(fd) != 0 && !failed) {
        failed = "close";
        err = errno;
    }
    if (!failed && ::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        failed = "rename";
        err = errno;
    }
    if (failed) {
        m_error = errnoText(failed, err);
        ::unlink(temp.constData());
        return false;
    }
    m_committed = m_values;
    // The rename itself is durable only once the folder is synchronised.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
        const int dirErr = errno;
        ::close(dirFd);
        if (!synced) {
            m_error = errnoText("fsync of the folder", dirErr);
            return false;
        }
    }
    m_error.clear();
    return true;
}

// ---------------------------------------------------------------- memory

std::optional<QString> MemoryBackend::text(const QString &key)
{
    reads << key;
    return textIn(values, key);
}

void MemoryBackend::set(const QString &key, const QString &value)
{
    sets.emplace_back(key, value);
    values.insert(key, value);
}

bool MemoryBackend::commit()
{
    ++commits;
    if (failCommits.count(commits)) {
        error = QStringLiteral("injected failure of commit ") + QString::number(commits);
        return false;
    }
    committed = values;
    return true;
}

void MemoryBackend::put(const QString &key, const QJsonValue &value)
{
    values.insert(key, value);
    committed.insert(key, value);
}

} // namespace store
