#include "update/PageBuild.h"

#include "update/SafePage.h"
#include "update/UpdateControls.h"

#include "platform/DetachedFont.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <ctime>
#include <thread>

namespace updatewin {

namespace {

std::atomic<std::chrono::milliseconds::rep> g_budgetForTesting = -1;
std::function<void()> g_layoutStepForTesting;

std::chrono::nanoseconds layoutBudget()
{
    const auto forTesting = g_budgetForTesting.load();
    return forTesting < 0 ? kLayoutBudget : std::chrono::milliseconds(forTesting);
}

// The time the calling thread has run.
std::chrono::nanoseconds threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// An empty document of the viewer's kind, set up as the viewer's own.
std::unique_ptr<QTextDocument> emptyDocument(const PageSetup &setup)
{
    auto document = std::make_unique<PageDocument>(nullptr);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(setup.font);
    document->setDocumentMargin(setup.margin);
    return document;
}

// Whether laying the page's document out at the viewer's width and at the
// narrowest takes the worker no more than the budget. The document is laid
// out a block at a time (a table at once), so that the work stops at the
// block where the budget runs out or the build is cancelled.
bool laysOutInTime(QTextDocument &document, qreal width, const std::atomic<bool> &cancelled)
{
    const std::chrono::nanoseconds start = threadTime();
    const auto stop = [&] { return cancelled.load() || threadTime() - start > layoutBudget(); };
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (const qreal w : {width, kNarrowestPage}) {
        document.setTextWidth(w);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (stop())
                return false;
            if (g_layoutStepForTesting)
                g_layoutStepForTesting();
            layout->blockBoundingRect(block);
        }
        document.pageCount();
        if (stop())
            return false;
    }
    return true;
}

} // namespace

// On the worker: hands what was built to the builder's thread, unless the
// builder has gone; the document then goes here, on the worker, which it
// still belongs to.
void PageBuild::hand(platform::PoolJob::Link &link, PageBuild *builder, PageForm step, BuiltPage built)
{
    // Moved into the step: the worker keeps no hold on what it handed over.
    auto handed = std::make_shared<BuiltPage>(std::move(built));
    BuiltPage *page = handed.get();
    link.deliver(
        [page, &link] {
            page->builtAway = QThread::currentThread() != link.ownerThread();
            if (page->document)
                page->document->moveToThread(link.ownerThread());
        },
        [builder, step, handed = std::move(handed)] {
            (step == PageForm::Lines ? builder->m_linesDone : builder->m_pageDone)(std::move(*handed));
        });
}

void PageBuild::buildOnWorker(platform::PoolJob::Link &link, PageBuild *builder, PageSetup setup)
{
    const SafePageText page = safePageAndLines(setup.content, setup.base);
    if (link.cancelled())
        return;
    std::unique_ptr<QTextDocument> lines = emptyDocument(setup);
    lines->setPlainText(page.lines);
    hand(link, builder, PageForm::Lines, {std::move(lines), PageForm::Lines});
    if (link.cancelled())
        return;
    // Laid out here to be timed, then dropped here with its fonts.
    std::unique_ptr<QTextDocument> trial = emptyDocument(setup);
    trial->setHtml(page.html);
    const bool inTime = laysOutInTime(*trial, setup.width, link.cancelledFlag());
    trial.reset();
    if (link.cancelled())
        return;
    std::unique_ptr<QTextDocument> shown;
    if (inTime) {
        shown = emptyDocument(setup);
        shown->setHtml(page.html);
    }
    hand(link, builder, PageForm::Page, {std::move(shown), PageForm::Page});
}

PageBuild::PageBuild(PageSetup setup, Done linesDone, Done pageDone, QObject *parent)
    : QObject(parent), m_job(this), m_linesDone(std::move(linesDone)), m_pageDone(std::move(pageDone))
{
    // A font of its own for the worker: a shared one keeps the fonts it
    // was last drawn with, which the worker's use would change.
    setup.font = platform::detachedFont(setup.font);
    // The setup is moved into the build, so that its font goes on the
    // worker, with the fonts the worker gave it. The build runs on a thread
    // of its own, which ends with it: a thread keeps the fonts it has met,
    // and the allocator what the thread freed, for as long as it lives,
    // some megabytes for a page, which a pool thread would hold until it
    // has been idle for half a minute. What the build freed goes back to
    // the system once its thread has ended.
    m_job.start([builder = this, setup = std::move(setup)](platform::PoolJob::Link &link) mutable {
        // Joined, not waited for through the toolkit: the end of a joined
        // thread is one the thread sanitizer sees.
        std::thread own([&link, builder, &setup] { buildOnWorker(link, builder, std::move(setup)); });
        own.join();
        platform::giveFreedMemoryBack();
    });
}

void PageBuild::setLayoutBudgetForTesting(std::chrono::milliseconds budget)
{
    g_budgetForTesting = budget.count() < 0 ? -1 : budget.count();
}

void PageBuild::setLayoutStepForTesting(std::function<void()> step)
{
    g_layoutStepForTesting = std::move(step);
}

} // namespace updatewin
