/*
 * Gives each record type its list of field names and turns a record into the values for those
 * fields, position by position, so a RecordListModel built from record_fields<T>() can read its
 * rows from record_values. Images become their provider URLs, which are empty for an empty image.
 * The detail record instead becomes one map keyed by camel-case names.
 */
#include "vorel-frontend/window/record_roles.h"

namespace vorel::frontend {

template <>
QList<QByteArray> record_fields<PackageItem>() {
    return {"description", "icon", "id", "installed", "name", "version"};
}
template <>
QList<QByteArray> record_fields<AppCardData>() {
    return {"icon", "id", "installed", "name", "summary"};
}
template <>
QList<QByteArray> record_fields<CategoryItem>() {
    return {"color", "icon", "id", "name"};
}
template <>
QList<QByteArray> record_fields<TransactionItem>() {
    // This order must match record_values(TransactionItem) slot for slot. "kind" and "key" come
    // last in both lists, out of alphabetical order, and reordering only one of the two lists
    // would show one field's value under another field's role.
    return {"error", "icon", "id", "name", "progress", "status", "kind", "key"};
}

QVariantList record_values(const PackageItem& item) {
    return {item.description, item.icon.url(), item.id, item.installed, item.name, item.version};
}

QVariantList record_values(const AppCardData& item) {
    return {item.icon.url(), item.id, item.installed, item.name, item.summary};
}

QVariantList record_values(const CategoryItem& item) {
    return {item.color, item.icon.url(), item.id, item.name};
}

QVariantList record_values(const TransactionItem& item) {
    // Progress is widened from float to double before it is stored in the variant.
    return {item.error,  item.icon.url(), item.id, item.name, static_cast<double>(item.progress),
            item.status, item.kind,       item.key};
}

QVariantMap detail_to_map(const AppDetailData& d) {
    return {
        {QStringLiteral("ageRating"), d.age_rating},
        {QStringLiteral("description"), d.description},
        {QStringLiteral("shortName"), d.short_name},
        {QStringLiteral("flatpakId"), d.flatpak_id},
        {QStringLiteral("flatpakInstalled"), d.flatpak_installed},
        {QStringLiteral("homepage"), d.homepage},
        {QStringLiteral("icon"), d.icon.url()},
        {QStringLiteral("installed"), d.installed},
        {QStringLiteral("license"), d.license},
        {QStringLiteral("lutrisId"), d.lutris_id},
        {QStringLiteral("lutrisInstalled"), d.lutris_installed},
        {QStringLiteral("name"), d.name},
        {QStringLiteral("nativeId"), d.native_id},
        {QStringLiteral("nativeInstalled"), d.native_installed},
        {QStringLiteral("summary"), d.summary},
        {QStringLiteral("verified"), d.verified},
        {QStringLiteral("version"), d.version},
    };
}

}  // namespace vorel::frontend
