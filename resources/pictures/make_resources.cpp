// Draws the program's pictures and makes its new-version sound, into the
// folder given as the only argument. Everything is drawn here, from
// shapes; nothing is taken from elsewhere.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// kInk is shared by the icon's clip and the run button's disc; kPaper is used only for the icon's
// sheet.
const QColor kInk(0x2b, 0x5d, 0x9c);
const QColor kPaper(0xf4, 0xf1, 0xe8);

// Every drawing works on a 100-unit grid: u is size/100, so the same shape fits any size. For
// example, at 256 px u is 2.56 and the icon's 84-unit sheet is about 215 px. The canvas starts
// transparent, so only what is drawn shows. Returns false when the PNG cannot be written.
bool save(const QString &folder, const QString &name, int size, const std::function<void(QPainter &, double)> &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size / 100.0);
    p.end();
    return image.save(folder + u'/' + name, "PNG");
}

// A paper clip on a sheet: the program's sign.
void drawIcon(QPainter &p, double u)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(8 * u, 8 * u, 84 * u, 84 * u), 16 * u, 16 * u);
    QPainterPath clip;
    clip.moveTo(40 * u, 70 * u);
    clip.lineTo(40 * u, 28 * u);
    // Qt's arcTo joins the current point to the arc's start with a line, so each arc starts where
    // the previous line ended to keep one unbroken stroke. Here the arc's start at 180° is
    // (40,28), and the sweep of -180 runs over the top to (64,28).
    clip.arcTo(QRectF(40 * u, 16 * u, 24 * u, 24 * u), 180, -180);
    clip.lineTo(64 * u, 76 * u);
    // This arc starts at 0°, which is (64,76), and sweeps under the bottom to (30,76). The next
    // line then runs back up inside the first loop.
    clip.arcTo(QRectF(30 * u, 62 * u, 34 * u, 28 * u), 0, -180);
    clip.lineTo(30 * u, 34 * u);
    p.setPen(QPen(kInk, 6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

// The horizontal bar is always drawn, so vertical=false gives a minus sign; main uses it for the
// remove picture.
void drawPlus(QPainter &p, double u, bool vertical)
{
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 12 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22 * u, 50 * u), QPointF(78 * u, 50 * u));
    if (vertical)
        p.drawLine(QPointF(50 * u, 22 * u), QPointF(50 * u, 78 * u));
}

// The run button: a bent arrow joining two words.
void drawDoIt(QPainter &p, double u)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QRectF(6 * u, 6 * u, 88 * u, 88 * u));
    QPainterPath arrow;
    arrow.moveTo(28 * u, 50 * u);
    // The shaft ends at x=64, inside the head that spans 60 to 80, so its round cap is covered by
    // the filled triangle.
    arrow.lineTo(64 * u, 50 * u);
    p.setPen(QPen(Qt::white, 10 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(60 * u, 32 * u), QPointF(80 * u, 50 * u), QPointF(60 * u, 68 * u)}));
}

// The remove button: a cross in a circle.
void drawX(QPainter &p, double u)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9c, 0x3b, 0x2b));
    p.drawEllipse(QRectF(6 * u, 6 * u, 88 * u, 88 * u));
    p.setPen(QPen(Qt::white, 10 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(34 * u, 34 * u), QPointF(66 * u, 66 * u));
    p.drawLine(QPointF(66 * u, 34 * u), QPointF(34 * u, 66 * u));
}

void drawHome(QPainter &p, double u)
{
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(14 * u, 50 * u), QPointF(50 * u, 16 * u), QPointF(86 * u, 50 * u)}));
    p.drawPolyline(QPolygonF({QPointF(26 * u, 44 * u), QPointF(26 * u, 84 * u), QPointF(74 * u, 84 * u),
                              QPointF(74 * u, 44 * u)}));
    p.drawRect(QRectF(43 * u, 60 * u, 14 * u, 24 * u));
}

