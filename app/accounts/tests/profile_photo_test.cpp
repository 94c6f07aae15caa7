/*
 * Checks the profile photo flow from the picked file to the picture on screen. Free functions
 * build pictures in memory, some of them bare PNG or BMP heads that merely state a size, and plain
 * tests feed such bytes to the encoding, decoding, crop and eviction functions. The fixture tests
 * run the coroutine flow in a signed-out window: a scripted picker supplies the file, the crop
 * screen is found in the widget tree and worked by clicks or direct calls, and the result lands in
 * a shared slot that the test polls. Uploads go to the fixture's test server, whose switches
 * choose the reply. The flow holds pointers into the fixture, so a test lets it finish before it
 * returns.
 */
#include "signed_out_fixture.h"

#include "accounts/crop_view.h"
#include "accounts/profile_photo.h"
#include "accounts/profile_photo_circle.h"
#include "accounts/profile_photo_encoding.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/network_image.h"
#include "screen_checks.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>

namespace tandrell::accounts::testkit {
namespace {

using tandrell::testkit::ProfilePictureSwitches;

// The buffer writes straight into `bytes`, so the array is complete once save() returns. A quality
// of -1 leaves the choice to Qt's image writer.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The top-left quarter is dark blue and the rest is `color`: at 640 x 480 the blue part is 320 x
// 240. The picture is therefore not uniform, and a crop or mapping that is shifted can show up as
// a wrong colour.
QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::darkBlue);
    // Painting has to be finished before the image is read for encoding.
    painter.end();
    return encoded(image, "PNG");
}

TEST(ProfilePhotoEncodingTest, PixelsAreLaidOverWhite) {
    struct Case {
        const char* name;
        std::array<uchar, 4> rgba;
        std::array<uchar, 3> rgb;
    };
    // Expected value per channel is (c * a + 255 * (255 - a)) / 255, to the nearest integer. Black
    // at alpha 128 gives 255 * 127 / 255 = 127. At alpha 254, 200 gives 51055 / 255 = 200.2, so
    // 200; 100 gives 25655 / 255 = 100.6, so 101; 0 gives exactly 1.
    const Case cases[] = {
        {"fully transparent becomes white", {10, 20, 30, 0}, {255, 255, 255}},
        {"half-transparent black", {0, 0, 0, 128}, {127, 127, 127}},
        {"opaque is copied", {1, 2, 3, 255}, {1, 2, 3}},
        {"rounded, remainder dropped", {200, 100, 0, 254}, {200, 101, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pixel(reinterpret_cast<const char*>(c.rgba.data()), 4);
        const std::optional<QImage> flat = flattenOverWhite(pixel, 1, 1);
        ASSERT_TRUE(flat);
        // The row is read as raw bytes, so this pins the memory order red, green, blue as well as
        // the values.
        const uchar* line = flat->constScanLine(0);
        EXPECT_EQ((std::array<uchar, 3>{line[0], line[1], line[2]}), c.rgb);
    }
}

TEST(ProfilePhotoEncodingTest, BytesThatAreNoBitmapGiveNothing) {
    EXPECT_FALSE(flattenOverWhite(QByteArray(), 1, 1));
    // A 2 x 2 bitmap at four bytes a pixel needs 16 bytes; this one has 15. The next line has
    // enough bytes but a width of zero.
    EXPECT_FALSE(flattenOverWhite(QByteArray(4 * 4 - 1, '\0'), 2, 2));
    EXPECT_FALSE(flattenOverWhite(QByteArray(4, '\0'), 0, 1));
    EXPECT_FALSE(encodeProfileJpeg(QImage()));
    // JPEG has no alpha channel, so a transparent image has to be laid over white before encoding
    // or its hidden colour would show. The check allows red down to 250 because JPEG is lossy.
    QImage transparent(40, 30, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const std::optional<QByteArray> jpeg = encodeProfileJpeg(transparent);
    ASSERT_TRUE(jpeg);
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    EXPECT_EQ(decoded.size(), QSize(40, 30));
    EXPECT_GE(qRed(decoded.pixel(20, 15)), 250);
}

// A camera's photo: 6000 x 4000 pixels of a sky with six suns and a dark band, as a JPEG.
QByteArray cameraJpeg() {
    // The suns are centred at x = 500, 1500 up to 5500 and span rows 600 to 1200. The band covers
    // rows 1800 to 2199, so it contains the middle row 2000, which the camera photo test relies on
    // when it samples the centre of the crop view.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(QColor(250, 180, 60));
    QPainter painter(&photo);
    painter.setPen(Qt::NoPen);
    for (int sun = 0; sun < 6; ++sun) {
        painter.setBrush(QColor(255, 230 - 20 * sun, 120));
        painter.drawEllipse(QPoint(1000 * sun + 500, 900), 300, 300);
    }
    painter.fillRect(QRect(0, 1800, 6000, 400), QColor(20, 20, 20));
    painter.end();
    return encoded(photo, "JPEG", 85);
}

// Bitwise CRC-32 as PNG chunks use it: start with all ones, feed the low bit first, invert at the
// end.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        // The cast to an unsigned byte matters where char is signed: a byte of 0x80 or more would
        // otherwise be sign-extended and flip the upper 24 bits of the register too.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied exactly when a 1 is shifted out, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// Highest byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D. The cast to char keeps
// the low eight bits of the shifted value.
QByteArray bigEndian(quint32 value) {
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.append(static_cast<char>(value >> shift));
    }
    return out;
}

// Lowest byte first, as BMP stores its numbers: 54 in 4 bytes becomes 36 00 00 00. `bytes` must
// not exceed 4, since shifting a 32-bit value by 32 or more is undefined.
QByteArray littleEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>(value >> (8 * i)));
    }
    return out;
}

