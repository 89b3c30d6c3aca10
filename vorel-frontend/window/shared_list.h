#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vorel::frontend {

// An immutable, shared list of records: the value of every list property of the window.
// Copies are further handles on the same rows. To change a list, build a new one and set it.
template <class T>
class SharedList {
public:
    SharedList() = default;          // the empty list
    SharedList(std::vector<T> rows)  // NOLINT(google-explicit-constructor): a list is its rows
        : rows_(rows.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(rows))) {}
    SharedList(std::initializer_list<T> rows) : SharedList(std::vector<T>(rows)) {}

    std::size_t size() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    // The row at index, or nothing when the index is out of range.
    std::optional<T> row(std::size_t index) const {
        if (index >= size())
            return std::nullopt;
        return (*rows_)[index];
    }
    const std::vector<T>& rows() const {
        static const std::vector<T> none;
        return rows_ ? *rows_ : none;
    }
    auto begin() const { return rows().begin(); }
    auto end() const { return rows().end(); }

    // Two handles on the same rows (or both empty).
    bool same_as(const SharedList& other) const { return rows_ == other.rows_; }

private:
    std::shared_ptr<const std::vector<T>> rows_;
};

}  // namespace vorel::frontend
