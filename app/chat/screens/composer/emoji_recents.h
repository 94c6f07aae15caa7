#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform::system {
class PreferenceStore;
}

namespace tandrell::chat::screens {

// The emoji panel's recently used emoji, newest first, kept in the preference file under "recent" as a
// JSON list. Without a store (none in tests that give none) they live only as long as the object.
class EmojiRecents {
public:
    static constexpr const char* kKey = "recent";
    static constexpr int kLimit = 28;

    explicit EmojiRecents(platform::system::PreferenceStore* store = nullptr);

    const QStringList& list() const { return recents_; }
    // Moves `emoji` to the front, dropping the oldest beyond the limit; a failed write keeps the list in
    // memory.
    void use(const QString& emoji);

private:
    platform::system::PreferenceStore* store_;
    QStringList recents_;
};

}  // namespace tandrell::chat::screens
