/*
 * Turns connection kinds into log text, with the list form built from the single one.
 */
#include "calls/connectivity_query.h"

namespace tandrell::calls {

std::string toString(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::none:
            return "ConnectivityResult.none";
        case ConnectionKind::mobile:
            return "ConnectivityResult.mobile";
        case ConnectionKind::wifi:
            return "ConnectivityResult.wifi";
        case ConnectionKind::ethernet:
            return "ConnectivityResult.ethernet";
        case ConnectionKind::vpn:
            return "ConnectivityResult.vpn";
        case ConnectionKind::bluetooth:
            return "ConnectivityResult.bluetooth";
        case ConnectionKind::other:
            return "ConnectivityResult.other";
    }
    // Reached by a value that no case matches, such as an out-of-range integer cast to the enum.
    return "ConnectivityResult.other";
}

std::string toString(const std::vector<ConnectionKind>& kinds) {
    std::string text = "[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The separator goes before entries after the first: {wifi, vpn} gives
        // "[ConnectivityResult.wifi, ConnectivityResult.vpn]", and an empty list gives "[]".
        text += (i ? ", " : "") + toString(kinds[i]);
    }
    return text + "]";
}

}  // namespace tandrell::calls
