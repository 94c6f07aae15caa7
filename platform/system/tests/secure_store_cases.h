/*
 * Holds different secure stores to the same behaviour through one shared table. A test hands its
 * store to expectSecureStoreCases, which runs each case as a coroutine, waits for it to finish and
 * compares the final read with the expected value.
 */
#pragma once

#include "platform/system/secure_store.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace platform::system::testkit {

// What every secure store must do, as one table; each case runs steps on its own key, then reads it back.
struct SecureStoreStep {
    enum Kind { write, remove } kind;
    // Used by write steps only; remove steps leave it empty.
    QString value;
};

struct SecureStoreCase {
    const char* name;
    QString key;
    std::vector<SecureStoreStep> steps;
    // No value means that the key must be absent, which is not the same as a stored empty string.
    std::optional<QString> expected;
};

inline std::vector<SecureStoreCase> secureStoreCases() {
    const QString large(4096, QLatin1Char('x'));
    const QString nonAscii = QStringLiteral(u"пароль 🔐 Grüße 鍵");
    // Each case has a key of its own, because written values are not cleaned up and would
    // otherwise reach into later cases.
    return {
        {"missing key", QStringLiteral("missing"), {}, std::nullopt},
        {"empty value", QStringLiteral("empty"), {{SecureStoreStep::write, QString()}}, QString()},
        {"4 KiB value", QStringLiteral("large"), {{SecureStoreStep::write, large}}, large},
        {"overwrite",
         QStringLiteral("overwrite"),
         {{SecureStoreStep::write, QStringLiteral("first")},
          {SecureStoreStep::write, QStringLiteral("second")}},
         QStringLiteral("second")},
        {"delete",
         QStringLiteral("deleted"),
         {{SecureStoreStep::write, QStringLiteral("gone")}, {SecureStoreStep::remove, {}}},
         std::nullopt},
        {"delete of a missing key", QStringLiteral("never"), {{SecureStoreStep::remove, {}}}, std::nullopt},
        {"non-ASCII key and value",
         QStringLiteral(u"ключ-鍵"),
         {{SecureStoreStep::write, nonAscii}},
         nonAscii},
    };
}

// The task holds both arguments by reference across its suspensions, so the store and the case
// must outlive it. The caller ensures this by waiting for the task in the same expression.
inline QCoro::Task<std::optional<QString>> runCase(SecureStore& store, const SecureStoreCase& c) {
    for (const SecureStoreStep& step : c.steps) {
        if (step.kind == SecureStoreStep::write) {
            co_await store.write(c.key, step.value);
        } else {
            co_await store.remove(c.key);
        }
    }
    co_return co_await store.read(c.key);
}

inline void expectSecureStoreCases(SecureStore& store) {
    for (const SecureStoreCase& c : secureStoreCases()) {
        SCOPED_TRACE(c.name);
        std::optional<QString> read;
        try {
            read = ::tandrell::testkit::waitFor(runCase(store, c));
        } catch (const SecureStoreError& error) {
            ADD_FAILURE() << error.what();
            // A store error fails this case but lets the remaining ones run.
            continue;
        }
        // A mismatch here ends the whole table. Past this line `expected` has a value whenever
        // `read` does, so both can be dereferenced.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            // As UTF-8 text a failure prints readably, and a null QString equals an empty one.
            EXPECT_EQ(read->toStdString(), c.expected->toStdString());
        }
    }
}

}  // namespace platform::system::testkit
