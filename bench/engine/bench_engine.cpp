// The whole engine on large Polish texts: MB/s with the settings of a first
// start and with every switch on and full rule lists, on 2 MB and on the same
// text eight times over; the growth of the time from the one to the other
// (8 when cost grows linearly); and, in runs of their own that are not timed,
// the peak memory a call takes beyond its input, as a multiple of the text's
// size, of the engine alone and through the application object (the
// toolkit's strings in and out, the tag record kept between calls).
//
// Texts: real Polish prose (the fortunes of Debian's fortunes-pl package,
// which hold a tag-like "<nick>" now and then), a made-up text of HTML
// paragraphs with a tag every 85 bytes or so, the same made-up text without
// tags, and nothing but empty tags "<>".
#include "HeapCounter.h"
#include "app/App.h"
#include "app/EngineSettings.h"
#include "engine/Engine.h"
#include "settings/prefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kWords = {
    "kot",        "pies",     "dom",     "miasto",   "rzeka",    "las",      "droga",     "szkoła",  "praca",
    "rodzina",    "człowiek", "dziecko", "książka",  "telefon",  "komputer", "ekran",     "woda",    "chleb",
    "ogród",      "okno",     "drzwi",   "stół",     "krzesło",  "wieczór",  "poranek",   "tydzień", "miesiąc",
    "rok",        "godzina",  "minuta",  "pogoda",   "słońce",   "deszcz",   "śnieg",     "zima",    "lato",
    "jesień",     "wiosna",   "morze",   "góry",     "jezioro",  "pociąg",   "samochód",  "rower",   "ulica",
    "sklep",      "rynek",    "kościół", "zamek",    "muzeum",   "teatr",    "kino",      "muzyka",  "piosenka",
    "język",      "słowo",    "zdanie",  "tekst",    "strona",   "pytanie",  "odpowiedź", "sprawa",  "historia",
    "świat",      "kraj",     "Polska",  "Warszawa", "Kraków",   "Gdańsk",   "Łódź",      "Wrocław", "Poznań",
    "idzie",      "czyta",    "pisze",   "mówi",     "widzi",    "ma",       "jest",      "będzie",  "był",
    "była",       "chce",     "może",    "musi",     "lubi",     "zna",      "robi",      "daje",    "bierze",
    "przychodzi", "wychodzi", "zostaje", "szuka",    "znajduje", "pamięta",  "zapomina",  "dobry",   "zły",
    "duży",       "mały",     "nowy",    "stary",    "piękny",   "ciepły",   "zimny",     "szybki",  "wolny",
    "wysoki",     "niski",    "ważny",   "ciekawy",  "trudny",   "łatwy",    "zielony",   "żółty",   "czerwony",
    "bardzo",     "często",   "rzadko",  "zawsze",   "nigdy",    "dziś",     "jutro",     "wczoraj", "tutaj",
    "tam",        "teraz",    "potem",   "jeszcze",  "już",      "także",    "tylko",     "się",     "nie",
    "że",         "na",       "do",      "od",       "po",       "przy",     "przez",     "dla",     "pod",
    "nad",        "ze",       "we",      "ale",      "lub",      "oraz",     "który",     "która",   "które",
    "jego",       "jej",      "ich",     "nasz",     "wasz",     "mój",      "twój",      "ten",     "ta",
    "to",
};
const std::vector<std::string> kOneLetter = {"i", "w", "z", "a", "o", "u", "W", "Z", "I", "A", "O", "U"};
const std::vector<std::string> kExtras = {
    "Apple Watch", "Wi-Fi",        "USB-C",     "SMS-y",     "QOR Player", "Formuła 1",
    "10 000 zł",   "150 muszelek", "%@ plików", "{name} ma", "5\u00A0kg",  "w\u00A0domu",
    "są&nbsp;tam", "napewno",      "na prawdę", "(a także",  "2024 roku",
};

