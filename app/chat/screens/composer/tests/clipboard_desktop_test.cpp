// The clipboard of a real X display, held or read by a second program: what a paste gives, and what our
// copies offer to others.
#include "chat/screens/composer/clipboard_files.h"
#include "testing/support/wait_for.h"
#include "testing/x11_peers/peer_process.h"

#include <gtest/gtest.h>
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <functional>

namespace tandrell::chat::screens {
namespace {

using tandrell::testkit::PeerProcess;
using tandrell::testkit::waitUntil;

// Serves both directions: a held JPEG suggests its file name under this format, and copyImageBytes
// must offer its name under it too.
constexpr const char* kNameFormat = "application/x-moz-file-promise-dest-filename";

// One solid colour is enough, since the tests compare encoded bytes or the decoded size, not the
// picture. The BMP copy passes its own size so that the result can be told from the default 24 by
// 16.
QByteArray encoded(const char* format, QSize size = {24, 16}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device open for writing. The buffer writes into `bytes`, which it does
    // not own, so the data outlives it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class ClipboardDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but gtest still calls TearDown, which
        // therefore has to work without a folder check or a copy having been made.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        ASSERT_TRUE(folder.isValid());
    }
    // The display outlives this program: what it copied goes with it, not with its exit.
    void TearDown() override {
        // Clearing without this check would also wipe content that another program holds.
        if (QGuiApplication::clipboard()->ownsClipboard())
            QGuiApplication::clipboard()->clear();
    }

    // Creates missing parent folders, so a name such as "one/photo.png" works. `out` closes as the
    // function returns, so the bytes are on disk before the path is handed to a peer or to the
    // code under test.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    static QString url(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    // On X11 the owner of the clipboard serves its content on request, so callers keep the
    // returned peer in a local while they read. "held" in its output is the sign that the peer
    // took the clipboard; without it a paste could see older content.
    std::unique_ptr<PeerProcess> hold(const QStringList& content) {
        auto peer = tandrell::testkit::holdClipboard(content);
        EXPECT_TRUE(peer->hasPrinted(QStringLiteral("held"))) << peer->output().toStdString();
        return peer;
    }

