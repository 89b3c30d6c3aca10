/*
 * Builds the QML-facing state object: one RecordListModel per list property, each given the field
 * names of its record type, plus values derived for the detail page. List setters go through
 * write_list, which stores the shared list and rebuilds the matching model's rows, so the property
 * value and its model hold the same records.
 */
#include "vorel-frontend/src/window/window_interface.h"

#include "vorel-frontend/src/detail/back_rule.h"
#include "vorel-frontend/src/window/record_roles.h"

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
    available_updates_model_->set_key_field("id");
}

QVariantMap WindowInterface::detail() const {
    return detail_to_map(detail_);
}

// The back rule chooses between returning home and going to the previous page; it reads
// previous_page_ at call time through the callback.
void WindowInterface::detailBack() {
    detail::run_back_rule({
        .previous_page = [this] { return previous_page_; },
        .back_to_home = [this] { emit backToHome(); },
        .set_current_page =
            [this](QString page) {
                write(current_page_, std::move(page), &WindowInterface::currentPageChanged);
            },
    });
}

// Views get the screenshot URLs as plain strings, in the list's order.
QStringList WindowInterface::detailScreenshots() const {
    QStringList urls;
    for (const auto& image : detail_screenshots_)
        urls.append(image.url());
    return urls;
}

template <class T>
void WindowInterface::write_list(SharedList<T>& member, SharedList<T> value,
                                 RecordListModel* model) {
    // The member is set first because record_rows reads the stored list; the argument has been
    // moved from by then.
    member = std::move(value);
    model->replace_rows(record_rows(member));
}

// The template is defined only in this file; these explicit instantiations give AppWindow's
// setters, which live elsewhere, the four record types they use. A new list type needs its own
// line here.
template void WindowInterface::write_list(SharedList<PackageItem>&, SharedList<PackageItem>,
                                          RecordListModel*);
template void WindowInterface::write_list(SharedList<AppCardData>&, SharedList<AppCardData>,
                                          RecordListModel*);
template void WindowInterface::write_list(SharedList<CategoryItem>&, SharedList<CategoryItem>,
                                          RecordListModel*);
template void WindowInterface::write_list(SharedList<TransactionItem>&, SharedList<TransactionItem>,
                                          RecordListModel*);

}  // namespace vorel::frontend