// The head of a PNG that says it is width x height: what a reader sees before it decodes anything.
QByteArray pngHeadOf(quint32 width, quint32 height) {
    // The chunk type is part of `header` because the checksum covers type and data but not the
    // length. The explicit length 5 keeps the zero bytes, at which a plain C string would end.
    // With two sizes of 4 bytes, the data comes to the 13 bytes written as the chunk's length.
    const QByteArray header =
        QByteArray("IHDR") + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\0\0\0", 5);
    // The data chunk is empty, so nothing can be decoded from this; its type and checksum are
    // still in place. A size of 20000 x 20000 thus costs a few dozen bytes instead of a
    // 400-megapixel picture.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(crc32Of(header)) +
           bigEndian(0) + QByteArray("IDAT") + bigEndian(crc32Of("IDAT")) + bigEndian(0) +
           QByteArray("IEND") + bigEndian(crc32Of("IEND"));
}

// The head of a 24-bit BMP that says it is width x height.
QByteArray bmpHeadOf(quint32 width, quint32 height) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16,
    // while a width of 5000 needs exactly 15000.
    const quint32 row = (width * 3 + 3) / 4 * 4;
    // Pixel data starts at byte 54, after a 14-byte file header and the 40-byte info header that
    // follows. The file size stated here is that of the full picture, far more than the bytes
    // returned.
    QByteArray head =
        QByteArray("BM") + littleEndian(54 + row * height, 4) + littleEndian(0, 4) + littleEndian(54, 4);
    head += littleEndian(40, 4) + littleEndian(width, 4) + littleEndian(height, 4) + littleEndian(1, 2) +
            littleEndian(24, 2) + littleEndian(0, 4) + littleEndian(row * height, 4) + littleEndian(2835, 4) +
            littleEndian(2835, 4) + littleEndian(0, 4) + littleEndian(0, 4);
    return head + QByteArray(64, '\0');
}

// A complete BMP with its pixels, unlike bmpHeadOf(), for the case where decoding has to succeed.
QByteArray bmpOf(QSize size) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(90, 160, 90));
    return encoded(image, "BMP");
}

TEST(ProfilePhotoDecodingTest, TheBoundIsStatedPerKindOfDecoder) {
    EXPECT_EQ(profilePictureBound(true, platform::ui::kImageAllocationLimitMiB), kProfilePhotoMaxPixels);
    // Decoded whole, four bytes a pixel: 64 MiB hold 16,777,216 pixels.
    EXPECT_EQ(profilePictureBound(false, platform::ui::kImageAllocationLimitMiB), 16'777'216);
    // The small PNG must come back unscaled, and bytes that are no picture must give a null image
    // rather than a partial result.
    const DecodedProfilePicture small = decodeProfilePicture(pngOf(QSize(640, 480), Qt::yellow));
    EXPECT_EQ(small.image.size(), QSize(640, 480)) << "a small picture keeps its pixels";
    EXPECT_FALSE(small.tooLargeBeyond);
    EXPECT_TRUE(decodeProfilePicture(QByteArray("no picture")).image.isNull());
}

