#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <vector>

namespace tandrell::testkit {

// Stands in for the system's browser: while it lives, what the program hands the desktop to open over http
// or https is recorded here instead of opened.
class BrowserDouble : public QObject {
    Q_OBJECT
public:
    BrowserDouble();
    ~BrowserDouble() override;
    BrowserDouble(const BrowserDouble&) = delete;
    BrowserDouble& operator=(const BrowserDouble&) = delete;

    std::vector<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url);
};

}  // namespace tandrell::testkit
