#pragma once
// Shell lines shared by the tests that run the built program on a private
// session bus.
#include <QString>

namespace programscript {

// Defines waitForTheName, which waits until a process owns the program's bus
// name.
inline const QString kWaitForTheName = QStringLiteral(R"sh(
waitForTheName() {
  for i in $(seq 200); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner pl.riraza.Spinacz | grep -q true && break
    sleep 0.05
  done
}
)sh");

// Starts the program named by $1 in the background (its process id in P) and
// waits until it owns the bus name; defines waitForTheName too.
inline const QString kStartAndWaitForTheName = kWaitForTheName + QStringLiteral(R"sh(
"$1" & P=$!
waitForTheName
)sh");

} // namespace programscript
