#pragma once

#include "chat/engine/chat_state.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace platform::ui {
class CircularSpinner;
}

namespace tandrell::chat::screens {

// The hit counter: "(index + 1) of count", with "of" translated.
QString searchCounterText(std::int64_t index, std::size_t count, const Translate& translate);

// The header's search form: back, the field, the loading mark, the counter and up and down. Typing searches
// after a pause with the text as typed; a blank field searches at once with an empty text. Enter steps down
// only when the state shown has hits.
class SearchAppBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchAppBar(std::chrono::milliseconds debounce, QWidget* parent = nullptr);

    void render(const ChatState& state);
    // Empties the field and drops a pending search.
    void reset();
    bool searchPending() const { return debounce_.isActive(); }

    QLineEdit* field() const { return field_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    QLabel* counter() const { return counter_; }
    platform::ui::CircularSpinner* spinner() const { return spinner_; }

Q_SIGNALS:
    void closeRequested();
    void searchRequested(const QString& text);
    void previousRequested();
    void nextRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onEdited(const QString& text);
    void retranslate();

    QToolButton* back_;
    QLineEdit* field_;
    platform::ui::CircularSpinner* spinner_;
    QLabel* counter_;
    QToolButton* up_;
    QToolButton* down_;
    QTimer debounce_;
    QString pendingText_;
    std::size_t shownHits_ = 0;
    std::optional<QColor> styledFor_;  // the colour the buttons, icons and field were last styled in
};

}  // namespace tandrell::chat::screens
