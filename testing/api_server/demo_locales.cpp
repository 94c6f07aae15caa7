/*
 * Loads the Arabic and German tables from the program's Qt resources into one object keyed by
 * language code; a resource that cannot be opened leaves its key out.
 */
#include "demo_locales.h"

#include <QtCore/QFile>

namespace tandrell::testkit {

nlohmann::ordered_json demoLocaleTables() {
    nlohmann::ordered_json tables = nlohmann::ordered_json::object();
    for (const char* language : {"ar", "de"}) {
        QFile file(QStringLiteral(":/api_double/locales/%1.json").arg(QLatin1String(language)));
        if (file.open(QIODevice::ReadOnly)) {
            tables[language] = nlohmann::ordered_json::parse(file.readAll().toStdString());
        }
    }
    return tables;
}

}  // namespace tandrell::testkit
