#pragma once

#include <chrono>

namespace platform::media {

// Qt's GStreamer player ends QMediaPlayer::setSource with a seek from the calling thread, while the new
// file's decoder threads may already be linking its streams to the outputs. On a busy machine the two meet:
// the seek ends the playing at once (it runs to a length not known yet), or it waits for a stream thread
// that waits for it, and the window freezes for good. While a guard lives, the streams a file decoder finds
// wait for it to end before they are linked, so that seek finds nothing linked yet. Create one around
// setSource, on the player's thread.
class PlayerLoadGuard {
public:
    // The longest a stream waits; a decoder that needed the loading thread would otherwise stall it.
    static inline std::chrono::milliseconds holdLimit{5000};

    PlayerLoadGuard();
    ~PlayerLoadGuard();
    PlayerLoadGuard(const PlayerLoadGuard&) = delete;
    PlayerLoadGuard& operator=(const PlayerLoadGuard&) = delete;
};

}  // namespace platform::media
