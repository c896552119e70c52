#pragma once
// Shell lines shared by the tests that run the built program on a private
// session bus.
#include <QString>

namespace programscript {

// Starts the program named by $1 in the background (its process id in P) and
// waits until it owns the bus name.
inline const QString kStartAndWaitForTheName = QStringLiteral(R"sh(
"$1" & P=$!
for i in $(seq 200); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner pl.riraza.Spinacz | grep -q true && break
  sleep 0.05
done
)sh");

} // namespace programscript
