#pragma once

#include <QtCore/QObject>
#include <QtDBus/QDBusMessage>

#include <memory>
#include <optional>

namespace platform::ui {

// The operating system's light or dark setting, and its changes.
// Windows: HKEY_CURRENT_USER "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
// "AppsUseLightTheme" (0 = dark), re-read on the setting-change message. Linux: the desktop
// portal's "org.freedesktop.appearance" "color-scheme" where the portal answers, else the
// application palette.
class SystemBrightness : public QObject {
    Q_OBJECT
public:
    enum class Source { registry, portal, palette };

    explicit SystemBrightness(QObject* parent = nullptr);
    ~SystemBrightness() override;

    bool isDark() const { return dark_; }
    Source source() const { return source_; }

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, anything else none.
    static std::optional<bool> darkFromColorScheme(uint value);
    // Dark when the window colour of the application palette is darker than mid-grey.
    static bool paletteIsDark();

Q_SIGNALS:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onPortalSignal(const QDBusMessage& message);

private:
    void update(bool dark);
    void reread();
    void portalChanged(std::optional<bool> dark);

    struct Native;
    std::unique_ptr<Native> native_;
    Source source_ = Source::palette;
    bool dark_ = false;
    std::optional<bool> portalValue_;
};

}  // namespace platform::ui
