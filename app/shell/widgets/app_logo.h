#pragma once

#include <QtWidgets/QWidget>

namespace tandrell::shell {

// The logo in its light or dark variant, drawn to cover its box. Follows the theme choice and the
// system's setting while there is no choice.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDarkAsset = ":/assets/app_logo_dark.png";
    static constexpr const char* kLightAsset = ":/assets/app_logo_light.png";

    AppLogo(double width, double height, bool forceDark = false, QWidget* parent = nullptr);

    bool forceDark() const { return forceDark_; }
    // Whether the variant for dark backgrounds is shown.
    bool showsDark() const;
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    bool forceDark_;
};

}  // namespace tandrell::shell
