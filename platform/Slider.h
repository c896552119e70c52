#pragma once
// A horizontal slider over whole values, with tick marks and live tracking.
#include "platform/Controls.h"

class QSlider;

namespace platform {

// ValueChanged is raised whenever the value changes, by the user or by code;
// while live scrolling is on also during a drag, otherwise when it ends.
class Slider : public Control {
public:
    explicit Slider(QWidget *parent);
    QSlider *slider() const { return m_slider; }

    int MinimumValue() const;
    void setMinimumValue(int value);
    int MaximumValue() const;
    void setMaximumValue(int value);
    int Value() const;
    void setValue(int value);
    int LineStep() const;
    void setLineStep(int step);
    int PageStep() const;
    void setPageStep(int step);
    bool AllowLiveScrolling() const;
    void setAllowLiveScrolling(bool on);

    // 0 no tick marks, 1 below the track, 2 above it, 3 on both sides; one
    // mark at each whole value.
    enum TickMarks { TicksNone = 0, TicksBottom = 1, TicksTop = 2, TicksBoth = 3 };
    int TickMarkStyle() const { return m_tickStyle; }
    void setTickMarkStyle(int style);

    // The thumb rests only on tick marks. Our slider holds whole values
    // only, so this holds whether it is asked for or not; it is kept so the
    // window can ask for it.
    bool AllowsTickMarkValuesOnly() const { return m_tickValuesOnly; }
    void setAllowsTickMarkValuesOnly(bool on) { m_tickValuesOnly = on; }

    Event<void(Slider &)> ValueChanged;

private:
    QSlider *m_slider;
    int m_tickStyle = TicksNone;
    bool m_tickValuesOnly = false;
};

} // namespace platform
