// The desktop portal's colour scheme, served by a portal double on a private session bus that this
// test starts itself.
#include "platform/ui/system_brightness.h"
#include "testing/support/private_session_bus.h"

#include <gtest/gtest.h>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

namespace platform::ui {
namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// Answers "Read" like the portal does (the value wrapped twice) and announces changes.
class PortalDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    QDBusConnection bus{QString()};

    void change(uint next) {
        scheme = next;
        QDBusMessage signal =
            QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(next)));
        bus.send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
        }
        return QDBusVariant(QVariant());
    }
};

QString busAddress;

TEST(SystemBrightnessPortalTest, ReadsTheColourSchemeAndFollowsItsChanges) {
    ASSERT_FALSE(busAddress.isEmpty()) << "no private session bus";
    // The double answers on a thread of its own: the reading side blocks on its call, as it may
    // with the real portal in another process.
    QThread portalThread;
    PortalDouble portal;
    portal.moveToThread(&portalThread);
    portalThread.start();
    const auto stop = qScopeGuard([&] {
        portalThread.quit();
        portalThread.wait();
    });
    portal.bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("portal-double"));
    ASSERT_TRUE(portal.bus.isConnected());
    ASSERT_TRUE(portal.bus.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portal.bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    SystemBrightness brightness;
    ASSERT_EQ(brightness.source(), SystemBrightness::Source::portal);
    EXPECT_TRUE(brightness.isDark());
    QSignalSpy changes(&brightness, &SystemBrightness::changed);
    portal.change(2);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_FALSE(brightness.isDark());
    portal.change(1);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_TRUE(brightness.isDark());
}

}  // namespace
}  // namespace platform::ui

int main(int argc, char** argv) {
    // A session bus of our own, ended with the test.
    const tandrell::testkit::PrivateSessionBus bus(tandrell::testkit::PrivateSessionBus::Mode::busOnly);
    if (bus.failure().isEmpty()) {
        platform::ui::busAddress = bus.address();
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "system_brightness_portal_test.moc"
