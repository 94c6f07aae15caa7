#pragma once

#include "shell/i18n/translation_params.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrell::shell {

// The value of the endpoint list's custom entry.
inline constexpr const char* kCustomEndpointValue = "__custom__";

// One of the three API servers the developer options offer; the hosts are settings of the build.
struct PredefinedEndpoint {
    QString labelKey;
    QString url;
};
// Production, testing, tunnel, in this order: "https://" + host + "/api/public".
const std::vector<PredefinedEndpoint>& predefinedEndpoints();

// One choice of the endpoint dialog.
struct EndpointOption {
    QString label;
    QString url;
    bool operator==(const EndpointOption&) const = default;
};

using Translate = std::function<QString(const QString& key, const TranslationParams& params)>;

// The override when set and not empty, otherwise the configured default.
QString effectiveBaseUrl(const std::optional<std::string>& apiUrl, const QString& configuredDefault);

// The endpoint row's subtitle: the environment line (only when the effective URL is a predefined one),
// whether an override is in use, and the effective URL.
QStringList endpointSubtitleLines(const std::optional<std::string>& apiUrl, const QString& configuredDefault,
                                  const Translate& t);

// The dialog's options: the predefined ones (the default's marked with "developerDefaultSuffix"), the
// configured default first as an option of its own when none has its URL; default first, the others by
// label, code unit by code unit.
std::vector<EndpointOption> endpointOptions(const QString& configuredDefault, const Translate& t);

// What the dialog opens with.
struct EndpointChoice {
    QString url;
    bool custom = false;
    QString customText;
};
EndpointChoice initialEndpointChoice(const std::vector<EndpointOption>& options,
                                     const std::optional<std::string>& apiUrl,
                                     const QString& configuredDefault);

// A base URL the developer may type: a scheme and a host, and either https or plain http to this machine
// (the service doubles). Tokens and the remembered password must not travel in clear to another host.
bool isAcceptableCustomUrl(const QString& text);

}  // namespace tandrell::shell
