// The application object's text-engine methods: the engine on the current
// settings, with the joiner and the tag tables kept in the object.
#include "App.h"
#include "AppEngine.h"
#include "EngineSettings.h"

#include "engine/Engine.h"
#include "platform/ThreadHandOver.h"
#include "settings/AESAlert.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appengine {

// Encodes UTF-16 as UTF-8 in two passes: the first counts the bytes so the string is allocated
// once, and the second writes them. A lone surrogate, whether a high unit with no low one after it
// or a stray low unit, is written as three bytes like any unit from 0x800 up, so it reaches the
// engine instead of being lost; qtText reads that pattern back. Example: "é" (U+00E9) counts 2
// bytes and is written as 0xC3 0xA9.
std::string engineText(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    const auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    // This counting pass must take the same branch for each unit as the writing pass below, or the
    // writes overrun out or leave zero bytes at its end.
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = units[i];
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (isHigh(u) && i + 1 < n && isLow(units[i + 1]))
            bytes += 4, ++i;
        else
            bytes += 3;
    }
    std::string out(bytes, '\0');
    char *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | c >> 6);
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (isHigh(units[i]) && i + 1 < n && isLow(units[i + 1])) {
            // Joins a pair and consumes its low unit. Example: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            *o++ = static_cast<char>(0xF0 | c >> 18);
            *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *o++ = static_cast<char>(0xE0 | c >> 12);
            *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {
// Reads UTF-8 in which a three-byte pattern may also stand for a lone
// surrogate.
QString qtTextByBytes(std::string_view text);
} // namespace

// Reverses engineText, so a lone surrogate survives the round trip through the engine.
QString qtText(std::string_view text)
{
    // Every three-byte pattern of a lone surrogate begins with 0xED: without
    // one, valid text is plain UTF-8, which the toolkit's decoder reads the
    // same way, only faster.
    if (text.find('\xED') == std::string_view::npos) {
        // ConvertInitialBom keeps a leading byte-order mark as U+FEFF rather than dropping it, as
        // the byte-by-byte reader does too, so both paths give the same text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        QString out = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
        // On a decoding error the result is discarded and the byte-by-byte reader below decides
        // each replacement.
        if (!decoder.hasError())
            return out;
    }
    return qtTextByBytes(text);
}

namespace {

QString qtTextByBytes(std::string_view text)
{
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    // The i < n test keeps a sequence cut off at the end of the text from reading past it.
    const auto cont = [&](std::size_t i) { return i < n && (b[i] & 0xC0) == 0x80; };
    // Bytes of the sequence at i (0: none) and the UTF-16 units it makes.
    const auto sequence = [&](std::size_t i, int &units) -> int {
        units = 1;
        const unsigned char c = b[i];
        if (c < 0x80)
            return 1;
        if (c >= 0xC2 && c <= 0xDF)
            return cont(i + 1) ? 2 : 0;
        // After 0xE0 a second byte of at least 0xA0 rejects overlong forms. 0xED is not limited,
        // so ED A0 80 decodes to the lone unit 0xD800.
        if (c >= 0xE0 && c <= 0xEF)
            return cont(i + 1) && cont(i + 2) && (c != 0xE0 || b[i + 1] >= 0xA0) ? 3 : 0;
        // The 0xF0 test rejects overlong forms, and the 0xF4 test keeps the code point at or below
        // U+10FFFF; these four-byte forms become a surrogate pair, hence two units.
        if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3) && (c != 0xF0 || b[i + 1] >= 0x90) &&
            (c != 0xF4 || b[i + 1] < 0x90)) {
            units = 2;
            return 4;
        }
        // Every other lead byte, stray continuation byte or cut-off sequence gives 0: one byte is
        // skipped and stands as one U+FFFD.
        return 0;
    };
    // Sizes the QString exactly; the writing loop below must call sequence() with the same steps
    // so that o ends at the end of out.
    qsizetype length = 0;
    for (std::size_t i = 0; i < n;) {
        int units = 1;
        const int bytes = sequence(i, units);
        length += units;
        i += bytes ? bytes : 1;
    }
    QString out(length, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (std::size_t i = 0; i < n;) {
        int units = 1;
        const int bytes = sequence(i, units);
        switch (bytes) {
        case 1:
            *o++ = b[i];
            break;
        case 2:
            *o++ = static_cast<char16_t>((b[i] & 0x1F) << 6 | (b[i + 1] & 0x3F));
            break;
        case 3:
            *o++ = static_cast<char16_t>((b[i] & 0x0F) << 12 | (b[i + 1] & 0x3F) << 6 | (b[i + 2] & 0x3F));
            break;
        case 4: {
            // Example: F0 9F 98 80 gives 0x1F600, written as D83D DE00.
            const char32_t c = (b[i] & 0x07) << 18 | (b[i + 1] & 0x3F) << 12 | (b[i + 2] & 0x3F) << 6 |
                               (b[i + 3] & 0x3F);
            *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            break;
        }
        default:
            *o++ = u'\uFFFD';
        }
        i += bytes ? bytes : 1;
    }
    return out;
}

std::vector<std::string> utf8List(const QStringList &list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &s : list)
        out.push_back(engineText(s));
    return out;
}

} // namespace

