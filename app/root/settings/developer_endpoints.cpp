/*
 * Turns the build's API hosts, an optional override URL and the configured default into what the
 * developer settings show and accept. The override wins when it is set and not empty; otherwise
 * the default applies, and the subtitle and the initial choice follow the same rule. URLs are
 * compared as exact strings, so one that differs only by a trailing slash is not recognised as
 * predefined. isAcceptableCustomUrl stands apart and judges typed text.
 */
#include "root/settings/developer_endpoints.h"

#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include <algorithm>

#ifndef TANDRELL_API_PRODUCTION_HOST
#define TANDRELL_API_PRODUCTION_HOST ""
#endif
#ifndef TANDRELL_API_TESTING_HOST
#define TANDRELL_API_TESTING_HOST ""
#endif
#ifndef TANDRELL_API_TUNNEL_HOST
#define TANDRELL_API_TUNNEL_HOST ""
#endif

namespace tandrell::shell {
namespace {

QString endpointUrl(const char* host) {
    return QStringLiteral("https://") + QString::fromUtf8(host) + QStringLiteral("/api/public");
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // This only parses numeric addresses and does no name lookup, so other host names give a null
    // address and count as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

const std::vector<PredefinedEndpoint>& predefinedEndpoints() {
    // Built once, on the first call. It stores translation keys, not texts, so callers translate
    // on each use.
    static const std::vector<PredefinedEndpoint> endpoints{
        {QStringLiteral("developerProduction"), endpointUrl(TANDRELL_API_PRODUCTION_HOST)},
        {QStringLiteral("developerTesting"), endpointUrl(TANDRELL_API_TESTING_HOST)},
        {QStringLiteral("developerTunnel"), endpointUrl(TANDRELL_API_TUNNEL_HOST)},
    };
    return endpoints;
}

QString effectiveBaseUrl(const std::optional<std::string>& apiUrl, const QString& configuredDefault) {
    if (apiUrl && !apiUrl->empty()) {
        return QString::fromStdString(*apiUrl);
    }
    return configuredDefault;
}

QStringList endpointSubtitleLines(const std::optional<std::string>& apiUrl, const QString& configuredDefault,
                                  const Translate& t) {
    const QString effective = effectiveBaseUrl(apiUrl, configuredDefault);
    QStringList lines;
    for (const PredefinedEndpoint& endpoint : predefinedEndpoints()) {
        if (endpoint.url == effective) {
            lines << t(QStringLiteral("developerEnvironmentLine"),
                       {{QStringLiteral("environment"), t(endpoint.labelKey, {})}});
            // Stops at the first match, so at most one environment line appears even if two
            // entries share a URL.
            break;
        }
    }
    const bool overridden = apiUrl && !apiUrl->empty();
    lines << t(overridden ? QStringLiteral("developerUsingCustomEndpoint")
                          : QStringLiteral("developerUsingPredefinedEndpoint"),
               {});
    lines << t(QStringLiteral("developerEndpointLine"), {{QStringLiteral("url"), effective}});
    return lines;
}

std::vector<EndpointOption> endpointOptions(const QString& configuredDefault, const Translate& t) {
    std::vector<EndpointOption> options;
    bool defaultListed = false;
    for (const PredefinedEndpoint& endpoint : predefinedEndpoints()) {
        QString label = t(endpoint.labelKey, {});
        if (endpoint.url == configuredDefault) {
            label += t(QStringLiteral("developerDefaultSuffix"), {});
            defaultListed = true;
        }
        options.push_back({label, endpoint.url});
    }
    // initialEndpointChoice starts from the default URL, so the list has to contain it. Where it
    // is inserted does not matter, because the sort moves it to the front.
    if (!defaultListed) {
        options.insert(options.begin(),
                       {t(QStringLiteral("developerConfiguredDefault"), {}), configuredDefault});
    }
    // The default comes first, the rest follow by label. With the labels Production, Testing and
    // Tunnel and Tunnel as the default, the order becomes Tunnel, Production, Testing.
    std::stable_sort(options.begin(), options.end(), [&](const EndpointOption& a, const EndpointOption& b) {
        const bool aDefault = a.url == configuredDefault;
        const bool bDefault = b.url == configuredDefault;
        if (aDefault != bDefault) {
            return aDefault;
        }
        return !aDefault && a.label < b.label;  // QString orders by UTF-16 code units
    });
    return options;
}

EndpointChoice initialEndpointChoice(const std::vector<EndpointOption>& options,
                                     const std::optional<std::string>& apiUrl,
                                     const QString& configuredDefault) {
    EndpointChoice choice{configuredDefault, false, QString()};
    if (!apiUrl || apiUrl->empty()) {
        return choice;
    }
    const QString url = QString::fromStdString(*apiUrl);
    const bool listed = std::any_of(options.begin(), options.end(),
                                    [&](const EndpointOption& option) { return option.url == url; });
    if (listed) {
        choice.url = url;
    } else {
        // url keeps the configured default here; the override itself goes into customText.
        choice.custom = true;
        choice.customText = url;
    }
    return choice;
}

bool isAcceptableCustomUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text without a scheme can parse as a valid relative URL, so scheme and host are checked
    // separately.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    // Plain http passes only for localhost or a loopback address; https passes for any host.
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

}  // namespace tandrell::shell
