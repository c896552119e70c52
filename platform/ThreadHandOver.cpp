#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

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
