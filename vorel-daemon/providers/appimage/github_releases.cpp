#include "vorel-daemon/providers/appimage/github_releases.h"

#include <QCoroFuture>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "libvorel/file_identity.h"
#include "libvorel/http_transfer.h"
#include "vorel-daemon/async_event.h"
#include "vorel-daemon/providers/appimage/lookup_failure.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/release_names.h"
#include "vorel-daemon/support/cancel_watch.h"
#include "vorel-daemon/support/lower_case.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers::appimage {

namespace fs = std::filesystem;

namespace {

VorelError failure(const std::string& text) {
    return VorelError::provider_error(text);
}

// Wakes the download's loop from the transfer's signals; re-armed before every wait.
struct Wakeup {
    std::shared_ptr<AsyncEvent> event = std::make_shared<AsyncEvent>();
    void wake() const { event->set(); }
};

// The text of a download that one of its limits ended, nothing for any other end.
std::optional<std::string> download_limit_text(const http::Fetched& state, int stall_ms) {
    using Outcome = http::Fetched::Outcome;
    switch (state.outcome) {
        case Outcome::Stalled:
            return "Download stalled: nothing received for " +
                   http::limit_text(std::chrono::milliseconds(stall_ms));
        case Outcome::TooSlow:
            return "Download too slow: " + state.error_text.toStdString();
        case Outcome::TooLarge:
            return "Download is larger than the release lists: " + state.error_text.toStdString();
        case Outcome::TimedOut:
            return "Download took too long: " + state.error_text.toStdString();
        default:
            return std::nullopt;
    }
}

// The length the answer's header announces for its body, if any.
std::optional<qint64> announced_length(const http::Fetched& state) {
    for (const auto& [name, value] : state.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        bool number = false;
        const qint64 length = value.trimmed().toLongLong(&number);
        return number && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

ReleaseChoice pick_release_asset(const nlohmann::json& answer, std::string_view lowered_pattern,
                                 const MachineArch& machine) {
    ReleaseChoice unreadable;
    unreadable.failure = unreadable_answer();
    if (!answer.is_object())
        return unreadable;
    const auto tag = answer.find("tag_name");
    if (tag == answer.end() || !tag->is_string())
        return unreadable;
    const auto assets = answer.find("assets");
    if (assets == answer.end() || !assets->is_array())
        return unreadable;
    const nlohmann::json* ours = nullptr;
    const nlohmann::json* neutral = nullptr;
    bool other_machines = false;
    for (const auto& asset : *assets) {
        if (!asset.is_object())
            break;
        const auto name = asset.find("name");
        if (name == asset.end() || !name->is_string())
            break;
        const std::string lowered = lower_case(name->get<std::string>());
        if (!glob_matches(lowered_pattern, lowered))
            continue;
        const NameFit fit = name_fit(lowered, machine);
        if (fit == NameFit::Ours) {
            ours = &asset;
            break;
        }
        if (fit == NameFit::Foreign)
            other_machines = true;
        else if (!neutral)
            neutral = &asset;
    }
    const nlohmann::json* chosen = ours ? ours : neutral;
    if (!chosen)
        return ReleaseChoice{std::nullopt, other_machines, std::nullopt};
    const auto url = chosen->find("browser_download_url");
    if (url == chosen->end() || !url->is_string())
        return unreadable;
    std::optional<qint64> size;
    if (const auto listed = chosen->find("size");
        listed != chosen->end() && listed->is_number_integer() && *listed >= 0)
        size = listed->is_number_unsigned()
                   ? static_cast<qint64>(std::min<std::uint64_t>(listed->get<std::uint64_t>(),
                                                                 std::uint64_t{1} << 62))
                   : listed->get<qint64>();
    AssetBuild build;
    if (const auto id = chosen->find("id");
        id != chosen->end() && id->is_number_integer() && *id >= 0)
        build.id = id->dump();
    // Kept to one line, as the record will hold it.
    if (const auto updated = chosen->find("updated_at");
        updated != chosen->end() && updated->is_string())
        build.updated_at = single_line(updated->get<std::string>());
    return ReleaseChoice{
        LatestRelease{tag->get<std::string>(), url->get<std::string>(), size, std::move(build)},
        false, std::nullopt};
}

QCoro::Task<ReleaseChoice> github_latest_release(std::shared_ptr<GitHubClient> client,
                                                 std::string owner, std::string repo,
                                                 std::string pattern, std::string tag) {
    const std::vector<std::string> path =
        tag.empty() || tag == "latest"
            ? std::vector<std::string>{"repos", owner, repo, "releases", "latest"}
            : std::vector<std::string>{"repos", owner, repo, "releases", "tags", tag};
    const QUrl url = client->api_url(path);
    const HttpAnswer answer = co_await client->get(url);
    if (!answer.success()) {
        ReleaseChoice none;
        none.failure = lookup_failure(answer);
        co_return none;
    }
    const nlohmann::json body =
        nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
    if (body.is_discarded()) {
        ReleaseChoice unreadable;
        unreadable.failure = unreadable_answer();
        co_return unreadable;
    }
    co_return pick_release_asset(body, lower_case(pattern));
}

QCoro::Task<Result<void>> download_github_update(std::shared_ptr<GitHubClient> client,
                                                 std::string url, fs::path target,
                                                 std::shared_ptr<const vorel::HeldFile> installed,
                                                 std::optional<qint64> listed_size) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!is_permitted_address(address))
        co_return failure("Download request failed: only https addresses are fetched");
    const CancelHandle cancel = client->cancel();
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();

    const std::unique_ptr<http::Transfer> reply =
        client->start_get(address, listed_size.value_or(kMaxUpdateBytes));
    auto wakeup = std::make_shared<Wakeup>();
    QObject::connect(reply.get(), &http::Transfer::head_received, reply.get(),
                     [wakeup] { wakeup->wake(); });
    QObject::connect(reply.get(), &http::Transfer::ready_read, reply.get(),
                     [wakeup] { wakeup->wake(); });
    QObject::connect(reply.get(), &http::Transfer::finished, reply.get(),
                     [wakeup] { wakeup->wake(); });
    bool cancelled = false;
    http::Transfer* raw = reply.get();
    CancelWatch stop(cancel, [raw, &cancelled, wakeup] {
        cancelled = true;
        raw->abort();
        wakeup->wake();
    });

    // Wait for the status line.
    while (!reply->is_finished() && !reply->has_status()) {
        wakeup->event = std::make_shared<AsyncEvent>();
        const auto event = wakeup->event;
        co_await *event;
    }
    if (cancelled)
        co_return VorelError::cancelled();
    if (!reply->has_status()) {
        if (const auto limit = download_limit_text(reply->state(), client->transfer_timeout_ms()))
            co_return failure(*limit);
        co_return failure("Download request failed: " + reply->state().error_text.toStdString());
    }
    const int code = *reply->state().status;
    if (code < 200 || code > 299) {
        HttpAnswer answer;
        answer.status = code;
        answer.reason = reply->state().reason.toStdString();
        reply->abort();
        co_return failure("Download HTTP " + answer.status_text());
    }

    // Written beside the AppImage without a name: whatever lies at any name already (a link, a
    // FIFO, a file of the user's) is never opened, and nothing of it is left however the
    // download ends, a kill of the daemon included.
    auto create_job = [target] { return std::make_shared<Replacement>(target); };
    auto create_future = pool_run(std::move(create_job));
    const std::shared_ptr<Replacement> file = co_await create_future;
    // The finished job still holds the file for a while, on the pool: dropped here.
    struct DropUnlessPlaced {
        std::shared_ptr<Replacement> file;
        ~DropUnlessPlaced() { file->discard(); }
    } drop{file};
    if (cancelled)
        co_return VorelError::cancelled();
    if (const std::error_code error = file->creation_error())
        co_return failure("Failed to create temp file: " + os_error_text(error));

    // Each chunk is written whole before the next one is read.
    qint64 received = 0;
    while (!cancelled) {
        wakeup->event = std::make_shared<AsyncEvent>();
        const QByteArray chunk = reply->read_all();
        if (!chunk.isEmpty()) {
            const std::string_view data(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            if (const std::error_code error = file->write(data)) {
                reply->abort();
                co_return failure("Write error: " + os_error_text(error));
            }
            received += chunk.size();
            continue;
        }
        if (reply->is_finished())
            break;
        const auto event = wakeup->event;
        co_await *event;
    }
    if (cancelled)
        co_return VorelError::cancelled();
    if (const auto limit = download_limit_text(reply->state(), client->transfer_timeout_ms()))
        co_return failure(*limit);
    if (reply->state().transport_failed())
        co_return failure("Download stream error: " + reply->state().error_text.toStdString());
    // A server or proxy that closes early, with or without saying how long the body is, sends
    // the first part of the file only: the size the release lists, else the announced length,
    // is what a whole file has.
    const auto incomplete = [received](qint64 expected) {
        return failure("Download incomplete: " + std::to_string(received) + " of " +
                       std::to_string(expected) + " bytes");
    };
    if (listed_size && received != *listed_size)
        co_return incomplete(*listed_size);
    if (!reply->state().complete) {
        if (const auto announced = announced_length(reply->state()))
            co_return incomplete(*announced);
        co_return failure("Download stream error: Connection closed");
    }

    // The file replaces the installed one only once it is entirely on disk.
    auto sync_job = [file] { return file->sync(); };
    auto sync_future = pool_run(std::move(sync_job));
    if (const std::error_code error = co_await sync_future)
        co_return failure("Write error: " + os_error_text(error));
    if (cancelled)
        co_return VorelError::cancelled();

    // A file that cannot run here would leave nothing working in the installed one's place.
    auto vet_job = [file] {
        return not_for_this_machine(file->path_for_reading(), "Downloaded update");
    };
    auto vet_future = pool_run(std::move(vet_job));
    if (auto refused = co_await vet_future)
        co_return failure(*refused);
    if (cancelled)
        co_return VorelError::cancelled();

    co_return co_await place_new_version(file, std::move(installed), std::move(target),
                                         "Failed to place downloaded file: ");
}

QCoro::Task<Result<void>> place_new_version(std::shared_ptr<Replacement> file,
                                            std::shared_ptr<const vorel::HeldFile> installed,
                                            fs::path target, std::string failed) {
    auto place_job = [file, installed] {
        const Replacement::Outcome placed = file->place(*installed);
        file->discard();
        return placed;
    };
    auto place_future = pool_run(std::move(place_job));
    const Replacement::Outcome placed = co_await place_future;
    switch (placed.placed) {
        case Replacement::Placed::Yes:
            co_return Result<void>{};
        case Replacement::Placed::Overtaken:
            // Removed or replaced meanwhile (by hand, or by whatever else writes the folder):
            // not brought back, and not overwritten.
            co_return failure("The AppImage " + single_line(display_form(target)) +
                              " was removed or replaced while its update downloaded: the update "
                              "is not installed");
        case Replacement::Placed::Failed:
            break;
    }
    co_return failure(failed + os_error_text(placed.error));
}

}  // namespace vorel::daemon::providers::appimage
