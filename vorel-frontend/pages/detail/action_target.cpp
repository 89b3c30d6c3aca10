#include "vorel-frontend/pages/detail/action_target.h"

namespace vorel::frontend::detail {

ActionTarget action_target(const QString& flatpak_id, bool flatpak_installed,
                           const QString& native_id, bool native_installed,
                           const QString& lutris_id, bool lutris_installed,
                           const QString& preferred_provider) {
    const bool lutris_only = !lutris_id.isEmpty() && flatpak_id.isEmpty() && native_id.isEmpty();
    const bool native_only = !native_id.isEmpty() && flatpak_id.isEmpty() && lutris_id.isEmpty();
    const bool use_lutris =
        !lutris_id.isEmpty() && (preferred_provider == QLatin1String("Lutris") || lutris_only);
    const bool use_native =
        !native_id.isEmpty() && (preferred_provider == QLatin1String("Native") || native_only);
    if (use_lutris)
        return {lutris_id, lutris_installed};
    if (use_native)
        return {native_id, native_installed};
    return {flatpak_id, flatpak_installed};
}

ActionTarget action_target(const AppDetailData& detail, const QString& preferred_provider) {
    return action_target(detail.flatpak_id, detail.flatpak_installed, detail.native_id,
                         detail.native_installed, detail.lutris_id, detail.lutris_installed,
                         preferred_provider);
}

}  // namespace vorel::frontend::detail
