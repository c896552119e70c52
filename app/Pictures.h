#pragma once
// The program's pictures and its sound, from the resources folder. A picture
// is opened on first use and kept; one that failed is looked for again on
// every later call. The sound is looked for once. Missing files give none.
#include <QPixmap>
#include <QString>

#include <memory>

class QSoundEffect;

// A sound of the resources folder.
class Sound {
public:
    explicit Sound(const QString &path);
    ~Sound();
    QString path() const { return m_path; }
    // 0 to 100.
    void setVolume(int volume);
    void play();

private:
    QString m_path;
    std::unique_ptr<QSoundEffect> m_effect;
};

// Each gives the picture, or a null pixmap when it cannot be opened.
QPixmap ikona();
QPixmap ikona_small();
QPixmap tmpNSAddFake();
QPixmap tmpNSRemoveFake();
QPixmap icon_doit();
QPixmap icon_x();
QPixmap helpHome();
QPixmap helpForward();
QPixmap helpBack();

// The program's picture for a place of the given size, in device-independent
// pixels, on a screen of the given scale: drawn from the smallest of its
// pictures that covers the place's device pixels (the largest there is when
// none does), with the screen's scale as its device pixel ratio. Null when
// there is no picture.
QPixmap ikonaFor(QSize place, qreal scale);

// The new-version sound, or nullptr.
std::shared_ptr<Sound> snd_nowa();

namespace pictures {
// The file a picture name stands for: the name as it is when it has an
// extension, else the name with ".png".
QString fileName(const QString &name);
// Tests read from another folder and start with empty caches; an empty
// folder restores the resources folder.
void setFolderForTesting(const QString &folder);
} // namespace pictures
