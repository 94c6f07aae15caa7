#pragma once

#include "shell/i18n/translation_params.h"
#include "shell/i18n/translation_table.h"

namespace tandrell::shell {

// The built-in table from the asset "assets/fallback.json": loaded once, then never changed.
class FallbackTranslations {
public:
    static constexpr const char* kAssetPath = ":/assets/fallback.json";

    // Loads the table; does nothing when it is loaded. Throws when the asset cannot be read.
    static void preload();
    static bool loaded();
    static QString translate(const QString& key, const TranslationParams& params = {});
    // A copy of the table, empty before `preload`.
    static TranslationTable bundledMap();
    // Reads an asset's JSON object into a table (every value in its text form).
    static TranslationTable readAsset(const QString& path);
};

}  // namespace tandrell::shell
