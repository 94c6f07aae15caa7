#pragma once

#include <QCoreApplication>

#include "testing/support/wait_for.h"

namespace tandrell::calls::testing {

using tandrell::testing::waitUntil;

// Lets every queued delivery run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace tandrell::calls::testing
