#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "vorel-frontend/window/window_image.h"

namespace vorel::frontend {

// Pending and Running are ongoing; Completed and Failed are finished.
enum class TrackedState { Pending, Running, Completed, Failed };

// "pending", "running", "completed", "failed": the texts the downloads page shows.
QString state_text(TrackedState state);
bool is_ongoing(TrackedState state);

// One install, removal or update begun in this run.
struct TrackedTx {
    QString id;          // the daemon's transaction id; empty until the daemon has answered
    QString package_id;  // for "flatpakref" the reference's web address
    QString name;        // display name
    // Empty until the icon has been looked up, and when none was found. Made into the window's
    // image once, when it arrives: every later refresh of the row shows that same image.
    WindowImage icon;
    float progress = 0.0F;  // 0 to 1
    TrackedState state = TrackedState::Pending;
    QString kind;  // "install", "remove", "update" or "flatpakref"
    QString error;
    bool installed_after = false;  // installed flag of list rows after a success
    bool from_detail = false;      // requested while the detail page was shown
    // Identity of the entry for its daemon-call task, which must find it again after the list
    // has been compacted; never shown.
    std::uint64_t serial = 0;
    // Cancel was asked for while the daemon had not yet answered with the id; it is sent as soon
    // as the id arrives.
    bool cancel_wanted = false;
};

}  // namespace vorel::frontend
