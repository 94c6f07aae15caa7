/*
 * Reads the developer access code set at build time and compares typed text with it byte by byte
 * in UTF-8. Without a code no text matches.
 */
#include "root/settings/developer_access.h"

#include <QtCore/QByteArray>

#include <algorithm>

#ifndef TANDRELL_DEVELOPER_ACCESS_CODE
#define TANDRELL_DEVELOPER_ACCESS_CODE ""
#endif

namespace tandrell::shell {

std::optional<QString> buildDeveloperAccessCode() {
    // A value of only whitespace counts as no code.
    const QString code = QString::fromUtf8(TANDRELL_DEVELOPER_ACCESS_CODE).trimmed();
    if (code.isEmpty()) {
        return std::nullopt;
    }
    return code;
}

bool developerCodeMatches(const QString& typed, const std::optional<QString>& code) {
    if (!code || code->isEmpty()) {
        return false;
    }
    const QByteArray given = typed.trimmed().toUtf8();
    const QByteArray expected = code->toUtf8();
    // Every byte of the longer text is visited, so the time says nothing about the first difference.
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    // The shorter text is padded with zero bytes. For "ab" against "abc" difference starts at 1,
    // the third step ORs in 0x63, and the result is no match.
    const qsizetype length = std::max(given.size(), expected.size());
    for (qsizetype i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        const auto b = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0U;
}

}  // namespace tandrell::shell