TEST(CropViewTest, StartsSquareInsideTheMarginsAndKeepsItsBounds) {
    // Five percent of 1000 is 50 on each side, which leaves a square of 900. For 2000 x 1000 the
    // shorter side decides: the side is again 900 and the left edge is (2000 - 900) / 2 = 550.
    EXPECT_EQ(CropView::initialFrame(QSize(1000, 1000)), QRect(50, 50, 900, 900));
    // Square about the centre of the 5-95 % span.
    EXPECT_EQ(CropView::initialFrame(QSize(2000, 1000)), QRect(550, 50, 900, 900));
    CropView view(QImage(QSize(400, 300), QImage::Format_RGB32));
    // A 10 x 10 frame grows to the 64-pixel minimum and is then pushed back inside the 400 x 300
    // image: 400 - 64 = 336 and 300 - 64 = 236.
    view.setFrame(QRect(390, 290, 10, 10));
    EXPECT_EQ(view.frame(), QRect(336, 236, 64, 64));
    // An oversized frame is cut to the image's shorter side, 300, and stays square. The frame is
    // in image pixels, so the cropped image has that same size whatever the view's size on screen.
    view.setFrame(QRect(-50, -50, 1000, 1000));
    EXPECT_EQ(view.frame(), QRect(0, 0, 300, 300));
    EXPECT_EQ(view.cropped().size(), QSize(300, 300));
}

// Answers the flow's request for a file at once, without a dialog. `next` has to be set before the
// flow starts; left empty, it stands for a cancelled picker. It is copied out, so a later pick
// would get the same file unless the test changes it.
class ScriptedPicker : public ProfileImagePicker {
public:
    QCoro::Task<std::optional<PickedImageFile>> pickImage(QWidget*) override {
        ++opened;
        co_return next;
    }
    std::optional<PickedImageFile> next;
    int opened = 0;
};

// Holds what the flow borrows: the page it starts from, the picker and the count of encodings.
class ProfilePhotoTest : public SignedOutFixture {
protected:
    // The crop screen on the shot: its bar with the close button before the title, the picture with the
    // frame's part at full strength and the rest shaded, white handles at the frame's corners, Cancel before
    // the readable apply button.
    void expectCropShown(const QImage& shot, ProfilePictureCropScreen* crop) {
        using namespace shell::testkit;
        const QWidget* view = crop->cropView();
        for (const QWidget* part : {view, static_cast<const QWidget*>(crop->closeButton()),
                                    static_cast<const QWidget*>(crop->cancelButton()),
                                    static_cast<const QWidget*>(crop->applyButton())}) {
            EXPECT_TRUE(laidOut(part, window.get()));
        }
        auto* title = crop->findChild<QLabel*>(QStringLiteral("CropTitle"));
        EXPECT_TRUE(readsBefore(crop->closeButton(), title, window.get(), crop->layoutDirection()));
        EXPECT_TRUE(startAligned(shot, title, window.get(), crop->layoutDirection()));
        EXPECT_TRUE(
            readsBefore(crop->cancelButton(), crop->applyButton(), window.get(), crop->layoutDirection()));
        EXPECT_TRUE(readable(shot, crop->applyButton(), window.get()));
        const QRectF picture = crop->cropView()->pictureOnScreen();
        const QRectF frame = crop->cropView()->frameOnScreen();
        const QImage& image = crop->cropView()->image();
        // Turns a point in view coordinates into an image pixel. One scale, taken from the widths,
        // serves both axes, which holds as long as the picture is shown with its proportions kept.
        const auto source = [&](QPointF at) {
            const QPointF inImage = (at - picture.topLeft()) * (image.width() / picture.width());
            return image.pixelColor(inImage.toPoint());
        };
        // The shot is of the whole window, so a point in the crop view is first moved into window
        // coordinates.
        const auto onShot = [&](QPointF at) {
            return shot.pixelColor(view->mapTo(window.get(), at.toPoint()));
        };
        const QPointF middle = frame.center();
        EXPECT_TRUE(near(onShot(middle), source(middle), 12)) << "the frame's part at full strength";
        // Samples 4 pixels inside the picture's left edge at half height. The check is skipped
        // when the frame reaches to within 4 pixels of that point, because then there is too
        // little shaded picture, or a frame edge in the way.
        const QPointF outside(picture.left() + 4, picture.center().y());
        if (outside.x() < frame.left() - 4) {
            EXPECT_TRUE(near(onShot(outside), over(QColor(0, 0, 0, 140), source(outside)), 12))
                << "shaded outside";
        }
        EXPECT_TRUE(near(onShot(frame.topLeft()), Qt::white, 24)) << "a handle at the corner";
        // A QRectF's bottom right lies one past the last pixel, so the sample steps back by one to
        // land on the handle.
        EXPECT_TRUE(near(onShot(frame.bottomRight() - QPointF(1, 1)), Qt::white, 24))
            << "a handle at the corner";
    }

