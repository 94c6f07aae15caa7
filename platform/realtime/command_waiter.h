#pragma once

#include <QObject>

namespace platform::realtime {

// Turns "a reply arrived" into a signal a coroutine can wait on.
class CommandWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void finished();
};

}  // namespace platform::realtime