// Paragraphs of Polish sentences; with tags, each paragraph is an HTML <p>
// and some words are links or bold.
std::string makeCorpus(std::size_t bytes, bool tags)
{
    std::mt19937 rng(2024);
    auto pick = [&](const std::vector<std::string> &from) -> const std::string & {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    std::string text;
    text.reserve(bytes + 1024);
    while (text.size() < bytes) {
        if (tags)
            text += chance(20) ? "<p class=\"akapit\">" : "<p>";
        const int sentences = std::uniform_int_distribution<int>(2, 6)(rng);
        for (int s = 0; s < sentences; ++s) {
            const int words = std::uniform_int_distribution<int>(6, 16)(rng);
            for (int w = 0; w < words; ++w) {
                if (w)
                    text += ' ';
                if (chance(12))
                    text += pick(kOneLetter);
                else if (chance(4))
                    text += pick(kExtras);
                else if (tags && chance(1))
                    text += "<a href=\"https://example.invalid/" + pick(kWords) + "\">" + pick(kWords) + "</a>";
                else if (tags && chance(1))
                    text += "<b>" + pick(kWords) + "</b>";
                else if (chance(3))
                    text += std::to_string(std::uniform_int_distribution<int>(1, 5000)(rng));
                else
                    text += pick(kWords);
            }
            text += chance(10) ? "! " : ". ";
        }
        text += tags ? "</p>\n" : "\n\n";
    }
    return text;
}

engine::Options firstStart()
{
    engine::Options o;
    o.spinajZnaki = o.zawszeŁącz = o.varA = o.varB = o.nonbreakingHyphen = o.ignoreHTML = true;
    o.addNonBreakingSpaces = true; // as the main window sets it
    o.frazy = {"Apple ID", "Apple Pay", "Apple Watch", "Formuła 1", "Meta Quest Pro", "QOR Player"};
    o.wifi = {"Wi-Fi", "USB-C", "SMS-y", "SMS-a", "SMS-ów"};
    return o;
}

engine::Options everything()
{
    engine::Options o = firstStart();
    o.modifyPhrases = o.usuwajTwardeSpacje = o.onlyAfterOgonki = o.używajNBSP = true;
    o.fixWifiCase = o.fixCase = o.afterNumbers = o.afterVariables = true;
    std::mt19937 rng(7);
    auto word = [&] { return kWords[std::uniform_int_distribution<std::size_t>(0, kWords.size() - 1)(rng)]; };
    while (o.frazy.size() < 256)
        o.frazy.push_back(word() + " " + word());
    while (o.wifi.size() < 256)
        o.wifi.push_back(word() + "-" + word());
    o.modifySource = {"napewno", "na prawdę"};
    o.modifyTarget = {"na pewno", "naprawdę"};
    while (o.modifySource.size() < 256) {
        const std::string w = word();
        o.modifySource.push_back(w + w.substr(0, 2)); // a typing slip that never occurs
        o.modifyTarget.push_back(w);
    }
    o.modifySource[100] = "Kraków";
    o.modifyTarget[100] = "Krakow";
    o.modifySource[200] = "zielony";
    o.modifyTarget[200] = "zielony kolor";
    return o;
}

const char *const kFortunes = "/usr/share/games/fortunes/pl";

// The fortune files (not their .dat indexes), in name order, one after
// another, as often as it takes to reach the size asked for, cut at the end of
// a line. Empty when the package is not installed.
std::string fortunesCorpus(std::size_t bytes)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(kFortunes, error)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && ext != ".dat" && ext != ".u8")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (all.empty())
        return all;
    std::string text;
    text.reserve(bytes + all.size());
    while (text.size() < bytes)
        text += all;
    text.resize(std::min(text.size(), text.find('\n', bytes) + 1));
    return text;
}

enum class Corpus { fortunes, tagDense, plain, emptyTags };

const std::string &corpus(Corpus kind, std::size_t times)
{
    constexpr std::size_t kBase = 2u << 20;
    static std::map<std::pair<Corpus, std::size_t>, std::string> made;
    std::string &text = made[{kind, times}];
    if (text.empty()) {
        if (kind == Corpus::emptyTags) {
            for (text.reserve(kBase * times); text.size() < kBase * times;)
                text += "<>";
        } else {
            text = kind == Corpus::fortunes ? fortunesCorpus(kBase * times)
                                            : makeCorpus(kBase * times, kind == Corpus::tagDense);
        }
    }
    return text;
}