void drawArrow(QPainter &p, double u, bool forward)
{
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 9 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // backward mirrors forward around x=50. Forward draws a shaft from 22 to 78 with head lines
    // from 52 to the tip at 78; backward draws from 78 to 22 with head lines from 48.
    const double tip = forward ? 78 : 22, tail = forward ? 22 : 78, back = forward ? 52 : 48;
    p.drawLine(QPointF(tail * u, 50 * u), QPointF(tip * u, 50 * u));
    p.drawPolyline(QPolygonF({QPointF(back * u, 24 * u), QPointF(tip * u, 50 * u), QPointF(back * u, 76 * u)}));
}

// Writes the lowest byte first, as WAV requires. For example, 44100 (0xAC44) in 4 bytes becomes 44
// AC 00 00.
void putLE(QByteArray &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Two rising bell-like tones, 16-bit mono PCM in a WAV file.
bool saveChime(const QString &path)
{
    const int rate = 44100;
    const double tones[][3] = {{0.00, 0.40, 784.0}, {0.16, 0.60, 1174.7}}; // start, length (s), Hz
    // 0.8 s at 44100 Hz is 35280 frames. That covers the second tone's end at 0.16 + 0.60 = 0.76
    // s.
    const int frames = static_cast<int>(0.80 * rate);
    QByteArray pcm;
    pcm.reserve(frames * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0;
        for (const auto &tone : tones) {
            const double local = t - tone[0];
            if (local < 0 || local > tone[1])
                continue;
            // The volume ramps up linearly over the first 5 ms so the tone does not jump in from
            // zero. It then decays as e^(-6t), to about 0.09 at 0.4 s. The second sine is the
            // octave above, at 0.3 strength.
            const double attack = std::min(1.0, local / 0.005);
            const double envelope = attack * std::exp(-local * 6.0);
            s += 0.35 * envelope * (std::sin(2 * M_PI * tone[2] * local) + 0.3 * std::sin(4 * M_PI * tone[2] * local));
        }
        // Each tone adds at most 0.35 × 1.3, so two overlapping tones stay within ±0.91 before
        // scaling to 16 bits.
        const auto sample = static_cast<std::int16_t>(std::clamp(s, -1.0, 1.0) * 32767);
        // The unsigned cast keeps the two's-complement bits, so the signed sample's two bytes are
        // what get written.
        putLE(pcm, static_cast<std::uint16_t>(sample), 2);
    }
    QByteArray wav("RIFF");
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow plus
    // the data. For 35280 frames, that is 36 + 70560 = 70596.
    putLE(wav, 36 + pcm.size(), 4);
    wav += "WAVEfmt ";
    putLE(wav, 16, 4);
    putLE(wav, 1, 2); // PCM
    putLE(wav, 1, 2); // mono
    putLE(wav, rate, 4);
    putLE(wav, rate * 2, 4); // bytes per second
    putLE(wav, 2, 2);        // bytes per frame
    putLE(wav, 16, 2);       // bits per sample
    wav += "data";
    putLE(wav, pcm.size(), 4);
    wav += pcm;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 is for a wrong call; 1 means the folder or a file could not be made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    // The && chain stops at the first file that fails, and the files already written stay in the
    // folder.
    const bool ok = save(folder, QStringLiteral("ikona.png"), 256, drawIcon) &&
                    save(folder, QStringLiteral("ikona_small.png"), 64, drawIcon) &&
                    save(folder, QStringLiteral("pl.riraza.Spinacz.png"), 256, drawIcon) &&
                    save(folder, QStringLiteral("tmpNSAddFake.png"), 32,
                         [](QPainter &p, double u) { drawPlus(p, u, true); }) &&
                    save(folder, QStringLiteral("tmpNSRemoveFake.png"), 32,
                         [](QPainter &p, double u) { drawPlus(p, u, false); }) &&
                    save(folder, QStringLiteral("icon_doit.png"), 128, drawDoIt) &&
                    save(folder, QStringLiteral("icon_x.png"), 128, drawX) &&
                    save(folder, QStringLiteral("helpHome.png"), 64, drawHome) &&
                    save(folder, QStringLiteral("helpForward.png"), 64,
                         [](QPainter &p, double u) { drawArrow(p, u, true); }) &&
                    save(folder, QStringLiteral("helpBack.png"), 64,
                         [](QPainter &p, double u) { drawArrow(p, u, false); }) &&
                    saveChime(folder + QStringLiteral("/snd_nowa.wav"));
    return ok ? 0 : 1;
}
