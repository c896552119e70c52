// Process start to the end of the opening sequence, beside a minimal Qt
// Widgets program that opens one window. Both run headless, without a
// session bus and with an empty settings folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::vector<std::string> childEnvironment()
{
    // The settings folder is made once per process and shared by every child run. If mkdtemp
    // fails, children get a path that does not exist instead.
    static const std::string config = [] {
        char pattern[] = "/tmp/spinacz-bench-XXXXXX";
        const char *dir = mkdtemp(pattern);
        if (!dir)
            return std::string("/nonexistent");
        // Kept apart from the string below, which is gone before atexit runs.
        static char removeAtExit[sizeof(pattern)];
        std::copy(std::begin(pattern), std::end(pattern), removeAtExit);
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return std::string(dir);
    }();
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        // A prefix test (rfind at position 0) drops any inherited value of these three variables,
        // so the values pushed below are the only ones the child sees.
        if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_CONFIG_HOME=" + config);
    return env;
}

void runOnce(benchmark::State &state, const char *program)
{
    // Built once; envp only points into these static strings, so they must outlive every spawn.
    static const std::vector<std::string> env = childEnvironment();
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path to the executable.
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        state.SkipWithError("cannot start the program");
        return;
    }
    int status = 0;
    // The parent blocks here until the child ends, so each iteration spans the whole child
    // process, from spawn to exit.
    waitpid(pid, &status, 0);
    // A child killed by a signal, or one exiting nonzero, marks the run as an error rather than a
    // timing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("the program failed");
}

void BM_MinimalWidgetsProgram(benchmark::State &state)
{
    for (auto _ : state)
        runOnce(state, SPINACZ_MINIMAL_PROGRAM);
}
// The work happens in the child, so the benchmark measures wall-clock time, not this process's CPU
// time.
BENCHMARK(BM_MinimalWidgetsProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpinaczToEndOfOpening(benchmark::State &state)
{
    for (auto _ : state)
        runOnce(state, SPINACZ_STARTUP_PROBE);
}
BENCHMARK(BM_SpinaczToEndOfOpening)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
