#include "update/PageBuild.h"

#include "update/SafePage.h"
#include "update/UpdateControls.h"

#include "platform/DetachedFont.h"
#include "platform/ThreadHandOver.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QThread>

#include <ctime>

namespace updatewin {

namespace {

std::atomic<std::chrono::milliseconds::rep> g_budgetForTesting = -1;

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
// narrowest takes the worker no more than the budget.
bool laysOutInTime(QTextDocument &document, qreal width, const std::atomic<bool> &cancelled)
{
    const std::chrono::nanoseconds start = threadTime();
    for (const qreal w : {width, kNarrowestPage}) {
        if (cancelled.load())
            return false;
        document.setTextWidth(w);
        document.pageCount();
        if (threadTime() - start > layoutBudget())
            return false;
    }
    return true;
}

} // namespace

// What the worker and the builder share: the builder (none once it is
// gone) and the documents on their way to it, under the lock.
struct PageBuild::Shared {
    std::mutex lock;
    PageBuild *builder = nullptr;
    BuiltPage lines, page;
    std::atomic<bool> cancelled = false;
    QThread *ui = nullptr;

    // On the worker: hands what was built to the builder's thread, or
    // drops it (on the worker, which it still belongs to) when the
    // builder is gone.
    void hand(PageForm step, BuiltPage built)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!builder || cancelled.load())
            return;
        built.builtAway = QThread::currentThread() != ui;
        if (built.document)
            built.document->moveToThread(ui);
        (step == PageForm::Lines ? lines : page) = std::move(built);
        // Dropped unrun when the builder goes first.
        platform::runOn(builder, [builder = builder, step] { builder->take(step); });
    }
};

void PageBuild::buildOnWorker(Shared &shared, PageSetup setup)
{
    const SafePageText page = safePageAndLines(setup.content, setup.base);
    if (shared.cancelled.load())
        return;
    std::unique_ptr<QTextDocument> lines = emptyDocument(setup);
    lines->setPlainText(page.lines);
    shared.hand(PageForm::Lines, {std::move(lines), PageForm::Lines});
    if (shared.cancelled.load())
        return;
    // Laid out here to be timed, then dropped here with its fonts.
    std::unique_ptr<QTextDocument> trial = emptyDocument(setup);
    trial->setHtml(page.html);
    const bool inTime = laysOutInTime(*trial, setup.width, shared.cancelled);
    trial.reset();
    if (shared.cancelled.load())
        return;
    std::unique_ptr<QTextDocument> shown;
    if (inTime) {
        shown = emptyDocument(setup);
        shown->setHtml(page.html);
    }
    shared.hand(PageForm::Page, {std::move(shown), PageForm::Page});
}

PageBuild::PageBuild(PageSetup setup, Done linesDone, Done pageDone, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_linesDone(std::move(linesDone)),
      m_pageDone(std::move(pageDone))
{
    m_shared->builder = this;
    m_shared->ui = thread();
    // A font of its own for the worker: a shared one keeps the fonts it
    // was last drawn with, which the worker's use would change.
    setup.font = platform::detachedFont(setup.font);
    // The setup is moved into the build, so that its font goes on the
    // worker, with the fonts the worker gave it.
    platform::runOnPool([shared = m_shared, setup = std::move(setup)]() mutable {
        buildOnWorker(*shared, std::move(setup));
    });
}

PageBuild::~PageBuild()
{
    // What is on its way goes here, on the thread it was handed to.
    BuiltPage lines, page;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->cancelled = true;
        m_shared->builder = nullptr;
        lines = std::move(m_shared->lines);
        page = std::move(m_shared->page);
    }
}

void PageBuild::take(PageForm step)
{
    BuiltPage built;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        built = std::move(step == PageForm::Lines ? m_shared->lines : m_shared->page);
    }
    (step == PageForm::Lines ? m_linesDone : m_pageDone)(std::move(built));
}

void PageBuild::setLayoutBudgetForTesting(std::chrono::milliseconds budget)
{
    g_budgetForTesting = budget.count() < 0 ? -1 : budget.count();
}

} // namespace updatewin
