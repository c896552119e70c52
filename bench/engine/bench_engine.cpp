// The whole engine on a large Polish text with HTML tags: MB/s with the
// settings of a first start (also on the same text without tags) and with
// every switch on and full rule lists, on 2 MB and on the same text eight
// times over (cost must grow linearly), and the peak memory a call takes
// beyond its input, as a multiple of the text's size.
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// ---- allocation count: the peak of live heap bytes during a call ----

namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void noteAllocation(std::size_t n)
{
    const std::size_t now = liveBytes.fetch_add(n) + n;
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

void *operator new(std::size_t n)
{
    // The size is kept in front of the block so that delete can count it.
    auto *block = static_cast<std::size_t *>(std::malloc(n + sizeof(std::max_align_t)));
    if (!block)
        throw std::bad_alloc();
    *block = n;
    noteAllocation(n);
    return reinterpret_cast<char *>(block) + sizeof(std::max_align_t);
}

void operator delete(void *p) noexcept
{
    if (!p)
        return;
    auto *block = reinterpret_cast<std::size_t *>(static_cast<char *>(p) - sizeof(std::max_align_t));
    liveBytes.fetch_sub(*block);
    std::free(block);
}

void operator delete(void *p, std::size_t) noexcept { operator delete(p); }

namespace {

const std::vector<std::string> kWords = {
    "kot", "pies", "dom", "miasto", "rzeka", "las", "droga", "szkoła", "praca", "rodzina", "człowiek", "dziecko",
    "książka", "telefon", "komputer", "ekran", "woda", "chleb", "ogród", "okno", "drzwi", "stół", "krzesło",
    "wieczór", "poranek", "tydzień", "miesiąc", "rok", "godzina", "minuta", "pogoda", "słońce", "deszcz", "śnieg",
    "zima", "lato", "jesień", "wiosna", "morze", "góry", "jezioro", "pociąg", "samochód", "rower", "ulica",
    "sklep", "rynek", "kościół", "zamek", "muzeum", "teatr", "kino", "muzyka", "piosenka", "język", "słowo",
    "zdanie", "tekst", "strona", "pytanie", "odpowiedź", "sprawa", "historia", "świat", "kraj", "Polska",
    "Warszawa", "Kraków", "Gdańsk", "Łódź", "Wrocław", "Poznań", "idzie", "czyta", "pisze", "mówi", "widzi",
    "ma", "jest", "będzie", "był", "była", "chce", "może", "musi", "lubi", "zna", "robi", "daje", "bierze",
    "przychodzi", "wychodzi", "zostaje", "szuka", "znajduje", "pamięta", "zapomina", "dobry", "zły", "duży",
    "mały", "nowy", "stary", "piękny", "ciepły", "zimny", "szybki", "wolny", "wysoki", "niski", "ważny",
    "ciekawy", "trudny", "łatwy", "zielony", "żółty", "czerwony", "bardzo", "często", "rzadko", "zawsze",
    "nigdy", "dziś", "jutro", "wczoraj", "tutaj", "tam", "teraz", "potem", "jeszcze", "już", "także", "tylko",
    "się", "nie", "że", "na", "do", "od", "po", "przy", "przez", "dla", "pod", "nad", "ze", "we", "ale", "lub",
    "oraz", "który", "która", "które", "jego", "jej", "ich", "nasz", "wasz", "mój", "twój", "ten", "ta", "to",
};
const std::vector<std::string> kOneLetter = {"i", "w", "z", "a", "o", "u", "W", "Z", "I", "A", "O", "U"};
const std::vector<std::string> kExtras = {
    "Apple Watch", "Wi-Fi", "USB-C", "SMS-y", "QOR Player", "Formuła 1", "10 000 zł", "150 muszelek", "%@ plików",
    "{name} ma", "5\u00A0kg", "w\u00A0domu", "są&nbsp;tam", "napewno", "na prawdę", "(a także", "2024 roku",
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

void run(benchmark::State &st, const engine::Options &options, bool tags = true)
{
    constexpr std::size_t kBase = 2u << 20;
    const std::string text = makeCorpus(kBase * static_cast<std::size_t>(st.range(0)), tags);
    engine::State state;
    std::size_t peakExtra = 0;
    for (auto _ : st) {
        const std::size_t before = liveBytes.load();
        peakBytes.store(before);
        std::string result = engine::zepnijZnaki(text, options, state);
        peakExtra = std::max(peakExtra, peakBytes.load() - before);
        benchmark::DoNotOptimize(result);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
    st.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    st.counters["peak_memory_x"] = static_cast<double>(peakExtra) / static_cast<double>(text.size());
}

void BM_FirstStartSettings(benchmark::State &st) { run(st, firstStart()); }
void BM_FirstStartSettingsPlainText(benchmark::State &st) { run(st, firstStart(), false); }
void BM_EverySwitchFullLists(benchmark::State &st) { run(st, everything()); }

} // namespace

// Argument: the text is that many times 2 MB.
BENCHMARK(BM_FirstStartSettings)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartSettingsPlainText)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverySwitchFullLists)->Arg(1)->Arg(8)->MinTime(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
