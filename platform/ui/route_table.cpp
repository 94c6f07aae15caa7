/*
 * Looks up routes and frames by linear search and works out which frames surround a route. The
 * first match wins among duplicates, and a missing or circular parent shows only when shellChain
 * walks over it. The returned pointers lead into the table's vectors, so adding entries can
 * invalidate them.
 */
#include "platform/ui/route_table.h"

#include <algorithm>
#include <stdexcept>

namespace platform::ui {

const RouteDefinition* RouteTable::route(const QString& path) const {
    const auto found = std::find_if(routes_.begin(), routes_.end(),
                                    [&](const RouteDefinition& route) { return route.path == path; });
    return found == routes_.end() ? nullptr : &*found;
}

const RouteDefinition* RouteTable::routeNamed(const QString& name) const {
    // Unnamed routes store an empty name, so an empty query would otherwise match the first of
    // them.
    if (name.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(routes_.begin(), routes_.end(),
                                    [&](const RouteDefinition& route) { return route.name == name; });
    return found == routes_.end() ? nullptr : &*found;
}

const ShellDefinition* RouteTable::shell(const QString& id) const {
    const auto found = std::find_if(shells_.begin(), shells_.end(),
                                    [&](const ShellDefinition& shell) { return shell.id == id; });
    return found == shells_.end() ? nullptr : &*found;
}

std::vector<QString> RouteTable::shellChain(const RouteDefinition& route) const {
    std::vector<QString> chain;
    QString id = route.shell;
    while (!id.isEmpty()) {
        const ShellDefinition* definition = shell(id);
        if (definition == nullptr) {
            throw std::invalid_argument("Unknown frame " + id.toStdString() + " of route " +
                                        route.path.toStdString());
        }
        // Without this a frame that is its own ancestor would keep the loop running for ever.
        if (std::find(chain.begin(), chain.end(), id) != chain.end()) {
            throw std::invalid_argument("Frames nest in a cycle at " + id.toStdString());
        }
        // The walk goes from the inside out, so each parent goes in front: a route in b, whose
        // parent is a, gives [b] and then [a, b].
        chain.insert(chain.begin(), id);
        id = definition->parent;
    }
    return chain;
}

}  // namespace platform::ui
