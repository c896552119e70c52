#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace detail {

QThreadPool *asidePool()
{
    // Each waits on another program, most of the time for nothing.
    constexpr int kAsideThreads = 256;
    static QPointer<QThreadPool> pool;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!pool) {
        pool = new QThreadPool(app);
        pool->setMaxThreadCount(kAsideThreads);
    }
    return pool;
}

} // namespace detail

QThreadPool *workPool()
{
    // Kept to the end of the process: steps may still be handed to it as the
    // application goes. Waited for as the application ends, as the toolkit
    // waits for its own.
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(QThread::idealThreadCount());
        qAddPostRoutine([] { workPool()->waitForDone(); });
        return made;
    }();
    return pool;
}

void giveFreedMemoryBack()
{
#if defined(__GLIBC__)
    runOnPool([] { malloc_trim(0); });
#endif
}

void giveFreedMemoryBackSoon()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // One timer of the application's, started again by every call: a row
    // of large texts let go of ends in one pass over the arenas.
    runOn(app, [] {
        static QPointer<QTimer> rest;
        if (!rest) {
            rest = new QTimer(QCoreApplication::instance());
            rest->setSingleShot(true);
            rest->setInterval(kFreedMemoryRestMs);
            QObject::connect(rest, &QTimer::timeout, rest, [] { giveFreedMemoryBack(); });
        }
        rest->start();
    });
}

void keepFreedMemoryShort()
{
#if defined(__GLIBC__)
    // A block this large or larger is mapped on its own, and unmapped as it
    // is freed; the free end of an arena larger than twice that goes back
    // as it forms. A round trip of a 2 MB text takes blocks of up to about
    // 5 MB, which stay in the arenas for the next.
    constexpr int kOwnMapping = 8 << 20;
    mallopt(M_MMAP_THRESHOLD, kOwnMapping);
    mallopt(M_TRIM_THRESHOLD, 2 * kOwnMapping);
#endif
}

} // namespace platform
