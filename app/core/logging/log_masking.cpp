/*
 * Replaces texts that must stay out of a log line by their length, and cuts addresses down to
 * their server. The functions build on each other: withoutAddress inserts what maskedAddress
 * returns, and that counts the path with maskedLength. No state is kept between calls.
 */
#include "core/logging/log_masking.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <vector>

namespace tandrell::core {

std::string maskedLength(std::string_view utf8) {
    std::size_t characters = 0;
    for (const char byte : utf8) {
        // Continuation bytes of a UTF-8 sequence do not start a character.
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return "<" + std::to_string(characters) + " chars>";
}

std::string maskedAddress(const QString& url) {
    const QUrl parsed(url);
    // Without a host there is no server to show, so the whole text is counted: "not an address"
    // gives "<14 chars>".
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return maskedLength(url.toStdString());
    }
    QString path = parsed.path();
    // The slash is added again below and must not be counted: "/p/passport.pdf" counts as 14.
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    const QUrl origin =
        parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    return origin.toString().toStdString() + "/" + maskedLength(path.toStdString());
}

std::string withoutAddress(std::string text, const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (parsed.path().size() <= 1 && !parsed.hasQuery() && !parsed.hasFragment())) {
        return text;  // nothing of it names a file
    }
    std::vector<std::string> forms{url.toStdString()};
    for (const QUrl& form : {parsed, parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment)}) {
        forms.push_back(form.toString().toStdString());
        forms.push_back(form.toString(QUrl::FullyEncoded).toStdString());
        forms.push_back(form.toDisplayString().toStdString());
    }
    // The longest first, so that a form inside another is not replaced in part.
    std::sort(forms.begin(), forms.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const std::string masked = maskedAddress(url);
    for (const std::string& form : forms) {
        // An empty form would match at each position, and the text would grow without end.
        if (form.empty()) {
            continue;
        }
        // The search goes on behind the inserted mask, so it never looks for the form inside its
        // own replacement.
        for (std::size_t at = text.find(form); at != std::string::npos;
             at = text.find(form, at + masked.size())) {
            text.replace(at, form.size(), masked);
        }
    }
    return text;
}

}  // namespace tandrell::core
