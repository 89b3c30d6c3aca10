#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <chrono>
#include <optional>

#include "vorel-frontend/common/download_scope.h"
#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

// Bounds on one image download. A server that stalls would otherwise hold a list's icons back
// forever, one that trickles a byte now and then would do the same under any stall limit, and a
// huge body or image would fill memory.
struct DownloadLimits {
    std::chrono::milliseconds transfer_timeout = std::chrono::seconds(30);
    // The whole download, waiting for its turn not included.
    std::chrono::milliseconds total = std::chrono::seconds(60);
    qint64 max_body_bytes = 32 * 1024 * 1024;
};

// GETs `url` (http or https only) once one of the window's places for image downloads from its
// server is free (DownloadSlots), reads the whole body whatever the status, decodes it as PNG, JPEG
// or WebP by content and fits it inside `box` with Lanczos3. nullopt on any failure, and when
// `scope` is cancelled before the image is there. Decoding runs on a worker thread; the coroutine
// resumes on the thread that started it.
QCoro::Task<std::optional<RawIcon>> download_image(QString url, QSize box,
                                                   DownloadLimits limits = {},
                                                   DownloadScope scope = {});

// A remote icon fitted inside 64 x 64.
QCoro::Task<std::optional<RawIcon>> load_icon(QString url, DownloadScope scope = {});
// A Lutris game's icon: the same operation as load_icon.
QCoro::Task<std::optional<RawIcon>> load_lutris_icon(QString url, DownloadScope scope = {});

// For blocking-pool jobs that are not coroutines: runs load_icon to its end on the calling
// thread (with a local event loop). Never call it from a coroutine on the main thread.
std::optional<RawIcon> load_icon_blocking(const QString& url);

}  // namespace vorel::frontend::icons
