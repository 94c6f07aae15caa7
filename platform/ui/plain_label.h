#pragma once

#include <QtWidgets/QLabel>

namespace platform::ui {

// The label of the screens: its text is shown as it stands, never read as markup, and it is aligned to the
// start (or end) of the layout's direction, whatever the direction of the text itself, so that an English
// text in a right-to-left window lines up with the rest.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);

    // Leading (start), trailing (end) or centred, with any vertical flags; set here, not with setAlignment.
    void setLogicalAlignment(Qt::Alignment alignment);
    Qt::Alignment logicalAlignment() const { return logical_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyAlignment();

    Qt::Alignment logical_ = Qt::AlignLeading | Qt::AlignVCenter;
};

}  // namespace platform::ui
