#pragma once
// Contrast measured on pixels, as the accessibility guidelines define it,
// for tests that check what a window shows.
#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>

namespace contrast_test {

// Relative luminance of a colour.
inline double luminance(const QColor &c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The contrast ratio of two colours, 1 to 21.
inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the ink in an area against the area's ground: the ground
// is its most frequent colour, the ink the pixel that stands out most.
inline double inkContrast(const QImage &area)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (const auto &[colour, n] : counts)
        if (n > most)
            most = n, ground = colour;
    double best = 1;
    for (const auto &[colour, n] : counts)
        best = std::max(best, contrast(QColor(colour), QColor(ground)));
    return best;
}

} // namespace contrast_test
