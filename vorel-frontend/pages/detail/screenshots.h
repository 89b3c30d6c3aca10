#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend {

namespace icons {

// Every screenshot is fitted within this box, keeping its aspect ratio (smaller ones enlarged).
inline constexpr int kScreenshotWidth = 624;
inline constexpr int kScreenshotHeight = 351;

// Downloads a screenshot (http or https only) and fits it within 624 x 351 with Lanczos3. Nothing
// on any failure: another scheme, no answer within `transfer_timeout` of silence, a body too
// large, an image that is not PNG, JPEG or WebP or would decode too large.
QCoro::Task<std::optional<RawIcon>> load_screenshot(
    QString url, std::chrono::milliseconds transfer_timeout = std::chrono::seconds(20));

}  // namespace icons

namespace packages {

// Downloads every address at once and, when at least one image arrived, sets
// `detail-screenshots` to them in the order of the addresses. Nothing happens when detail request
// `request` has been superseded by the time the images are there.
QCoro::Task<> load_screenshots(std::vector<QString> urls, AppWindowWeak window,
                               std::uint64_t request);

}  // namespace packages

}  // namespace vorel::frontend
