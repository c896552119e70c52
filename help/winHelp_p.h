#pragma once
// Where the help window takes its pages and its themed images from. Only the
// help window and the tests, which put their own in place, include this.
#include <QIcon>
#include <QString>

#include <functional>

namespace helpwin {

// The resources folder the pages are read from; an empty answer means there
// is none.
extern std::function<QString()> resourcesFolder;
// A themed image by name, or a null icon.
extern std::function<QIcon(const QString &)> systemImage;

} // namespace helpwin
