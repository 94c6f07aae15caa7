/*
 * Checks the masking functions on fixed examples, from plain texts through whole addresses to an
 * error that quotes one. The last test looks both for what must be gone and for what must remain
 * readable.
 */
#include "core/logging/log_masking.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tandrell::core {
namespace {

TEST(LogMaskingTest, TextsShowTheirLengthInCharacters) {
    EXPECT_EQ(maskedLength(""), "<0 chars>");
    EXPECT_EQ(maskedLength("my invoice"), "<10 chars>");
    // The word takes 7 bytes in UTF-8, as two of its letters need two each, so 5 shows that
    // characters are counted.
    EXPECT_EQ(maskedLength("Grüße"), "<5 chars>");
}

TEST(LogMaskingTest, AddressesKeepTheirServerAndShowThePathsLength) {
    // The third case drops the user part, query and fragment and counts only "a.m4a". The fourth
    // has no path, yet gets the slash and a zero count.
    const std::vector<std::tuple<const char*, const char*>> cases = {
        {"https://files.example/p/passport.pdf", "https://files.example/<14 chars>"},
        {"http://127.0.0.1:8080/files/chat-1-tapir.pdf", "http://127.0.0.1:8080/<22 chars>"},
        {"https://u:p@x.org/a.m4a?sig=secret#f", "https://x.org/<5 chars>"},
        {"https://x.org", "https://x.org/<0 chars>"},
        {"not an address", "<14 chars>"},
    };
    for (const auto& [address, shown] : cases) {
        EXPECT_EQ(maskedAddress(QString::fromLatin1(address)), shown) << address;
    }
}

TEST(LogMaskingTest, AnErrorThatQuotesTheAddressQuotesItMasked) {
    // The address holds a plain space, while the error quotes it once encoded with the query and
    // once decoded without it, so a search for the given text alone would miss both.
    const QString address = QStringLiteral("http://127.0.0.1:8080/files/okapi form.pdf?sig=s3cret");
    const std::string error =
        "Error transferring http://127.0.0.1:8080/files/okapi%20form.pdf?sig=s3cret - "
        "server replied: Not Found (http://127.0.0.1:8080/files/okapi form.pdf)";
    const std::string masked = withoutAddress(error, address);
    EXPECT_EQ(masked.find("okapi"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("s3cret"), std::string::npos) << masked;
    EXPECT_NE(masked.find("server replied: Not Found"), std::string::npos) << masked;
    // The path "files/okapi form.pdf" has 20 characters; the encoded space counts as one.
    EXPECT_NE(masked.find("http://127.0.0.1:8080/<20 chars>"), std::string::npos) << masked;
    // A path of just "/" names no file, so the text comes back unchanged.
    EXPECT_EQ(withoutAddress("timeout", QStringLiteral("https://x.org/")), "timeout");
}

}  // namespace
}  // namespace tandrell::core
