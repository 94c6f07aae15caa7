#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tandrell::accounts {

// What a signed-out form screen shows in the frame.
struct AuthScaffoldTexts {
    QString title;
    QString subtitle;
    QString heroTitle;
    QString heroSubtitle;
};

// The frame of the signed-out form screens: a form card with heading, the screen's form and an optional
// footer; on a wide window a branded hero panel beside it; a settings button in the corner.
class AuthDesktopScaffold : public QWidget {
    Q_OBJECT
public:
    // Widths from this on show the hero panel.
    static constexpr int kWideWidth = 920;
    static constexpr int kCardMaxWidth = 440;

    // The texts are translated already; the frame takes ownership of `child` and `footer`. Its own texts
    // follow the language; the screen hands it new ones of `texts` through `setTexts`.
    AuthDesktopScaffold(AuthScaffoldTexts texts, QWidget* child, QWidget* footer = nullptr,
                        bool showBack = false, QWidget* parent = nullptr);

    void setTexts(const AuthScaffoldTexts& texts);

    bool isWide() const { return wide_; }
    QToolButton* settingsButton() const { return settingsButton_; }

    // Opens the settings dialog (shell/widgets/settings_dialog.h).
    void openSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildFormArea(const AuthScaffoldTexts& texts, QWidget* child, QWidget* footer, bool showBack);
    QWidget* buildBackPill();
    void updateLayout(int width);
    void applyColors();
    void retranslate();
    void goBack();

    QWidget* hero_ = nullptr;
    QWidget* cardLogo_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QPushButton* backPill_ = nullptr;
    bool wide_ = false;
};

}  // namespace tandrell::accounts
