/*
 * Picks the unit by comparing whole bytes, then scales to one decimal: 1536 becomes "1.5 KB". MB
 * is the largest unit, so 5 GB reads "5120.0 MB".
 */
#include "chat/screens/composer/file_size_text.h"

#include <QtCore/QLocale>

namespace tandrell::chat::screens {

namespace {

constexpr double kKilo = 1024.0;
constexpr double kMega = 1024.0 * 1024.0;

}  // namespace

QString formatSize(std::int64_t bytes) {
    const QLocale c = QLocale::c();
    if (bytes < 1024) {
        return c.toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" B");
    }
    if (bytes < 1024 * 1024) {
        return c.toString(static_cast<double>(bytes) / kKilo, 'f', 1) + QStringLiteral(" KB");
    }
    return c.toString(static_cast<double>(bytes) / kMega, 'f', 1) + QStringLiteral(" MB");
}

}  // namespace tandrell::chat::screens
