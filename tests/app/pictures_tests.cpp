/*
 * Checks how pictures and the sound are found and kept. Each fixture test points
 * pictures::setFolderForTesting at a fresh temporary folder, writes files into it, and then calls
 * the accessors. The accessors should look again while a picture is missing and keep it once it is
 * found, and ikonaFor should pick a source large enough for the place and the screen scale. The
 * last test reads the folder the build writes the resources into.
 */
#include "app/Pictures.h"

#include "settings/GEMDOS.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Pictures : public ::testing::Test {
protected:
    void SetUp() override { pictures::setFolderForTesting(dir.path()); }
    void TearDown() override { pictures::setFolderForTesting(QString()); }

    void put(const QString &fileName)
    {
        // The content does not matter, only that a PNG loads, so 4x4 red is enough.
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(dir.filePath(fileName), "PNG"));
    }
    QTemporaryDir dir;
};

// Each null answer is expected to trigger a new look until the file exists; after that, the loaded
// pixmap stands even when the file is deleted.
TEST_F(Pictures, MissingPictureIsLookedForAgainThenKept)
{
    EXPECT_TRUE(helpHome().isNull());
    EXPECT_TRUE(helpHome().isNull());
    put(QStringLiteral("helpHome.png"));
    const QPixmap first = helpHome();
    ASSERT_FALSE(first.isNull());
    QFile::remove(dir.filePath(QStringLiteral("helpHome.png")));
    EXPECT_EQ(helpHome().cacheKey(), first.cacheKey()) << "kept, not opened again";
}

TEST_F(Pictures, NamesResolveToFiles)
{
    EXPECT_EQ(pictures::fileName(QStringLiteral("ikona.png")), QStringLiteral("ikona.png"));
    // ".png" is expected to be added only when the name does not already end with it.
    EXPECT_EQ(pictures::fileName(QStringLiteral("icon_x")), QStringLiteral("icon_x.png"));
    put(QStringLiteral("ikona.png"));
    put(QStringLiteral("ikona_small.png"));
    EXPECT_FALSE(ikona().isNull());
    EXPECT_FALSE(ikona_small().isNull());
    EXPECT_TRUE(icon_doit().isNull());
}

// The About window's 65 px canvas and the like: the picture comes from a
// source with at least as many pixels as the place has on the screen, and
// carries the screen's scale, so a 2x screen shows it sharp, not stretched.
TEST_F(Pictures, IkonaForAPlaceComesFromASourceLargeEnoughForTheScale)
{
    const auto save = [this](const char *name, int size, Qt::GlobalColor colour) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name)), "PNG"));
    };
    EXPECT_TRUE(ikonaFor(QSize(65, 65), 2).isNull()) << "no picture at all";
    save("ikona_small.png", 64, Qt::red);
    save("ikona.png", 256, Qt::blue);
    // As in SoundIsLookedForOnce, the folder is set again so that the look made before the files
    // existed does not stand.
    pictures::setFolderForTesting(dir.path());
    struct Case {
        QSize place;
        qreal scale;
        QSize pixels;
        QColor from;
    };
    // Pixels are the place times the scale. For example, 30 at scale 2 needs 60, which the 64 px
    // red source covers. 65 at 1.5 needs 97.5, so 98, which only the blue 256 px source covers. A
    // scale of 0 counts as 1.
    const Case cases[] = {
        {{64, 64}, 1, {64, 64}, Qt::red},    {{30, 30}, 2, {60, 60}, Qt::red},    {{65, 65}, 1, {65, 65}, Qt::blue},
        {{65, 65}, 2, {130, 130}, Qt::blue}, {{65, 65}, 1.5, {98, 98}, Qt::blue}, {{100, 100}, 3, {300, 300}, Qt::blue},
        {{65, 65}, 0, {65, 65}, Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.place.width() << " at " << c.scale);
        const QPixmap picture = ikonaFor(c.place, c.scale);
        EXPECT_EQ(picture.size(), c.pixels);
        EXPECT_EQ(picture.devicePixelRatio(), std::max<qreal>(c.scale, 1));
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), c.place);
        // The centre colour shows which source was scaled.
        EXPECT_EQ(picture.toImage().pixelColor(c.pixels.width() / 2, c.pixels.height() / 2), c.from);
    }
}

TEST_F(Pictures, SoundIsLookedForOnce)
{
    EXPECT_EQ(snd_nowa(), nullptr);
    QFile f(dir.filePath(QStringLiteral("snd_nowa.wav")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    // The missing answer is kept, so a file written after the first look goes unseen.
    EXPECT_EQ(snd_nowa(), nullptr) << "added too late";

    pictures::setFolderForTesting(dir.path());
    const auto sound = snd_nowa();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(snd_nowa(), sound);

    pictures::setFolderForTesting(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(snd_nowa(), nullptr) << "no resources folder: no sound, no failure";
}

TEST(MadePictures, EveryPictureAndTheSoundAreBuilt)
{
    // The tool's output in the build tree, the folder the program reads.
    const QDir made(QStringLiteral(SPINACZ_MADE_RESOURCES));
    for (const char *name : {"ikona.png", "ikona_small.png", "tmpNSAddFake.png", "tmpNSRemoveFake.png", "icon_doit.png",
                             "icon_x.png", "helpHome.png", "helpForward.png", "helpBack.png"}) {
        const QImage image(made.filePath(QString::fromLatin1(name)));
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), image.height()) << name;
    }
    QFile wav(made.filePath(QStringLiteral("snd_nowa.wav")));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    // The 44-byte header starts with "RIFF", and "WAVEfmt " sits at bytes 8 to 15.
    EXPECT_TRUE(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ");
    // More than 44100 bytes must follow the header.
    EXPECT_GT(wav.size(), 44 + 44100);
}

} // namespace
