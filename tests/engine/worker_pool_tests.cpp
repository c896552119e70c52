#include "engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <new>
#include <thread>
#include <vector>

using engine::WorkerPool;

// Many callers at once, more than the pool has workers: every piece of every
// call runs exactly once, and each call returns only after its pieces ended.
TEST(WorkerPool, RunsEachPieceOnceForManyCallersAtOnce)
{
    WorkerPool pool(3);
    constexpr int kCallers = 8, kCalls = 40, kPieces = 17;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&] {
            for (int call = 0; call < kCalls; ++call) {
                std::vector<int> runs(kPieces, 0);
                pool.run(kPieces, [&](std::size_t k) { ++runs[k]; });
                for (int n : runs)
                    wrong += n != 1;
            }
        });
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(wrong, 0);
}

// A caller whose pieces no worker is free to take does them itself: a pool
// whose one worker is held by another call does not hold this one.
TEST(WorkerPool, CallerGoesOnWhileEveryWorkerIsBusy)
{
    WorkerPool pool(1);
    std::latch workerHeld(1), release(1);
    // The caller takes piece 0 itself and waits there until the worker has
    // taken piece 1, which holds the worker.
    auto holder = std::async(std::launch::async, [&] {
        pool.run(2, [&](std::size_t k) {
            if (k == 0) {
                workerHeld.wait();
            } else {
                workerHeld.count_down();
                release.wait();
            }
        });
    });
    workerHeld.wait();
    std::vector<int> runs(4, 0);
    auto other = std::async(std::launch::async, [&] { pool.run(4, [&](std::size_t k) { ++runs[k]; }); });
    const bool done = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.count_down();
    holder.get();
    ASSERT_TRUE(done) << "a call waited for a worker busy with another call";
    EXPECT_EQ(runs, std::vector<int>(4, 1));
}

// Without workers (no thread could be started) every piece runs on the caller.
TEST(WorkerPool, RunsOnTheCallerAloneWithoutWorkers)
{
    WorkerPool pool(0);
    std::vector<std::thread::id> where(5);
    pool.run(5, [&](std::size_t k) { where[k] = std::this_thread::get_id(); });
    EXPECT_EQ(where, std::vector<std::thread::id>(5, std::this_thread::get_id()));
}

// A piece that fails, on a worker or on the caller, reaches the caller once
// every piece has ended, and the pool goes on serving.
TEST(WorkerPool, AFailedPieceReachesTheCallerAfterTheOthersEnded)
{
    WorkerPool pool(3);
    for (std::size_t failing : {std::size_t(0), std::size_t(5), std::size_t(11)}) {
        std::atomic<int> ended = 0;
        EXPECT_THROW(pool.run(12,
                              [&](std::size_t k) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  ++ended;
                                  if (k == failing)
                                      throw std::bad_alloc();
                              }),
                     std::bad_alloc);
        EXPECT_EQ(ended, 12);
    }
    std::vector<int> runs(6, 0);
    pool.run(6, [&](std::size_t k) { ++runs[k]; });
    EXPECT_EQ(runs, std::vector<int>(6, 1));
}
