#include "PrefStore.h"

#include "platform/SystemFacts.h"
#include "platform/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

QString preferencesPath()
{
    return platform::userConfigFolder() + QStringLiteral("/preferences.json");
}

// ---------------------------------------------------------------- JSON file

namespace {

QString errnoText(const char *what, int err)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// Makes the folder and those above it that are missing; 0, or the errno of
// the step that failed: ENOTDIR where a plain file stands in a folder's
// place, ENOENT where a link leads to a folder that is not there.
int makeFolders(const QByteArray &folder)
{
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = folder.indexOf('/', from);
        const QByteArray step = slash < 0 ? folder : folder.left(slash);
        if (!step.isEmpty() && ::mkdir(step.constData(), 0777) != 0) {
            const int err = errno;
            if (err != EEXIST)
                return err;
            struct stat st {};
            if (::stat(step.constData(), &st) != 0)
                return errno;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
        }
        if (slash < 0)
            return 0;
        from = slash + 1;
    }
}

// Only a JSON string counts as a stored text.
std::optional<QString> textIn(const QJsonObject &values, const QString &key)
{
    const QJsonValue v = values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// The file a path finally names once every symbolic link on the way is
// followed; the path itself when it is no link. A chain longer than the
// system's own limit is refused (error ELOOP) with an empty result.
QByteArray linkTarget(const QByteArray &path)
{
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.constData(), buffer, sizeof buffer);
        if (n < 0 || n == static_cast<ssize_t>(sizeof buffer))
            return current;
        QByteArray next(buffer, n);
        if (!next.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            next = (slash < 0 ? QByteArray() : current.left(slash + 1)) + next;
        }
        current = next;
    }
    errno = ELOOP;
    return {};
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The temporary file of a save is the file's name followed by this and six
// random characters; nothing else in the folder is ever taken for one.
constexpr char kTemporaryMark[] = ".saving-";

// A save holds a lock on its temporary file until the rename is done, so an
// unlocked one belongs to a save that died. Those of this file go.
void removeStaleTemporaries(const QByteArray &target)
{
    const QString path = QFile::decodeName(target);
    const QFileInfo info(path);
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                  QRegularExpression::escape(QLatin1String(kTemporaryMark)) +
                                  QStringLiteral("[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray candidate = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(candidate.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(candidate.constData(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino)
            ::unlink(candidate.constData());
        ::close(fd);
    }
}

// A new temporary file beside the target, locked for the save; -1 with errno
// on failure. The lock is taken once the file has its name, so a save of
// another process may clean it away in between: then a new one is made. On
// a file system without locks the save goes on unlocked.
int lockedTemporary(const QByteArray &target, QByteArray &name)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        name = target + kTemporaryMark + QByteArrayLiteral("XXXXXX");
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX) != 0)
            return fd;
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) != 0 ||
            (::lstat(name.constData(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino))
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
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

JsonFileBackend::JsonFileBackend(QString path) : m_path(std::move(path))
{
    load();
}

void JsonFileBackend::load()
{
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // Nothing there yet (a folder on the way may even be a plain file):
        // a first start.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        unreadable(errnoText("stat", errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        unreadable(QStringLiteral("not a regular file"));
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable(file.errorString());
        return;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        unreadable(file.errorString());
        return;
    }
    file.close();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &err);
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

void JsonFileBackend::unreadable(const QString &reason)
{
    m_problem = OpenProblem{OpenProblem::Kind::Unreadable, m_path, QString()};
    platform::systemLog(QStringLiteral("Nie udało się odczytać pliku preferencji %1 (%2); zostawiam go bez zmian "
                                       "i do końca pracy używam ustawień domyślnych.")
                            .arg(m_path, reason));
}

// The damaged file itself moves, also when the preferences file is a link to
// it: the link stays, and the next save writes a new file where it leads.
void JsonFileBackend::moveAside(const QString &reason)
{
    const QByteArray resolved = linkTarget(QFile::encodeName(m_path));
    if (resolved.isEmpty()) {
        unreadable(reason + QStringLiteral("; ") + errnoText("symbolic links", errno));
        return;
    }
    const QString damaged = QFile::decodeName(resolved);
    const QString stem = damaged + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    // QFile::rename never replaces an existing file, so earlier copies stay.
    for (int n = 2; !QFile::rename(damaged, target); ++n) {
        if (n > 100 || !QFile::exists(damaged)) {
            // Left where it is, it must not be written over either.
            unreadable(reason + QStringLiteral("; it could not be moved aside"));
            return;
        }
        target = stem + QLatin1Char('-') + QString::number(n);
    }
    m_problem = OpenProblem{OpenProblem::Kind::MovedAside, m_path, target};
    platform::systemLog(
        QStringLiteral(
            "Plik preferencji %1 jest uszkodzony (%2), odkładam go jako %3 i zaczynam od ustawień domyślnych.")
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

CommitFailure failureOfErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return CommitFailure::NoSpace;
    case EACCES:
    case EPERM:
        return CommitFailure::NoPermission;
    case EROFS:
        return CommitFailure::ReadOnly;
    case ENOTDIR:
    case EEXIST:
    case EISDIR:
        return CommitFailure::NotAFolder;
    case ENOENT:
        return CommitFailure::NoFolder;
    default:
        return CommitFailure::Other;
    }
}

bool JsonFileBackend::fail(CommitFailure failure, const QString &error)
{
    m_failure = failure;
    m_error = error;
    return false;
}

bool JsonFileBackend::commit()
{
    if (m_problem && m_problem->kind == OpenProblem::Kind::Unreadable)
        return fail(CommitFailure::Unreadable, QStringLiteral("the file could not be read and is left as it is"));
    const QByteArray data = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    const QString ownFolder = QFileInfo(m_path).absolutePath();
    if (const int err = makeFolders(QFile::encodeName(ownFolder)))
        return fail(failureOfErrno(err), errnoText("cannot create the folder", err) + QStringLiteral(": ") + ownFolder);
    // Through a link the new file takes the place of the one it leads to, in
    // that file's folder: the link itself stays.
    const QByteArray target = linkTarget(QFile::encodeName(m_path));
    if (target.isEmpty()) {
        const int err = errno;
        return fail(failureOfErrno(err), errnoText("symbolic links", err));
    }
    removeStaleTemporaries(target);
    QByteArray temp;
    const int fd = lockedTemporary(target, temp);
    if (fd < 0) {
        const int err = errno;
        return fail(failureOfErrno(err), errnoText("mkstemp", err));
    }
    const char *failed = nullptr;
    int err = 0;
    if (!writeAll(fd, data))
        failed = "write";
    else if (::fsync(fd) != 0)
        failed = "fsync";
    else if (::rename(temp.constData(), target.constData()) != 0)
        failed = "rename";
    if (failed) {
        err = errno;
        ::unlink(temp.constData());
    }
    // Closed only now: the lock marks the temporary file as in use until it
    // has taken the file's place. Its content is already synchronised.
    ::close(fd);
    if (failed)
        return fail(failureOfErrno(err), errnoText(failed, err));
    m_committed = m_values;
    // The rename itself is durable only once the folder is synchronised.
    const int dirFd = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
        const int dirErr = errno;
        ::close(dirFd);
        if (!synced)
            return fail(failureOfErrno(dirErr), errnoText("fsync of the folder", dirErr));
    }
    m_error.clear();
    m_failure = CommitFailure::None;
    return true;
}

} // namespace store
