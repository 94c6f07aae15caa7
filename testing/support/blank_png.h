#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSize>

namespace tandrell::testkit {

// A valid PNG of `size` whose pixels are all transparent black (8-bit RGBA), deflated as it is made: a
// picture that declares a huge size in a small file (36,000 x 35,968 pixels in some 5 MB), never held
// decoded.
QByteArray blankPng(QSize size);

}  // namespace tandrell::testkit
