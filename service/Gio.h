#pragma once
// GLib's I/O and D-Bus library, for the bus code. GLib names a structure
// member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
