#pragma once
// Which events a class of ours handles itself: one table per class, kept
// beside the class, of the class's short name and the names of its events as
// the toolkit calls them. A class's IsEventImplemented answers from it.
#include <QString>
#include <QStringView>

namespace platform {

struct HandledEvents {
    const char *className; // the short name: "winMain", "App"
    const char *events;    // the event names, separated by spaces

    // Whether the name is one of the events, letter case counting.
    bool contains(const QString &event) const
    {
        const QString names = QString::fromLatin1(events);
        for (QStringView name : QStringView(names).split(u' ', Qt::SkipEmptyParts))
            if (name == event)
                return true;
        return false;
    }
};

} // namespace platform
