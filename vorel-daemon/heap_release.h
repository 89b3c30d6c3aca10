#pragma once

namespace vorel::daemon {

// The daemon's work runs on many threads (its blocking pool grows to 64, and GLib and libflatpak
// keep pools of their own). glibc gives a thread that allocates while others do an arena of its
// own, up to eight per core, and each arena keeps the pages of its busiest moment: the resident
// size then follows how many threads ever ran a download, not what is in use. One arena for the
// whole process keeps it to what is allocated; the daemon waits on downloads, disks and child
// programs, never on the allocator. Call first thing in main, before any thread starts.
void use_one_heap_arena();

// Hands the heap's free pages back to the system soon, from the event loop; calls made before
// that run are merged into one. Called when the work of a transaction ends, so that what a burst
// of installs took is returned once it is over. Any thread; does nothing without an event loop.
void release_free_heap_soon();

}  // namespace vorel::daemon
