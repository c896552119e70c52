#pragma once
// The version-info page's documents, built away from the UI thread.
//
// The viewer parses a page into a document and lays the document out in
// times that grow steeply with some shapes of page (lists of many items,
// tables inside tables, text of many runs): the rebuild bounds the shapes
// known, and this bounds any other. A worker rebuilds the page, builds its
// text as plain lines into a document (laid out in a bounded time for each
// character, whatever the page's shape) and hands that over first; then it
// builds the page's own document and lays it out, at the viewer's width and
// at the narrowest a resize reaches, a block at a time, counting the
// thread's time and stopping where the budget runs out or the build is
// cancelled (a new page asked for, the viewer gone). Within
// kLayoutBudget, a fresh document of the page, never laid out (glyphs
// shaped on the worker would hold its fonts), is handed over; past it, the
// page is shown as its plain lines. The UI thread only puts a document in
// place and lays it out as the sheet needs.
#include "platform/PoolJob.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTextDocument;

namespace updatewin {

// The worker's time for laying the page's document out at both widths.
constexpr std::chrono::milliseconds kLayoutBudget{150};
// The narrowest the sheet's viewer gets.
constexpr qreal kNarrowestPage = 40;

// What a document is built with, taken from the viewer on the UI thread.
struct PageSetup {
    QString content;
    QUrl base;
    QFont font;
    qreal margin = 4;
    qreal width = 558;
};

// A document handed over: the page's own, or its text as plain lines.
enum class PageForm { Page, Lines };
struct BuiltPage {
    std::unique_ptr<QTextDocument> document;
    PageForm form = PageForm::Lines;
    // Whether the document was built on a thread other than the viewer's.
    bool builtAway = false;
};

// One page built for a job of the program's pool (platform::PoolJob), on a
// thread of its own that ends with the build, so that the fonts the worker
// met and the memory it freed go with it. The plain lines reach linesDone,
// then the page's own document pageDone (with no document when its layout
// passed the budget), each through the builder's event loop; nothing
// reaches a builder gone. The builder may go at any time without waiting
// for the worker, which stops at its next step.
class PageBuild : public QObject {
public:
    using Done = std::function<void(BuiltPage)>;
    PageBuild(PageSetup setup, Done linesDone, Done pageDone, QObject *parent = nullptr);

    // Test hook: the layout budget in place of kLayoutBudget (negative:
    // kLayoutBudget again).
    static void setLayoutBudgetForTesting(std::chrono::milliseconds budget);
    // Test hook: called on the worker before each block of the page's
    // document is laid out (none: nothing called). Set while no build runs.
    static void setLayoutStepForTesting(std::function<void()> step);

private:
    // The worker's part: rebuilds the page and hands its documents over.
    static void buildOnWorker(platform::PoolJob::Link &link, PageBuild *builder, PageSetup setup);
    static void hand(platform::PoolJob::Link &link, PageBuild *builder, PageForm step, BuiltPage built);

    platform::PoolJob m_job;
    Done m_linesDone, m_pageDone;
};

} // namespace updatewin
