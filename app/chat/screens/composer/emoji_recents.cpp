/*
 * Loads a list of emoji from the preference store once, at construction, and writes the whole list
 * back after each use. The list in memory is what callers read; the store is only its copy.
 */
#include "chat/screens/composer/emoji_recents.h"

#include "platform/json/bounded_json.h"
#include "platform/system/preference_store.h"

namespace tandrell::chat::screens {

EmojiRecents::EmojiRecents(platform::system::PreferenceStore* store) : store_(store) {
    if (store_ == nullptr) {
        return;
    }
    const std::optional<QString> stored = store_->getString(QString::fromLatin1(kKey));
    if (!stored) {
        return;
    }
    nlohmann::ordered_json json;
    try {
        json = platform::json::parse(stored->toStdString());
    } catch (const platform::json::ParseError&) {
        return;  // a damaged entry starts the list afresh
    }
    if (!json.is_array()) {
        return;
    }
    for (const auto& item : json) {
        // Items that are not strings are skipped, and whatever follows the first 28 strings is
        // dropped, which are the oldest.
        if (item.is_string() && recents_.size() < kLimit) {
            recents_.push_back(QString::fromStdString(item.get<std::string>()));
        }
    }
}

void EmojiRecents::use(const QString& emoji) {
    // Removing first keeps the list free of duplicates: using c on [a, b, c] gives [c, a, b].
    recents_.removeAll(emoji);
    recents_.prepend(emoji);
    while (recents_.size() > kLimit) {
        recents_.removeLast();
    }
    if (store_ == nullptr) {
        return;
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const QString& item : recents_) {
        json.push_back(item.toStdString());
    }
    try {
        store_->setString(QString::fromLatin1(kKey), QString::fromStdString(json.dump()));
    } catch (const platform::system::PreferenceStoreError&) {
        // The panel still shows them for this run.
    }
}

}  // namespace tandrell::chat::screens
