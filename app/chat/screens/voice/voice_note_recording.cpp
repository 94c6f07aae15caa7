/*
 * Runs one voice note from the press of the record button to its hand-over. A start checks for a
 * call and for the microphone, clears old files, waits for the recorder and only then marks the
 * note as running; a timer then adds up its length. A stop freezes that length, waits for the
 * recorder, resets the state and then deletes the file or hands it on. The object can be destroyed
 * during each of these waits, so a lifetime token is checked after them before members are used.
 */
#include "chat/screens/voice/voice_note_recording.h"

#include "calls/call_cubit.h"
#include "chat/screens/voice/media_request.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/view_scope.h"
#include "shell/i18n/translations.h"
#include "shell/notices/app_snack_bar.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QWidget>

namespace tandrell::chat::screens {

using namespace std::chrono_literals;

namespace {

// Rethrowing is the way to get at the exception's type and text. The pointer must not be null; the
// callers pass only exceptions they have caught.
QString errorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

VoiceNoteRecording::VoiceNoteRecording(platform::media::VoiceRecorder& recorder, QWidget* view,
                                       Services services)
    : recorder_(recorder), view_(view), services_(std::move(services)) {
    timer_.setInterval(services_.tick);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!view_)
            return;
        // The length is counted in ticks, not measured by a clock: five ticks of 200 ms give 1,000
        // ms, however late each one came.
        duration_ += services_.tick;
        Q_EMIT changed();
    });
}

VoiceNoteRecording::~VoiceNoteRecording() {
    // Ended first, so that a start or stop still waiting finds the object gone and leaves its
    // members alone.
    lifetime_.end();
    timer_.stop();
    if (recording_)
        recorder_.abandon();
}

// removeLeftovers() finds notes by this prefix and ending, so change them together. A start at
// 5000 gives "voice_note_5000.m4a".
QString VoiceNoteRecording::fileName(qint64 epochMs) {
    return QStringLiteral("voice_note_") + QString::number(epochMs) + QStringLiteral(".m4a");
}

QString VoiceNoteRecording::folder() const {
    return services_.folder.isEmpty() ? mediaFolder() : services_.folder;
}

// A view without a call scope, or with a null cubit in it, counts as having no call. A connected
// audio bridge blocks recording even when no ongoing call is set.
bool VoiceNoteRecording::isCallUsingMicrophone() const {
    auto* const* holder =
        platform::ui::ViewScope<calls::CallCubit*>::find(view_, QLatin1String(kCallCubitScope));
    if (!holder || !*holder)
        return false;
    const calls::CallState& state = (*holder)->state();
    return state.ongoingCall.has_value() || state.audioBridgeConnected;
}

// The permission is asked for only when the recorder sees no input.
bool VoiceNoteRecording::ensureMicrophonePermission() const {
    return recorder_.hasInput() || services_.requestMicrophonePermission();
}

void VoiceNoteRecording::notice(const QString& key, const QString& error) {
    if (!view_ || !view_->isVisible())
        return;
    shell::TranslationParams params;
    // A null error means the text has no "error" parameter; an empty but non-null one is still
    // passed.
    if (!error.isNull())
        params.emplace_back(QStringLiteral("error"), error);
    const QString text = shell::I18nContextX::t(view_, key, params);
    if (services_.showNotice) {
        services_.showNotice(text);
    } else if (auto* host = platform::ui::FloatingNoticeHost::of(view_))
        host->show(shell::appSnackBar(text));
}

// Notes left by failed sends or a composer closed while recording.
void VoiceNoteRecording::removeLeftovers() const {
    const QDateTime oldest =
        QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(kLeftoverAge).count());
    const QDir dir(folder());
    // The pattern leaves the "voice_cache_" files alone, which share the private temporary folder
    // by default. Age is taken from the last change: with a limit of 24 hours, a note changed 25
    // hours ago goes and one changed 23 hours ago stays.
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("voice_note_*.m4a")}, QDir::Files)) {
        if (file.lastModified().toUTC() < oldest)
            QFile::remove(file.absoluteFilePath());
    }
}

