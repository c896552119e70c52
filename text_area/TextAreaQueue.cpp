/*
 * Runs each input of the area at once, or keeps it in a deque while work is under way, the queue
 * is held, or older inputs still wait. replay drains the deque oldest first, and release may run
 * one input before it. showBusy calls busyChanged only when isBusy differs from what it last
 * reported.
 */
#include "text_area/TextAreaQueue.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <utility>

namespace textarea {

TextAreaQueue::TextAreaQueue(std::function<bool()> underWay, std::function<void(bool busy)> busyChanged)
    : m_underWay(std::move(underWay)), m_busyChanged(std::move(busyChanged))
{
}

void TextAreaQueue::act(std::function<void()> input, Effect effect)
{
    if (!heldBack(input, std::move(effect)))
        input();
}

bool TextAreaQueue::mustWait() const
{
    // While replaying, inputs already waiting do not block new ones, so an input run by replay
    // that acts again runs at once instead of queuing behind the rest.
    return m_underWay() || m_held || (!m_waiting.empty() && !m_replaying);
}

bool TextAreaQueue::heldBack(std::function<void()> input, Effect effect)
{
    if (!mustWait())
        return false;
    m_waiting.push_back({std::move(input), std::move(effect)});
    // Inputs left waiting with nothing under way (one before them failed)
    // act soon, not never.
    if (!m_underWay() && !m_held && !m_replaying)
        QMetaObject::invokeMethod(this, &TextAreaQueue::replay, Qt::QueuedConnection);
    showBusy();
    return true;
}

void TextAreaQueue::actNext(std::function<void()> input)
{
    if (!mustWait()) {
        input();
        return;
    }
    // It carries no effect, so inTurn passes over it.
    m_waiting.push_front({std::move(input), {}});
    showBusy();
}

void TextAreaQueue::hold()
{
    m_held = true;
    showBusy();
}

void TextAreaQueue::release(const std::function<void()> &first)
{
    m_held = false;
    if (first) {
        // Ahead of the inputs that waited.
        const bool replaying = std::exchange(m_replaying, true);
        const auto restore = qScopeGuard([this, replaying] { m_replaying = replaying; });
        first();
    }
    replay();
}

void TextAreaQueue::replay()
{
    if (m_replaying)
        return;
    {
        m_replaying = true;
        const auto done = qScopeGuard([this] { m_replaying = false; });
        // Checked again after each input, since one may start work or hold the queue and leave the
        // rest waiting.
        while (!m_waiting.empty() && !m_underWay() && !m_held) {
            const std::function<void()> input = std::move(m_waiting.front().input);
            m_waiting.pop_front();
            input();
        }
    }
    showBusy();
}

void TextAreaQueue::showBusy()
{
    const bool busy = isBusy();
    if (busy == m_busyShown)
        return;
    m_busyShown = busy;
    m_busyChanged(busy);
}

TextAreaQueue::Turn TextAreaQueue::inTurn(Turn base) const
{
    // Effects apply oldest first: base {selection true, text false} after a paste then a cut
    // becomes {selection false, text true}.
    for (const Waiting &waiting : m_waiting)
        if (waiting.effect)
            waiting.effect(base);
    return base;
}

void putsTextIn(TextAreaQueue::Turn &turn)
{
    turn.text = true;
    turn.selection = false;
}

void takesSelection(TextAreaQueue::Turn &turn)
{
    turn.selection = false;
}

void selectsAll(TextAreaQueue::Turn &turn)
{
    turn.selection = turn.text;
}

} // namespace textarea
