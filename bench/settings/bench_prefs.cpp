// The save at quit and the load at start, on the real preferences file in a
// temporary config folder. The save must stay well under 50 ms so that
// quitting never hangs.
#include "settings/GEMDOS.h"
#include "settings/PREF.h"
#include "settings/prefs.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void loadFresh()
{
    prefs::g = prefs::Model{};
    prefs::wczytaj();
}

// The default settings: 1,303 writes gathered into one durable write.
void BM_SaveDefaults(benchmark::State &state)
{
    loadFresh();
    for (auto _ : state) {
        prefs::zapisz();
        state.PauseTiming();
        GEMDOS::clearJournalForTesting();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load from a file that holds a full save.
void BM_LoadSaved(benchmark::State &state)
{
    loadFresh();
    prefs::zapisz();
    for (auto _ : state) {
        state.PauseTiming();
        prefs::g = prefs::Model{};
        GEMDOS::clearJournalForTesting();
        state.ResumeTiming();
        prefs::wczytaj();
    }
}
BENCHMARK(BM_LoadSaved)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
