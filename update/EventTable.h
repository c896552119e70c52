#pragma once
// The window events a class handles, as its own record lists them: the class
// info "HandledEvents", names separated by spaces. One query for every window
// class's IsEventImplemented.
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QString>
#include <QStringList>

namespace updatewin {

inline bool handlesEvent(const QMetaObject &record, const QString &event)
{
    const int i = record.indexOfClassInfo("HandledEvents");
    // A base class's table is not this class's.
    if (i < record.classInfoOffset())
        return false;
    return QString::fromLatin1(record.classInfo(i).value()).split(u' ', Qt::SkipEmptyParts).contains(event);
}

} // namespace updatewin
