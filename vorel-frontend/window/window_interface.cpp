/*
 * Builds one RecordListModel per list property, each owned through its Qt parent, and turns key
 * matching on for the three transaction lists and the update list. write_list stores a new
 * SharedList and pushes it to its model, choosing per-row updates or a full replace_rows. The Back
 * handlers hand the page state to run_back_rule through callbacks that write currentPage with its
 * notification.
 */
#include "vorel-frontend/window/window_interface.h"

#include "vorel-frontend/window/back_rule.h"
#include "vorel-frontend/window/record_roles.h"

namespace vorel::frontend {

WindowInterface::WindowInterface(QObject* parent)
    : QObject(parent),
      popular_apps_model_(new RecordListModel(record_fields<AppCardData>(), this)),
      recent_apps_model_(new RecordListModel(record_fields<AppCardData>(), this)),
      categories_model_(new RecordListModel(record_fields<CategoryItem>(), this)),
      package_rows_model_(new RecordListModel(record_fields<PackageItem>(), this)),
      active_transactions_model_(new RecordListModel(record_fields<TransactionItem>(), this)),
      pending_transactions_model_(new RecordListModel(record_fields<TransactionItem>(), this)),
      completed_transactions_model_(new RecordListModel(record_fields<TransactionItem>(), this)),
      available_updates_model_(new RecordListModel(record_fields<PackageItem>(), this)) {
    // Transaction rows change in place as their progress moves; update rows leave one by one.
    active_transactions_model_->set_key_field("key");
    pending_transactions_model_->set_key_field("key");
    completed_transactions_model_->set_key_field("key");
    // Updates are matched by "id", the same field that same_key compares for PackageItem.
    available_updates_model_->set_key_field("id");
}

QVariantMap WindowInterface::detail() const {
    return detail_to_map(detail_);
}

void WindowInterface::detailBack() {
    detail::run_back_rule({
        .current_page = [this] { return current_page_; },
        .previous_page = [this] { return previous_page_; },
        .back_to_home = [this] { emit backToHome(); },
        .set_current_page =
            [this](QString page) {
                write(current_page_, std::move(page), &WindowInterface::currentPageChanged);
            },
    });
}

void WindowInterface::settingsBack() {
    detail::run_back_rule({
        .current_page = [this] { return current_page_; },
        .previous_page = [this] { return previous_page_; },
        .back_to_home = {},
        .set_current_page =
            [this](QString page) {
                write(current_page_, std::move(page), &WindowInterface::currentPageChanged);
            },
    });
}

QStringList WindowInterface::detailScreenshots() const {
    QStringList urls;
    for (const auto& image : detail_screenshots_)
        urls.append(image.url());
    return urls;
}

namespace {

// Whether two rows stand for the same thing, for the lists whose model matches rows by key.
bool same_key(const TransactionItem& a, const TransactionItem& b) {
    // This must compare the field named in set_key_field for the lists of this type ("key").
    // Otherwise in-place updates would pair rows that the model matches differently.
    return a.key == b.key;
}
bool same_key(const PackageItem& a, const PackageItem& b) {
    return a.id == b.id;
}
// Types without a key comparison always report different rows. For them write_list would take
// replace_rows anyway, and their models have no key field, so has_key() already sends them there.
template <class T>
bool same_key(const T&, const T&) {
    return false;
}

}  // namespace

template <class T>
void WindowInterface::write_list(SharedList<T>& member, SharedList<T> value,
                                 RecordListModel* model) {
    // The old handle keeps the previous rows alive for the comparison below.
    const SharedList<T> old = std::move(member);
    member = std::move(value);
    // Take the fast path when there is a key field and the length is unchanged. For example, with
    // three transactions where only the second's progress moves from 0.4 to 0.5, only set_row(1,
    // ...) is called. Any key mismatch at a position, or a change in length, goes to replace_rows
    // instead.
    if (model->has_key() && old.size() == member.size()) {
        // The same rows in the same places, as after a progress signal: only the rows that
        // changed are converted and reported.
        const auto& before = old.rows();
        const auto& after = member.rows();
        bool same_rows = true;
        for (std::size_t i = 0; i < after.size() && same_rows; ++i)
            same_rows = same_key(before[i], after[i]);
        if (same_rows) {
            for (std::size_t i = 0; i < after.size(); ++i) {
                // Rows use the records' defaulted ==, which compares icons by image identity. An
                // icon rebuilt with equal pixels therefore still counts as a change.
                if (!(before[i] == after[i]))
                    model->set_row(static_cast<int>(i), record_values(after[i]));
            }
            return;
        }
    }
    model->replace_rows(record_rows(member));
}

// write_list is defined only in this file, so each record type used by a list property needs an
// explicit instantiation here.
template void WindowInterface::write_list(SharedList<PackageItem>&, SharedList<PackageItem>,
                                          RecordListModel*);
template void WindowInterface::write_list(SharedList<AppCardData>&, SharedList<AppCardData>,
                                          RecordListModel*);
template void WindowInterface::write_list(SharedList<CategoryItem>&, SharedList<CategoryItem>,
                                          RecordListModel*);
template void WindowInterface::write_list(SharedList<TransactionItem>&, SharedList<TransactionItem>,
                                          RecordListModel*);

}  // namespace vorel::frontend