void VoiceNoteRecording::deleteRecordingFile(const std::optional<QString>& path) {
    if (!path || !QFileInfo::exists(*path))
        return;
    QFile file(*path);
    if (!file.remove())
        qDebug().noquote() << QStringLiteral("MessageInputBar: failed to delete recording file: ") +
                                  file.errorString();
}

QCoro::Task<void> VoiceNoteRecording::startRecording() {
    // recording_ becomes true only after the recorder has started, so during that wait it is the
    // recorder's state that turns a second press away.
    if (recording_ || recorder_.state() != platform::media::VoiceRecorder::State::idle)
        co_return;
    auto alive = lifetime_.token();
    if (isCallUsingMicrophone()) {
        notice(QStringLiteral("endCallBeforeVoiceNote"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (!ensureMicrophonePermission()) {
            notice(QStringLiteral("microphonePermissionRequired"));
            co_return;
        }
        removeLeftovers();
        const QString path = folder() + u'/' + fileName(QDateTime::currentMSecsSinceEpoch());
        QCoro::Task<void> starting = recorder_.start(path);
        co_await starting;
        if (alive.gone("voice note start"))
            co_return;
        timer_.start();
        if (services_.stopTyping)
            services_.stopTyping();
        // From here on stopRecording() accepts the note and the destructor abandons the recorder.
        recording_ = true;
        duration_ = 0ms;
        path_ = path;
        Q_EMIT changed();
        if (services_.dropFocus)
            services_.dropFocus();
    } catch (...) {
        failure = std::current_exception();
    }
    // With the object gone there is no view to tell, so a late failure ends here without a notice.
    if (!failure || !alive)
        co_return;
    qDebug().noquote() << QStringLiteral("MessageInputBar: failed to start recording: ") + errorText(failure);
    notice(QStringLiteral("unableToStartRecording"));
}

QCoro::Task<void> VoiceNoteRecording::stopRecording(bool send) {
    // A stop already running owns the note.
    if (!recording_ || recorder_.state() != platform::media::VoiceRecorder::State::recording)
        co_return;
    auto alive = lifetime_.token();
    // Stopped before the wait, so the time the recorder takes to finish does not add to the note's
    // length.
    timer_.stop();
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> stopping = recorder_.stop();
        path = co_await stopping;
    } catch (...) {
        if (alive.gone("voice note stop"))
            co_return;
        qDebug().noquote() << QStringLiteral("MessageInputBar: failed to stop recording: ") +
                                  errorText(std::current_exception());
    }
    if (alive.gone("voice note stop"))
        co_return;
    // After a failed stop the path given at the start is used, so what was written can still be
    // sent or deleted.
    if (!path)
        path = path_;
    // Length and path are taken out before the reset. Listeners of changed() then see no recording
    // while the note is still being sent.
    const std::chrono::milliseconds duration = duration_;
    recording_ = false;
    duration_ = 0ms;
    path_.reset();
    Q_EMIT changed();
    if (!send) {
        deleteRecordingFile(path);
        co_return;
    }
    // At the standard tick the limit is 3 × 200 = 600 ms: a note of 400 ms is deleted with a
    // notice, one of 600 ms goes on.
    if (duration < kMinimumTicks * services_.tick) {
        deleteRecordingFile(path);
        notice(QStringLiteral("voiceNoteTooShort"));
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (path) {
            const QFileInfo file(*path);
            // A missing or empty file is never handed on. Without any path the check is skipped
            // and the receiver gets an empty string.
            if (!file.isFile() || file.size() == 0) {
                notice(QStringLiteral("recordingFailedTryAgain"));
                co_return;
            }
        }
        QCoro::Task<void> handing = services_.onVoiceNoteRecorded(path.value_or(QString()), duration);
        co_await handing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("voice note send"))
        co_return;
    // The file of a failed send is not deleted here; it stays until removeLeftovers() finds it old
    // enough.
    if (failure) {
        const QString error = errorText(failure);
        qDebug().noquote() << QStringLiteral("MessageInputBar: failed to send voice note: ") + error;
        notice(QStringLiteral("failedToSendVoiceNote"), error);
    }
    // Focus returns after a failed send as well as a good one, but not after a cancel or a note
    // that was too short.
    if (view_ && services_.focusTextField)
        services_.focusTextField();
}

}  // namespace tandrell::chat::screens
