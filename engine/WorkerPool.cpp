#include "engine/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace engine {

struct WorkerPool::Batch {
    const std::function<void(std::size_t)> &piece;
    std::size_t count;
    std::size_t next = 0;
    std::size_t ended = 0;
    // The first failure of a piece, handed to the caller once every piece
    // has ended: the batch must outlive the workers' use of it.
    std::exception_ptr failure;
};

namespace {

// Runs one piece; a failure is kept for the caller, under the lock.
void runPiece(const std::function<void(std::size_t)> &piece, std::size_t k, std::exception_ptr &failure,
              std::unique_lock<std::mutex> &lock)
{
    std::exception_ptr caught;
    lock.unlock();
    try {
        piece(k);
    } catch (...) {
        caught = std::current_exception();
    }
    lock.lock();
    if (caught && !failure)
        failure = caught;
}

} // namespace

WorkerPool::WorkerPool(unsigned workers) : wanted_(workers) {}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

WorkerPool &WorkerPool::shared()
{
    // A few threads take nearly all the gain and leave the rest of the
    // machine free. Never destroyed: a conversion on another thread may still
    // be using it while the process ends.
    static WorkerPool *const pool = [] {
        const unsigned processors = std::thread::hardware_concurrency();
        return new WorkerPool(std::clamp(processors, 1u, 4u) - 1);
    }();
    return *pool;
}

void WorkerPool::startWorkers()
{
    started_ = true;
    threads_.reserve(wanted_);
    try {
        while (threads_.size() < wanted_)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // Fewer workers, or none: the callers do the rest.
    }
}

std::size_t WorkerPool::take(Batch &batch)
{
    const std::size_t k = batch.next++;
    if (batch.next == batch.count)
        queue_.erase(std::find(queue_.begin(), queue_.end(), &batch));
    return k;
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)> &piece)
{
    if (count == 0)
        return;
    Batch batch{piece, count, 0, 0, {}};
    std::unique_lock lock(mutex_);
    if (!started_ && count > 1)
        startWorkers();
    queue_.push_back(&batch);
    if (count > 1 && !threads_.empty())
        queued_.notify_all();
    // The caller works on its own pieces until none is left to take, then
    // waits only for those the workers are running.
    while (batch.next < batch.count) {
        runPiece(piece, take(batch), batch.failure, lock);
        ++batch.ended;
    }
    ended_.wait(lock, [&] { return batch.ended == batch.count; });
    if (batch.failure)
        std::rethrow_exception(batch.failure);
}

void WorkerPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Batch &batch = *queue_.front();
        runPiece(batch.piece, take(batch), batch.failure, lock);
        // The caller's batch lives until it sees this, under the lock.
        if (++batch.ended == batch.count)
            ended_.notify_all();
    }
}

} // namespace engine
