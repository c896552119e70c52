#include "text_area/TextMadeOnce.h"

#include "platform/ThreadHandOver.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace textarea {

namespace {

enum class Stage { Unasked, Making, Made };

// One form of the text: asked for, being made by a thread at work, or made
// (or its maker threw).
template <class Value>
struct Part {
    Stage stage = Stage::Unasked;
    Value value;
    std::exception_ptr failure;
};

} // namespace

struct TextMadeOnce::State {
    std::mutex lock;
    // Told each time a part is made.
    std::condition_variable made;
    std::function<QString()> make;
    Part<QString> text;
    Part<QByteArray> utf8;
    // Run once the text is made, on the thread that made it.
    std::vector<std::function<void(std::optional<QString>)>> then;
};

namespace {

using State = TextMadeOnce::State;

// With state.lock held as locked: makes part with make on this thread when
// no thread has begun to (and made then, when a thread is at it), after
// which part is made.
template <class Value, class Make>
void makePart(State &state, std::unique_lock<std::mutex> &locked, Part<Value> &part, Make make)
{
    if (part.stage == Stage::Making)
        state.made.wait(locked, [&] { return part.stage == Stage::Made; });
    if (part.stage == Stage::Made)
        return;
    part.stage = Stage::Making;
    locked.unlock();
    Value value;
    std::exception_ptr failure;
    try {
        value = make();
    } catch (...) {
        failure = std::current_exception();
    }
    locked.lock();
    part.value = std::move(value);
    part.failure = failure;
    part.stage = Stage::Made;
    state.made.notify_all();
}

template <class Value>
Value valueOf(const Part<Value> &part)
{
    if (part.failure)
        std::rethrow_exception(part.failure);
    return part.value;
}

// The text, made on this thread when no other makes it; then is run once
// it is made, by the thread that made it.
QString madeText(State &state)
{
    std::unique_lock locked(state.lock);
    const bool making = state.text.stage == Stage::Unasked;
    makePart(state, locked, state.text, [&] {
        // What it makes the text of goes as soon as it is made.
        const std::function<QString()> maker = std::exchange(state.make, nullptr);
        return maker();
    });
    if (making && !state.then.empty()) {
        const auto then = std::exchange(state.then, {});
        const std::optional<QString> text = state.text.failure ? std::nullopt
                                                               : std::optional<QString>(state.text.value);
        locked.unlock();
        for (const auto &each : then)
            each(text);
        locked.lock();
    }
    return valueOf(state.text);
}

} // namespace

TextMadeOnce::TextMadeOnce(std::function<QString()> make) : m_state(std::make_shared<State>())
{
    m_state->make = std::move(make);
}

TextMadeOnce TextMadeOnce::of(const QString &text)
{
    TextMadeOnce made(nullptr);
    made.m_state->text.value = text;
    made.m_state->text.stage = Stage::Made;
    return made;
}

QString TextMadeOnce::text() const
{
    return madeText(*m_state);
}

QByteArray TextMadeOnce::utf8() const
{
    State &state = *m_state;
    std::unique_lock locked(state.lock);
    makePart(state, locked, state.utf8, [&] { return madeText(state).toUtf8(); });
    return valueOf(state.utf8);
}

void TextMadeOnce::whenMade(std::function<void(std::optional<QString>)> then) const
{
    std::optional<QString> text;
    {
        const std::lock_guard locked(m_state->lock);
        if (m_state->text.stage != Stage::Made) {
            m_state->then.push_back(std::move(then));
            return;
        }
        if (!m_state->text.failure)
            text = m_state->text.value;
    }
    then(std::move(text));
}

void TextMadeOnce::makeAway() const
{
    if (isAsked())
        return;
    platform::runOnPool([state = m_state] {
        {
            const std::lock_guard locked(state->lock);
            // Made, or at work on another thread, which runs what waits.
            if (state->text.stage != Stage::Unasked)
                return;
        }
        try {
            madeText(*state);
        } catch (...) {
            // Handed to what waits for it as no text.
        }
    });
}

bool TextMadeOnce::isAsked() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->text.stage != Stage::Unasked;
}

bool TextMadeOnce::isMade() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->text.stage == Stage::Made;
}

bool TextMadeOnce::failed() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->text.stage == Stage::Made && m_state->text.failure;
}

} // namespace textarea
