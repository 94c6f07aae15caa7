#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tandrell::core::testkit {

// Sets the process time zone for a scope and puts the previous one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        set(zone);
    }
    ~ScopedTimeZone() {
        if (old_) {
            set(old_->c_str());
        } else {
            unsetenv("TZ");
            tzset();
        }
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static void set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> old_;
};

}  // namespace tandrell::core::testkit
