#include "platform/system/windows_run_key.h"

#include <QDir>

#include <stdexcept>

namespace platform::system {

WindowsRunKey::WindowsRunKey(std::unique_ptr<QSettings> settings)
    : settings_(settings
                    ? std::move(settings)
                    : std::make_unique<QSettings>(QString::fromLatin1(kRunKey), QSettings::NativeFormat)) {}

QString WindowsRunKey::commandFor(const QString& program) {
    return u'"' + QDir::toNativeSeparators(program) + u'"';
}

void WindowsRunKey::setup(const LoginItemSpec& spec) {
    if (spec.appPath.isEmpty() || spec.appName.isEmpty()) {
        throw std::invalid_argument("The login item needs the application's name and the program's path");
    }
    spec_ = spec;
}

QString WindowsRunKey::valueName() const {
    // A store installation is recognised by its package family name, so it never takes over the value of an
    // installation made by the installer. The name is the value's name, not a path: QSettings would take '/'
    // and '\' as groups.
    QString name = spec_.packageName.isEmpty() ? spec_.appName : spec_.packageName;
    return name.replace(u'/', u'_').replace(u'\\', u'_');
}

bool WindowsRunKey::isEnabled() {
    return settings_->value(valueName()).toString() == commandFor(spec_.appPath);
}

void WindowsRunKey::enable() {
    settings_->setValue(valueName(), commandFor(spec_.appPath));
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        throw std::runtime_error("Cannot write the Run key");
    }
}

}  // namespace platform::system
