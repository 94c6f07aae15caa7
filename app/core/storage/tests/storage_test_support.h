#pragma once

#include "platform/system/application_support_directory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace tandrell::core::testkit {

// Every storage test process and the writer it starts use the same application-support directory:
// these names below the XDG_DATA_HOME that the test's main points at a temporary folder.
inline void useTestApplicationNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("TandrellTests"));
    QCoreApplication::setApplicationName(QStringLiteral("storage"));
}

// A fresh "hydrated_isar" directory per test inside the application-support directory.
inline QString freshStoreDirectory() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(test->test_suite_name()) + QLatin1Char('_') +
                         QString::fromLatin1(test->name()).replace(QLatin1Char('/'), QLatin1Char('_'));
    QDir root(platform::system::ApplicationSupportDirectory::path());
    const QString directory = root.filePath(name + QStringLiteral("/hydrated_isar"));
    QDir(directory).removeRecursively();
    return directory;
}

inline QString databaseFile(const QString& directory) {
    return QDir(directory).filePath(QStringLiteral("hydrated_entries.sqlite"));
}

// Runs one statement on the closed store's file directly; yields the first column of the first row.
inline std::string querySingle(const QString& directory, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    char* error = nullptr;
    if (sqlite3_open(databaseFile(directory).toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int columns, char** values, char**) {
                if (columns > 0 && values[0] != nullptr) {
                    *static_cast<std::string*>(out) = values[0];
                }
                return 0;
            },
            &result, &error);
    }
    if (error != nullptr) {
        ADD_FAILURE() << sql << ": " << error;
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return result;
}

}  // namespace tandrell::core::testkit
