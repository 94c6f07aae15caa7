/*
 * Computes the steps that turn one list of unique keys into another, and signals changed rows in
 * runs. The phases depend on their order: removals leave just the shared keys, moves bring those
 * into target order, and insertions then fill the gaps from the front. Each step's indexes assume
 * that the earlier steps have been applied, so a caller must run them in sequence.
 */
#include "platform/ui/keyed_diff.h"

#include <QtCore/QHash>

#include <algorithm>

namespace platform::ui {
namespace {

QHash<QString, int> indexOf(const std::vector<QString>& keys) {
    QHash<QString, int> index;
    index.reserve(static_cast<qsizetype>(keys.size()));
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) index.insert(keys[i], i);
    return index;
}

// Marks the members of one longest strictly rising run of `values` (patience sorting).
std::vector<bool> longestRisingRun(const std::vector<int>& values) {
    std::vector<int> tails;  // index into values of the smallest tail of each run length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // Finds the shortest run length whose smallest tail is not below this value. For 2, 0, 1
        // the 0 replaces the 2 as the tail of length one, then the 1 extends it, so 0 and 1 are
        // the members.
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](int index, int value) { return values[index] < value; });
        // Links to the best run one shorter, so the members can be traced back from the last tail.
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> member(values.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i]) member[i] = true;
    return member;
}

void appendRemovals(const std::vector<QString>& before, const QHash<QString, int>& inAfter,
                    std::vector<KeyedStep>& steps) {
    // Going from the end keeps the indexes of earlier rows valid. From a, x, y, b to a, b this
    // gives a single step: remove 2 rows at 1.
    for (int end = static_cast<int>(before.size()); end > 0;) {
        if (inAfter.contains(before[end - 1])) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !inAfter.contains(before[first - 1])) --first;
        steps.push_back({KeyedStep::Kind::remove, first, end - first, 0, 0});
        end = first;
    }
}

void appendMoves(std::vector<QString> current, const std::vector<QString>& target,
                 std::vector<KeyedStep>& steps) {
    const QHash<QString, int> targetIndex = indexOf(target);
    std::vector<int> order;
    order.reserve(current.size());
    // Each surviving key becomes its target position, so a rising run is a set of rows already in
    // the right relative order. Both lists must hold the same keys here.
    for (const QString& key : current) order.push_back(targetIndex.value(key));
    const std::vector<bool> kept = longestRisingRun(order);
    QHash<QString, bool> stays;
    for (std::size_t i = 0; i < current.size(); ++i) stays.insert(current[i], kept[i]);
    auto position = [&](const QString& key) {
        return static_cast<int>(std::find(current.begin(), current.end(), key) - current.begin());
    };
    // Each moved row goes right after its predecessor in the target; kept rows are already in order.
    for (std::size_t k = 0; k < target.size(); ++k) {
        if (stays.value(target[k]))
            continue;
        const int from = position(target[k]);
        // For c, a, b to become a, b, c, only c moves: from is 0, and the place after b is 3.
        int to = k == 0 ? 0 : position(target[k - 1]) + 1;
        // Taking the row out shifts later rows up by one, so 3 becomes 2, the row's index once
        // moved.
        if (from < to)
            --to;
        if (from == to)
            continue;
        steps.push_back({KeyedStep::Kind::move, from, 1, to, 0});
        // The working copy follows each step, because later positions are searched in it.
        QString key = std::move(current[from]);
        current.erase(current.begin() + from);
        current.insert(current.begin() + to, std::move(key));
    }
}

}  // namespace

std::vector<KeyedStep> keyedDiff(const std::vector<QString>& before, const std::vector<QString>& after) {
    std::vector<KeyedStep> steps;
    const QHash<QString, int> inAfter = indexOf(after);
    const QHash<QString, int> inBefore = indexOf(before);
    appendRemovals(before, inAfter, steps);

    std::vector<QString> survivors, target;
    for (const QString& key : before)
        if (inAfter.contains(key))
            survivors.push_back(key);
    for (const QString& key : after)
        if (inBefore.contains(key))
            target.push_back(key);
    appendMoves(std::move(survivors), target, steps);

    // Before position i the list already equals the target, so the target index is also the
    // insertion row. From a to x, a, y, z this inserts 1 row at 0, then 2 rows at 2.
    for (int i = 0; i < static_cast<int>(after.size());) {
        if (inBefore.contains(after[i])) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < static_cast<int>(after.size()) && !inBefore.contains(after[end])) ++end;
        steps.push_back({KeyedStep::Kind::insert, i, end - i, 0, i});
        i = end;
    }
    return steps;
}

void KeyedListModel::signalChangedRuns(const std::vector<bool>& changed) {
    for (int i = 0; i < static_cast<int>(changed.size());) {
        if (!changed[i]) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < static_cast<int>(changed.size()) && changed[end]) ++end;
        // The last index is inclusive. Flags 0, 1, 1, 0, 1 give two signals, for rows 1 to 2 and
        // for row 4. The flags must match the model's current rows.
        Q_EMIT dataChanged(index(i), index(end - 1));
        i = end;
    }
}

}  // namespace platform::ui
