/*
 * Produces the translations of a locale in two steps: it makes the locale tables ready, then lays
 * one of them over the built-in entries. Tables come from process-wide memory while young enough,
 * else from a fresh cache file, else from the network, with a stale file as the last source. A
 * failed fetch does not fail the load, which then goes on with older tables or the built-in
 * entries. The coroutines take a lifetime token before they first suspend and test it after
 * resuming, before they use members again.
 */
#include "shell/i18n/translations_delegate.h"

#include "core/api/env_config.h"
#include "platform/async/lifetime.h"
#include "platform/async/shared_operation.h"
#include "platform/async/time_limit.h"
#include "platform/json/bounded_json.h"
#include "platform/system/application_support_directory.h"
#include "platform/system/private_file.h"
#include "shell/i18n/fallback_translations.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tandrell::shell {

namespace {

using Json = core::models::Json;

// Shared by every delegate of the process.
struct MemoryCache {
    // Empty until a file or the network has given tables; a failed fetch with no readable file
    // leaves the previous ones in place.
    std::optional<LocaleTables> tables;
    // When the tables entered memory, whatever the age of the file they came from.
    std::chrono::system_clock::time_point takenAt;
    platform::async::SharedOperation<bool> fetch;
};

MemoryCache& memory() {
    static auto* cache = new MemoryCache;  // lives until the process ends
    return *cache;
}

QCoro::Task<void> untilFinished(QNetworkReply* reply) {
    // A finished reply does not emit the signal again, so waiting for it then would not end.
    if (!reply->isFinished()) {
        // Built before the co_await: temporaries inside its operand trip GCC 12.
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
}

// Goes while the application object is alive: a manager left to the end of the process still has its worker
// thread delivering events into an application that is gone.
std::unique_ptr<QNetworkAccessManager>& sharedNetwork() {
    static std::unique_ptr<QNetworkAccessManager> manager;
    return manager;
}

QNetworkAccessManager& network() {
    auto& manager = sharedNetwork();
    if (!manager) {
        manager = std::make_unique<QNetworkAccessManager>();
        // Runs while the application object is being destroyed. The routine must be a plain
        // function, so the lambda captures nothing and reaches the manager through
        // sharedNetwork().
        qAddPostRoutine([] { sharedNetwork().reset(); });
    }
    return *manager;
}

// The body decodes as JSON where it can (its member "data" when it has one); otherwise it stays text, and
// decoding the tables then says why it is none.
Json payloadOf(const std::string& body) {
    Json payload;
    try {
        payload = platform::json::parse(body);
    } catch (const platform::json::ParseError&) {
        return body;
    }
    if (payload.is_object() && payload.contains("data")) {
        // A body of {"data": {"de": {"ok": "Ja"}}, "code": 0} gives {"de": {"ok": "Ja"}}; the
        // members beside "data" are dropped.
        Json data = std::move(payload["data"]);
        return data;
    }
    return payload;
}

}  // namespace

// running_ gets closedError to make the exception for its waiters. Members are destroyed in
// reverse order of declaration, so lifetime_ ends before running_ does.
TranslationsDelegate::TranslationsDelegate(Options options, core::LoggerRepository& logger)
    : options_(std::move(options)), logger_(logger), running_(closedError) {}

std::exception_ptr TranslationsDelegate::closedError() {
    return std::make_exception_ptr(platform::async::OwnerGone("the translations loader was destroyed"));
}

QString TranslationsDelegate::addressFromConfiguration() {
    return core::EnvConfig::value(QStringLiteral("API_URL")).value_or(QString()) +
           QStringLiteral("/getLocales");
}

// Leaves the cache file alone, and a fetch under way still fills the memory when it ends.
void TranslationsDelegate::resetMemoryCache() {
    memory().tables.reset();
    memory().takenAt = {};
}

// Both the memory's and the file's age are measured with this clock, so a replaced clock moves
// them together.
std::chrono::system_clock::time_point TranslationsDelegate::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

// The language decides, whatever the country: with de_DE listed, de_AT is supported as well.
bool TranslationsDelegate::isSupported(const LocaleId& locale) const {
    const LocaleId wanted = locale.canonical();
    return std::any_of(options_.supportedLocales.begin(), options_.supportedLocales.end(),
                       [&](const LocaleElement& element) {
                           return element.locale == wanted ||
                                  element.locale.languageCode == wanted.languageCode;
                       });
}

QString TranslationsDelegate::cacheFilePath() const {
    const QString root = options_.supportDirectory.isEmpty()
                             ? platform::system::ApplicationSupportDirectory::path()
                             : options_.supportDirectory;
    return QDir(root).filePath(QString::fromLatin1(kCacheFolder) + QLatin1Char('/') +
                               QString::fromLatin1(kCacheFile));
}

QCoro::Task<std::shared_ptr<const Translations>> TranslationsDelegate::load(LocaleId locale) {
    QCoro::Task<std::shared_ptr<const Translations>> loading = loadNow(std::move(locale));
    // The tracked task is what fails a waiter at once on destruction; loadNow itself may still be
    // suspended in the fetch at that time.
    return running_.track(std::move(loading), "TranslationsDelegate.load");
}

QCoro::Task<std::shared_ptr<const Translations>> TranslationsDelegate::loadNow(LocaleId locale) {
    auto alive = lifetime_.token();
    std::optional<std::string> failure;
    try {
        QCoro::Task<void> ready = makeTablesReady();
        co_await ready;
    } catch (const std::exception& error) {
        // Just noted here: the delegate, and logger_ with it, may be gone, so logging waits until
        // the check below has passed.
        failure = error.what();
    }
    if (alive.gone("TranslationsDelegate.load")) {
        std::rethrow_exception(closedError());
    }
    if (!failure) {
        try {
            std::shared_ptr<const Translations> translations = resolve(locale);
            logger_.debug("loaded translations for " + locale.languageTag().toStdString() + " (" +
                          std::to_string(translations->map().size()) + " keys)");
            co_return translations;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    logger_.error("TranslationsDelegate.load failed, using bundled fallback: " + *failure);
    FallbackTranslations::preload();
    // The built-in entries alone, without any server text; preload comes first so that the map is
    // there to copy.
    co_return std::make_shared<const Translations>(FallbackTranslations::bundledMap());
}

QCoro::Task<void> TranslationsDelegate::makeTablesReady() {
    auto alive = lifetime_.token();
    MemoryCache& cache = memory();
    const auto lifetime =
        std::chrono::duration_cast<std::chrono::system_clock::duration>(options_.cacheLifetime);
    // Reused while younger than the lifetime: by default at 10799 seconds, but not at 10800. A
    // lifetime of zero makes each load run the fetch unless the clock went back.
    if (!(cache.tables && now() - cache.takenAt < lifetime)) {
        std::function<QCoro::Task<bool>()> start = [this] {
            return fetch();
        };
        bool starterGone = false;
        try {
            QCoro::Task<bool> shared = cache.fetch.run(start);
            co_await shared;
        } catch (const platform::async::OwnerGone&) {
            // The exception may mean this delegate or the one that ran the fetch. The token tells
            // which, and the retry has to wait until after the handler, where co_await is not
            // allowed.
            starterGone = true;
        }
        if (alive.gone("translations fetch")) {
            co_return;
        }
        if (starterGone) {
            // The loader that ran the shared fetch went away mid-way; this one fetches for itself.
            QCoro::Task<bool> again = cache.fetch.run(start);
            co_await again;
            if (alive.gone("translations fetch")) {
                co_return;
            }
        }
    }
    // A copy of this delegate's own, so later changes to the memory do not reach it. After a
    // failed fetch it can hold tables past their lifetime; with none at all it is empty, and
    // resolve gives the built-in entries.
    tables_ = cache.tables.value_or(LocaleTables{});
}

// Shared by every loader waiting at the time; it runs on the one that started it.
QCoro::Task<bool> TranslationsDelegate::fetch() {
    auto alive = lifetime_.token();
    MemoryCache& cache = memory();
    // Spares the network when memory is empty or expired but the file is still young, as after a
    // restart.
    if (auto fromFile = readCacheFile(true)) {
        cache.tables = std::move(*fromFile);
        // The lifetime starts anew here: with the default of 10800 seconds, a file read at an age
        // of 10000 seconds serves from memory until it is about 20800 seconds old.
        cache.takenAt = now();
        logger_.debug("using file cache to load locales map");
        co_return true;
    }
    std::optional<std::string> failure;
    try {
        logger_.debug("Fetching locales from network");
        QCoro::Task<LocaleTables> fetching = fetchFromNetwork();
        LocaleTables tables = co_await fetching;
        // Tested before the tables are stored, so a result that arrives after destruction changes
        // neither memory nor file.
        if (alive.gone("translations fetch")) {
            std::rethrow_exception(closedError());
        }
        cache.tables = tables;
        cache.takenAt = now();
        // Last, because memory already serves the tables: a failed write is logged there and does
        // not turn the fetch into a failure.
        writeCacheFile(tables);
        co_return true;
    } catch (const platform::async::OwnerGone&) {
        // Passed on as it is, so that waiters can tell a vanished owner from a failed download and
        // start a fetch of their own.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A failure such as the time limit can arrive after destruction too; logger_ and the file path
    // need a living delegate.
    if (alive.gone("translations fetch")) {
        std::rethrow_exception(closedError());
    }
    logger_.error("Error loading locales: " + *failure);
    if (auto stale = readCacheFile(false)) {
        cache.tables = std::move(*stale);
        // Stale tables count as new from here, so the next network attempt waits for a full
        // lifetime. Without a readable file the time stays as it was, and the next load tries the
        // network again.
        cache.takenAt = now();
        logger_.warning("Using stale file cache after fetch failure");
    }
    // Returned rather than thrown: the waiters go on with whatever the memory holds.
    co_return false;
}

QCoro::Task<LocaleTables> TranslationsDelegate::fetchFromNetwork() {
    auto alive = lifetime_.token();
    QNetworkRequest request{QUrl(options_.address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The reply is owned here and goes with the coroutine, on a return as well as on an exception.
    std::unique_ptr<QNetworkReply> reply(network().get(request));
    QNetworkReply* pending = reply.get();
    // The limit is on the whole fetch, however steadily a slow body keeps arriving.
    try {
        QCoro::Task<void> finishing = untilFinished(pending);
        QCoro::Task<void> limited =
            platform::async::withTimeLimit(std::move(finishing), options_.fetchTimeout, "locales fetch");
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded& exceeded) {
        // Ends the transfer before the exception leaves; as a runtime_error it is then handled
        // like any other failed download.
        pending->abort();
        throw std::runtime_error(std::string("the locales fetch ") + exceeded.what());
    }
    if (alive.gone("translations fetch")) {
        std::rethrow_exception(closedError());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came, as with a refused connection, so the network
    // error's own text is the useful one.
    if (!status.isValid()) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    // Anything but 200 is a failure, even another success status such as 204.
    if (status.toInt() != 200) {
        throw std::runtime_error("Failed to load locales: " + std::to_string(status.toInt()));
    }
    // Going through QString replaces invalid UTF-8 sequences, so the parser is given well-formed
    // text.
    const std::string body = QString::fromUtf8(reply->readAll()).toStdString();
    co_return TranslationTables::decode(payloadOf(body), logger_);
}

std::optional<LocaleTables> TranslationsDelegate::readCacheFile(bool onlyWhenFresh) {
    const QString path = cacheFilePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    if (onlyWhenFresh) {
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(info.lastModified().toMSecsSinceEpoch()));
        // The boundary matches that of the memory: at exactly the lifetime the file is too old. It
        // stays on disk, where a failed fetch can still read it as stale.
        if (now() - modified >=
            std::chrono::duration_cast<std::chrono::system_clock::duration>(options_.cacheLifetime)) {
            return std::nullopt;
        }
    }
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        return TranslationTables::decode(TranslationTables::parseText(QString::fromUtf8(file.readAll())),
                                         logger_);
    } catch (const std::exception& error) {
        logger_.warning(std::string("Cached locales file invalid, refetching: ") + error.what());
        // A file that cannot be opened or decoded is removed, so later reads find none instead of
        // failing on it again.
        QFile::remove(path);
        return std::nullopt;
    }
}

void TranslationsDelegate::writeCacheFile(const LocaleTables& tables) {
    try {
        const QString path = cacheFilePath();
        // The save file does not create missing folders, so the folder has to exist before it is
        // opened.
        if (!platform::system::makePrivateFolder(QFileInfo(path).path())) {
            throw std::runtime_error("cannot create " + QFileInfo(path).path().toStdString());
        }
        // Writes beside the target and replaces it on commit. If a step fails, the later ones are
        // skipped and the previous cache file stays whole.
        QSaveFile file(path);
        const std::string text = TranslationTables::toJson(tables).dump();
        // Once open, the permissions are those of the new file that replaces the old one on commit.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(text.data(), static_cast<qint64>(text.size())) < 0 || !file.commit()) {
            throw std::runtime_error(file.errorString().toStdString());
        }
    } catch (const std::exception& error) {
        logger_.warning(std::string("Could not write locales file cache: ") + error.what());
    }
}

// Gives the caller a table of its own, which resolve then writes into. While the bundled map is
// not loaded, the asset is read directly; if that throws, preload runs before the map is asked
// for.
TranslationTable TranslationsDelegate::builtInFallback() {
    // The built-in asset never changes while the process runs: once read, its table serves every load.
    if (FallbackTranslations::loaded()) {
        return FallbackTranslations::bundledMap();
    }
    try {
        return FallbackTranslations::readAsset(QString::fromLatin1(FallbackTranslations::kAssetPath));
    } catch (const std::exception& error) {
        logger_.warning(std::string("Could not decode assets/fallback.json: ") + error.what());
    }
    FallbackTranslations::preload();
    return FallbackTranslations::bundledMap();
}

std::shared_ptr<const Translations> TranslationsDelegate::resolve(const LocaleId& locale) {
    const LocaleId canonical = locale.canonical();
    TranslationTable merged = builtInFallback();
    logger_.debug("current language code: " + canonical.languageCode.toStdString() +
                  ", countryCode: " + canonical.countryCode.toStdString());
    // From most to least specific: de_AT tries "de_AT" and then "de", a locale without a country
    // just its language.
    std::vector<QString> candidates;
    if (!canonical.countryCode.isEmpty()) {
        candidates.push_back(canonical.languageCode + QLatin1Char('_') + canonical.countryCode);
    }
    candidates.push_back(canonical.languageCode);
    for (const QString& candidate : candidates) {
        const auto found = tables_.find(candidate);
        // An empty table counts as missing, so an empty "de_AT" lets "de" be used.
        if (found != tables_.end() && !found->second.empty()) {
            // Only this one table is laid over the built-in entries.
            for (const auto& [key, text] : found->second) {
                merged[key] = text;
            }
            // Tables are not combined: a key missing from "de_AT" keeps its built-in text even if
            // "de" has one.
            break;
        }
    }
    return std::make_shared<const Translations>(std::move(merged));
}

}  // namespace tandrell::shell
