#pragma once

#include <QSettings>

#include <memory>

#include "platform/system/login_item.h"

namespace platform::system {

// Windows: a value under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run named after the
// application (after the package family name for the store package), holding the quoted program path.
class WindowsRunKey : public LoginItem {
public:
    static constexpr const char* kRunKey =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    // Null settings mean the user's Run key in the registry.
    explicit WindowsRunKey(std::unique_ptr<QSettings> settings = nullptr);

    void setup(const LoginItemSpec& spec) override;
    // The value exists and starts this program.
    bool isEnabled() override;
    void enable() override;

    static QString commandFor(const QString& program);

private:
    QString valueName() const;

    std::unique_ptr<QSettings> settings_;
    LoginItemSpec spec_;
};

}  // namespace platform::system