const std::string *corpusOrSkip(benchmark::State &st, Corpus kind)
{
    const std::string &text = corpus(kind, static_cast<std::size_t>(st.range(0)));
    if (text.empty()) {
        st.SkipWithError("no Polish prose: install fortunes-pl (scripts/install-deps)");
        return nullptr;
    }
    return &text;
}

void timed(benchmark::State &st, const engine::Options &options, Corpus kind)
{
    const std::string *text = corpusOrSkip(st, kind);
    if (!text)
        return;
    engine::State state;
    for (auto _ : st) {
        std::string result = engine::zepnijZnaki(*text, options, state);
        benchmark::DoNotOptimize(result);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text->size()));
    st.counters["MB"] = static_cast<double>(text->size()) / 1e6;
}

// One call per iteration with the heap counted: the peak of the bytes the call
// holds beyond what was there before it (the input and a fresh state).
void memory(benchmark::State &st, const engine::Options &options, Corpus kind)
{
    const std::string *text = corpusOrSkip(st, kind);
    if (!text)
        return;
    std::ptrdiff_t peakExtra = 0;
    for (auto _ : st) {
        engine::State state;
        std::string result;
        peakExtra = std::max(peakExtra, heap::peakOf([&] { result = engine::zepnijZnaki(*text, options, state); }));
        benchmark::DoNotOptimize(result);
    }
    st.counters["MB"] = static_cast<double>(text->size()) / 1e6;
    st.counters["peak_memory_x"] = static_cast<double>(peakExtra) / static_cast<double>(text->size());
}

// The settings of the application object that give these options.
void setPrefs(const engine::Options &o)
{
    prefs::Model &p = prefs::g;
    p = prefs::Model{};
    for (const auto &b : engine_settings::kSwitches)
        p.*b.setting = o.*b.option;
    for (const auto &b : engine_settings::kLists)
        for (const std::string &s : o.*b.option)
            (p.*b.setting) << QString::fromStdString(s);
}

// As memory(), through a fresh application object: the input is the
// toolkit's string, made before the count starts.
void memoryThroughApp(benchmark::State &st, const engine::Options &options, Corpus kind)
{
    const std::string *text = corpusOrSkip(st, kind);
    if (!text)
        return;
    setPrefs(options);
    const QString input = QString::fromStdString(*text);
    std::ptrdiff_t peakExtra = 0;
    for (auto _ : st) {
        App app;
        QString result;
        peakExtra = std::max(peakExtra, heap::peakOf([&] { result = app.zepnijZnaki(input); }));
        benchmark::DoNotOptimize(result);
    }
    st.counters["MB"] = static_cast<double>(text->size()) / 1e6;
    st.counters["peak_memory_x"] = static_cast<double>(peakExtra) / static_cast<double>(text->size());
}

// A short text through the application object, each time right after a call
// that recorded the tags of that many times 2 MB of "<>" (a million tags per
// 2 MB); only the short call is timed.
void BM_App_ShortTextAfterManyTags(benchmark::State &st)
{
    setPrefs(firstStart());
    App app;
    const QString many = QString::fromStdString(corpus(Corpus::emptyTags, static_cast<std::size_t>(st.range(0))));
    const QString text = QStringLiteral("i w domu");
    for (auto _ : st) {
        st.PauseTiming();
        app.zepnijZnaki(many);
        st.ResumeTiming();
        QString result = app.zepnijZnaki(text);
        benchmark::DoNotOptimize(result);
    }
}

// The same settings on 2 MB and on the same text eight times over, called in
// turn so that both meet the same machine: the median time of a call on the
// long text over the median on the short one (8 when cost grows linearly).
void growth(benchmark::State &st, const engine::Options &options, Corpus kind)
{
    const std::string &shortText = corpus(kind, 1);
    const std::string &longText = corpus(kind, 8);
    if (shortText.empty() || longText.empty()) {
        st.SkipWithError("no Polish prose: install fortunes-pl (scripts/install-deps)");
        return;
    }
    engine::State shortState, longState;
    const auto seconds = [&](const std::string &text, engine::State &state) {
        const auto start = std::chrono::steady_clock::now();
        std::string result = engine::zepnijZnaki(text, options, state);
        benchmark::DoNotOptimize(result);
        result = {};
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> shortTimes, longTimes;
    for (auto _ : st) {
        shortTimes.push_back(seconds(shortText, shortState));
        longTimes.push_back(seconds(longText, longState));
    }
    const auto median = [](std::vector<double> &times) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    };
    st.counters["x8_over_x1"] = median(longTimes) / median(shortTimes);
}

