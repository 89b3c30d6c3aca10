// The window's list models matched by key: what views are told when a list is set anew.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/record_list_model.h"

using namespace vorel::frontend;

namespace {

// Rows of (key, value); the model's fields are "key" and "value".
QList<QVariantList> rows(std::initializer_list<std::pair<const char*, int>> list) {
    // Each row is a two-element list, key string first and the int second, matching the "key",
    // "value" field order the models here are built with; {"a", 1} becomes ["a", 1].
    QList<QVariantList> out;
    for (const auto& [key, value] : list)
        out.append(QVariantList{QString::fromLatin1(key), value});
    return out;
}

// Reads each row's "key" field in index order, so comparing the result checks both which rows the
// model holds and their order.
QStringList keys(const RecordListModel& model) {
    QStringList out;
    for (int i = 0; i < model.count(); ++i)
        out << model.get(i).value("key").toString();
    return out;
}

// Counts what a view hears, as the kinds of change and their sizes.
struct Heard {
    // The spies attach at construction and count only signals sent after that, so tests build
    // Heard after the first replace_rows to leave the initial fill unheard.
    explicit Heard(RecordListModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset),
          count(&model, &RecordListModel::countChanged) {}
    QSignalSpy inserted, removed, changed, reset, count;
};

// The model is loaded with before, then a Heard is attached, then after is set; the four counts
// are how many insertion, removal, change and reset signals that second call must send.
struct KeyedCase {
    const char* name;
    QList<QVariantList> before;
    QList<QVariantList> after;
    int inserted, removed, changed, reset;
};

TEST(RecordListModel, KeyedRowsChangeInPlace) {
    // Traced cases: in "gone, new and changed", a (row 0) and c (row 2) are not adjacent and give
    // two removals, d gives one insertion, and b's 2→9 gives one change; in the swapped-order case
    // the expectation is one dataChanged with no reset; a duplicated key expects a reset and
    // nothing else.
    const std::vector<KeyedCase> cases = {
        {"empty to rows: one insertion", {}, rows({{"a", 1}, {"b", 2}}), 1, 0, 0, 0},
        {"values only: one change, no row made anew", rows({{"a", 1}, {"b", 2}, {"c", 3}}),
         rows({{"a", 1}, {"b", 5}, {"c", 6}}), 0, 0, 1, 0},
        {"nothing changed: nothing heard", rows({{"a", 1}, {"b", 2}}), rows({{"a", 1}, {"b", 2}}),
         0, 0, 0, 0},
        {"one goes from the middle", rows({{"a", 1}, {"b", 2}, {"c", 3}}),
         rows({{"a", 1}, {"c", 3}}), 0, 1, 0, 0},
        {"one arrives at the front, one at the end", rows({{"b", 2}}),
         rows({{"a", 1}, {"b", 2}, {"c", 3}}), 2, 0, 0, 0},
        {"gone, new and changed at once", rows({{"a", 1}, {"b", 2}, {"c", 3}}),
         rows({{"b", 9}, {"d", 4}}), 1, 2, 1, 0},
        {"rows to empty", rows({{"a", 1}, {"b", 2}}), {}, 0, 1, 0, 0},
        {"kept rows change order: replaced whole", rows({{"a", 1}, {"b", 2}}),
         rows({{"b", 2}, {"a", 1}}), 0, 0, 1, 0},
        {"a key twice: replaced whole", rows({{"a", 1}}), rows({{"a", 1}, {"a", 2}}), 0, 0, 0, 1},
    };
    for (const KeyedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for every case keeps one case's rows and signals out of the next.
        RecordListModel model({"key", "value"});
        // Without a key field the model replaces its rows with a reset, as
        // WithoutAKeyRowsAreReplacedWhole shows, so every case depends on this call.
        model.set_key_field("key");
        model.replace_rows(c.before);
        Heard heard(model);
        model.replace_rows(c.after);
        EXPECT_EQ(heard.inserted.count(), c.inserted);
        EXPECT_EQ(heard.removed.count(), c.removed);
        EXPECT_EQ(heard.changed.count(), c.changed);
        EXPECT_EQ(heard.reset.count(), c.reset);
        // countChanged is expected exactly once when the row count differs and never when it
        // matches, even when keys or order change.
        EXPECT_EQ(heard.count.count(), c.before.size() == c.after.size() ? 0 : 1);
        // Whatever was heard, the model ends up holding the new rows in their order.
        ASSERT_EQ(model.count(), c.after.size());
        for (int i = 0; i < model.count(); ++i) {
            EXPECT_EQ(model.get(i).value("key"), c.after[i][0]);
            EXPECT_EQ(model.get(i).value("value"), c.after[i][1]);
        }
    }
}

// Rows 1 and 2 differ only in "value", so the single dataChanged must span rows 1 to 2 and name
// only the role Qt::UserRole + 1, which this test expects for that field; "key" and "other" roles
// must not appear.
TEST(RecordListModel, AChangeNamesOnlyTheFieldsThatChanged) {
    RecordListModel model({"key", "value", "other"});
    model.set_key_field("key");
    model.replace_rows({{"a", 1, "x"}, {"b", 2, "y"}, {"c", 3, "z"}});
    Heard heard(model);
    model.replace_rows({{"a", 1, "x"}, {"b", 7, "y"}, {"c", 8, "z"}});
    ASSERT_EQ(heard.changed.count(), 1);
    const auto args = heard.changed.at(0);
    EXPECT_EQ(args.at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(args.at(1).value<QModelIndex>().row(), 2);
    EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{Qt::UserRole + 1});
}

// Of 500 rows, the 167 with i divisible by 3 are dropped, and 66 new "n<i>" rows follow the kept
// multiples of 5 that are not multiples of 15, giving 399 rows; every kept value also moves from i
// to i + 1, yet no reset is expected.
TEST(RecordListModel, ManyInsertsAndRemovalsKeepOrder) {
    RecordListModel model({"key", "value"});
    model.set_key_field("key");
    QList<QVariantList> before;
    for (int i = 0; i < 500; ++i)
        before.append({QString::number(i), i});
    model.replace_rows(before);
    // Every third row goes, a new row follows every fifth that stays.
    QList<QVariantList> after;
    QStringList expected;
    for (int i = 0; i < 500; ++i) {
        if (i % 3 == 0)
            continue;
        after.append({QString::number(i), i + 1});
        expected << QString::number(i);
        if (i % 5 == 0) {
            after.append({QStringLiteral("n%1").arg(i), 0});
            expected << QStringLiteral("n%1").arg(i);
        }
    }
    Heard heard(model);
    model.replace_rows(after);
    EXPECT_EQ(heard.reset.count(), 0);
    EXPECT_EQ(keys(model), expected);
}

// No set_key_field call here, so new rows arrive as one reset rather than as an insertion.
TEST(RecordListModel, WithoutAKeyRowsAreReplacedWhole) {
    RecordListModel model({"key", "value"});
    model.replace_rows(rows({{"a", 1}}));
    Heard heard(model);
    model.replace_rows(rows({{"b", 1}, {"c", 2}}));
    EXPECT_EQ(heard.reset.count(), 1);
    EXPECT_EQ(heard.inserted.count(), 0);
    EXPECT_EQ(keys(model), (QStringList{"b", "c"}));
}

// The window's transaction lists: a refresh in which only one row's progress moved reaches the
// view as that one change.
TEST(RecordListModel, TheWindowReportsOnlyTheRowThatChanged) {
    // create reports success through ok(), checked before value() is moved out.
    auto created = AppWindow::create();
    ASSERT_TRUE(created.ok());
    auto window = std::move(created).value();
    std::vector<TransactionItem> items;
    for (int i = 0; i < 3; ++i) {
        TransactionItem item;
        item.id = QStringLiteral("t%1").arg(i);
        item.name = QStringLiteral("App %1").arg(i);
        item.status = QStringLiteral("running");
        item.kind = QStringLiteral("install");
        item.key = QString::number(i);
        items.push_back(item);
    }
    // This first set fills the model before the spies attach, so only later refreshes are counted.
    window->page<DownloadsPage>().active_transactions.set(items);
    auto* model = window->page<DownloadsPage>().activeModel();
    Heard heard(*model);
    // Only row 1's progress moves, so the one expected change must name row 1 and only the role
    // Qt::UserRole + 4, the role this test expects for progress.
    items[1].progress = 0.5F;
    window->page<DownloadsPage>().active_transactions.set(items);
    ASSERT_EQ(heard.changed.count(), 1);
    EXPECT_EQ(heard.changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(heard.changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::UserRole + 4});
    EXPECT_EQ(model->get(1).value("progress").toDouble(), 0.5);
    // The same list again: nothing to hear.
    window->page<DownloadsPage>().active_transactions.set(items);
    // Setting an identical list sends no dataChanged, so the count stays at the one from the
    // progress update.
    EXPECT_EQ(heard.changed.count(), 1);
    // A row that leaves: a removal, the others stay.
    items.erase(items.begin());
    window->page<DownloadsPage>().active_transactions.set(items);
    EXPECT_EQ(heard.removed.count(), 1);
    EXPECT_EQ(heard.reset.count(), 0);
    // The model's "key" field holds each item's key, so after removing "0" the rows "1" and "2"
    // remain in order.
    EXPECT_EQ(keys(*model), (QStringList{"1", "2"}));
}

}  // namespace
