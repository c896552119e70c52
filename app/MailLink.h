#pragma once
// Mail links handed to the desktop's mail program. The desktop (GIO) is
// asked which program opens mailto: links and whether it could be started,
// so that a link nothing can open is told, not lost.
#include <QString>
#include <QUrl>

#include <functional>

namespace mail {

// What became of a link.
struct Outcome {
    // LaunchFailed: the mail program could not be started (or could not run
    // what it was to run); EndedWithError: it started, then ended with an
    // error.
    enum Kind { Opened, NoHandler, LaunchFailed, EndedWithError };
    Kind kind = Opened;
    QString handler; // the mail program's name, when the desktop has one
    QString error;   // the desktop's own account of the failure (in English), for the log only
};

// What is told when the mail program, started, ends with an error soon after.
using LateFailure = std::function<void(const Outcome &)>;

// How long after its start a mail program that ends with an error counts
// as one that did not start (a missing interpreter or library, say).
inline constexpr int kStartWatchMs = 5000;

// Starts the desktop's mail program with the link. Answers NoHandler when
// the desktop has none for mailto: links, LaunchFailed when it could not be
// started, else Opened; a program that then ends with an error within
// kStartWatchMs is told to failedLater (from the event loop): as
// LaunchFailed when its exit status is the launcher's or a shell's for a
// program that could not be run (255, 126, 127), else as EndedWithError.
Outcome open(const QUrl &link, const LateFailure &failedLater = {});

// The alert's message and explanation for a link that was not opened, in
// Polish only: what went wrong, then the lines of `then` (where to write
// instead).
QString failureMessage();
QString failureExplanation(const Outcome &outcome, const QString &then);

// The line the log keeps of it, with the desktop's own account.
QString failureLogLine(const Outcome &outcome);

} // namespace mail
