#pragma once

#include <string_view>

namespace vorel::daemon::providers {

// Whether a process of this machine still works in the work folder `folder_name` (a
// ".vorel-distrobox-<hex>" name, unique to one install or removal): one whose arguments name it.
// The daemon starts `distrobox enter` in a session of its own, so the script it runs outlives a
// daemon that ended; its arguments name the folder on the host as in the container, whose
// processes the host sees too. A daemon that ends with the machine (a power cut) leaves none.
// Blocking.
bool work_folder_in_use(std::string_view folder_name);

}  // namespace vorel::daemon::providers
