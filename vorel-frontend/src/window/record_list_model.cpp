/*
 * Serves rows of values to QML views, mapping role Qt::UserRole + i to the i-th field name; get
 * gives the same row as a name-to-value map for QML scripts.
 */
#include "vorel-frontend/src/window/record_list_model.h"

namespace vorel::frontend {

RecordListModel::RecordListModel(QList<QByteArray> fields, QObject* parent)
    : QAbstractListModel(parent), fields_(std::move(fields)) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    // Roles count fields from Qt::UserRole: role Qt::UserRole + 2 reads the row's third value, and
    // a row shorter than the fields gives an empty value.
    const int field = role - Qt::UserRole;
    const auto& row = rows_[index.row()];
    if (field < 0 || field >= row.size())
        return {};
    return row[field];
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < fields_.size(); ++i)
        names.insert(Qt::UserRole + i, fields_[i]);
    return names;
}

void RecordListModel::replace_rows(QList<QVariantList> rows) {
    // The count is unchanged on this path, so countChanged is not emitted.
    if (rows.size() == rows_.size()) {
        rows_ = std::move(rows);
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    emit countChanged();
}

QVariantMap RecordListModel::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    for (int i = 0; i < fields_.size() && i < rows_[row].size(); ++i) {
        map.insert(QString::fromUtf8(fields_[i]), rows_[row][i]);
    }
    return map;
}

}  // namespace vorel::frontend
