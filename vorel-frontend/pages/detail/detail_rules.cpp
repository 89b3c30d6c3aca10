#include "vorel-frontend/pages/detail/detail_rules.h"

#include "vorel-frontend/pages/detail/action_target.h"

namespace vorel::frontend::detail {

QVariantMap DetailRules::actionTarget(const QVariantMap& detail,
                                      const QString& preferredProvider) const {
    auto text = [&](const char* key) { return detail.value(QLatin1String(key)).toString(); };
    auto flag = [&](const char* key) { return detail.value(QLatin1String(key)).toBool(); };
    const ActionTarget target = action_target(
        text("flatpakId"), flag("flatpakInstalled"), text("nativeId"), flag("nativeInstalled"),
        text("lutrisId"), flag("lutrisInstalled"), preferredProvider);
    return {{QStringLiteral("id"), target.id}, {QStringLiteral("installed"), target.installed}};
}

}  // namespace vorel::frontend::detail
