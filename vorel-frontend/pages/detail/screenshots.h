#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorel-frontend/common/download_scope.h"
#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/pages/detail/detail_requests.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend {

namespace icons {

// Every screenshot is fitted within this box, keeping its aspect ratio (smaller ones enlarged).
inline constexpr int kScreenshotWidth = 624;
inline constexpr int kScreenshotHeight = 351;

// How long one screenshot may take: silence, and the whole download.
struct ScreenshotLimits {
    std::chrono::milliseconds transfer_timeout = std::chrono::seconds(20);
    std::chrono::milliseconds total = std::chrono::seconds(60);
};

// Downloads a screenshot (http or https only), in turn with the window's other pictures, and
// fits it within 624 x 351 with Lanczos3. Nothing on any failure: another scheme, no answer
// within the limits, a body too large, an image that is not PNG, JPEG or WebP or would decode too
// large, a `scope` cancelled first.
QCoro::Task<std::optional<RawIcon>> load_screenshot(QString url, ScreenshotLimits limits = {},
                                                    DownloadScope scope = {});

}  // namespace icons

namespace packages {

// Asks for every address at once (they download a few at a time, DownloadSlots) and, when at
// least one image arrived, sets `detail-screenshots` to them in the order of the addresses.
// Nothing happens when the request has been superseded or its downloads stopped by then.
QCoro::Task<> load_screenshots(std::vector<QString> urls, AppWindowWeak window,
                               detail::DetailRequest request);

}  // namespace packages

}  // namespace vorel::frontend
