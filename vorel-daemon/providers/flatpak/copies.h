#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/flatpak/installations.h"

namespace vorel::daemon::providers::flatpak {

// What an update or removal did to one copy of an application: none for a change made.
struct CopyOutcome {
    InstallationKind installation;
    std::optional<VorelError> error;
};

// What a change over every copy of `id` comes to. No copy: TransactionFailed "'<id>' is not
// installed". One copy: its own outcome. Several: success only when every copy was changed,
// otherwise TransactionFailed naming each installation whose copy was left, as
// "'<id>' <left_as> system-wide: <error>" (joined by "; ").
Result<void> outcome_over_copies(const std::string& id, const std::vector<CopyOutcome>& copies,
                                 const std::string& left_as);

}  // namespace vorel::daemon::providers::flatpak
