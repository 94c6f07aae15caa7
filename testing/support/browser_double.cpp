/*
 * Makes the object's open slot Qt's handler for both schemes on construction and removes it on
 * destruction; URLs handed over meanwhile are appended in order.
 */
#include "testing/support/browser_double.h"

#include <QtGui/QDesktopServices>

namespace tandrell::testkit {

namespace {
const char* const kSchemes[] = {"http", "https"};
}

BrowserDouble::BrowserDouble() {
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

BrowserDouble::~BrowserDouble() {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void BrowserDouble::open(const QUrl& url) {
    opened.push_back(url);
}

}  // namespace tandrell::testkit
