// Copies onto the real clipboard of an X display and reads it back from another process.
#include "chat/screens/actions/message_copier.h"
#include "core/logging/logger_repository.h"
#include "platform/ui/media_fetcher.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

namespace tandrell::chat::screens {
namespace {

using core::models::GetChatMessagesItem;
using core::models::Json;

// What another program reads from the clipboard; the clipboard's owner keeps serving it meanwhile.
QString readBack() {
    // QProcess::start returns at once, so the reader runs beside this process, which owns the X
    // selection and has to answer its request. A blocking waitForFinished would stop that answer.
    QProcess reader;
    reader.start(QStringLiteral(TANDRELL_CLIPBOARD_READER), {});
    // NotRunning is also the state after a failed start; the output is then empty and the
    // comparison in the test fails.
    EXPECT_TRUE(tandrell::testkit::waitUntil([&] { return reader.state() == QProcess::NotRunning; }));
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

class ClipboardCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a platform other than xcb reports a
        // skip and not a failure.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        ASSERT_TRUE(folder.isValid());
    }
    CopyOutcome copy(const GetChatMessagesItem& message) {
        return tandrell::testkit::waitFor(
            copyMessageContent(message, ClipboardSink::system(), fetcher, logger));
    }
    // Builds a message with one attachment that has a local path and no address. "image" gets the
    // type image/png; any other kind gets application/pdf.
    GetChatMessagesItem media(const std::string& type, const QString& path, const std::string& name) {
        GetChatMessagesItem message;
        message.id = Json(1);
        message.messageType = "media";
        core::models::GetChatMessagesItemMedia attachment;
        attachment.type = type;
        attachment.name = name;
        attachment.mimeType = type == "image" ? "image/png" : "application/pdf";
        attachment.localPath = path.toStdString();
        message.media = std::vector{attachment};
        return message;
    }

    // Declared before the fetcher, whose initialiser reads the folder's path; members are built in
    // this order and destroyed in reverse.
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.filePath(QStringLiteral("media"))};
    core::LoggerRepository logger{[](std::string_view) {
    }};
};

TEST_F(ClipboardCopyTest, TextImagesAndFilesReachAnotherProgram) {
    GetChatMessagesItem text;
    text.messageType = "text";
    // The dash and the check mark lie outside ASCII, so a wrong encoding on the way would show.
    text.content = "Order #42 — thanks ✓";
    ASSERT_EQ(copy(text), CopyOutcome::textCopied);
    EXPECT_EQ(readBack(), QStringLiteral("text:Order #42 — thanks ✓"));

    const QString picture = folder.filePath(QStringLiteral("shot.png"));
    // Width and height differ, so swapping them would give 20x30 and fail below.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    ASSERT_EQ(copy(media("image", picture, "shot.png")), CopyOutcome::imageCopied);
    EXPECT_EQ(readBack(), QStringLiteral("image:30x20"));

    const QString document = folder.filePath(QStringLiteral("report.pdf"));
    {
        // The inner block destroys the QFile, which flushes and closes it before the copy needs
        // its bytes.
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }
    ASSERT_EQ(copy(media("document", document, "report.pdf")), CopyOutcome::fileCopied);
    EXPECT_TRUE(readBack().startsWith(QStringLiteral("urls:") + document));
}

TEST_F(ClipboardCopyTest, BytesThatAreNoImageAreNotCopied) {
    // The name ends in .png and media() declares image/png, so only the bytes give the file away.
    // The expected outcome is notCopied, not a fall back to fileCopied.
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    EXPECT_EQ(copy(media("image", broken, "broken.png")), CopyOutcome::notCopied);
}

}  // namespace
}  // namespace tandrell::chat::screens