// Fills the engine's options through the member-pointer tables: each switch is copied as it is,
// and each list is copied with every entry encoded by engineText. A setting missing from the
// tables keeps the Options default.
engine::Options optionsOf(const prefs::Model &p)
{
    engine::Options o;
    for (const auto &b : engine_settings::kSwitches)
        o.*b.option = p.*b.setting;
    for (const auto &b : engine_settings::kLists)
        o.*b.option = utf8List(p.*b.setting);
    return o;
}

namespace {

// A text of a replacement pair as an alert shows it: as it is, cut short.
QString pairTextInAlert(const std::string &text)
{
    // QString::fromStdString reads the bytes as UTF-8; a text over 40 UTF-16 units shows its first
    // 40 and "…".
    QString shown = QString::fromStdString(text);
    if (shown.size() > 40)
        shown = shown.left(40) + QChar(0x2026);
    return shown;
}

} // namespace

// Answers nullopt when a replacement pair would make the text grow without end, and the caller
// then keeps its text unchanged. The pair's number in the alert counts from 1, so index 0 shows as
// "nr 1".
std::optional<std::string> converted(std::string_view text, const engine::Options &options, engine::State &state,
                                     std::size_t mostBytes)
{
    try {
        return engine::zepnijZnaki(text, options, state, {}, mostBytes);
    } catch (const engine::RunawayReplacement &runaway) {
        // Built as an alert, not parsed from a definition, so any "]" or "|"
        // of the pair shows as it is.
        const AES::AlertDefinition alert{
            1,
            QStringLiteral("Pary zamian sprawiają, że tekst rośnie bez końca."),
            QStringLiteral("Para nr\u00A0%1: „%2” → „%3” wydłużyłaby tekst ponad miarę. Tekst pozostał bez zmian.")
                .arg(runaway.pair + 1)
                .arg(pairTextInAlert(runaway.source), pairTextInAlert(runaway.target)),
            {QStringLiteral("OK")}};
        // run() may be off the UI thread, so the alert is posted to the application object's
        // thread; it is captured by value because this function returns before the alert is shown.
        platform::runOn(QCoreApplication::instance(), [alert] {
            desktop::guarded("RunawayReplacement", [&] { AES::form_alert(1, alert, nullptr); });
        });
        return std::nullopt;
    }
}

} // namespace appengine

using appengine::engineText;
using appengine::qtText;

namespace {
engine::Options currentOptions()
{
    return appengine::optionsOf(prefs::g);
}
} // namespace

QString App::zepnijZnaki(const QString &text)
{
    Conversion conversion = conversionOf(text);
    // On any exception keep() still stores what tag protection recorded, then the exception is
    // rethrown.
    try {
        conversion.run();
    } catch (...) {
        // What tag protection recorded before the failure stays.
        keep(std::move(conversion));
        throw;
    }
    return keep(std::move(conversion));
}

App::Conversion App::conversionOf(const QString &text)
{
    return Conversion{text, currentOptions(), {}, std::nullopt, {}};
}

void App::Conversion::run()
{
    // The result is cleared but stays engaged, so keep() can tell a refused run (nullopt) from an
    // empty result while only one copy of a large text is held.
    result = appengine::converted(engineText(text), options, state);
    if (result) {
        resultText = qtText(*result);
        *result = std::string();
    }
}

// The joiner is always replaced by the call's own, and łącznik is refreshed from it.
QString App::keep(Conversion &&conversion)
{
    // A call without tag protection leaves the record of the last call
    // that had it. A refused run leaves the text as it was; the tag record
    // then describes that text, which is the one the caller keeps.
    engineState.łącznik = std::move(conversion.state.łącznik);
    if (conversion.options.ignoreHTML)
        engineState.tags = std::move(conversion.state.tags);
    łącznik = qtText(engineState.łącznik);
    if (!conversion.result)
        return conversion.text;
    return std::move(conversion.resultText);
}

bool App::isNumber(const QString &character) const
{
    return engine::isNumber(engineText(character));
}

bool App::isVariableBefore(const QString &text, std::int64_t index) const
{
    // Reads the current settings afresh on each call.
    return engine::isVariableBefore(engineText(text), index, currentOptions());
}

QString App::prepareStripTags(const QString &text)
{
    // Works on engineState, the same state that keep() fills.
    return qtText(engine::prepareStripTags(engineText(text), engineState));
}

QString App::prepareUnstripTags(const QString &text)
{
    return qtText(engine::prepareUnstripTags(engineText(text), engineState));
}

QStringList App::stagi() const
{
    const engine::TagRecord &tags = engineState.tags;
    QStringList out;
    out.reserve(static_cast<qsizetype>(tags.size()));
    // nextContent advances offset past each content; the loop ends once one entry per tag has been
    // read, so an empty record gives an empty list.
    for (std::size_t offset = 0; static_cast<std::size_t>(out.size()) < tags.size();)
        out << qtText(tags.nextContent(offset));
    return out;
}

QStringList App::stidy() const
{
    const engine::TagRecord &tags = engineState.tags;
    QStringList out;
    out.reserve(static_cast<qsizetype>(tags.size()));
    std::string filler;
    // One reused buffer builds each filler, which is read as Latin-1.
    for (std::size_t i = 0; i < tags.size(); ++i) {
        filler.clear();
        tags.appendFiller(filler, i);
        out << QString::fromLatin1(filler);
    }
    return out;
}
