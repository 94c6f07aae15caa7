#pragma once

#include <QtWidgets/QWidget>

#include <chrono>

class QLabel;

namespace tandrell::chat::screens {

// The red strip that replaces the composer's field while a note records: a microphone, the running "mm:ss"
// and the hint to tap send. At most the window's width less 168 px, at least 140 px.
class RecordingStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWindowMargin = 168;
    static constexpr int kNarrowest = 140;

    explicit RecordingStrip(QWidget* parent = nullptr);

    void setDuration(std::chrono::milliseconds duration);
    QString counterText() const;
    // The widest the strip may be in a window of `windowWidth`.
    static int widestFor(int windowWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();

    QLabel* icon_;
    QLabel* counter_;
    QLabel* hint_;
    QString hintText_;
};

}  // namespace tandrell::chat::screens
