/*
 * Builds a WAV, a PDF and a WebM clip in memory. The first two are written byte by byte, so their
 * size and offset fields must agree with the bytes around them. The clip instead comes from a
 * GStreamer pipeline that writes to a temporary file, which is read back and then kept for later
 * calls.
 */
#include "demo_media.h"

#include "testing/support/gst_pipeline.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace tandrell::testkit {
namespace {

constexpr int kSampleRate = 16000;
constexpr std::chrono::seconds kVideoDeadline{60};

// Writes the lowest `bytes` bytes of `value`, least significant first, whatever the host's byte
// order: 16000 in 4 bytes becomes 80 3E 00 00.
void appendLe(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// Escapes what a PDF string literal cannot hold as it is.
QByteArray pdfString(const QString& text) {
    QByteArray out;
    // The text is reduced to Latin-1 first, so each character takes one byte; "a(b)" then becomes
    // "a\(b\)".
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    return out;
}

// Encodes 90 frames at 30 a second, so 3 seconds of picture. The clip must be read into memory
// before returning, because the folder and the file in it are deleted when `folder` goes out of
// scope.
QByteArray makeVideo() {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("demo.webm"));
    const QString pipeline =
        QStringLiteral(
            "webmmux name=mux ! filesink location=%1 "
            "videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=320,height=180,"
            "framerate=30/1 ! vp8enc deadline=1 ! mux. "
            "audiotestsrc num-buffers=130 freq=330 volume=0.3 ! audioconvert ! opusenc ! mux.")
            .arg(path);
    if (const QString failure = runGstPipeline(pipeline, kVideoDeadline); !failure.isEmpty()) {
        std::fprintf(stderr, "demo video not made: %s\n", failure.toLocal8Bit().constData());
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QByteArray demoVoiceNote(std::chrono::milliseconds length) {
    // The product is taken in 64 bits before dividing. 1000 ms gives 16000 samples, hence 32000
    // data bytes at 2 bytes a sample.
    const int samples = int(qint64(kSampleRate) * length.count() / 1000);
    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out the 8 bytes of "RIFF" and the size field itself: 36 header bytes
    // plus the data, 32036 for one second.
    appendLe(out, quint32(36 + samples * 2), 4);
    out.append("WAVEfmt ");
    appendLe(out, 16, 4);
    appendLe(out, 1, 2);  // PCM
    appendLe(out, 1, 2);  // mono
    appendLe(out, kSampleRate, 4);
    // Bytes per second, followed by bytes per sample frame and bits per sample; all three follow
    // from mono 16-bit and must change together with it.
    appendLe(out, kSampleRate * 2, 4);
    appendLe(out, 2, 2);
    appendLe(out, 16, 2);
    out.append("data");
    appendLe(out, quint32(samples * 2), 4);
    constexpr double kTwoPi = 2 * std::numbers::pi;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / kSampleRate;
        // Syllables of about a fifth of a second over a pitch that wanders.
        const double envelope =
            std::pow(std::sin(kTwoPi * 2.4 * t), 2) * (0.6 + 0.4 * std::sin(kTwoPi * 0.3 * t));
        const double pitch = 180 + 40 * std::sin(kTwoPi * 0.7 * t);
        const double value =
            envelope * (0.7 * std::sin(kTwoPi * pitch * t) + 0.3 * std::sin(kTwoPi * 2 * pitch * t));
        // Both factors of `value` stay within 1, so samples lie between -12000 and 12000 and fit
        // 16 bits. The unsigned cast keeps the bit pattern of negative ones.
        appendLe(out, quint32(quint16(qint16(value * 12000))), 2);
    }
    return out;
}

QByteArray demoDocument(const QString& line) {
    const QByteArray text = "BT /F1 18 Tf 72 720 Td (" + pdfString(line) + ") Tj ET";
    const std::vector<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken just before its object is written, as the cross-reference table
        // needs the position of the object's first byte. Object 1 starts at 9, right after the
        // header line.
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table has one entry more than there are objects, for the free entry 0. Entries are
    // exactly 20 bytes, which is why offsets are padded to 10 digits and a space precedes the line
    // break.
    out += "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A failure is kept as well: once the clip came out empty, later calls return empty without
// running the pipeline again.
QByteArray demoVideo() {
    // Made once per process: every account gets the demo content.
    static const QByteArray made = makeVideo();
    return made;
}

}  // namespace tandrell::testkit
