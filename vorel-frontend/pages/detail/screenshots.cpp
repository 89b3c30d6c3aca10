#include "vorel-frontend/pages/detail/screenshots.h"

#include <QSize>

#include "vorel-frontend/icons/remote_icon.h"
#include "vorel-frontend/icons/ui_image.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/detail/detail_requests.h"

namespace vorel::frontend {

namespace icons {

QCoro::Task<std::optional<RawIcon>> load_screenshot(QString url, ScreenshotLimits limits,
                                                    DownloadScope scope) {
    DownloadLimits bounds;
    bounds.transfer_timeout = limits.transfer_timeout;
    bounds.total = limits.total;
    auto download = download_image(std::move(url), QSize(kScreenshotWidth, kScreenshotHeight),
                                   bounds, std::move(scope));
    co_return co_await std::move(download);
}

}  // namespace icons

namespace packages {

QCoro::Task<> load_screenshots(std::vector<QString> urls, AppWindowWeak window,
                               detail::DetailRequest request) {
    std::vector<QCoro::Task<std::optional<RawIcon>>> downloads;
    downloads.reserve(urls.size());
    for (QString& url : urls)
        downloads.push_back(icons::load_screenshot(std::move(url), {}, request.downloads));

    std::vector<RawIcon> images;
    for (auto& download : downloads) {
        try {
            if (std::optional<RawIcon> image = co_await std::move(download))
                images.push_back(std::move(*image));
        } catch (...) {
            // A download that fails in any way is left out.
        }
    }
    if (images.empty() || request.downloads.cancelled())
        co_return;
    window.post([images = std::move(images), request = request.number](AppWindow& w) {
        if (!detail::is_current(request))
            return;
        std::vector<WindowImage> shown;
        shown.reserve(images.size());
        for (const RawIcon& image : images)
            shown.push_back(to_window_image(image));
        w.page<DetailPage>().set_screenshots(SharedList<WindowImage>(std::move(shown)));
    });
}

}  // namespace packages

}  // namespace vorel::frontend
