#include "vorel-daemon/providers/lutris/client.h"

#include "vorel-daemon/logging.h"

namespace vorel::daemon::providers::lutris {

namespace {

auto log() {
    return logger("vorel_daemon::providers::lutris");
}

constexpr const char* kFlatpakClient = "net.lutris.Lutris";

}  // namespace

QCoro::Task<Result<CapturedExit>> lutris_cmd(std::vector<std::string> args) {
    std::string program = "lutris";
    std::vector<std::string> native_args = args;
    auto native = co_await run_captured(std::move(program), std::move(native_args));
    if (native.ok())
        co_return std::move(native).value();
    std::vector<std::string> fallback{"run", "--command=lutris", kFlatpakClient};
    fallback.insert(fallback.end(), args.begin(), args.end());
    program = "flatpak";
    auto packaged = co_await run_captured(std::move(program), std::move(fallback));
    if (packaged.ok())
        co_return std::move(packaged).value();
    co_return VorelError::provider_error("lutris unavailable (install net.lutris.Lutris): " +
                                         packaged.error());
}

QCoro::Task<Result<void>> ensure_lutris_installed(CancelHandle cancel) {
    std::vector<std::string> which_args{"lutris"};
    std::string which_program = "which";
    auto which = co_await run_captured(std::move(which_program), std::move(which_args));
    if (!which.ok())
        co_return VorelError::provider_error(which.error());
    if (which.value().success())
        co_return Result<void>{};
    if (cancel.is_cancelled()) {
        log()->info("Lutris install cancelled before the client was installed");
        co_return VorelError::cancelled();
    }
    log()->info("Lutris not found \u2014 installing via Flathub");
    std::vector<std::string> install_args{"install", "-y", "--noninteractive", "flathub",
                                          kFlatpakClient};
    std::string flatpak_program = "flatpak";
    auto install = co_await run_captured(std::move(flatpak_program), std::move(install_args));
    if (!install.ok())
        co_return VorelError::provider_error(install.error());
    if (!install.value().success())
        co_return VorelError::provider_error("Failed to install net.lutris.Lutris from Flathub");
    co_return Result<void>{};
}

}  // namespace vorel::daemon::providers::lutris
