#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace platform::ui {
class NetworkImage;
}  // namespace platform::ui

namespace tandrell::shell {

// A person's round picture: the image at an address when there is one, else a letter on a colour.
class AvatarCircle : public QWidget {
    Q_OBJECT
public:
    explicit AvatarCircle(int radius, QWidget* parent = nullptr);

    // An empty address shows the letter.
    void setImageUrl(const QString& url);
    void setFallback(const QString& letter, int pixelSize, QColor color, bool bold = true);
    void setBackground(QColor color);
    // A ring of `width` around the circle; 0 draws none.
    void setRing(QColor color, int width);

    QString imageUrl() const { return url_; }
    QString fallbackText() const { return letter_; }
    QSize sizeHint() const override;

    // The first character (a whole grapheme) of `name` in upper case, "?" when there is none.
    static QString initialOf(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int radius_;
    QString url_;
    QString letter_;
    int letterSize_ = 14;
    bool bold_ = true;
    QColor letterColor_ = Qt::white;
    QColor background_;
    QColor ring_;
    int ringWidth_ = 0;
    platform::ui::NetworkImage* image_ = nullptr;
};

}  // namespace tandrell::shell
