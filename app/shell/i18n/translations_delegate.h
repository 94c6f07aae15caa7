#pragma once

#include "core/logging/logger_repository.h"
#include "platform/async/lifetime.h"
#include "platform/async/running_tasks.h"
#include "shell/i18n/supported_locales.h"
#include "shell/i18n/translations.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tandrell::shell {

// Loads the translations of a locale: the server's tables at "API_URL" + "/getLocales", kept in
// memory and in the file "locales_cache/locales_v2.json" for the cache lifetime, laid over the
// built-in table. Overlapping loads share one fetch; the memory cache is shared by all delegates. A loader
// destroyed while loading fails its waiters at once with platform::async::OwnerGone; what its fetch brings
// later is dropped.
class TranslationsDelegate {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds kDefaultCacheLifetime{10800};
    static constexpr std::chrono::milliseconds kFetchTimeout{30000};
    static constexpr const char* kCacheFolder = "locales_cache";
    static constexpr const char* kCacheFile = "locales_v2.json";

    struct Options {
        QString address;  // "API_URL" followed by "/getLocales"
        std::chrono::seconds cacheLifetime = kDefaultCacheLifetime;
        std::vector<LocaleElement> supportedLocales = supportedLocaleList();
        // The folder that holds "locales_cache"; empty: the application-support directory.
        QString supportDirectory;
        std::chrono::milliseconds fetchTimeout = kFetchTimeout;  // for the whole fetch, not between bytes
        Clock clock;                                             // empty: the system clock
    };

    TranslationsDelegate(Options options, core::LoggerRepository& logger);

    // "API_URL" of the configuration followed by "/getLocales"; "/getLocales" alone without one.
    static QString addressFromConfiguration();

    bool isSupported(const LocaleId& locale) const;
    QCoro::Task<std::shared_ptr<const Translations>> load(LocaleId locale);
    bool shouldReload(const TranslationsDelegate& /*previous*/) const { return false; }

    // Tables in use, from the last readiness.
    const LocaleTables& tables() const { return tables_; }
    QString cacheFilePath() const;

    // Forgets the process-wide memory cache (tests; a fresh process starts empty).
    static void resetMemoryCache();

private:
    static std::exception_ptr closedError();
    QCoro::Task<std::shared_ptr<const Translations>> loadNow(LocaleId locale);
    QCoro::Task<void> makeTablesReady();
    QCoro::Task<bool> fetch();
    QCoro::Task<LocaleTables> fetchFromNetwork();
    std::optional<LocaleTables> readCacheFile(bool onlyWhenFresh);
    void writeCacheFile(const LocaleTables& tables);
    std::shared_ptr<const Translations> resolve(const LocaleId& locale);
    TranslationTable builtInFallback();
    std::chrono::system_clock::time_point now() const;

    Options options_;
    core::LoggerRepository& logger_;
    LocaleTables tables_;
    platform::async::RunningTasks running_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::shell
