#include "vorel-frontend/window/record_list_model.h"

#include <QHash>
#include <QSet>

namespace vorel::frontend {

namespace {

// Adds the role of every field in which `after` differs from `before`, each role once.
void add_changed_roles(const QVariantList& before, const QVariantList& after, QList<int>& roles) {
    for (qsizetype f = 0; f < after.size(); ++f) {
        const int role = Qt::UserRole + static_cast<int>(f);
        if ((f >= before.size() || before[f] != after[f]) && !roles.contains(role))
            roles.append(role);
    }
}

}  // namespace

RecordListModel::RecordListModel(QList<QByteArray> fields, QObject* parent)
    : QAbstractListModel(parent), fields_(std::move(fields)) {}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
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

void RecordListModel::set_key_field(const QByteArray& field) {
    key_ = static_cast<int>(fields_.indexOf(field));
}

void RecordListModel::replace_rows(QList<QVariantList> rows) {
    const int before = count();
    if (key_ < 0 || !replace_by_key(rows))
        replace_whole(std::move(rows));
    if (count() != before)
        emit countChanged();
}

void RecordListModel::set_row(int row, QVariantList values) {
    if (row < 0 || row >= count())
        return;
    QList<int> roles;
    add_changed_roles(rows_[row], values, roles);
    if (roles.isEmpty())
        return;
    rows_[row] = std::move(values);
    emit dataChanged(index(row), index(row), roles);
}

void RecordListModel::replace_whole(QList<QVariantList> rows) {
    if (rows.size() == rows_.size()) {
        rows_ = std::move(rows);
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

namespace {

QString key_of(const QVariantList& row, int key) {
    return key < row.size() ? row[key].toString() : QString();
}

}  // namespace

bool RecordListModel::replace_by_key(QList<QVariantList>& rows) {
    // Where each key goes; unusable when keys repeat or the rows that stay change their order.
    QHash<QString, qsizetype> wanted;
    wanted.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (wanted.contains(key_of(rows[i], key_)))
            return false;
        wanted.insert(key_of(rows[i], key_), i);
    }
    QSet<QString> seen;
    seen.reserve(rows_.size());
    qsizetype last = -1;
    for (const QVariantList& row : rows_) {
        const QString key = key_of(row, key_);
        if (seen.contains(key))
            return false;
        seen.insert(key);
        const auto it = wanted.constFind(key);
        if (it == wanted.constEnd())
            continue;
        if (*it < last)
            return false;
        last = *it;
    }

    // Rows that went, from the back, one signal per run of neighbours.
    qsizetype i = rows_.size() - 1;
    while (i >= 0) {
        if (wanted.contains(key_of(rows_[i], key_))) {
            --i;
            continue;
        }
        const qsizetype end = i;
        while (i >= 0 && !wanted.contains(key_of(rows_[i], key_)))
            --i;
        beginRemoveRows(QModelIndex(), static_cast<int>(i + 1), static_cast<int>(end));
        rows_.remove(i + 1, end - i);
        endRemoveRows();
    }

    // What is left is in the new order: new rows go in between, one signal per run.
    qsizetype at = 0;
    qsizetype j = 0;
    const auto next_kept = [&](qsizetype row) {
        return at < rows_.size() && key_of(rows_[at], key_) == key_of(rows[row], key_);
    };
    while (j < rows.size()) {
        if (next_kept(j)) {
            ++at;
            ++j;
            continue;
        }
        const qsizetype start = j;
        while (j < rows.size() && !next_kept(j))
            ++j;
        beginInsertRows(QModelIndex(), static_cast<int>(at), static_cast<int>(at + j - start - 1));
        for (qsizetype k = start; k < j; ++k)
            rows_.insert(at + (k - start), rows[k]);
        endInsertRows();
        at += j - start;
    }

    report_changes(rows);
    return true;
}

void RecordListModel::report_changes(const QList<QVariantList>& rows) {
    // Rows match one to one by now; tell the views which fields changed, per run of rows.
    qsizetype i = 0;
    const qsizetype n = rows_.size();
    while (i < n) {
        if (rows_[i] == rows[i]) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        QList<int> roles;
        while (i < n && rows_[i] != rows[i]) {
            add_changed_roles(rows_[i], rows[i], roles);
            rows_[i] = rows[i];
            ++i;
        }
        emit dataChanged(index(static_cast<int>(start)), index(static_cast<int>(i - 1)), roles);
    }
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
