/*
 * Checks how MediaDownloads picks an extension and writes pictures and videos into a folder.
 * Extensions come from the bytes for pictures and from the path for videos, while saves and copies
 * are judged by the files they leave in temporary folders. Failures are provoked with paths that
 * cannot work: save and copy throw, and folder gives an empty optional.
 */
#include "chat/screens/attachments/media_downloads.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

QByteArray encoded(const char* format) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, which holds the whole encoded picture once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, which matches none of the contents expected
    // below.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MediaDownloads, TheExtensionFollowsTheContent) {
    // The GIF header is given with its length of 10, since its first zero byte would end a plain C
    // string after seven. Bytes of no known format fall back to .jpg.
    const std::pair<QByteArray, const char*> images[] = {{encoded("PNG"), ".png"},
                                                         {encoded("JPG"), ".jpg"},
                                                         {encoded("BMP"), ".bmp"},
                                                         {QByteArray("GIF89a\x01\x00\x01\x00", 10), ".gif"},
                                                         {QByteArray("not a picture"), ".jpg"}};
    for (const auto& [bytes, extension] : images)
        EXPECT_EQ(MediaDownloads::imageExtension(bytes), QString::fromLatin1(extension)) << extension;
    // An extension is lowered, so .MOV gives .mov, and a path without one gives .mp4.
    const std::pair<const char*, const char*> videos[] = {
        {"/tmp/video_cache_ab.webm", ".webm"}, {"/tmp/x.MOV", ".mov"}, {"/tmp/noext", ".mp4"}};
    for (const auto& [path, extension] : videos)
        EXPECT_EQ(MediaDownloads::videoExtension(QString::fromLatin1(path)), QString::fromLatin1(extension));
}

TEST(MediaDownloads, SavesNeverReplaceAFileAndLeaveNoParts) {
    QTemporaryDir downloads;
    QStringList saved;
    // Saves within one millisecond would share the time's name: each still gets a file of its own.
    for (int i = 0; i < 3; ++i)
        saved << MediaDownloads::save(downloads.path(), QByteArray::number(i), QStringLiteral(".png"));
    QTemporaryDir other;
    const QString source = other.filePath(QStringLiteral("clip.webm"));
    QFile clip(source);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("webm bytes");
    clip.close();
    saved << MediaDownloads::copy(downloads.path(), source, QStringLiteral(".webm"));
    // The set drops equal names, so equal sizes mean that all four paths differ.
    EXPECT_EQ(QSet<QString>(saved.begin(), saved.end()).size(), saved.size());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(contentOf(saved[i]), QByteArray::number(i));
    EXPECT_EQ(contentOf(saved[3]), QByteArray("webm bytes"));
    EXPECT_TRUE(saved[3].endsWith(QStringLiteral(".webm")));
    // Hidden files are listed too, so a part file whose name starts with a dot would be counted.
    // Three saves and one copy make four.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).size(), 4)
        << "no part file is left beside them";
}

TEST(MediaDownloads, AFolderThatCannotBeWrittenFails) {
    QTemporaryDir parent;
    // A plain file where the folder should be: nothing can be created in it, even by root.
    const QString notAFolder = parent.filePath(QStringLiteral("file"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(MediaDownloads::save(notAFolder, "x", QStringLiteral(".jpg")), std::runtime_error);
    // Here the folder can be written and the source is missing, so the failure comes from the
    // other side.
    EXPECT_THROW(MediaDownloads::copy(parent.path(), parent.filePath(QStringLiteral("missing")),
                                      QStringLiteral(".mp4")),
                 std::runtime_error);
    // A folder cannot be made below a plain file, and this is answered with nullopt instead of an
    // exception.
    EXPECT_EQ(MediaDownloads::folder(notAFolder + QStringLiteral("/sub")), std::nullopt);
}

}  // namespace
}  // namespace tandrell::chat::screens
