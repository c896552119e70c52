/*
 * Wraps a horizontal QSlider as a Control. Each property reads or writes the QSlider directly, and
 * the constructor forwards the slider's valueChanged signal to ValueChanged, so values set by code
 * raise it as well.
 */
#include "Slider.h"

#include <QSlider>

namespace platform {

Slider::Slider(QWidget *parent) : Control(new QSlider(Qt::Horizontal, parent))
{
    m_slider = static_cast<QSlider *>(widget());
    // An interval of 1 draws a mark at every whole value once a tick position is chosen; ticks
    // start hidden.
    m_slider->setTickInterval(1);
    m_slider->setTickPosition(QSlider::NoTicks);
    QObject::connect(m_slider, &QSlider::valueChanged, this, [this] { ValueChanged.raise(*this); });
}

int Slider::MinimumValue() const
{
    return m_slider->minimum();
}
void Slider::setMinimumValue(int value)
{
    m_slider->setMinimum(value);
}
int Slider::MaximumValue() const
{
    return m_slider->maximum();
}
void Slider::setMaximumValue(int value)
{
    m_slider->setMaximum(value);
}
int Slider::Value() const
{
    return m_slider->value();
}
void Slider::setValue(int value)
{
    m_slider->setValue(value);
}
int Slider::LineStep() const
{
    return m_slider->singleStep();
}
void Slider::setLineStep(int step)
{
    m_slider->setSingleStep(step);
}
int Slider::PageStep() const
{
    return m_slider->pageStep();
}
void Slider::setPageStep(int step)
{
    m_slider->setPageStep(step);
}
bool Slider::AllowLiveScrolling() const
{
    return m_slider->hasTracking();
}
void Slider::setAllowLiveScrolling(bool on)
{
    // With tracking off, the slider changes its value, and so raises ValueChanged, only when a
    // drag ends.
    m_slider->setTracking(on);
}

void Slider::setTickMarkStyle(int style)
{
    // The style number is stored as given, even an unknown one, which shows no ticks while
    // TickMarkStyle still returns it.
    m_tickStyle = style;
    switch (style) {
    case TicksBottom:
        m_slider->setTickPosition(QSlider::TicksBelow);
        break;
    case TicksTop:
        m_slider->setTickPosition(QSlider::TicksAbove);
        break;
    case TicksBoth:
        m_slider->setTickPosition(QSlider::TicksBothSides);
        break;
    default:
        m_slider->setTickPosition(QSlider::NoTicks);
        break;
    }
}

} // namespace platform
