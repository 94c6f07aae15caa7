// A second process for the store's tests: "write <dir>" writes a growing counter until it is killed,
// reporting each committed write; "hold <dir>" keeps the store open until its standard input closes.
#include "core/storage/isar_hydrated_storage.h"
#include "storage_test_support.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

using platform::state::Json;
using tandrell::core::IsarHydratedStorage;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tandrell::core::testkit::useTestApplicationNames();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s write|hold <directory>\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[2]);
    auto store = ::tandrell::testkit::waitFor(IsarHydratedStorage::open(directory, {}));
    ::tandrell::testkit::waitFor(store->write(QStringLiteral("Marker"), Json{{"written", "once"}}));

    if (std::strcmp(argv[1], "hold") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    const std::string pad(16 * 1024, 'x');
    for (long n = 1;; ++n) {
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("Counter"), Json{{"n", n}, {"pad", pad}}));
        std::printf("committed %ld\n", n);
        std::fflush(stdout);
    }
}