    // The base goes first because open() and `window` come from it. The image cache is one
    // instance for the whole process, so it is emptied here; otherwise a picture loaded by an
    // earlier test could pass for a fresh load.
    void SetUp() override {
        SignedOutFixture::SetUp();
        open(QStringLiteral("/chats"), View(), true);
        page = window->findChild<QWidget*>(QStringLiteral("/chats"));
        ASSERT_NE(page, nullptr);
        platform::ui::ImageCache::instance().clear();
    }

    // Returns a new set on every call, so a test can replace one service without touching the
    // others. The pointers and the captured `this` refer to the fixture, so a flow using them must
    // end before the fixture does.
    ProfilePhotoServices photoServices() {
        ProfilePhotoServices s;
        s.logger = &logger;
        s.auth = cubit.get();
        s.picker = &picker;
        s.notify = notify();
        // Encodes for real and counts the calls, so tests can tell that an apply encoded once or
        // that leaving the screen encoded nothing.
        s.encoder = [this](const QImage& image) {
            ++encodes;
            return encodeProfileJpeg(image);
        };
        return s;
    }

    // Starts the flow and waits for the crop screen.
    std::shared_ptr<std::optional<std::optional<QByteArray>>> startFlow() {
        // Two levels of optional keep three states apart: outer empty means the flow is still
        // running, inner empty means it ended without a picture, and an inner value is the JPEG.
        // Hence `**outcome` tests for a picture and `***outcome` is its bytes.
        auto outcome = std::make_shared<std::optional<std::optional<QByteArray>>>();
        // The lambda captures nothing and takes its inputs as parameters, because parameters are
        // kept in the coroutine's frame while captures would vanish with the temporary lambda at
        // the end of this statement. The shared slot stays valid for both the flow and the test.
        platform::async::spawn(
            [](QWidget* page, ProfilePhotoServices services,
               std::shared_ptr<std::optional<std::optional<QByteArray>>> into) -> QCoro::Task<void> {
                QCoro::Task<std::optional<QByteArray>> flow = pickCropProfileImage(page, std::move(services));
                *into = co_await flow;
            }(page, photoServices(), outcome),
            "flow");
        return outcome;
    }

    // Polls the widget tree, since the screen appears after the picker and the decoding are done.
    // The result is null if no screen turns up within the wait, for instance when the file was
    // refused.
    ProfilePictureCropScreen* cropScreen() {
        ProfilePictureCropScreen* found = nullptr;
        waitUntil([&] { return (found = window->findChild<ProfilePictureCropScreen*>()) != nullptr; });
        return found;
    }

    // Uses the fully encoded URL as the key, and cached() must build it the same way; with another
    // spelling of the address the lookup would miss and an eviction would seem to have happened.
    void putInCaches(const QString& address) {
        platform::ui::ImageCache::instance().insert(QUrl(address).toString(QUrl::FullyEncoded),
                                                    QImage(4, 4, QImage::Format_RGB32));
    }
    bool cached(const QString& address) {
        return platform::ui::ImageCache::instance()
            .find(QUrl(address).toString(QUrl::FullyEncoded))
            .has_value();
    }
    // Empty when the profile names no picture.
    QString pictureAddress() const {
        return cubit->state().profilePicture ? QString::fromStdString(cubit->state().profilePicture->fileUrl)
                                             : QString();
    }

    QWidget* page = nullptr;
    ScriptedPicker picker;
    // Atomic so that the count also holds if the encoder is called on another thread.
    std::atomic<int> encodes{0};
};

