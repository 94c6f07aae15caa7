#pragma once

namespace tandrell::shell {

// A theme's own addition to the toolkit's settings; blends with another of its kind.
class ThemeExtension {
public:
    virtual ~ThemeExtension() = default;
};

}  // namespace tandrell::shell
