#pragma once

#include "shell/config/app_locale.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QListWidget;

namespace platform::ui {
class DialogHandle;
}  // namespace platform::ui

namespace tandrell::shell {

class AppConfigurationCubit;

// The page form's language picker: every supported locale by its English name in a list 360 × 420, the
// current one heavier with a check mark. A tap chooses the locale and closes; a tap outside closes it.
class LanguagePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListWidth = 360;
    static constexpr int kListHeight = 420;

    LanguagePicker(AppConfigurationCubit& configuration, const platform::ui::DialogHandle& handle,
                   const AppTheme& theme, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // The row marked as the current locale; none when no entry matches.
    std::optional<int> markedRow() const { return marked_; }

    static QCoro::Task<void> show(QPointer<QWidget> context, AppConfigurationCubit& configuration);

private:
    QLabel* title_ = nullptr;
    QListWidget* list_ = nullptr;
    std::optional<int> marked_;
};

}  // namespace tandrell::shell
