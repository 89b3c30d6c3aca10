#pragma once

// libflatpak and GIO use `signals` as a field name, which Qt defines as a keyword macro: include
// them through this header, whatever was included before.
#pragma push_macro("signals")
#undef signals
#include <flatpak.h>
#include <gio/gio.h>
#pragma pop_macro("signals")
