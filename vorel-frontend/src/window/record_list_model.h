#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>

namespace vorel::frontend {

// A read-only list model of records whose role names are the records' field names. The window
// keeps one per list property and replaces its rows whole whenever the property is set.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RecordListModel(QList<QByteArray> fields, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    // Replaces every row; each row holds one value per field, in field order. Views keep their
    // delegates when the number of rows stays the same.
    void replace_rows(QList<QVariantList> rows);
    // The row as an object of field name to value; empty when the index is out of range.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    QList<QByteArray> fields_;
    QList<QVariantList> rows_;
};

}  // namespace vorel::frontend
