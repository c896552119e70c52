#include "text_area/TextWhenAsked.h"

#include "platform/ThreadHandOver.h"

#include <QVariant>

#include <chrono>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace textarea {

struct TextMadeOnce::State {
    std::mutex lock;
    std::function<QString()> make;
    // Each there once it is being made.
    std::optional<std::shared_future<QString>> text;
    std::optional<std::shared_future<QByteArray>> utf8;
};

namespace {

const QString &plainText()
{
    static const QString format = QStringLiteral("text/plain");
    return format;
}

struct Asked {
    std::shared_future<QString> text;
    std::shared_future<QByteArray> utf8;
};

// What is asked for of the text (its UTF-8 too when withUtf8): the part not
// yet being made is made from now on, on a pooled thread.
Asked ask(TextMadeOnce::State &state, bool withUtf8)
{
    std::optional<std::promise<QString>> text;
    std::optional<std::promise<QByteArray>> utf8;
    std::function<QString()> make;
    Asked asked;
    {
        const std::lock_guard locked(state.lock);
        if (!state.text) {
            text.emplace();
            state.text = text->get_future().share();
            make = std::exchange(state.make, nullptr);
        }
        if (withUtf8 && !state.utf8) {
            utf8.emplace();
            state.utf8 = utf8->get_future().share();
        }
        asked.text = *state.text;
        if (state.utf8)
            asked.utf8 = *state.utf8;
    }
    if (!text && !utf8)
        return asked;
    platform::runOnPool([text = std::move(text), utf8 = std::move(utf8), make = std::move(make),
                         made = asked.text]() mutable {
        if (text) {
            try {
                text->set_value(make());
            } catch (...) {
                text->set_exception(std::current_exception());
            }
            // What it made the text of goes now.
            make = nullptr;
        }
        if (utf8) {
            try {
                utf8->set_value(made.get().toUtf8());
            } catch (...) {
                utf8->set_exception(std::current_exception());
            }
        }
    });
    return asked;
}

} // namespace

TextMadeOnce::TextMadeOnce(std::function<QString()> make) : m_state(std::make_shared<State>())
{
    m_state->make = std::move(make);
}

TextMadeOnce TextMadeOnce::of(const QString &text)
{
    TextMadeOnce made(nullptr);
    std::promise<QString> given;
    given.set_value(text);
    made.m_state->text = given.get_future().share();
    return made;
}

QString TextMadeOnce::text() const
{
    return ask(*m_state, false).text.get();
}

QByteArray TextMadeOnce::utf8() const
{
    return ask(*m_state, true).utf8.get();
}

bool TextMadeOnce::isAsked() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->text.has_value();
}

bool TextMadeOnce::isMade() const
{
    const std::lock_guard locked(m_state->lock);
    return m_state->text && m_state->text->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TextWhenAsked::TextWhenAsked(std::function<QString()> make) : m_made(std::move(make)) {}

bool TextWhenAsked::hasFormat(const QString &mimeType) const
{
    return mimeType == plainText();
}

QStringList TextWhenAsked::formats() const
{
    return {plainText()};
}

QVariant TextWhenAsked::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != plainText())
        return {};
    // The X11 clipboard asks for the bytes for every request, of
    // UTF8_STRING, text/plain, and of STRING, which it makes Latin-1 of.
    if (type.id() == QMetaType::QByteArray)
        return m_made.utf8();
    return m_made.text();
}

} // namespace textarea
