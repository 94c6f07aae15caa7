/*
 * Checks that a list model can be taken from one set of rows to another by removing, moving and
 * inserting rows instead of being reset. A table of short strings, one letter per row key, gives
 * the lists before and after with the expected amount of work. The test counts the steps that
 * keyedDiff() returns for the keys, then lets the model apply the same change and compares rows
 * and persistent indexes. A last test covers rows whose key stays but whose content differs.
 */
#include "platform/ui/keyed_diff.h"

#include <QtCore/QPersistentModelIndex>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>

namespace platform::ui {
namespace {

// The key says which row this is and the value is its content; equality covers both, so a row with
// the same key and another value counts as changed, not as replaced.
struct Row {
    QString key;
    int value = 0;
    bool operator==(const Row&) const = default;
};

class RowsModel : public KeyedListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list has no rows below a row; the model tester checks this, so a valid parent
        // must give 0.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return rows_[index.row()].key;
    }
    void set(std::vector<Row> next) {
        // applyRows gets the stored vector itself, because the rows have to change in step with
        // the signals that views and persistent indexes rely on.
        applyRows(rows_, std::move(next), [](const Row& row) { return row.key; });
    }
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

std::vector<Row> rowsOf(const QString& keys, int value = 0) {
    std::vector<Row> rows;
    for (const QChar c : keys) rows.push_back({QString(c), value});
    return rows;
}

std::vector<QString> keysOf(const QString& keys) {
    std::vector<QString> out;
    for (const QChar c : keys) out.emplace_back(c);
    return out;
}

struct DiffCase {
    const char* before;
    const char* after;
    int removes, moves, inserts;  // rows, not steps
};

class KeyedDiffTable : public ::testing::TestWithParam<DiffCase> {};

// The model ends equal to the target, kept rows keep their persistent index, and no kept row is removed.
TEST_P(KeyedDiffTable, reachesTheTargetWithTheFewestSteps) {
    const DiffCase& c = GetParam();
    RowsModel model;
    // The tester watches the model's signals from here on and aborts the test on an inconsistent
    // one, so it has to exist before the first set().
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set(rowsOf(c.before));
    // Persistent indexes are taken before the change; Qt keeps them on their rows only if the
    // model announces removals, moves and insertions correctly.
    std::map<QString, QPersistentModelIndex> kept;
    for (int i = 0; i < model.rowCount(); ++i) kept.emplace(model.rows()[i].key, model.index(i));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    int removes = 0, moves = 0, inserts = 0;
    for (const KeyedStep& step : keyedDiff(keysOf(c.before), keysOf(c.after))) {
        if (step.kind == KeyedStep::Kind::remove)
            removes += step.count;
        // A move counts as one per step, while removals and insertions add up the rows in a step,
        // so grouping neighbours into one step does not alter the expected numbers.
        if (step.kind == KeyedStep::Kind::move)
            ++moves;
        if (step.kind == KeyedStep::Kind::insert)
            inserts += step.count;
    }
    model.set(rowsOf(c.after));

    EXPECT_EQ(model.rows(), rowsOf(c.after));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes, c.removes);
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(inserts, c.inserts);
    for (const auto& [key, index] : kept) {
        if (!QString(c.after).contains(key))
            continue;
        ASSERT_TRUE(index.isValid()) << key.toStdString();
        EXPECT_EQ(model.rows()[index.row()].key, key);
    }
}

// In "abcdef" to "axcfe", b and d go (2 removes), leaving a c e f; one move gives a c f e, and x
// is inserted. Reversing five rows takes 4 moves, since just one row can stay put.
INSTANTIATE_TEST_SUITE_P(Lists, KeyedDiffTable,
                         ::testing::Values(DiffCase{"", "abc", 0, 0, 3}, DiffCase{"abc", "", 3, 0, 0},
                                           DiffCase{"abc", "abc", 0, 0, 0},
                                           DiffCase{"cde", "abcde", 0, 0, 2},     // a prepended page
                                           DiffCase{"abc", "abcd", 0, 0, 1},      // an arrival at the end
                                           DiffCase{"abcd", "bcda", 0, 1, 0},     // first row to the end
                                           DiffCase{"abcd", "dabc", 0, 1, 0},     // last row to the top
                                           DiffCase{"abcde", "edcba", 0, 4, 0},   // reversed
                                           DiffCase{"abcdef", "axcfe", 2, 1, 1},  // everything at once
                                           DiffCase{"abcd", "xyab", 2, 0, 2}, DiffCase{"ab", "ba", 0, 1, 0}));

TEST(KeyedListModel, changedRowsAreSignalledInRunsAndOthersNot) {
    RowsModel model;
    model.set(rowsOf("abcde"));
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    auto next = rowsOf("abcde");
    next[1].value = 1;
    next[2].value = 1;
    next[4].value = 1;
    model.set(next);
    // Rows 1 and 2 are neighbours and share one signal; row 4 stands apart and gets its own.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(changes[1][0].toModelIndex().row(), 4);
    EXPECT_EQ(model.rows(), next);
}

}  // namespace
}  // namespace platform::ui
