// Steps handed between threads: they run on the thread they were given to,
// with what was written before they were handed over, and a step whose
// receiver is gone goes unrun with what it carries. Under ThreadSanitizer
// these hand-overs are seen: a report fails the test.
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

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

} // namespace
