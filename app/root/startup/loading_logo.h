#pragma once

#include <QPixmap>

namespace tandrell::shell {

// The loading view's logo, 160 wide: decoded and scaled once per side, on a worker thread once
// `prepareLoadingLogos` has started it, so neither the first frame nor each step of a blend decodes it.
void prepareLoadingLogos();
// An empty pixmap when the asset cannot be read.
QPixmap loadingLogo(bool dark);

}  // namespace tandrell::shell
