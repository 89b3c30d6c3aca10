#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorel::daemon::providers::flatpak {

// Where an install by id looks, in order: the remote the catalogue names for the application,
// then "flathub" (once).
std::vector<std::string> candidate_remotes(const std::optional<std::string>& catalogue_remote);

// The branches tried on one remote, in order: its default branch when it has a non-empty one, then
// "stable", "master", "beta" and "main", each once.
std::vector<std::string> candidate_branches(const std::optional<std::string>& default_branch);

}  // namespace vorel::daemon::providers::flatpak
