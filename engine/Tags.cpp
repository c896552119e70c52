#include "engine/Tags.h"

#include "engine/Engine.h"
#include "engine/StringOps.h"

#include <algorithm>

namespace engine {

namespace {
constexpr std::int64_t kFillerLength = 45;
}

const std::string &recordTag(State &state, std::string_view content, const RandomLetters &random)
{
    state.stagi.emplace_back(content);
    state.stidy.push_back(random ? random(kFillerLength) : randomLetters(kFillerLength));
    return state.stidy.back();
}

std::string prepareStripTags(std::string_view text, State &state, const RandomLetters &random)
{
    std::string out;
    out.reserve(text.size());
    forEachTag(
        text, [&](std::string_view piece) { out.append(piece); },
        [&](std::string_view content) { out.append(recordTag(state, content, random)); });
    return out;
}

std::string prepareUnstripTags(std::string_view text, const State &state)
{
    // Fillers stand in the text in the order they were made, so each one is
    // looked for after the place of the one before; only a filler that is not
    // there is looked for in the whole text.
    std::string done;
    std::string rest(text);
    std::size_t restFrom = 0;
    done.reserve(text.size());
    const std::size_t count = std::min(state.stidy.size(), state.stagi.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string &filler = state.stidy[i];
        if (auto hit = findIgnoringCase(rest, filler, restFrom)) {
            done.append(rest, restFrom, hit->pos - restFrom);
            done.append(state.stagi[i]);
            restFrom = hit->pos + hit->length;
            continue;
        }
        std::string whole = done + rest.substr(restFrom);
        if (auto hit = findIgnoringCase(whole, filler)) {
            done = whole.substr(0, hit->pos) + state.stagi[i];
            rest = whole.substr(hit->pos + hit->length);
            restFrom = 0;
        }
    }
    done.append(rest, restFrom, std::string::npos);
    return done;
}

} // namespace engine
