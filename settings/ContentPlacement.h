#pragma once
// One of our windows as the geometry table sees it: the place of its client
// area and the size of its content area. Our windows carry their own menu bar
// (and toolbar) above the content, while the remembered and designed sizes
// are those of the content alone.
#include "settings/AES.h"

#include <QSize>

namespace platform {
class Window;
}

namespace AES {

class ContentPlacement : public Window {
public:
    // Fixed: a new size also becomes the window's only size.
    enum class Sizing { Resizable, Fixed };

    ContentPlacement(platform::Window &window, bool documentWindow, Sizing sizing = Sizing::Resizable);

    std::int64_t Left() const override { return m_client.Left(); }
    std::int64_t Top() const override { return m_client.Top(); }
    std::int64_t Width() const override;
    std::int64_t Height() const override;
    void setLeft(std::int64_t v) override { m_client.setLeft(v); }
    void setTop(std::int64_t v) override { m_client.setTop(v); }
    void setWidth(std::int64_t v) override;
    void setHeight(std::int64_t v) override;
    bool isDocumentWindow() const override { return m_client.isDocumentWindow(); }
    // The frame, and below Height the menu bar and toolbar of the window.
    Reach outerReach() const override;
    // The content's least height, or the shortest given when that is more;
    // a Fixed window keeps its height.
    std::int64_t MinimumHeight() const override;
    // The narrowest given; without one, or Fixed, the window keeps its width.
    std::int64_t MinimumWidth() const override;
    std::optional<std::vector<Area>> othersInSight() const override { return m_client.othersInSight(); }
    std::optional<Area> explained() const override { return m_client.explained(); }
    std::vector<Area> explainedInSight() const override { return m_client.explainedInSight(); }
    bool placeKnown() const override { return m_client.placeKnown(); }

    // The window this one explains (WidgetWindow::setExplained).
    void setExplained(const QWidget *window) { m_client.setExplained(window); }
    // The least content size at which the window is still of use: placement
    // makes it no smaller than this to leave others in sight.
    void setShortest(QSize size) { m_shortest = size; }

private:
    void resizeContent(std::int64_t width, std::int64_t height);

    platform::Window &m_window;
    WidgetWindow m_client;
    Sizing m_sizing;
    QSize m_shortest;
};

} // namespace AES
