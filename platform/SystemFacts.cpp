/*
 * Gathers facts about the machine and the program's installation: memory size, kernel version,
 * processor model, and the folders for resources, settings and data. Facts are read from the
 * system at each call. When the system gives nothing, the fallbacks are zero, an empty version,
 * false, or a path built without checking.
 */
#include "SystemFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/utsname.h>
#include <unistd.h>

#ifndef SPINACZ_APP_ID
#define SPINACZ_APP_ID "pl.riraza.Spinacz"
#endif

namespace platform {

std::int64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // Either sysconf call failing with -1 or reporting zero gives 0 instead of a negative or
    // meaningless product.
    return pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : 0;
}

VersionTriple parseKernelRelease(const QString &release)
{
    VersionTriple v;
    std::int64_t *fields[3] = {&v.major, &v.minor, &v.patch};
    static const QRegularExpression leadingDigits(QStringLiteral("^(\\d+)"));
    const QStringList parts = release.split(u'.');
    // Fields stop at the first part without leading digits or with text after them:
    // "6.1.0-18-amd64" gives 6.1.0, and "5.x" gives 5.0.0.
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        const auto m = leadingDigits.match(parts[i]);
        if (!m.hasMatch())
            break;
        bool ok = false;
        // Digits too many for a 64-bit number fail the conversion and end parsing there, leaving
        // that field zero.
        const qlonglong n = m.captured(1).toLongLong(&ok);
        if (!ok)
            break;
        *fields[i] = n;
        if (m.capturedLength(1) != parts[i].size())
            break; // "0-18-amd64": the rest is no longer a version number
    }
    return v;
}

VersionTriple kernelVersion()
{
    struct utsname u {};
    if (uname(&u) != 0)
        return {};
    return parseKernelRelease(QString::fromLocal8Bit(u.release));
}

bool cpuIsAppleM1(const QString &cpuinfo)
{
    return cpuinfo.contains(QLatin1String("Apple M1"), Qt::CaseInsensitive);
}

bool cpuIsAppleM1()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString models;
    // Only the processor names count, not flags or other fields.
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        if (line.startsWith(QLatin1String("model name")) || line.startsWith(QLatin1String("Model")))
            models += line;
    }
    return cpuIsAppleM1(models);
}

QString settingsWord()
{
    return QStringLiteral("Preferencje");
}

QString resourcesFolder()
{
    const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Starts from the executable's folder: an install in /usr/bin gives /usr/share/<app
    // id>/Resources. The path is canonicalised when it exists, so symbolic links resolve;
    // otherwise the cleaned path is returned unchecked.
    const QString path = QDir::cleanPath(base + QStringLiteral("/../share/") + QStringLiteral(SPINACZ_APP_ID) +
                                         QStringLiteral("/Resources"));
    const QFileInfo info(path);
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return path;
}

namespace {

// The toolkit takes a relative setting as it is; the rules of the desktop's
// folders say to ignore it, and the default below the home folder holds.
QString programFolderBelow(QStandardPaths::StandardLocation location, QLatin1StringView belowHome)
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + belowHome;
    // The app id is appended after the fallback too, so an empty or relative setting gives, for
    // settings, the home folder's .config/<app id>.
    return base + QStringLiteral("/" SPINACZ_APP_ID);
}

} // namespace

QString userConfigFolder()
{
    return programFolderBelow(QStandardPaths::GenericConfigLocation, QLatin1StringView("/.config"));
}

QString userDataFolder()
{
    return programFolderBelow(QStandardPaths::GenericDataLocation, QLatin1StringView("/.local/share"));
}

} // namespace platform
