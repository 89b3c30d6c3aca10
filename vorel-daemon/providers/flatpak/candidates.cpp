#include "vorel-daemon/providers/flatpak/candidates.h"

#include <algorithm>

namespace vorel::daemon::providers::flatpak {

std::vector<std::string> candidate_remotes(const std::optional<std::string>& catalogue_remote) {
    std::vector<std::string> out;
    if (catalogue_remote)
        out.push_back(*catalogue_remote);
    if (out.empty() || out.front() != "flathub")
        out.emplace_back("flathub");
    return out;
}

std::vector<std::string> candidate_branches(const std::optional<std::string>& default_branch) {
    std::vector<std::string> out;
    if (default_branch && !default_branch->empty())
        out.push_back(*default_branch);
    for (const char* branch : {"stable", "master", "beta", "main"}) {
        if (std::find(out.begin(), out.end(), branch) == out.end())
            out.emplace_back(branch);
    }
    return out;
}

}  // namespace vorel::daemon::providers::flatpak
