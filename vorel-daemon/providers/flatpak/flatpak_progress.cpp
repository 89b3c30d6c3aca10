#include "vorel-daemon/providers/flatpak/flatpak_progress.h"

#include <algorithm>

namespace vorel::daemon::providers::flatpak {

namespace {

void release_sender(gpointer data, GClosure*) {
    delete static_cast<ProgressSender*>(data);
}

void on_changed(FlatpakTransactionProgress* progress, gpointer data) {
    static_cast<ProgressSender*>(data)->send(
        clamp_percent(flatpak_transaction_progress_get_progress(progress)));
}

void on_new_operation(FlatpakTransaction*, FlatpakTransactionOperation*,
                      FlatpakTransactionProgress* progress, gpointer data) {
    flatpak_transaction_progress_set_update_frequency(progress, kProgressIntervalMs);
    g_signal_connect_data(progress, "changed", G_CALLBACK(on_changed),
                          new ProgressSender(*static_cast<ProgressSender*>(data)), release_sender,
                          GConnectFlags(0));
}

}  // namespace

std::uint8_t clamp_percent(int percent) {
    return static_cast<std::uint8_t>(std::clamp(percent, 0, 100));
}

void report_progress(FlatpakTransaction* transaction, const ProgressSender& progress) {
    g_signal_connect_data(transaction, "new-operation", G_CALLBACK(on_new_operation),
                          new ProgressSender(progress), release_sender, GConnectFlags(0));
}

}  // namespace vorel::daemon::providers::flatpak
