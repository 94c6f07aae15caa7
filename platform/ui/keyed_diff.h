#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QString>

#include <functional>
#include <utility>
#include <vector>

namespace platform::ui {

// One step that turns a keyed list into another; indexes are those of the list as it is when the step runs.
struct KeyedStep {
    enum class Kind { remove, move, insert };
    Kind kind = Kind::remove;
    int first = 0;   // remove: first row; move: the row moved; insert: where the new rows go
    int count = 1;   // rows removed or inserted (a move is always one row)
    int to = 0;      // move: the row's index once moved
    int source = 0;  // insert: the index of the first new row in the target list
};

// The steps from `before` to `after` (keys unique within each list): removals first (last run first),
// then the fewest moves (rows outside a longest run kept in order), then insertions in target order. Rows
// whose key is in both lists are never removed and inserted again.
std::vector<KeyedStep> keyedDiff(const std::vector<QString>& before, const std::vector<QString>& after);

// A list model whose rows are replaced by keyed diffs, never by a reset: views keep their selection,
// their scroll anchor and their per-row caches across every change.
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `rows` equal to `next` step by step, signalling each removal, move and insertion, then
    // `dataChanged` for the runs of kept rows that `same` says differ.
    template <class Row, class KeyOf, class Same>
    void applyRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf, Same same);

    template <class Row, class KeyOf>
    void applyRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf) {
        applyRows(rows, std::move(next), keyOf, [](const Row& a, const Row& b) { return a == b; });
    }

    // `dataChanged` once for each run of rows marked changed.
    void signalChangedRuns(const std::vector<bool>& changed);
};

template <class Row, class KeyOf, class Same>
void KeyedListModel::applyRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf, Same same) {
    std::vector<QString> before, after;
    before.reserve(rows.size());
    after.reserve(next.size());
    for (const Row& row : rows) before.push_back(keyOf(row));
    for (const Row& row : next) after.push_back(keyOf(row));
    for (const KeyedStep& step : keyedDiff(before, after)) {
        switch (step.kind) {
            case KeyedStep::Kind::remove:
                beginRemoveRows({}, step.first, step.first + step.count - 1);
                rows.erase(rows.begin() + step.first, rows.begin() + step.first + step.count);
                endRemoveRows();
                break;
            case KeyedStep::Kind::move: {
                // Qt names the destination as the row before which the moved row lands, in the old list.
                const int destination = step.to > step.first ? step.to + 1 : step.to;
                beginMoveRows({}, step.first, step.first, {}, destination);
                Row moved = std::move(rows[step.first]);
                rows.erase(rows.begin() + step.first);
                rows.insert(rows.begin() + step.to, std::move(moved));
                endMoveRows();
                break;
            }
            case KeyedStep::Kind::insert:
                beginInsertRows({}, step.first, step.first + step.count - 1);
                rows.insert(rows.begin() + step.first, next.begin() + step.source,
                            next.begin() + step.source + step.count);
                endInsertRows();
                break;
        }
    }
    std::vector<bool> changed(rows.size(), false);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!same(rows[i], next[i])) {
            rows[i] = std::move(next[i]);
            changed[i] = true;
        }
    }
    signalChangedRuns(changed);
}

}  // namespace platform::ui
