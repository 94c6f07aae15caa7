// The program-pane benchmark's probe, preloaded (LD_PRELOAD) into the host program it starts. With
// PANE_PROBE_ACCOUNT=<email>:<password> it signs in on the login screen as a user would (the fields filled,
// the button clicked) when that screen shows, and tells the benchmark on its standard output, one line each:
//   pane_probe: list <window id> <x> <y>   once the chats list shows rows: its top-level's X id and the
//                                          middle of its viewport on the screen
//   pane_probe: rows <count>               each time the list's rows change
// It looks at the widgets by their object names only, so it carries none of the program's code.
#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kLookEveryMs = 20;

QWidget* shownNamed(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget* widget : top->findChildren<QWidget*>(name)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

QLineEdit* fieldOf(QWidget* screen, const QString& name) {
    auto* formField = screen->findChild<QWidget*>(name);
    auto* field = formField != nullptr ? formField->findChild<QLineEdit*>() : nullptr;
    return field != nullptr && field->isVisible() ? field : nullptr;
}

void say(const QByteArray& line) {
    std::fputs(("pane_probe: " + line + "\n").constData(), stdout);
    std::fflush(stdout);
}

class Probe : public QObject {
public:
    explicit Probe(const QByteArray& account)
        : email_(QString::fromUtf8(account.left(account.indexOf(':')))),
          password_(QString::fromUtf8(account.mid(account.indexOf(':') + 1))) {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(kLookEveryMs);
    }

private:
    void look() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            return;
        // A session kept from before shows the chats without the login screen.
        if (!signedIn_)
            signIn();
        findList();
    }

    void signIn() {
        QWidget* screen = shownNamed(QStringLiteral("LoginScreen"));
        if (screen == nullptr)
            return;
        QLineEdit* email = fieldOf(screen, QStringLiteral("EmailField"));
        QLineEdit* password = fieldOf(screen, QStringLiteral("PasswordField"));
        QWidget* button = screen->findChild<QWidget*>(QStringLiteral("LoginButton"));
        if (email == nullptr || password == nullptr || button == nullptr)
            return;
        if (email->text() != email_)
            email->setText(email_);
        if (password->text() != password_)
            password->setText(password_);
        if (!button->isEnabled())
            return;  // looked at again on the next round
        QMetaObject::invokeMethod(button, "click");
        signedIn_ = true;
    }

    void findList() {
        auto* list = qobject_cast<QListView*>(shownNamed(QStringLiteral("ChatList")));
        if (list == nullptr || list->model() == nullptr || list->model()->rowCount() == 0)
            return;
        timer_.stop();
        const QPoint middle = list->viewport()->mapToGlobal(list->viewport()->rect().center());
        say(QByteArray("list ") + QByteArray::number(qulonglong(list->window()->winId())) + ' ' +
            QByteArray::number(middle.x()) + ' ' + QByteArray::number(middle.y()));
        QAbstractItemModel* model = list->model();
        const auto tell = [model] {
            say("rows " + QByteArray::number(model->rowCount()));
        };
        tell();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, tell);
        connect(model, &QAbstractItemModel::modelReset, this, tell);
    }

    QString email_;
    QString password_;
    QTimer timer_;
    bool signedIn_ = false;
};

void installProbe() {
    const QByteArray account = qgetenv("PANE_PROBE_ACCOUNT");
    if (!account.contains(':'))
        return;
    new Probe(account);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
