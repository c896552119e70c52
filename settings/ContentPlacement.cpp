/*
 * Adapts a platform::Window to the placement rules: the place comes from the embedded
 * WidgetWindow, the size from the content area. The menu bar and toolbar height (window height
 * minus content height) is added to outerReach's bottom and taken off the minimum height.
 */
#include "ContentPlacement.h"

#include "platform/Controls.h"

#include <algorithm>

namespace AES {

ContentPlacement::ContentPlacement(platform::Window &window, bool documentWindow, Sizing sizing)
    : m_window(window), m_client(&window, documentWindow), m_sizing(sizing)
{
}

std::int64_t ContentPlacement::Width() const
{
    return m_window.contentSize().width();
}

std::int64_t ContentPlacement::Height() const
{
    return m_window.contentSize().height();
}

Reach ContentPlacement::outerReach() const
{
    Reach r = m_client.outerReach();
    r.bottom += m_window.height() - m_window.contentSize().height();
    return r;
}

std::int64_t ContentPlacement::MinimumHeight() const
{
    if (m_sizing == Sizing::Fixed)
        return Height();
    // Example: window height 500 with content 440 gives chrome 60; a window minimum of 300 gives
    // 240, raised to m_shortest's height when larger. An unset QSize has height -1 and never
    // raises it; 0 is the floor.
    const std::int64_t chrome = m_window.height() - m_window.contentSize().height();
    return std::max<std::int64_t>({m_window.minimumHeight() - chrome, m_shortest.height(), 0});
}

std::int64_t ContentPlacement::MinimumWidth() const
{
    // Unlike the height, a resizable window with no shortest size given keeps its width.
    if (m_sizing == Sizing::Fixed || m_shortest.isEmpty())
        return Width();
    return std::max<std::int64_t>(m_window.minimumWidth(), m_shortest.width());
}

void ContentPlacement::setWidth(std::int64_t v)
{
    resizeContent(v, Height());
}

void ContentPlacement::setHeight(std::int64_t v)
{
    resizeContent(Width(), v);
}

void ContentPlacement::resizeContent(std::int64_t width, std::int64_t height)
{
    // Values are clamped to 0..QWIDGETSIZE_MAX before narrowing to int, so a negative or very
    // large int64 cannot wrap.
    const auto toSize = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, QWIDGETSIZE_MAX));
    };
    const QSize size(toSize(width), toSize(height));
    if (m_sizing == Sizing::Fixed)
        m_window.setFixedContentSize(size);
    else
        m_window.setContentSize(size);
}

} // namespace AES
