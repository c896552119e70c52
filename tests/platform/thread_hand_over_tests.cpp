// Steps handed between threads: they run on the thread they were given to,
// with what was written before they were handed over, and a step whose
// receiver is gone goes unrun with what it carries. Under ThreadSanitizer
// these hand-overs are seen: a report fails the test. Memory a thread freed
// goes back to the system, whatever was freed before.
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Carried {
    std::vector<int> values;
    QThread *ranOn = nullptr;
};

// To the event loop from a thread of its own, to the pool and back from
// there: each step reads what the thread before it wrote.
TEST(ThreadHandOver, StepsRunWhereTheyWereSentWithWhatWasWrittenBefore)
{
    QObject receiver;
    auto fromThread = std::make_shared<Carried>();
    std::thread giver([&receiver, fromThread] {
        fromThread->values.assign(1000, 7);
        platform::runOn(&receiver, [fromThread] { fromThread->ranOn = QThread::currentThread(); });
    });
    giver.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fromThread->ranOn != nullptr; }, 60000));
    EXPECT_EQ(fromThread->ranOn, receiver.thread());
    EXPECT_EQ(fromThread->values, std::vector<int>(1000, 7));

    auto throughPool = std::make_shared<Carried>();
    throughPool->values.assign(10, 1);
    bool back = false;
    platform::runOnPool([throughPool, &receiver, &back] {
        throughPool->ranOn = QThread::currentThread();
        throughPool->values.push_back(2);
        platform::runOn(&receiver, [throughPool, &back] { back = throughPool->values.size() == 11; });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return back; }, 60000));
    EXPECT_NE(throughPool->ranOn, receiver.thread());
}

// A step given from another thread to a receiver that goes before its turn
// never runs, and what it carries goes with it.
TEST(ThreadHandOver, AStepForAReceiverGoneIsDroppedWithWhatItCarries)
{
    auto receiver = std::make_unique<QObject>();
    auto token = std::make_shared<std::vector<int>>(100, 3);
    bool ran = false;
    std::thread giver([&receiver, token, &ran] {
        platform::runOn(receiver.get(), [token, &ran] { ran = !token->empty(); });
    });
    giver.join();
    EXPECT_EQ(token.use_count(), 2) << "the step waits with what it carries";
    receiver.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1) << "the step dropped kept what it carries";
}

// The process's resident memory, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Blocks of size bytes, each page written, so that they are resident.
std::vector<char *> writtenBlocks(int count, std::size_t size)
{
    std::vector<char *> blocks;
    for (int i = 0; i < count; ++i) {
        auto *block = static_cast<volatile char *>(std::malloc(size));
        for (std::size_t at = 0; at < size; at += 4096)
            block[at] = 1;
        blocks.push_back(const_cast<char *>(block));
    }
    return blocks;
}

// A large text freed first, then megabytes taken and freed on a thread of
// their own, as the threads that serve a burst of requests do: once freed
// memory is given back, they are no longer resident.
TEST(ThreadHandOver, WhatAThreadFreedGoesBackAfterALargerBlockWasFreed)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(SPINACZ_TSAN)
    GTEST_SKIP() << "glibc's allocator alone, not a sanitizer's, keeps and gives back memory this way";
#endif
    platform::keepFreedMemoryShort();
    for (char *block : writtenBlocks(1, std::size_t{30} << 20))
        std::free(block);
    const qint64 before = residentBytes();
    std::thread worker([] {
        for (char *block : writtenBlocks(40, std::size_t{1} << 20))
            std::free(block);
    });
    worker.join();
    platform::giveFreedMemoryBack();
    platform::workPool()->waitForDone();
    EXPECT_LT(residentBytes() - before, qint64{16} << 20) << "of the 40 MB freed on the thread";
}

} // namespace
