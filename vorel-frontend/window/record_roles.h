#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QVariantMap>

#include "vorel-frontend/window/shared_list.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// How the records appear to the window's markup: role names equal to the field names, images as
// their provider URLs (empty when there is none).
template <class T>
QList<QByteArray> record_fields();
template <>
QList<QByteArray> record_fields<PackageItem>();
template <>
QList<QByteArray> record_fields<AppCardData>();
template <>
QList<QByteArray> record_fields<CategoryItem>();
template <>
QList<QByteArray> record_fields<TransactionItem>();

QVariantList record_values(const PackageItem& item);
QVariantList record_values(const AppCardData& item);
QVariantList record_values(const CategoryItem& item);
QVariantList record_values(const TransactionItem& item);

template <class T>
QList<QVariantList> record_rows(const SharedList<T>& list) {
    QList<QVariantList> rows;
    rows.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& item : list)
        rows.append(record_values(item));
    return rows;
}

// The detail record as an object whose keys are the field names in camel case ("ageRating").
QVariantMap detail_to_map(const AppDetailData& detail);

}  // namespace vorel::frontend
