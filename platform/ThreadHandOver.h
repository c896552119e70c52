#pragma once
// Hand-overs between threads made under locks that ThreadSanitizer does not
// see (the queues of GLib and of the toolkit's thread pool and event loop,
// built without it): under the sanitizer each hand-over is told to it, so
// that what one thread wrote before handing a thing over counts as written
// before the other thread reads it. Without the sanitizer they are nothing.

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

// On the thread that gives, before it hands over what key stands for.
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

} // namespace platform
