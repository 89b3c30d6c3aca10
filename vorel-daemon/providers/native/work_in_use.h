#pragma once

#include <string_view>

namespace vorel::daemon::providers {

// Whether a process of this machine still works in the work folder `folder_name` (a
// ".vorel-distrobox-<hex>" name, unique to one install or removal): one whose current folder
// lies there or that holds a file of it open. The shell running the folder's script keeps the
// script open until it ends, and the daemon starts `distrobox enter` in a session of its own,
// so that script outlives a daemon that ended; the host sees the container's processes, and the
// folder lies at the same path in both. A daemon that ends with the machine (a power cut) leaves
// none. Only links under /proc are read, never a process's memory (its arguments): reading that
// waits for as long as the process holds its memory map, which has no bound. Blocking.
bool work_folder_in_use(std::string_view folder_name);

}  // namespace vorel::daemon::providers
