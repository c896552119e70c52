#pragma once
// Work handed to the program's pool for an owner on the UI thread, and the
// work's end.
//
// The owner never waits for its worker. It may cancel the job, or go, at
// any time: the worker sees that at its next look at cancelled() and ends
// on its own, and nothing it hands over reaches an owner that has
// cancelled or gone. What the worker hands over (deliver) runs on the
// owner's thread from its event loop; a step that does not run goes
// unrun on that thread, and what it carries with it.
#include "platform/ThreadHandOver.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

class PoolJob {
public:
    // What the owner and its worker share: the owner may go first.
    class Link {
    public:
        // Whether the owner has cancelled the job or gone; a worker looks
        // at it between its steps, every some ten milliseconds.
        bool cancelled() const { return m_cancelled.load(); }
        const std::atomic<bool> &cancelledFlag() const { return m_cancelled; }
        // The thread of the owner, which what is handed over is moved to.
        QThread *ownerThread() const { return m_ownerThread; }

        // Hands step to the owner's thread, to run there unless the owner
        // cancels or goes first; false when it has already: the step is
        // not handed then. Before the step is handed, prepare runs, under
        // the lock that the owner's cancel waits for: what the step carries
        // moves to the owner's thread there. The step runs once; it is
        // copied while the event loop carries it.
        template <class Prepare, class Step>
        bool deliver(Prepare prepare, Step step)
        {
            const std::lock_guard locked(m_lock);
            if (!m_owner || m_cancelled.load())
                return false;
            prepare();
            runOn(m_owner, [link = m_self.lock(), step = std::move(step)]() mutable {
                if (link && !link->cancelled())
                    step();
            });
            return true;
        }
        template <class Step>
        bool deliver(Step step)
        {
            return deliver([] {}, std::move(step));
        }

        // From any thread: runs work(link) on the pool as more work of the
        // same job, which ends with it (runOnPool). Call it once everything
        // work carries is written.
        template <class Work>
        void start(Work work)
        {
            runOnPool([link = m_self.lock(), work = std::move(work)]() mutable { work(*link); });
        }

    private:
        friend class PoolJob;
        std::mutex m_lock;
        QObject *m_owner = nullptr;
        QThread *m_ownerThread = nullptr;
        std::atomic<bool> m_cancelled = false;
        std::weak_ptr<Link> m_self;
    };

    // On the owner's thread; the owner is the receiver of what is handed over.
    explicit PoolJob(QObject *owner) : m_link(std::make_shared<Link>())
    {
        m_link->m_owner = owner;
        m_link->m_ownerThread = owner->thread();
        m_link->m_self = m_link;
    }
    // Cancels the job, without waiting for the worker.
    ~PoolJob() { cancel(); }
    PoolJob(const PoolJob &) = delete;
    PoolJob &operator=(const PoolJob &) = delete;

    // Runs work(link) on the pool (runOnPool). Call it once everything work
    // carries is written.
    template <class Work>
    void start(Work work)
    {
        m_link->start(std::move(work));
    }

    // No step handed over runs after this; the worker sees it at its next look.
    void cancel()
    {
        const std::lock_guard locked(m_link->m_lock);
        m_link->m_cancelled = true;
        m_link->m_owner = nullptr;
    }
    bool cancelled() const { return m_link->cancelled(); }
    // For an owner whose work starts later, from other threads: what they
    // share with it, to start work (Link::start) and hand steps over.
    const std::shared_ptr<Link> &link() const { return m_link; }

private:
    std::shared_ptr<Link> m_link;
};

} // namespace platform
