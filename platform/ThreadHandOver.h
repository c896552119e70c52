#pragma once
// Steps handed between threads, and what they carry.
//
// The program works off the UI thread in four ways, each for its reason:
// - the program's pool (runOnPool): the main window's work that grows
//   with the text (a run of the engine, the building of a document for a
//   large text), the building of the version page's document, the reading
//   of a result the text service has answered with into the main window's
//   text, and the memory given back to the system after them;
// - threads aside (runAside): reads of another program's clipboard, which
//   wait on that program, up to their deadlines;
// - the engine's own workers (engine/WorkerPool.h): the engine is plain
//   C++, and converts a long text in pieces at once;
// - the session bus's threads (service/SessionBus.h): GLib main contexts
//   that answer the bus, and convert its requests in order, whatever the
//   UI thread is doing.
// Every step one thread gives another goes through runOn, runOnPool or
// runAside here, or, for the bus's threads, through handedOver and
// takenOver.
//
// The queues of the toolkit and of GLib hand a step over under locks that
// ThreadSanitizer does not see (they are built without it). Under the
// sanitizer each hand-over is told to it: what the giving thread wrote
// before it handed the step over counts as written before the step runs,
// and nothing written after. Without the sanitizer that is nothing.

#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define SPINACZ_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SPINACZ_TSAN 1
#endif
#endif

#ifdef SPINACZ_TSAN
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace platform {

// On the thread that gives, once what key stands for is written.
inline void handedOver([[maybe_unused]] void *key)
{
#ifdef SPINACZ_TSAN
    __tsan_release(key);
#endif
}

// On the thread that takes, before it reads anything handed over.
inline void takenOver([[maybe_unused]] void *key)
{
#ifdef SPINACZ_TSAN
    __tsan_acquire(key);
#endif
}

// A step as the event loop carries it to the UI thread. It is handed over
// each time it is moved or copied, so the last place the toolkit's queue
// puts it in is the one handed over, once built; it is taken over there
// before it runs and before it goes, run or not.
template <class Step>
class HandedStep {
public:
    explicit HandedStep(Step step) : m_step(std::move(step)) { handedOver(this); }
    HandedStep(HandedStep &&other) : m_step(std::move(other.m_step)) { handedOver(this); }
    HandedStep(const HandedStep &other) : m_step(other.m_step) { handedOver(this); }
    HandedStep &operator=(const HandedStep &) = delete;
    ~HandedStep() { takenOver(this); }

    void operator()()
    {
        takenOver(this);
        m_step();
        // The thread that gave the step may be the one that lets it go.
        handedOver(this);
    }

private:
    Step m_step;
};

// Runs step on receiver's thread, from its event loop, unless receiver is
// gone first: then the step goes unrun, on that thread. Call it once
// everything step carries is written.
template <class Step>
void runOn(QObject *receiver, Step step)
{
    QMetaObject::invokeMethod(receiver, HandedStep<Step>(std::move(step)), Qt::QueuedConnection);
}

namespace detail {

// A step run by a pool of threads, handed over as it is started and taken
// over as it runs.
template <class Step>
class PooledStep final : public QRunnable {
public:
    explicit PooledStep(Step step) : m_step(std::move(step)) { handedOver(this); }
    ~PooledStep() override { takenOver(this); }
    void run() override
    {
        takenOver(this);
        m_step();
    }

private:
    Step m_step;
};

// The pool of runAside, made the first time it is asked for, and gone with
// the application; nothing when there is no application.
QThreadPool *asidePool();

} // namespace detail

// The program's pool, which runOnPool runs its steps on: a thread for each
// processor (QThread::idealThreadCount). Not the toolkit's own pool
// (QThreadPool::globalInstance), which the toolkit's painting splits large
// fills and image conversions over, the UI thread waiting for them: were
// the program's long work on it, with every thread taken (one, on a machine
// of one processor), a paint would wait for that work to end. The
// application waits for it as it ends.
QThreadPool *workPool();

// Runs step on a thread of the program's pool (workPool): at once while the
// pool has a thread free or room for one more; when every thread is busy
// and the pool is at its cap, the step waits until a thread is free (the
// toolkit queues a step started on a reserved thread then). So nothing that
// must happen as an input is handled is left to a step here: a paste asks
// for its text before it hands the rest of the read on. Neither does a step
// here wait for another step of the pool (with every thread taken, or a
// pool of one thread on a machine of one processor, the step waited for
// never starts), nor for another program (runAside). The application waits
// for the pool as it ends. Call it once everything step carries is written.
template <class Step>
void runOnPool(Step step)
{
    auto *job = new detail::PooledStep<Step>(std::move(step));
    QThreadPool *pool = workPool();
    pool->reserveThread();
    pool->startOnReservedThread(job);
}

// Runs step on a thread apart from the program's pool, of a pool with room
// for many: for a step that waits on another program or on the display
// server, which would otherwise hold a thread the work on the text needs.
// The step is broken off as the program ends (the application waits for
// these threads too, after its quit). On the pool when there is no
// application. Call it from the UI thread, once everything step carries is
// written.
template <class Step>
void runAside(Step step)
{
    QThreadPool *pool = detail::asidePool();
    if (!pool) {
        runOnPool(std::move(step));
        return;
    }
    pool->start(new detail::PooledStep<Step>(std::move(step)));
}

// Gives what the allocator keeps of freed memory back to the system, on
// the pool: after large texts have gone, which leave megabytes spread over
// the arenas of the threads that held them.
void giveFreedMemoryBack();

// Gives freed memory back (giveFreedMemoryBack) once nothing has asked for
// it again for kFreedMemoryRestMs, from any thread: call it where a large
// text has really been freed, which may be on the pool, after the window
// that held it has gone. Nothing while there is no application.
inline constexpr int kFreedMemoryRestMs = 500;
void giveFreedMemoryBackSoon();

// Once at the start, before any other thread: sets how much freed memory
// the allocator may keep with each thread whatever came before. Left to
// itself, glibc raises its limits with the largest block freed so far (up
// to 32 MB for a block it maps on its own, 64 MB for the free end of a
// thread's arena, which it keeps even when told to give freed memory back):
// after one large text, every thread that later took part in a burst of
// requests kept tens of megabytes. Blocks of a few megabytes, as texts of
// usual sizes need, still come from the arenas, used again from one request
// to the next.
void keepFreedMemoryShort();

} // namespace platform
