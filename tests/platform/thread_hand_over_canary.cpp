// A race ThreadSanitizer must report: a value written after the step that
// reads it was handed over, once to the event loop and once to the pool.
// scripts/sanitize --thread runs this with the project's suppressions and
// fails when either read goes unreported: then a race of ours in a step
// handed over would go unseen too.
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdio>
#include <thread>

namespace {

volatile int g_seen = 0;

__attribute__((noipa)) void writtenAfterTheHandOver(int &value)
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    int forTheLoop = 0;
    std::thread giver([&] {
        platform::runOn(&app, [&] {
            readInAStepOnTheEventLoop(forTheLoop);
            QCoreApplication::quit();
        });
        writtenAfterTheHandOver(forTheLoop);
    });
    QCoreApplication::exec();
    giver.join();

    int forThePool = 0;
    platform::runOnPool([&] { readInAStepOnThePool(forThePool); });
    writtenAfterTheHandOver(forThePool);
    QThreadPool::globalInstance()->waitForDone();
    std::printf("canary ran\n");
    return 0;
}
