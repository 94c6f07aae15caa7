#pragma once

namespace tandrell::calls {

// The system call-kit integration; none of it has an effect on the desktop.
class CallkeepWrapper {
public:
    CallkeepWrapper() = default;
};

}  // namespace tandrell::calls