    // gtest builds a new fixture for each test, so tests do not see each other's files.
    QTemporaryDir folder;
};

// Keeps the order of the files, so comparing the result checks count and order as well as names.
std::vector<QString> namesOf(const std::vector<PickedFile>& files) {
    std::vector<QString> names;
    for (const PickedFile& f : files) names.push_back(f.name);
    return names;
}

// The files are made once; each case then gives the clipboard to a new peer, pastes, and hands the
// result to its own check.
TEST_F(ClipboardDesktopTest, APasteGivesWhatAnotherProgramHolds) {
    const QString pdf = file(QStringLiteral("a.pdf"), "%PDF-1.4");
    const QString notes = file(QStringLiteral("b.txt"), "notes");
    const QString gone = file(QStringLiteral("gone.txt"), "soon gone");
    // The file is written first and then removed, so its URL is well formed but leads nowhere at
    // the time of the paste.
    QFile::remove(gone);
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    const QByteArray png = encoded("PNG");
    const QString picture = file(QStringLiteral("picture.png"), png);
    const QString firstTwin = file(QStringLiteral("one/photo.png"), "first");
    const QString secondTwin = file(QStringLiteral("two/photo.png"), "second");
    const QByteArray jpeg = encoded("JPEG");
    // The peer reads raw image data from these two source files. Their names end in ".bytes", so a
    // pasted name ending in ".jpg" or ".png" cannot be the source's own name.
    const QString jpegSource = file(QStringLiteral("source.jpeg.bytes"), jpeg);
    const QString pngSource = file(QStringLiteral("source.png.bytes"), png);
    const QString temporary = ClipboardFiles::temporaryFolder();

    struct Case {
        const char* name;
        QStringList content;
        // A void callable, because ASSERT_ macros return from the function they stand in. A failed
        // ASSERT thus ends only that case's check, and the loop goes on.
        std::function<void(const ClipboardPasteResult&)> check;
    };
    const std::vector<Case> cases{
        {"text exactly as held",
         {"--text", "  two  words \n"},
         [](const ClipboardPasteResult& r) {
             EXPECT_FALSE(r.hasFiles());
             // Leading, doubled and trailing white space all survive: a paste neither trims nor
             // collapses.
             EXPECT_EQ(r.text, QStringLiteral("  two  words \n"));
         }},
        {"an empty text gives nothing",
         {"--text", ""},
         [](const ClipboardPasteResult& r) {
             EXPECT_FALSE(r.hasFiles());
             EXPECT_FALSE(r.hasText());
         }},
        {"files win over text",
         {"--url", url(pdf), "--url", url(notes), "--text", "a.pdf b.txt"},
         [&](const ClipboardPasteResult& r) {
             ASSERT_EQ(r.files.size(), 2u);
             // The third value is the size in bytes: "%PDF-1.4" has 8 and "notes" has 5.
             EXPECT_EQ(r.files[0], (PickedFile{pdf, "a.pdf", 8, std::nullopt}));
             EXPECT_EQ(r.files[1], (PickedFile{notes, "b.txt", 5, std::nullopt}));
             // The text held beside the URLs is dropped altogether, not returned as a second part
             // of the result.
             EXPECT_FALSE(r.text.has_value());
         }},
        {"a deleted file and a folder are skipped",
         {"--url", url(gone), "--url", url(folder.filePath("folder")), "--url", url(notes)},
         [&](const ClipboardPasteResult& r) {
             // Bad entries are left out one by one; they do not fail the paste or hide the good
             // file after them.
             EXPECT_EQ(namesOf(r.files), std::vector<QString>{"b.txt"});
         }},
        {"two files of one name stay two files",
         {"--url", url(firstTwin), "--url", url(secondTwin)},
         [&](const ClipboardPasteResult& r) {
             ASSERT_EQ(r.files.size(), 2u);
             EXPECT_EQ(r.files[0].path, firstTwin);
             EXPECT_EQ(r.files[1].path, secondTwin);
         }},
        {"a copied image file gives the file itself",
         {"--url", url(picture), "--bytes", "image/png", picture},
         [&](const ClipboardPasteResult& r) {
             // The peer offers the URL and the same picture as image/png. The result is one file
             // at the original path, so the URL wins and no temporary copy stands in for it.
             ASSERT_EQ(r.files.size(), 1u);
             EXPECT_EQ(r.files[0].path, picture);
         }},
        {"a screenshot without a name",
         {"--bytes", "image/png", pngSource},
         [&](const ClipboardPasteResult& r) {
             ASSERT_EQ(r.files.size(), 1u);
             // The shape of a random (version 4) UUID, which has a fixed 4 at the start of its
             // third group.
             static const QRegularExpression uuidName(QStringLiteral(
                 "^clipboard-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$"));
             EXPECT_TRUE(uuidName.match(r.files[0].name).hasMatch()) << r.files[0].name.toStdString();
             EXPECT_EQ(QFileInfo(r.files[0].path).absolutePath(), temporary);
             QFile written(r.files[0].path);
             ASSERT_TRUE(written.open(QIODevice::ReadOnly));
             // Equal bytes show that the data is written as received, not decoded and encoded
             // again.
             EXPECT_EQ(written.readAll(), png);
             EXPECT_EQ(r.files[0].size, png.size());
         }},
        {"JPEG data under the name it suggests",
         {"--bytes", "image/jpeg", jpegSource, "--string", kNameFormat, "My photo (1).jpeg"},
         [&](const ClipboardPasteResult& r) {
             ASSERT_EQ(r.files.size(), 1u);
             // The space and both brackets each turn into an underscore, hence two in a row before
             // the 1, and the ending "jpeg" becomes "jpg".
             EXPECT_EQ(r.files[0].name, QStringLiteral("My_photo__1_.jpg"));
             EXPECT_EQ(r.files[0].path, QDir(temporary).filePath(QStringLiteral("My_photo__1_.jpg")));
         }},
        {"PNG is taken before JPEG",
         {"--bytes", "image/jpeg", jpegSource, "--bytes", "image/png", pngSource},
         [&](const ClipboardPasteResult& r) {
             ASSERT_EQ(r.files.size(), 1u);
             // The peer names JPEG first, so the choice follows the format and not the order of
             // the offer.
             EXPECT_TRUE(r.files[0].name.endsWith(QLatin1String(".png")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives to the end of the pass, so the peer still answers while waitFor runs the
        // asynchronous paste to its end.
        const auto peer = hold(c.content);
        c.check(tandrell::testkit::waitFor(ClipboardFiles::readPaste()));
    }
}

TEST_F(ClipboardDesktopTest, OurCopiesReachAnotherProgram) {
    const QString report = file(QStringLiteral("report.pdf"), "%PDF-1.4");
    ASSERT_TRUE(ClipboardFiles::copyFile(report, QStringLiteral("Report.pdf")));
    auto read = tandrell::testkit::readClipboardElsewhere();
    // Lines of text/uri-list end in a line break, which is trimmed before the URLs are compared.
    EXPECT_EQ(read.bytes(QStringLiteral("text/uri-list")).trimmed(), url(report).toUtf8());
    // The text is the display name passed in, with its capital R, and not the name on disk.
    EXPECT_EQ(read.bytes(QStringLiteral("text/plain")), "Report.pdf");

    const QByteArray jpeg = encoded("JPEG");
    // The type is given in capitals and with the informal "JPG", yet must be offered under the
    // standard name image/jpeg.
    ASSERT_TRUE(ClipboardFiles::copyImageBytes(jpeg, QStringLiteral("IMAGE/JPG"), QStringLiteral("a.jpg")));
    read = tandrell::testkit::readClipboardElsewhere();
    EXPECT_EQ(read.bytes(QStringLiteral("image/jpeg")), jpeg) << "the bytes go unchanged";
    EXPECT_FALSE(read.formats.contains(QStringLiteral("image/png")));
    EXPECT_EQ(read.bytes(QString::fromLatin1(kNameFormat)), "a.jpg");

    ASSERT_TRUE(ClipboardFiles::copyImageBytes(encoded("BMP", {30, 20}), QStringLiteral("image/bmp"),
                                               QStringLiteral("b.bmp")));
    read = tandrell::testkit::readClipboardElsewhere();
    EXPECT_FALSE(read.formats.contains(QStringLiteral("image/bmp")));
    // Decoding strictly as PNG gives a null image for other data, so the size check below also
    // proves the format.
    const QImage png = QImage::fromData(read.bytes(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(png.size(), QSize(30, 20)) << "BMP bytes are offered as what they became: PNG";
}

TEST_F(ClipboardDesktopTest, FailedCopiesLeaveAnotherProgramsClipboardAlone) {
    const auto peer = hold({QStringLiteral("--text"), QStringLiteral("kept")});
    EXPECT_FALSE(
        ClipboardFiles::copyFile(folder.filePath(QStringLiteral("missing.pdf")), QStringLiteral("m")));
    // These bytes cannot be decoded as a BMP, and the next call has no bytes at all; both must be
    // refused before the clipboard is touched.
    EXPECT_FALSE(ClipboardFiles::copyImageBytes("no image", QStringLiteral("image/bmp"), QString()));
    EXPECT_FALSE(ClipboardFiles::copyImageBytes(QByteArray(), QStringLiteral("image/png"), QString()));
    EXPECT_EQ(tandrell::testkit::readClipboardElsewhere().bytes(QStringLiteral("text/plain")), "kept");
    // X tells an owner when it loses the clipboard, so this also rules out a copy that took it
    // over before failing.
    EXPECT_FALSE(peer->hasPrinted(QStringLiteral("lost")));
}

}  // namespace
}  // namespace tandrell::chat::screens
