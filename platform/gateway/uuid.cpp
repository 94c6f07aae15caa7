#include "platform/gateway/uuid.h"

#include <QUuid>

namespace platform::gateway {

QString newUuid() {
    // QUuid::createUuid draws from the system's secure random source and sets version 4.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace platform::gateway
