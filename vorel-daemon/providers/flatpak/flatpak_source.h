#pragma once

#include <QCoroTask>
#include <string>

#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/providers/progress.h"
#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

// The Flatpak source as the dispatcher sees it: a source whose long operations report
// percentages into a progress channel and can be stopped through a cancel handle.
class FlatpakSource : public PackageSource {
public:
    virtual QCoro::Task<Result<void>> install_with_progress(std::string id, ProgressSender progress,
                                                            CancelHandle cancel = {}) = 0;
    virtual QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                           CancelHandle cancel = {}) = 0;
    virtual QCoro::Task<Result<void>> install_flatpakref_with_progress(
        std::string url, ProgressSender progress, CancelHandle cancel = {}) = 0;
};

}  // namespace vorel::daemon::providers
