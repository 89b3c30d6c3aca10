#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>

namespace vorel::frontend {

// A read-only list model of records whose role names are the records' field names. The window
// keeps one per list property and sets its rows whenever the property is set.
//
// With a key field, rows are matched by that field's value between two settings: rows that went
// are removed, new rows are inserted, and a row whose values changed is reported as changed in
// place, so its delegate lives on (a progress bar animates, hover stays). Without a key field, or
// when the keys are not unique or the kept rows changed order, the rows are replaced whole.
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
    // Matches rows by this field from now on (see above). An unknown name turns matching off.
    void set_key_field(const QByteArray& field);

    // Sets every row; each row holds one value per field, in field order. Without a key field,
    // views keep their delegates when the number of rows stays the same.
    void replace_rows(QList<QVariantList> rows);
    // Sets one row that keeps its place (and its key); views hear only of the fields that changed.
    void set_row(int row, QVariantList values);
    bool has_key() const { return key_ >= 0; }
    // The row as an object of field name to value; empty when the index is out of range.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

private:
    void replace_whole(QList<QVariantList> rows);
    bool replace_by_key(QList<QVariantList>& rows);
    void report_changes(const QList<QVariantList>& rows);

    QList<QByteArray> fields_;
    int key_ = -1;
    QList<QVariantList> rows_;
};

}  // namespace vorel::frontend
