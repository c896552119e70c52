#include "engine/Tags.h"

#include "engine/Engine.h"
#include "engine/StringOps.h"

#include <algorithm>

namespace engine {

namespace {
constexpr std::size_t kFillerLength = 45;
// A text with many tags draws the letters of this many fillers under one lock.
constexpr std::size_t kMostFillersPerDraw = 64;
} // namespace

TagRecorder::TagRecorder(State &state, Start start, const RandomLetters &random)
    : state_(state),
      contents_(start == Start::afresh ? 0 : state.stagi.size()),
      fillers_(start == Start::afresh ? 0 : state.stidy.size()),
      random_(random)
{
}

TagRecorder::~TagRecorder()
{
    if (contents_ < state_.stagi.size())
        state_.stagi.resize(contents_);
    if (fillers_ < state_.stidy.size())
        state_.stidy.resize(fillers_);
}

const std::string &TagRecorder::record(std::string_view content)
{
    std::vector<std::string> &stagi = state_.stagi, &stidy = state_.stidy;
    if (contents_ < stagi.size())
        stagi[contents_] = content;
    else
        stagi.emplace_back(content);
    ++contents_;
    std::string &filler = fillers_ < stidy.size() ? stidy[fillers_] : stidy.emplace_back();
    drawFiller(filler);
    ++fillers_;
    return filler;
}

void TagRecorder::drawFiller(std::string &into)
{
    if (random_) {
        into = random_(static_cast<std::int64_t>(kFillerLength));
        return;
    }
    if (used_ == drawn_.size()) {
        // A text with few tags draws few letters.
        drawn_.resize(batch_ * kFillerLength);
        fillRandomLetters(drawn_.data(), drawn_.size());
        used_ = 0;
        batch_ = std::min(batch_ * 2, kMostFillersPerDraw);
    }
    into.assign(drawn_, used_, kFillerLength);
    used_ += kFillerLength;
}

std::string prepareStripTags(std::string_view text, State &state, const RandomLetters &random)
{
    std::string out;
    out.reserve(text.size());
    TagRecorder recorder(state, TagRecorder::Start::afterEntries, random);
    forEachTag(
        text, [&](std::string_view piece) { out.append(piece); },
        [&](std::string_view content) { out.append(recorder.record(content)); });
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
