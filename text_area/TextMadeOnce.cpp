#include "text_area/TextMadeOnce.h"

#include "platform/ThreadHandOver.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace textarea {

namespace {

enum class Stage { Unasked, Making, Made };

} // namespace

struct TextMadeOnce::State {
    std::mutex lock;
    // Told each time the text or its UTF-8 is made.
    std::condition_variable made;
    std::function<QString()> make;
    // The text: asked for, being made by a thread at work, or made (or its
    // maker threw).
    Stage stage = Stage::Unasked;
    std::exception_ptr failure;
    // Held until its UTF-8 is made.
    QString text;
    // Its UTF-8, made from the text; once made, the one form held.
    Stage utf8Stage = Stage::Unasked;
    std::exception_ptr utf8Failure;
    QByteArray utf8;
    // Run once the text is at hand, on the thread that made it.
    std::vector<std::function<void(std::optional<QString>)>> then;

    // With lock held: whether the text is held as its UTF-8 alone.
    bool heldAsUtf8() const { return utf8Stage == Stage::Made && !utf8Failure; }
};

namespace {

using State = TextMadeOnce::State;

// What make gives, or what it throws, made with locked unlocked meanwhile.
template <class Make>
auto madeUnlocked(std::unique_lock<std::mutex> &locked, Make make)
{
    std::pair<decltype(make()), std::exception_ptr> made;
    locked.unlock();
    try {
        made.first = make();
    } catch (...) {
        made.second = std::current_exception();
    }
    locked.lock();
    return made;
}

// With state.lock held as locked: the text made, on this thread when no
// thread has begun to (waiting for the one at it else), after which it is
// made.
void makeText(State &state, std::unique_lock<std::mutex> &locked)
{
    if (state.stage == Stage::Making)
        state.made.wait(locked, [&] { return state.stage == Stage::Made; });
    if (state.stage == Stage::Made)
        return;
    state.stage = Stage::Making;
    std::tie(state.text, state.failure) = madeUnlocked(locked, [maker = std::exchange(state.make, nullptr)]() mutable {
        // What it makes the text of goes as soon as it is made, unlocked.
        return std::exchange(maker, nullptr)();
    });
    state.stage = Stage::Made;
    state.made.notify_all();
}

// With state.lock held as locked, the text made: runs what waits for it
// with text, unlocked meanwhile.
void runThen(State &state, std::unique_lock<std::mutex> &locked, const std::optional<QString> &text)
{
    if (state.then.empty())
        return;
    const auto then = std::exchange(state.then, {});
    locked.unlock();
    for (const auto &each : then)
        each(text);
    locked.lock();
}

// The text, made on this thread when no other makes it, or made again of
// its UTF-8 when that is all that is held (and not kept); what waits for it
// is run then, by this thread.
QString madeText(State &state)
{
    std::unique_lock locked(state.lock);
    makeText(state, locked);
    if (state.failure) {
        runThen(state, locked, std::nullopt);
        std::rethrow_exception(state.failure);
    }
    QString text;
    if (state.heldAsUtf8()) {
        const QByteArray utf8 = state.utf8;
        locked.unlock();
        text = QString::fromUtf8(utf8);
        locked.lock();
    } else {
        text = state.text;
    }
    runThen(state, locked, text);
    return text;
}

// Its UTF-8, made on this thread when no other makes it (the text too,
// when not made yet, which goes once its UTF-8 is made).
QByteArray madeUtf8(State &state)
{
    // The text, once its UTF-8 is made, goes after the lock is let go.
    QString gone;
    std::unique_lock locked(state.lock);
    if (state.utf8Stage == Stage::Unasked) {
        makeText(state, locked);
        if (state.failure) {
            runThen(state, locked, std::nullopt);
            std::rethrow_exception(state.failure);
        }
        runThen(state, locked, state.text);
    }
    if (state.utf8Stage == Stage::Unasked) {
        // The text goes once its UTF-8 is made: what asks for it after is
        // handed it made again of the UTF-8.
        state.utf8Stage = Stage::Making;
        std::tie(state.utf8, state.utf8Failure) = madeUnlocked(locked, [text = state.text] {
            // Made with room for three bytes a character, of which Polish
            // text takes little more than one: held, it takes no more.
            QByteArray utf8 = text.toUtf8();
            utf8.squeeze();
            return utf8;
        });
        state.utf8Stage = Stage::Made;
        if (!state.utf8Failure)
            gone = std::exchange(state.text, {});
        state.made.notify_all();
    }
    state.made.wait(locked, [&] { return state.utf8Stage == Stage::Made; });
    if (state.utf8Failure)
        std::rethrow_exception(state.utf8Failure);
    return state.utf8;
}

} // namespace

TextMadeOnce::TextMadeOnce(std::function<QString()> make) : m_state(std::make_shared<State>())
{
    m_state->make = std::move(make);
}

TextMadeOnce TextMadeOnce::of(const QString &text)
{
    TextMadeOnce made(nullptr);
    made.m_state->text = text;
    made.m_state->stage = Stage::Made;
    return made;
}

QString TextMadeOnce::text() const
{
    return madeText(*m_state);
}

QByteArray TextMadeOnce::utf8() const
{
    return madeUtf8(*m_state);
}

void TextMadeOnce::whenMade(std::function<void(std::optional<QString>)> then) const
{
    std::optional<QString> text;
    {
        const std::lock_guard locked(m_state->lock);
        if (m_state->stage != Stage::Made || m_state->heldAsUtf8()) {
            m_state->then.push_back(std::move(then));
            return;
        }
        if (!m_state->failure)
            text = m_state->text;
    }
    then(std::move(text));
}

void TextMadeOnce::makeAway() const
{
    // At work on another thread, which runs what waits; or at hand.
    const auto nothingToMake = [](State &state) {
        const std::lock_guard locked(state.lock);
        return state.stage == Stage::Making || (state.stage == Stage::Made && state.then.empty());
    };
    if (nothingToMake(*m_state))
        return;
    platform::runOnPool([state = m_state, nothingToMake] {
        // Begun on another thread since.
        if (nothingToMake(*state))
            return;
        try {
            madeText(*state);
        } catch (...) {
            // Handed to what waits for it as no text.
        }
    });
}

void TextMadeOnce::settleAway() const
{
    const auto asked = [](State &state) {
        const std::lock_guard locked(state.lock);
        return state.utf8Stage != Stage::Unasked;
    };
    if (asked(*m_state))
        return;
    platform::runOnPool([state = m_state, asked] {
        // Asked for since, on another thread, which makes it.
        if (asked(*state))
            return;
        try {
            madeUtf8(*state);
        } catch (...) {
            // Refused to whoever asks after, as when asked for at once.
        }
    });
}

bool TextMadeOnce::isAsked() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->stage != Stage::Unasked;
}

bool TextMadeOnce::isMade() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->stage == Stage::Made && !m_state->heldAsUtf8();
}

bool TextMadeOnce::failed() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->stage == Stage::Made && m_state->failure;
}

} // namespace textarea
