#include "shell/i18n/translations_delegate.h"

#include "core/api/env_config.h"
#include "platform/async/shared_operation.h"
#include "platform/async/time_limit.h"
#include "platform/system/application_support_directory.h"
#include "shell/i18n/fallback_translations.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <qcoro/qcorosignal.h>

namespace tandrell::shell {

namespace {

using Json = core::models::Json;

// Shared by every delegate of the process.
struct MemoryCache {
    std::optional<LocaleTables> tables;
    std::chrono::system_clock::time_point takenAt;
    platform::async::SharedOperation<bool> fetch;
};

MemoryCache& memory() {
    static auto* cache = new MemoryCache;  // lives until the process ends
    return *cache;
}

QCoro::Task<void> untilFinished(QNetworkReply* reply) {
    if (!reply->isFinished()) {
        // Built before the co_await: temporaries inside its operand trip GCC 12.
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
}

QNetworkAccessManager& network() {
    static auto* manager = new QNetworkAccessManager;
    return *manager;
}

}  // namespace

TranslationsDelegate::TranslationsDelegate(Options options, core::LoggerRepository& logger)
    : options_(std::move(options)), logger_(logger) {}

QString TranslationsDelegate::addressFromConfiguration() {
    return core::EnvConfig::value(QStringLiteral("API_URL")).value_or(QString()) +
           QStringLiteral("/getLocales");
}

void TranslationsDelegate::resetMemoryCache() {
    memory().tables.reset();
    memory().takenAt = {};
}

std::chrono::system_clock::time_point TranslationsDelegate::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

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
    try {
        QCoro::Task<void> ready = makeTablesReady();
        co_await ready;
        std::shared_ptr<const Translations> translations = resolve(locale);
        logger_.debug("loaded translations for " + locale.languageTag().toStdString() + " (" +
                      std::to_string(translations->map().size()) + " keys)");
        co_return translations;
    } catch (const std::exception& error) {
        logger_.error(std::string("TranslationsDelegate.load failed, using bundled fallback: ") +
                      error.what());
    }
    FallbackTranslations::preload();
    co_return std::make_shared<const Translations>(FallbackTranslations::bundledMap());
}

QCoro::Task<void> TranslationsDelegate::makeTablesReady() {
    MemoryCache& cache = memory();
    const auto lifetime =
        std::chrono::duration_cast<std::chrono::system_clock::duration>(options_.cacheLifetime);
    if (!(cache.tables && now() - cache.takenAt < lifetime)) {
        QCoro::Task<bool> shared = cache.fetch.run([this] { return fetch(); });
        co_await shared;
    }
    tables_ = cache.tables.value_or(LocaleTables{});
}

QCoro::Task<bool> TranslationsDelegate::fetch() {
    MemoryCache& cache = memory();
    if (auto fromFile = readCacheFile(true)) {
        cache.tables = std::move(*fromFile);
        cache.takenAt = now();
        logger_.debug("using file cache to load locales map");
        co_return true;
    }
    try {
        logger_.debug("Fetching locales from network");
        QCoro::Task<LocaleTables> fetching = fetchFromNetwork();
        LocaleTables tables = co_await fetching;
        cache.tables = tables;
        cache.takenAt = now();
        writeCacheFile(tables);
        co_return true;
    } catch (const std::exception& error) {
        logger_.error(std::string("Error loading locales: ") + error.what());
    }
    if (auto stale = readCacheFile(false)) {
        cache.tables = std::move(*stale);
        cache.takenAt = now();
        logger_.warning("Using stale file cache after fetch failure");
    }
    co_return false;
}

QCoro::Task<LocaleTables> TranslationsDelegate::fetchFromNetwork() {
    QNetworkRequest request{QUrl(options_.address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(network().get(request));
    QNetworkReply* pending = reply.get();
    // The limit is on the whole fetch, however steadily a slow body keeps arriving.
    try {
        QCoro::Task<void> finishing = untilFinished(pending);
        QCoro::Task<void> limited =
            platform::async::withTimeLimit(std::move(finishing), options_.fetchTimeout, "locales fetch");
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded& exceeded) {
        pending->abort();
        throw std::runtime_error(std::string("the locales fetch ") + exceeded.what());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    if (status.toInt() != 200) {
        throw std::runtime_error("Failed to load locales: " + std::to_string(status.toInt()));
    }
    const QString body = QString::fromUtf8(reply->readAll());
    // The body decodes as JSON where it can; otherwise it stays text.
    Json payload = Json::parse(body.toStdString(), nullptr, false);
    if (payload.is_discarded()) {
        payload = body.toStdString();
    } else if (payload.is_object() && payload.contains("data")) {
        payload = Json(payload["data"]);
    }
    co_return TranslationTables::decode(payload, logger_);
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
        QFile::remove(path);
        return std::nullopt;
    }
}

void TranslationsDelegate::writeCacheFile(const LocaleTables& tables) {
    try {
        const QString path = cacheFilePath();
        if (!QDir().mkpath(QFileInfo(path).path())) {
            throw std::runtime_error("cannot create " + QFileInfo(path).path().toStdString());
        }
        QSaveFile file(path);
        const std::string text = TranslationTables::toJson(tables).dump();
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(text.data(), static_cast<qint64>(text.size())) < 0 || !file.commit()) {
            throw std::runtime_error(file.errorString().toStdString());
        }
    } catch (const std::exception& error) {
        logger_.warning(std::string("Could not write locales file cache: ") + error.what());
    }
}

TranslationTable TranslationsDelegate::builtInFallback() {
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
    std::vector<QString> candidates;
    if (!canonical.countryCode.isEmpty()) {
        candidates.push_back(canonical.languageCode + QLatin1Char('_') + canonical.countryCode);
    }
    candidates.push_back(canonical.languageCode);
    for (const QString& candidate : candidates) {
        const auto found = tables_.find(candidate);
        if (found != tables_.end() && !found->second.empty()) {
            // Only this one table is laid over the built-in entries.
            for (const auto& [key, text] : found->second) {
                merged[key] = text;
            }
            break;
        }
    }
    return std::make_shared<const Translations>(std::move(merged));
}

}  // namespace tandrell::shell