void BM_FirstStart_Prose(benchmark::State &st)
{
    timed(st, firstStart(), Corpus::fortunes);
}
void BM_FirstStart_TagDense(benchmark::State &st)
{
    timed(st, firstStart(), Corpus::tagDense);
}
void BM_FirstStart_NoTags(benchmark::State &st)
{
    timed(st, firstStart(), Corpus::plain);
}
void BM_EverySwitch_Prose(benchmark::State &st)
{
    timed(st, everything(), Corpus::fortunes);
}
void BM_EverySwitch_TagDense(benchmark::State &st)
{
    timed(st, everything(), Corpus::tagDense);
}

void BM_Growth_FirstStart_Prose(benchmark::State &st)
{
    growth(st, firstStart(), Corpus::fortunes);
}
void BM_Growth_FirstStart_TagDense(benchmark::State &st)
{
    growth(st, firstStart(), Corpus::tagDense);
}
void BM_Growth_FirstStart_NoTags(benchmark::State &st)
{
    growth(st, firstStart(), Corpus::plain);
}
void BM_Growth_EverySwitch_Prose(benchmark::State &st)
{
    growth(st, everything(), Corpus::fortunes);
}
void BM_Growth_EverySwitch_TagDense(benchmark::State &st)
{
    growth(st, everything(), Corpus::tagDense);
}

void BM_Memory_FirstStart_Prose(benchmark::State &st)
{
    memory(st, firstStart(), Corpus::fortunes);
}
void BM_Memory_FirstStart_TagDense(benchmark::State &st)
{
    memory(st, firstStart(), Corpus::tagDense);
}
void BM_Memory_EverySwitch_Prose(benchmark::State &st)
{
    memory(st, everything(), Corpus::fortunes);
}
void BM_Memory_EverySwitch_TagDense(benchmark::State &st)
{
    memory(st, everything(), Corpus::tagDense);
}
void BM_Memory_FirstStart_EmptyTags(benchmark::State &st)
{
    memory(st, firstStart(), Corpus::emptyTags);
}

void BM_Memory_App_FirstStart_Prose(benchmark::State &st)
{
    memoryThroughApp(st, firstStart(), Corpus::fortunes);
}
void BM_Memory_App_FirstStart_TagDense(benchmark::State &st)
{
    memoryThroughApp(st, firstStart(), Corpus::tagDense);
}
void BM_Memory_App_EverySwitch_Prose(benchmark::State &st)
{
    memoryThroughApp(st, everything(), Corpus::fortunes);
}
void BM_Memory_App_EverySwitch_TagDense(benchmark::State &st)
{
    memoryThroughApp(st, everything(), Corpus::tagDense);
}
void BM_Memory_App_FirstStart_EmptyTags(benchmark::State &st)
{
    memoryThroughApp(st, firstStart(), Corpus::emptyTags);
}

} // namespace

// Argument: the text is that many times 2 MB.
BENCHMARK(BM_FirstStart_Prose)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStart_TagDense)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStart_NoTags)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverySwitch_Prose)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverySwitch_TagDense)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Growth_FirstStart_Prose)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_FirstStart_TagDense)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_FirstStart_NoTags)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_EverySwitch_Prose)->MinTime(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_EverySwitch_TagDense)->MinTime(6)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Memory_FirstStart_Prose)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_FirstStart_TagDense)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_EverySwitch_Prose)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_EverySwitch_TagDense)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_FirstStart_EmptyTags)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Memory_App_FirstStart_Prose)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_App_FirstStart_TagDense)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_App_EverySwitch_Prose)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_App_EverySwitch_TagDense)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_App_FirstStart_EmptyTags)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument: the earlier call had that many times 2 MB of "<>".
BENCHMARK(BM_App_ShortTextAfterManyTags)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
