/*
 * Keeps the listeners for connectivity changes and hands them each reported list. The first
 * listener switches the platform's watch on and the last one to leave switches it off. Listeners
 * are addressed by id, so the list may change while it is being reported.
 */
#include "platform/system/network_reachability.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include "platform/system/interface_reachability.h"
#endif
#include "platform/system/qt_reachability.h"

namespace platform::system {

struct NetworkReachability::Listeners {
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> entries;
    int nextId = 0;
};

NetworkReachability::NetworkReachability() : listeners_(std::make_shared<Listeners>()) {}

NetworkReachability::~NetworkReachability() = default;

platform::state::Subscription NetworkReachability::onConnectivityChanged(Listener listener) {
    const int id = listeners_->nextId++;
    listeners_->entries.push_back({id, std::move(listener)});
    // Also true when a listener arrives after all earlier ones have left, so watching starts
    // again.
    if (listeners_->entries.size() == 1) {
        watch(true);
    }
    // A subscription may outlive the query. The lock then fails, and `this` is not touched.
    std::weak_ptr<Listeners> weak = listeners_;
    return platform::state::Subscription([this, weak, id] {
        const std::shared_ptr<Listeners> listeners = weak.lock();
        if (!listeners) {
            return;  // the query is gone already
        }
        auto& entries = listeners->entries;
        const auto found =
            std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
        if (found == entries.end()) {
            return;
        }
        entries.erase(found);
        if (entries.empty()) {
            watch(false);
        }
    });
}

std::size_t NetworkReachability::listenerCount() const {
    return listeners_->entries.size();
}

void NetworkReachability::report(const Kinds& kinds) {
    // By id, so that a listener that ends its own or another subscription is handled.
    std::vector<int> ids;
    // A listener added during the report is not in this snapshot and waits for the next one; one
    // removed meanwhile is skipped below.
    for (const auto& entry : listeners_->entries) {
        ids.push_back(entry.id);
    }
    // Keeps the list alive even if a listener destroys the query.
    const std::shared_ptr<Listeners> keep = listeners_;
    for (const int id : ids) {
        const auto& entries = keep->entries;
        const auto found =
            std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
        if (found != entries.end()) {
            // Copied, because the call may erase its own entry or make the vector reallocate.
            const Listener listener = found->listener;
            listener(kinds);
        }
    }
}

NetworkReachability& NetworkReachability::system() {
#ifdef Q_OS_LINUX
    static InterfaceReachability* query = new InterfaceReachability;  // lives as long as the process
#else
    static QtReachability* query = new QtReachability;
#endif
    return *query;
}

// Gives equal sets equal lists, so they can be compared with ==: {ethernet, none, wifi, ethernet}
// becomes {wifi, ethernet}.
NetworkReachability::Kinds normalizedKinds(NetworkReachability::Kinds kinds) {
    kinds.erase(std::remove(kinds.begin(), kinds.end(), ConnectionKind::none), kinds.end());
    // Sorted first, since std::unique only drops neighbouring duplicates.
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    if (kinds.empty()) {
        kinds.push_back(ConnectionKind::none);
    }
    return kinds;
}

}  // namespace platform::system
