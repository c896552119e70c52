#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// A few threads, started once on first use, that run pieces of work for any
// caller in the process. A caller hands over a number of pieces and works on
// them itself too, so its work goes on even while every worker is busy with
// someone else's, and runs on the calling thread alone when no thread could
// be started. Threads of its own, not the toolkit's pool: the engine is
// plain C++, and its callers run on that pool themselves.
class WorkerPool {
public:
    // A pool of at most workers threads besides its callers.
    explicit WorkerPool(unsigned workers);
    // Stops the workers once they are idle; no call to run may be under way.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Runs piece(0) up to piece(count - 1), each once, on this thread and on
    // the idle workers, and returns when all have ended. A piece that throws
    // (out of memory on a large text) does not stop the others; once all
    // have ended, the first failure is thrown to the caller.
    void run(std::size_t count, const std::function<void(std::size_t)> &piece);

    // The pool every conversion shares: as many workers as the machine has
    // processors, less the caller's, at most three. It lives until the process
    // ends; nothing at exit waits for it.
    static WorkerPool &shared();

    // The most workers it runs besides its callers.
    unsigned workers() const { return wanted_; }

private:
    struct Batch;

    void startWorkers();
    void work();
    // Takes the next piece of batch (with mutex_ held); the batch leaves the
    // queue when its last piece is taken.
    std::size_t take(Batch &batch);

    const unsigned wanted_;
    bool started_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::deque<Batch *> queue_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable ended_;
};

} // namespace engine
