/*
 * Works out whether the system asks for a dark look and reports changes. The constructor picks the
 * source once: the registry on Windows, elsewhere the desktop portal if it answers, and otherwise
 * the palette. Each source has its own trigger, a native message, a D-Bus signal or a palette
 * event, and all three lead through reread to update, which alone writes dark_ and emits changed.
 */
#include "platform/ui/system_brightness.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#ifdef Q_OS_WIN
#include <windows.h>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QSettings>

#include <string_view>
#else
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>
#endif

namespace platform::ui {

namespace {

#ifndef Q_OS_WIN
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> unwrapScheme(QVariant value) {
    // A value wrapped twice takes two turns and leaves the plain number. Anything nested deeper
    // than three, or not a number, fails toUInt and gives nullopt.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}
#endif

}  // namespace

#ifdef Q_OS_WIN
struct SystemBrightness::Native : QAbstractNativeEventFilter {
    explicit Native(SystemBrightness* owner) : owner(owner) {}
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const MSG* msg = static_cast<const MSG*>(message);
        // lParam may be null for this message, so it is tested before being read as a string.
        // Returning false below leaves the message to Qt.
        if (msg->message == WM_SETTINGCHANGE && msg->lParam != 0 &&
            std::wstring_view(reinterpret_cast<const wchar_t*>(msg->lParam)) == L"ImmersiveColorSet") {
            owner->reread();
        }
        return false;
    }
    SystemBrightness* owner;
};
#else
// Receives the portal's change signal.
struct SystemBrightness::Native : QObject {
    explicit Native(SystemBrightness* owner) : owner(owner) {}
    SystemBrightness* owner;
};
#endif

SystemBrightness::SystemBrightness(QObject* parent)
    : QObject(parent), native_(std::make_unique<Native>(this)) {
#ifdef Q_OS_WIN
    source_ = Source::registry;
    QCoreApplication::instance()->installNativeEventFilter(native_.get());
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                           QStringLiteral("Read"));
        read << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
        const QDBusMessage reply = bus.call(read, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Any readable number makes the portal the source, even 0: portalValue_ then stays
            // empty and reread falls back to the palette. The call above can block the constructor
            // for up to 1000 ms.
            if (const auto scheme = unwrapScheme(reply.arguments().front())) {
                source_ = Source::portal;
                portalValue_ = darkFromColorScheme(*scheme);
            }
        }
        if (source_ == Source::portal) {
            bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                        SLOT(onPortalSignal(QDBusMessage)));
        }
    }
#endif
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // dark_ starts as false, so a dark system emits changed here, before anyone can have
    // connected; a new owner must read isDark itself.
    reread();
}

SystemBrightness::~SystemBrightness() {
#ifdef Q_OS_WIN
    // The application may already be gone when this object is destroyed.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(native_.get());
    }
#endif
}

std::optional<bool> SystemBrightness::darkFromColorScheme(uint value) {
    switch (value) {
        case 1:
            return true;
        case 2:
            return false;
        default:
            return std::nullopt;
    }
}

bool SystemBrightness::paletteIsDark() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void SystemBrightness::reread() {
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    update(light.isValid() ? light.toInt() == 0 : paletteIsDark());
#else
    update(portalValue_.value_or(paletteIsDark()));
#endif
}

void SystemBrightness::portalChanged(std::optional<bool> dark) {
    // An empty value is stored too: when the portal goes from 1 to 0, the preference is dropped
    // and the palette decides.
    portalValue_ = dark;
    reread();
}

void SystemBrightness::onPortalSignal(const QDBusMessage& message) {
#ifndef Q_OS_WIN
    const QList<QVariant> arguments = message.arguments();
    // The signal reports other settings too. The size is tested first because the indexing depends
    // on it.
    if (arguments.size() < 3 || arguments[0].toString() != QLatin1String(kAppearance) ||
        arguments[1].toString() != QLatin1String(kColorScheme)) {
        return;
    }
    if (const auto scheme = unwrapScheme(arguments[2])) {
        portalChanged(darkFromColorScheme(*scheme));
    }
#else
    Q_UNUSED(message);
#endif
}

void SystemBrightness::update(bool dark) {
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    Q_EMIT changed(dark);
}

bool SystemBrightness::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application object, the filter sees the events of other objects too, hence
    // the test of `watched`. With the registry or the portal as source, palette changes are
    // ignored here.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
        source_ == Source::palette) {
        reread();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform::ui
