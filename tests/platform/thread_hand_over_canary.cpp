// What ThreadSanitizer must see of a step handed over, one case a run,
// named as the argument:
// - race-on-the-event-loop, race-on-the-pool: a value written after the
//   step that reads it was handed over, which must be reported, once;
// - handed-over-to-the-event-loop, handed-over-to-the-pool: a value
//   written before the step that reads it was handed over, which must not
//   be reported.
// scripts/sanitize --thread runs every case with the project's suppressions
// and fails when a race goes unreported, when it is reported more than
// once, or when a step handed over is: then a race of ours in a step handed
// over would go unseen, or the hand-over would go untold, and the
// sanitizer's reports would be about the toolkit's queues, not our steps.
// It prints "canary ran: <case>" once the case has run.
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

namespace {

volatile int g_seen = 0;

__attribute__((noipa)) void writtenAfterTheHandOver(int &value)
{
    value = 1;
}

__attribute__((noipa)) void writtenBeforeTheHandOver(int &value)
{
    value = 1;
}

__attribute__((noipa)) void readInAStepOnTheEventLoop(const int &value)
{
    g_seen = g_seen + value;
}

__attribute__((noipa)) void readInAStepOnThePool(const int &value)
{
    g_seen = g_seen + value;
}

__attribute__((noipa)) void readInAHandedOverStepOnTheEventLoop(const int &value)
{
    g_seen = g_seen + value;
}

__attribute__((noipa)) void readInAHandedOverStepOnThePool(const int &value)
{
    g_seen = g_seen + value;
}

// The read of a race waits for its write, which says it is done with an
// atomic that orders nothing: the race is read after it is written, every
// time.
std::atomic<bool> g_written{false};

void sayWritten()
{
    g_written.store(true, std::memory_order_relaxed);
}

void waitForTheWrite()
{
    while (!g_written.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// From a thread of its own to the event loop of this one. The thread stays
// until the step has run, so that nothing it does as it ends can order its
// write before the read.
void raceOnTheEventLoop()
{
    int value = 0;
    std::promise<void> ran;
    std::thread giver([&] {
        platform::runOn(QCoreApplication::instance(), [&] {
            waitForTheWrite();
            readInAStepOnTheEventLoop(value);
            ran.set_value();
            QCoreApplication::quit();
        });
        writtenAfterTheHandOver(value);
        sayWritten();
        ran.get_future().wait();
    });
    QCoreApplication::exec();
    giver.join();
}

// A thread of the pool started and idle before the step is handed over: a
// thread started for the step would see everything written before it
// started, whether the hand-over was told or not.
void startAThreadOnThePool()
{
    std::promise<void> ran;
    platform::runOnPool([&ran] { ran.set_value(); });
    ran.get_future().wait();
    while (platform::workPool()->activeThreadCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void raceOnThePool()
{
    startAThreadOnThePool();
    int value = 0;
    platform::runOnPool([&] {
        waitForTheWrite();
        readInAStepOnThePool(value);
    });
    writtenAfterTheHandOver(value);
    sayWritten();
    platform::workPool()->waitForDone();
}

void handedOverToTheEventLoop()
{
    int value = 0;
    std::promise<void> ran;
    std::thread giver([&] {
        writtenBeforeTheHandOver(value);
        platform::runOn(QCoreApplication::instance(), [&] {
            readInAHandedOverStepOnTheEventLoop(value);
            ran.set_value();
            QCoreApplication::quit();
        });
        ran.get_future().wait();
    });
    QCoreApplication::exec();
    giver.join();
}

void handedOverToThePool()
{
    startAThreadOnThePool();
    int value = 0;
    writtenBeforeTheHandOver(value);
    platform::runOnPool([&] { readInAHandedOverStepOnThePool(value); });
    platform::workPool()->waitForDone();
}

struct Case {
    const char *name;
    void (*run)();
};

const Case cases[] = {
    {"race-on-the-event-loop", raceOnTheEventLoop},
    {"race-on-the-pool", raceOnThePool},
    {"handed-over-to-the-event-loop", handedOverToTheEventLoop},
    {"handed-over-to-the-pool", handedOverToThePool},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const Case &c : cases) {
        if (argc == 2 && std::strcmp(argv[1], c.name) == 0) {
            c.run();
            std::printf("canary ran: %s\n", c.name);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: platform_thread_hand_over_canary <case>; the cases:\n");
    for (const Case &c : cases)
        std::fprintf(stderr, "  %s\n", c.name);
    return 64;
}
