#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tandrell::accounts {

// A labelled text field of a signed-out form: leading icon, hint, and the rule's message under it once
// the form was submitted.
class AuthFormField : public QWidget {
    Q_OBJECT
public:
    // The rule answers the message to show, or nothing when the text is fine.
    using Rule = std::function<std::optional<QString>(const QString& text)>;

    AuthFormField(const QString& label, const QString& hint, const QString& iconPath, Rule rule,
                  QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QString text() const;
    void setText(const QString& text);
    // Runs the rule and shows or clears its message; true when the text is fine.
    bool validate();
    std::optional<QString> errorText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QString iconPath_;
    Rule rule_;
    QLabel* label_;
    QLineEdit* input_;
    QLabel* error_;
};

}  // namespace tandrell::accounts
