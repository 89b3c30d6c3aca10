/*
 * Maps tracked states to the texts of the downloads page and tells ongoing states from finished
 * ones.
 */
#include "vorel-frontend/transactions/tracked_tx.h"

namespace vorel::frontend {

QString state_text(TrackedState state) {
    switch (state) {
        case TrackedState::Pending:
            return QStringLiteral("pending");
        case TrackedState::Running:
            return QStringLiteral("running");
        case TrackedState::Completed:
            return QStringLiteral("completed");
        case TrackedState::Failed:
            return QStringLiteral("failed");
    }
    // Reached only for a value outside the four enumerators; it gives the empty text.
    return {};
}

bool is_ongoing(TrackedState state) {
    return state == TrackedState::Pending || state == TrackedState::Running;
}

}  // namespace vorel::frontend
