#pragma once

#include <QByteArray>
#include <QObject>
#include <cstddef>
#include <utility>
#include <vector>

#include "vorel-frontend/window/record_list_model.h"
#include "vorel-frontend/window/record_roles.h"
#include "vorel-frontend/window/shared_list.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// One list a page shows: the rows the controller set last, and the model the markup reads them
// through. Lists are shared and immutable: to change one, build a new list and set it.
template <class T>
class PageList {
public:
    // With a key field, a list set anew with the same rows in the same places (as after a
    // progress signal) only reports the rows whose values changed.
    explicit PageList(QObject* owner, const QByteArray& key_field = {})
        : model_(new RecordListModel(record_fields<T>(), owner)) {
        if (!key_field.isEmpty())
            model_->set_key_field(key_field);
    }
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;

    const SharedList<T>& rows() const { return rows_; }
    RecordListModel* model() const { return model_; }

    void set(SharedList<T> value) {
        const SharedList<T> old = std::move(rows_);
        rows_ = std::move(value);
        if (model_->has_key() && old.size() == rows_.size() && same_keys(old, rows_)) {
            const auto& before = old.rows();
            const auto& after = rows_.rows();
            for (std::size_t i = 0; i < after.size(); ++i) {
                if (!(before[i] == after[i]))
                    model_->set_row(static_cast<int>(i), record_values(after[i]));
            }
            return;
        }
        model_->replace_rows(record_rows(rows_));
    }

    // Changes one row where it stands: the model reports that row alone, so the views keep their
    // other delegates and their scroll positions. An index out of range changes nothing.
    void set_row(std::size_t index, T row) {
        if (index >= rows_.size())
            return;
        std::vector<T> rows = rows_.rows();
        rows[index] = std::move(row);
        rows_ = SharedList<T>(std::move(rows));
        model_->set_row(static_cast<int>(index), record_values(rows_.rows()[index]));
    }

    // set_row for several rows at once, the list copied once however many change (a long list
    // whose icons arrive one by one must not be copied for each). Indexes out of range are
    // passed over; a later change of the same row wins.
    void set_rows(std::vector<std::pair<std::size_t, T>> changes) {
        std::vector<T> rows = rows_.rows();
        std::vector<std::size_t> changed;
        changed.reserve(changes.size());
        for (auto& [index, row] : changes) {
            if (index >= rows.size())
                continue;
            rows[index] = std::move(row);
            changed.push_back(index);
        }
        if (changed.empty())
            return;
        rows_ = SharedList<T>(std::move(rows));
        for (std::size_t index : changed)
            model_->set_row(static_cast<int>(index), record_values(rows_.rows()[index]));
    }

private:
    static bool same_keys(const SharedList<T>& a, const SharedList<T>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_key(a.rows()[i], b.rows()[i]))
                return false;
        }
        return true;
    }
    static bool same_key(const TransactionItem& a, const TransactionItem& b) {
        return a.key == b.key;
    }
    static bool same_key(const PackageItem& a, const PackageItem& b) { return a.id == b.id; }
    template <class Other>
    static bool same_key(const Other&, const Other&) {
        return false;
    }

    SharedList<T> rows_;
    RecordListModel* model_;
};

}  // namespace vorel::frontend
