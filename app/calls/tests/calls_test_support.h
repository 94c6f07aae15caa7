#pragma once

#include <QCoreApplication>

#include "testing/support/wait_for.h"

namespace tandrell::calls::testkit {

using tandrell::testkit::waitUntil;

// Lets every queued delivery run.
inline void drainEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace tandrell::calls::testkit
