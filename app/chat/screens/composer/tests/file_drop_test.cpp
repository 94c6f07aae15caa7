/*
 * Runs acceptsFileDrag over a table of drags and compares its answer with the expected one. Each
 * row pairs a filler for the dragged data with the drop actions the source allows, because the
 * answer depends on both: the same local file is refused once copying is not among the actions.
 */
#include "chat/screens/composer/file_drop_region.h"

#include <gtest/gtest.h>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>

namespace tandrell::chat::screens {
namespace {

TEST(FileDropTest, OnlyFilesAndTableImagesThatMayBeCopiedAreAccepted) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.txt"));
    // The temporary QFile creates an empty a.txt and closes it at the end of the statement, so the
    // table's local URLs name a file that exists.
    QFile(path).open(QIODevice::WriteOnly);
    struct Case {
        const char* name;
        // A filler rather than ready data, since QMimeData is a QObject and cannot be copied into
        // the table.
        std::function<void(QMimeData&)> fill;
        Qt::DropActions actions;
        bool accepted;
    };
    const Case cases[] = {
        {"a local file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(path)}); }, Qt::CopyAction, true},
        {"a local file that may only be moved", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(path)}); },
         Qt::MoveAction, false},
        {"a file among copy and move", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(path)}); },
         Qt::CopyAction | Qt::MoveAction, true},
        {"a web address",
         [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.test/a.png"))}); },
         Qt::CopyAction, false},
        {"a web address and a file",
         [&](QMimeData& d) {
             // The web address comes first, so a check of the first URL alone would fail this row.
             d.setUrls({QUrl(QStringLiteral("http://example.test/")), QUrl::fromLocalFile(path)});
         },
         Qt::CopyAction, true},
        {"selected text", [](QMimeData& d) { d.setText(QStringLiteral("some words")); }, Qt::CopyAction,
         false},
        {"PNG data", [](QMimeData& d) { d.setData(QStringLiteral("image/png"), "png"); }, Qt::CopyAction,
         true},
        {"TIFF data", [](QMimeData& d) { d.setData(QStringLiteral("image/tiff"), "tiff"); }, Qt::CopyAction,
         true},
        {"WebP data", [](QMimeData& d) { d.setData(QStringLiteral("image/webp"), "webp"); }, Qt::CopyAction,
         true},
        {"a Windows JFIF by Qt's name",
         [](QMimeData& d) {
             // The payload is no real picture; the format name has to be enough.
             d.setData(QStringLiteral("application/x-qt-windows-mime;value=\"JFIF\""), "jpeg");
         },
         Qt::CopyAction, true},
        {"BMP data is not in the table", [](QMimeData& d) { d.setData(QStringLiteral("image/bmp"), "bmp"); },
         Qt::CopyAction, false},
        {"HTML", [](QMimeData& d) { d.setHtml(QStringLiteral("<b>x</b>")); }, Qt::CopyAction, false},
        {"nothing", [](QMimeData&) {}, Qt::CopyAction, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(acceptsFileDrag(data, c.actions), c.accepted);
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
