#include "vorel-daemon/providers/flatpak/copies.h"

namespace vorel::daemon::providers::flatpak {

Result<void> outcome_over_copies(const std::string& id, const std::vector<CopyOutcome>& copies,
                                 const std::string& left_as) {
    if (copies.empty())
        return VorelError::transaction_failed("'" + id + "' is not installed");
    if (copies.size() == 1) {
        if (copies.front().error)
            return *copies.front().error;
        return {};
    }
    std::string text;
    for (const CopyOutcome& copy : copies) {
        if (!copy.error)
            continue;
        if (!text.empty())
            text += "; ";
        text += "'" + id + "' " + left_as + " " + installation_scope(copy.installation) + ": " +
                copy.error->payload();
    }
    if (text.empty())
        return {};
    return VorelError::transaction_failed(text);
}

}  // namespace vorel::daemon::providers::flatpak