TEST_F(ProfilePhotoTest, EveryWayOutOfTheFlowYieldsNothingAndUploadsNothing) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    struct Case {
        const char* name;
        std::optional<PickedImageFile> picked;
        std::optional<QString> notice;
    };
    // Leaving the picker without a file ends the flow quietly. A file that was chosen but cannot
    // be used, whether missing, empty or no picture, ends it with the same notice. `missing` is a
    // path in a new temporary directory where nothing was written.
    const Case cases[] = {
        {"picker cancelled", std::nullopt, std::nullopt},
        {"empty selection", PickedImageFile{std::nullopt, QString()}, std::nullopt},
        {"unreadable path", PickedImageFile{std::nullopt, missing},
         QStringLiteral("Unable to read the selected file")},
        {"zero bytes", PickedImageFile{QByteArray(), QString()},
         QStringLiteral("Unable to read the selected file")},
        {"not a picture", PickedImageFile{QByteArray("plain text, no picture"), QString()},
         QStringLiteral("Unable to read the selected file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message left by the previous case; three cases expect the same text, so a
        // stale one would satisfy the check.
        notices.notify(QString(), QString());
        picker.next = c.picked;
        auto outcome = startFlow();
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        EXPECT_FALSE(**outcome);
        EXPECT_EQ(window->findChild<ProfilePictureCropScreen*>(), nullptr);
        if (c.notice) {
            EXPECT_EQ(notices.state().message, *c.notice);
        }
    }
    EXPECT_TRUE(logged("Failed to read selected profile picture from disk"));

    // The crop screen closed by its close button, its cancel button or Escape.
    for (const char* way : {"close", "cancel", "escape"}) {
        SCOPED_TRACE(way);
        picker.next = PickedImageFile{pngOf(QSize(300, 200), Qt::red), QString()};
        auto outcome = startFlow();
        ProfilePictureCropScreen* crop = cropScreen();
        ASSERT_NE(crop, nullptr);
        if (QString::fromLatin1(way) == QLatin1String("close")) {
            QTest::mouseClick(crop->closeButton(), Qt::LeftButton);
        } else if (QString::fromLatin1(way) == QLatin1String("cancel")) {
            QTest::mouseClick(crop->cancelButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(crop, Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        EXPECT_FALSE(**outcome);
        // The closed screen goes with its dialog.
        ASSERT_TRUE(waitUntil([this] {
            // A widget released with deleteLater() goes when its DeferredDelete event is
            // delivered, so the loop delivers it itself. Without waiting for that, the next
            // round's cropScreen() could return the old, closed screen.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window->findChild<ProfilePictureCropScreen*>() == nullptr;
        }));
    }
    // Holds for both loops above: neither a refused file nor a closed crop screen got as far as
    // the encoder or the upload.
    EXPECT_EQ(encodes, 0);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/updateClientProfilePicture")).empty());
}

TEST_F(ProfilePhotoTest, ApplyEncodesOnceAndClosesWithASquareJpeg) {
    picker.next = PickedImageFile{pngOf(QSize(640, 480), Qt::yellow), QString()};
    auto outcome = startFlow();
    ProfilePictureCropScreen* crop = cropScreen();
    ASSERT_NE(crop, nullptr);
    // The crop screen covers the window.
    EXPECT_EQ(crop->mapTo(window.get(), QPoint()), QPoint());
    EXPECT_EQ(crop->size(), window->size());
    // Taken before applying, because the screen closes once the encoding succeeds.
    expectCropShown(shoot(QStringLiteral("profile_crop_light")), crop);
    // The second apply starts while the first is still at work and must do nothing. The busy state
    // and the disabled buttons are checked before waitUntil() lets the first one finish; the
    // encoder count of 1 then shows that the second was ignored.
    platform::async::spawn(crop->apply(), "first");
    platform::async::spawn(crop->apply(), "second");
    EXPECT_TRUE(crop->busy());
    EXPECT_FALSE(crop->closeButton()->isEnabled());
    EXPECT_FALSE(crop->cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    ASSERT_TRUE(**outcome);
    EXPECT_EQ(encodes, 1);
    const QImage sent = QImage::fromData(***outcome, "JPEG");
    // Five percent of the shorter side, 480, is 24 at each end, which leaves 480 - 48 = 432.
    EXPECT_EQ(sent.size(), QSize(432, 432));
}

TEST_F(ProfilePhotoTest, ACameraPhotoOfTwentyFourMegapixelsIsCroppedFromAScaledDecode) {
    // The limit every decoded image of the program is held to (the network images set it).
    QImageReader::setAllocationLimit(platform::ui::kImageAllocationLimitMiB);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    {
        // The inner block closes the file, which flushes it, before the flow opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cameraJpeg());
    }
    // No bytes, just a path, so the flow has to read the file itself.
    picker.next = PickedImageFile{std::nullopt, path};
    auto outcome = startFlow();
    ProfilePictureCropScreen* crop = cropScreen();
    ASSERT_NE(crop, nullptr) << "refused: " << notices.state().message.toStdString();
    // The width becomes kProfilePhotoDecodeSide and the height follows from the photo's 3:2 shape.
    EXPECT_EQ(crop->cropView()->image().size(), QSize(kProfilePhotoDecodeSide, 1365));
    settle();
    const QImage shot = shoot(QStringLiteral("profile_crop_camera_photo_light"));
    expectCropShown(shot, crop);
    // The picture is on screen: the dark band across its middle.
    const QRectF picture = crop->cropView()->frameOnScreen();
    // The centre of the view, where the picture's middle row and so the dark band should lie. The
    // band's lightness is about 20 and the sky's 155; even under the shade the sky would be near
    // 70, so a value below 60 can't come from it.
    const QPoint band = crop->cropView()->mapTo(window.get(), QPoint(crop->cropView()->width() / 2, 0)) +
                        QPoint(0, static_cast<int>(crop->cropView()->height() / 2.0));
    EXPECT_TRUE(shell::testkit::laidOut(crop->cropView(), window.get()));
    EXPECT_LT(shot.pixelColor(band).lightness(), 60) << "the band";
    EXPECT_GT(picture.width(), 100);
    platform::async::spawn(crop->apply(), "apply");
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    ASSERT_TRUE(**outcome);
    const QImage sent = QImage::fromData(***outcome, "JPEG");
    EXPECT_EQ(sent.width(), sent.height());
    // The crop is measured in pixels of the scaled decode, not of the 6000 x 4000 original.
    EXPECT_EQ(sent.size(), CropView::initialFrame(QSize(kProfilePhotoDecodeSide, 1365)).size());
}

TEST_F(ProfilePhotoTest, OnlyAPicturePastItsStatedBoundIsRefusedAsTooLarge) {
    QImageReader::setAllocationLimit(platform::ui::kImageAllocationLimitMiB);
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<int> megapixels;  // none: the crop screen opens
    };
    // The first two are heads without the pixels they announce, so the refusal has to come from
    // the stated size. 5000 x 4000 is 20,000,000 pixels, above the 16,777,216 allowed for a
    // picture decoded whole, and the notice names that bound as 16. 4000 x 3000 is 12,000,000 and
    // fits.
    const Case cases[] = {
        {"a PNG of 400 megapixels", pngHeadOf(20000, 20000), 100},
        {"a BMP of 20 megapixels, decoded whole", bmpHeadOf(5000, 4000), 16},
        {"a BMP of 12 megapixels, within its bound", bmpOf(QSize(4000, 3000)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.notify(QString(), QString());
        picker.next = PickedImageFile{c.bytes, QString()};
        auto outcome = startFlow();
        if (c.megapixels) {
            ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
            EXPECT_FALSE(**outcome);
            EXPECT_EQ(window->findChild<ProfilePictureCropScreen*>(), nullptr);
            EXPECT_EQ(notices.state().message,
                      translations->translate(QStringLiteral("profilePhotoTooLarge"),
                                              shell::TranslationParams{{QStringLiteral("megapixels"),
                                                                        QString::number(*c.megapixels)}}));
            continue;
        }
        ProfilePictureCropScreen* crop = cropScreen();
        ASSERT_NE(crop, nullptr) << notices.state().message.toStdString();
        // Ends the accepted case's flow, and the wait below lets its screen go, so that nothing is
        // left over at the end of the test.
        QTest::mouseClick(crop->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
        ASSERT_TRUE(waitUntil([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window->findChild<ProfilePictureCropScreen*>() == nullptr;
        }));
    }
}

TEST_F(ProfilePhotoTest, AnEncodingThatGivesNothingStaysOnTheCropScreen) {
    picker.next = PickedImageFile{pngOf(QSize(200, 200), Qt::green), QString()};
    ProfilePhotoServices services = photoServices();
    auto outcome = std::make_shared<std::optional<std::optional<QByteArray>>>();
    // The optional holds a value, but the array in it is empty. The flow has to look at the
    // content too, or it would hand on a picture of zero bytes.
    services.encoder = [](const QImage&) -> std::optional<QByteArray> {
        return QByteArray();
    };
    // Spawned by hand because startFlow() would use the fixture's counting encoder instead of this
    // one.
    platform::async::spawn(
        [](QWidget* page, ProfilePhotoServices s, decltype(outcome) into) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QByteArray>> flow = pickCropProfileImage(page, std::move(s));
            *into = co_await flow;
        }(page, services, outcome),
        "flow");
    ProfilePictureCropScreen* crop = cropScreen();
    // Connected before the click so that no signal is missed. wait() returns on a signal that
    // comes after it was called.
    QSignalSpy finished(crop, &ProfilePictureCropScreen::applyFinished);
    QTest::mouseClick(crop->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(shownNotice(), text("profileCropError"));
    EXPECT_FALSE(crop->busy());
    // After the failure the user is still on the crop screen and can try again or leave. The flow
    // yields its result when Cancel is clicked, which also ends it before the fixture goes.
    EXPECT_FALSE(outcome->has_value());
    QTest::mouseClick(crop->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
}

TEST(ProfilePhotoEvictionTest, OldFirstEachAddressOnceAndNoEmptyOnes) {
    struct Case {
        std::optional<QString> newAddress, oldAddress;
        std::vector<QString> evicted;
    };
    const QString a = QStringLiteral("http://h/a.jpg");
    const QString b = QStringLiteral("http://h/b.jpg");
    // The fields are new address first, then old, while the expected list runs old first: {b, a}
    // gives {a, b}. Equal addresses give one entry, and an empty string counts like a missing
    // address.
    const Case cases[] = {
        {b, a, {a, b}},      {a, a, {a}}, {std::nullopt, a, {a}}, {QString(), std::nullopt, {}},
        {b, QString(), {b}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profilePictureAddressesToEvict(c.newAddress, c.oldAddress), c.evicted);
    }
}

TEST_F(ProfilePhotoTest, UploadEvictsTheOldAndTheNewAddressOnlyAfterSuccess) {
    const QByteArray jpeg = *encodeProfileJpeg(QImage::fromData(pngOf(QSize(80, 80), Qt::red)));
    // First upload: no old address; then the same address again; then an address of its own.
    run(uploadProfilePictureWithCacheEviction(*cubit, jpeg));
    const QString first = pictureAddress();
    ASSERT_TRUE(first.startsWith(server.baseUrl() + QStringLiteral("/files/")));
    // Put in the cache by hand so that its absence after the next upload proves an eviction. The
    // server reuses the address here, so without evicting it the old picture would go on being
    // shown under it.
    putInCaches(first);
    run(uploadProfilePictureWithCacheEviction(*cubit, jpeg));
    EXPECT_EQ(pictureAddress(), first);
    EXPECT_FALSE(cached(first));

    // From here on each successful upload gets a new address, so the old one can be told from the
    // new. The wrapped form of the reply must yield the address just as well.
    server.store().pictureSwitches.newAddressEachUpload = true;
    server.store().pictureSwitches.uploadReply = ProfilePictureSwitches::UploadReply::wrapped;
    putInCaches(first);
    run(uploadProfilePictureWithCacheEviction(*cubit, jpeg));
    const QString second = pictureAddress();
    EXPECT_NE(second, first);
    EXPECT_FALSE(cached(first));

    // A failed upload evicts nothing.
    putInCaches(second);
    tandrell::testkit::ScriptedFailure refuse;
    refuse.reply = tandrell::testkit::ApiReply::message(500, QStringLiteral("Storage full"));
    // The scripted failure is used up by one upload: the last upload in this test succeeds without
    // it being withdrawn.
    server.script(QStringLiteral("/updateClientProfilePicture"), refuse);
    EXPECT_TRUE(failureOf(uploadProfilePictureWithCacheEviction(*cubit, jpeg)));
    EXPECT_TRUE(cached(second));
    // The profile still names the old picture, so its cached copy has to stay usable.
    EXPECT_EQ(pictureAddress(), second);

    // An empty reply reads the profile again, which names the picture.
    server.store().pictureSwitches.uploadReply = ProfilePictureSwitches::UploadReply::empty;
    // Resets the request log, so the count of /getClient covers just the upload that follows.
    server.clearRequests();
    run(uploadProfilePictureWithCacheEviction(*cubit, jpeg));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getClient")).size(), 1u);
    EXPECT_NE(pictureAddress(), second);
    // `second` has been in the cache since before the failed upload, so this eviction belongs to
    // the upload that succeeded.
    EXPECT_FALSE(cached(second));
    EXPECT_FALSE(cached(pictureAddress()));
}

TEST_F(ProfilePhotoTest, TheWholeChangeUploadsTheCropAndTheCircleShowsIt) {
    picker.next = PickedImageFile{pngOf(QSize(300, 300), Qt::magenta), QString()};
    // Empty while the change is running, then true or false as changeProfilePhoto() returned. That
    // call covers picking, cropping, uploading and the notice, so nothing else needs to be started
    // here.
    auto done = std::make_shared<std::optional<bool>>();
    platform::async::spawn(
        [](QWidget* page, ProfilePhotoServices s,
           std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
            QCoro::Task<bool> change = changeProfilePhoto(page, std::move(s));
            *into = co_await change;
        }(page, photoServices(), done),
        "change");
    ProfilePictureCropScreen* crop = cropScreen();
    QTest::mouseClick(crop->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done->has_value(); }));
    EXPECT_TRUE(**done);
    EXPECT_EQ(shownNotice(), QStringLiteral("tr:profilePictureUpdated"));
    // The circle gets the address the upload left in the profile and loads it from the server, so
    // a loaded status shows the stored file is a readable picture. The 40 is a radius, hence the
    // 80 x 80 size.
    ProfilePhotoCircle circle(cubit.get(), 40, pictureAddress(), new QLabel(QStringLiteral("A")),
                              Qt::lightGray);
    circle.show();
    ASSERT_TRUE(
        waitUntil([&] { return circle.image()->status() == platform::ui::NetworkImage::Status::loaded; }));
    EXPECT_FALSE(circle.showsFallback());
    EXPECT_EQ(circle.size(), QSize(80, 80));
}

TEST_F(ProfilePhotoTest, AFailingAddressRefreshesTheProfileOncePerAddress) {
    const QByteArray jpeg = *encodeProfileJpeg(QImage::fromData(pngOf(QSize(64, 64), Qt::blue)));
    run(uploadProfilePictureWithCacheEviction(*cubit, jpeg));
    const QString address = pictureAddress();
    // The server matches on the path alone, so the scheme, host and port are taken off the
    // address.
    server.store().pictureSwitches.failingFile = QUrl(address).path();
    server.clearRequests();
    auto* fallback = new QLabel(QStringLiteral("A"));
    // The page is the parent and owns the circle. It also puts the fallback label in a shown
    // window, without which isVisible() would be false.
    auto* circle = new ProfilePhotoCircle(cubit.get(), 24, address, fallback, Qt::lightGray, page);
    circle->show();
    QSignalSpy refreshed(circle, &ProfilePhotoCircle::profileRefreshRequested);
    ASSERT_TRUE(refreshed.wait(10'000));
    EXPECT_TRUE(circle->showsFallback());
    EXPECT_TRUE(fallback->isVisible());
    // The same address failing again costs nothing more.
    circle->setImageUrl(address);
    // Waits until the second load has really failed; counting earlier would prove nothing. The
    // short pause after it gives an unwanted extra signal time to arrive.
    ASSERT_TRUE(
        waitUntil([&] { return circle->image()->status() == platform::ui::NetworkImage::Status::failed; }));
    QTest::qWait(50);  // a frame or two; nothing is expected to arrive
    EXPECT_EQ(refreshed.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(QStringLiteral("/getClient")).size() == 1; }));

    // A changed address that fails refreshes again.
    const QString other = server.baseUrl() + QStringLiteral("/files/none.jpg");
    // A different address gets its own refresh, and lastFailedUrl() then holds that address
    // instead of the first.
    circle->setImageUrl(other);
    ASSERT_TRUE(refreshed.wait(10'000));
    EXPECT_EQ(refreshed.count(), 2);
    EXPECT_EQ(circle->lastFailedUrl(), other);
    // No address: the fallback, and no request.
    circle->setImageUrl(std::nullopt);
    EXPECT_TRUE(circle->showsFallback());
}

TEST_F(ProfilePhotoTest, CropScreenDark) {
    open(QStringLiteral("/chats"), View{&shell::darkTheme(), QSize(900, 700)}, true);
    // Looked up again after reopening, so the flow starts from the page of the dark view rather
    // than from the one SetUp() found.
    page = window->findChild<QWidget*>(QStringLiteral("/chats"));
    picker.next = PickedImageFile{pngOf(QSize(1200, 800), Qt::cyan), QString()};
    auto outcome = startFlow();
    ProfilePictureCropScreen* crop = cropScreen();
    ASSERT_NE(crop, nullptr);
    expectCropShown(shoot(QStringLiteral("profile_crop_dark")), crop);
    // Cancelling and waiting ends the flow while the page and services it uses still exist.
    QTest::mouseClick(crop->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
}

}  // namespace
}  // namespace tandrell::accounts::testkit
