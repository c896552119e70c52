#pragma once
// Every thread of the program's pool (platform::workPool) held by a step
// that waits until let go, as a stalled read or a long run would hold them.
#include "platform/ThreadHandOver.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class BusyPool {
public:
    BusyPool() : m_threads(platform::workPool()->maxThreadCount())
    {
        // Shared with the threads held, which may still be on their way out
        // of the gate when this goes.
        for (int i = 0; i < m_threads; ++i)
            platform::runOnPool([held = m_held] {
                ++held->count;
                held->gate.acquire();
            });
    }
    ~BusyPool()
    {
        m_held->gone.release();
        letGo();
        if (m_letter.joinable())
            m_letter.join();
    }
    BusyPool(const BusyPool &) = delete;
    BusyPool &operator=(const BusyPool &) = delete;

    bool holdsAll() const { return m_held->count.load() == m_threads; }
    // From any thread.
    void letGo()
    {
        if (!m_held->let.exchange(true))
            m_held->gate.release(m_threads);
    }
    // Lets the threads go after a while, from a thread of its own: what waits
    // for the pool on this thread then ends, late, rather than never.
    void letGoIn(std::chrono::milliseconds wait)
    {
        m_letter = std::thread([this, wait] {
            m_held->gone.tryAcquire(1, int(wait.count()));
            letGo();
        });
    }
    bool wasLetGo() const { return m_held->let.load(); }

private:
    struct Held {
        std::atomic<int> count = 0;
        std::atomic<bool> let = false;
        QSemaphore gate;
        QSemaphore gone;
    };
    const int m_threads;
    const std::shared_ptr<Held> m_held = std::make_shared<Held>();
    std::thread m_letter;
};
