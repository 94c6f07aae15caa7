#pragma once

#include <QtCore/QString>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tandrell::shell {

// A field's decoration: what it holds overrides the field's own hint and prefix icon.
struct FieldDecoration {
    std::optional<QString> hint;
    std::optional<QString> prefixIcon;  // an icon resource, for example ":/icons/outlined_email.svg"
};

// The text field of the forms: outlined (or filled) as the theme says, with a prefix icon.
class AppTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit AppTextField(QWidget* parent = nullptr);

    void setPrefixIcon(const QString& resource);
    QString prefixIcon() const { return prefixIcon_; }
    void setHasError(bool hasError);
    bool hasError() const { return hasError_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();

    QString prefixIcon_;
    bool hasError_ = false;
};

// A labelled field of the sign-in forms: the label above, 5 px of space, the field, and the rule's
// answer under it once the form is submitted.
class AppFormField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    struct Options {
        QString label;
        bool obscureText = false;
        Qt::InputMethodHints keyboardType = Qt::ImhNone;
        std::optional<QString> prefixIcon;
        std::optional<FieldDecoration> decoration;
        Validator validator;
        std::optional<QString> hint;
    };

    static constexpr int kLabelSpacing = 5;

    explicit AppFormField(Options options, QWidget* parent = nullptr);

    AppTextField* field() const { return field_; }
    QLabel* label() const { return label_; }
    QLabel* errorLabel() const { return error_; }
    // Runs the field's rule; shows its answer under the field. True when the field is valid. A shown answer
    // is asked for again when the language changes, so the rule should look its text up when it runs.
    bool validate();
    // New texts for the label and the hint (a decoration's own hint still wins).
    void setLabel(const QString& label);
    void setHint(const std::optional<QString>& hint);
    // The hint and prefix icon in effect after the decoration is applied.
    QString effectiveHint() const { return field_->placeholderText(); }
    QString effectivePrefixIcon() const { return field_->prefixIcon(); }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
    void applyHint();

    Options options_;
    QLabel* label_;
    AppTextField* field_;
    QLabel* error_;
};

}  // namespace tandrell::shell
