#pragma once

#include "platform/ui/router.h"
#include "root/settings/developer_endpoints.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tandrell::shell {

// The endpoint choice of the developer options: the options in a drop-down with a last "custom" entry, the
// custom address field in custom mode, cancel and save. Save closes with the chosen URL, or with the trimmed
// custom text once it is an acceptable base URL (isAcceptableCustomUrl); otherwise the field shows the error.
class EndpointDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDropDownMaxWidth = 360;

    EndpointDialog(std::vector<EndpointOption> options, EndpointChoice initial,
                   platform::ui::DialogHandle handle, const AppTheme& theme, QWidget* parent = nullptr);

    QComboBox* dropDown() const { return dropDown_; }
    QLineEdit* customField() const { return customField_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* saveButton() const { return save_; }
    bool customMode() const { return choice_.custom; }
    QString chosenUrl() const { return choice_.url; }
    void save();

    // Shows the dialog over the view that holds `context`; none when it was cancelled.
    static QCoro::Task<std::optional<QString>> prompt(QPointer<QWidget> context,
                                                      std::vector<EndpointOption> options,
                                                      EndpointChoice initial);

private:
    void choose(int index);
    void retranslate();

    std::vector<EndpointOption> options_;
    EndpointChoice choice_;
    platform::ui::DialogHandle handle_;
    QLabel* title_ = nullptr;
    QLabel* dropDownLabel_ = nullptr;
    QComboBox* dropDown_ = nullptr;
    QLabel* customLabel_ = nullptr;
    QLineEdit* customField_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace tandrell::shell
