/*
 * Loads the program's pictures and its one sound from the resources folder, or from a test folder
 * when one is set, into a process-wide cache that a post routine empties as the application shuts
 * down. Each picture getter goes through picture(), which opens the file on first use. ikonaFor
 * picks between the two icon pictures and scales the choice to the screen's device pixels.
 * setFolderForTesting clears the whole cache before switching folders.
 */
#include "Pictures.h"

#include "settings/GEMDOS.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

struct Cache {
    QHash<QString, QPixmap> pictures;
    bool soundLoaded = false;
    std::shared_ptr<Sound> permaSound;
    QString folderForTesting;
};

Cache &cache()
{
    static Cache c;
    // The lambda runs only on the first call of cache(), so the post routine is registered once.
    static const bool dropWithApplication = [] {
        // Pixmaps and sounds go before the application does.
        qAddPostRoutine([] { cache() = Cache{}; });
        return true;
    }();
    Q_UNUSED(dropWithApplication);
    return c;
}

QString folder()
{
    const QString &testing = cache().folderForTesting;
    return testing.isEmpty() ? GEMDOS::Resources() : testing;
}

QPixmap picture(const QString &name)
{
    // operator[] inserts a null pixmap for a new name, so a failed load stays null and is tried
    // again on the next call.
    QPixmap &cached = cache().pictures[name];
    if (cached.isNull())
        cached = QPixmap(folder() + u'/' + pictures::fileName(name));
    return cached;
}

} // namespace

Sound::Sound(const QString &path) : m_path(path), m_effect(std::make_unique<QSoundEffect>())
{
    m_effect->setSource(QUrl::fromLocalFile(path));
}

Sound::~Sound() = default;

void Sound::setVolume(int volume)
{
    // Example: 150 clamps to 100 and gives 1.0; 40 gives 0.4.
    m_effect->setVolume(std::clamp(volume, 0, 100) / 100.0);
}

void Sound::play()
{
    m_effect->play();
}

QPixmap ikona()
{
    return picture(QStringLiteral("ikona.png"));
}
QPixmap ikona_small()
{
    return picture(QStringLiteral("ikona_small"));
}
QPixmap tmpNSAddFake()
{
    return picture(QStringLiteral("tmpNSAddFake"));
}
QPixmap tmpNSRemoveFake()
{
    return picture(QStringLiteral("tmpNSRemoveFake"));
}
QPixmap icon_doit()
{
    return picture(QStringLiteral("icon_doit"));
}
QPixmap icon_x()
{
    return picture(QStringLiteral("icon_x"));
}
QPixmap helpHome()
{
    return picture(QStringLiteral("helpHome"));
}
QPixmap helpForward()
{
    return picture(QStringLiteral("helpForward"));
}
QPixmap helpBack()
{
    return picture(QStringLiteral("helpBack"));
}

QPixmap ikonaFor(QSize place, qreal scale)
{
    scale = std::max<qreal>(scale, 1);
    // Example: a 16×16 place at scale 1.5 needs 24×24; ceil rounds up so the picture never falls
    // short.
    const QSize needed(int(std::ceil(place.width() * scale)), int(std::ceil(place.height() * scale)));
    QPixmap source;
    // The loop stops at the first picture that covers the place; when none does, source ends as
    // the last non-null one.
    for (const QPixmap &candidate : {ikona_small(), ikona()}) {
        if (candidate.isNull())
            continue;
        source = candidate;
        if (candidate.width() >= needed.width() && candidate.height() >= needed.height())
            break;
    }
    // An empty or negative size returns the picture unscaled.
    if (source.isNull() || needed.isEmpty())
        return source;
    QPixmap fitted = source.scaled(needed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(scale);
    return fitted;
}

std::shared_ptr<Sound> snd_nowa()
{
    Cache &c = cache();
    if (c.soundLoaded)
        return c.permaSound;
    // Set before the file check, so a missing sound is logged once and never looked for again.
    c.soundLoaded = true;
    const QFileInfo file(QDir(folder()).filePath(QStringLiteral("snd_nowa.wav")));
    // A missing sound is no failure: the news comes without it.
    if (!file.isFile() || !file.isReadable()) {
        GEMDOS::DebugLog(QStringLiteral("brak dźwięku: ") + file.filePath());
        return c.permaSound;
    }
    c.permaSound = std::make_shared<Sound>(file.canonicalFilePath());
    return c.permaSound;
}

namespace pictures {

QString fileName(const QString &name)
{
    // "ikona.png" is kept as it is; "helpHome" becomes "helpHome.png".
    return name.contains(u'.') ? name : name + QStringLiteral(".png");
}

void setFolderForTesting(const QString &folder)
{
    cache() = Cache{};
    cache().folderForTesting = folder;
}

} // namespace pictures
