#pragma once
// Shared test helpers.
#include <QString>

namespace testenv {

// The private config folder the test main points XDG_CONFIG_HOME at.
QString configHome();

} // namespace testenv
