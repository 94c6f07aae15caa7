"""Media of the agent peer: a test tone to send and meters for what arrives."""

import asyncio
import fractions
import math
import time

import numpy
from av import AudioFrame, VideoFrame
from aiortc import MediaStreamTrack, VideoStreamTrack

SAMPLE_RATE = 48000
FRAME_SAMPLES = 960  # 20 ms
METER_WINDOW_SAMPLES = SAMPLE_RATE  # one second: 1 Hz resolution for the tone's frequency
RTP_TIME_WRAP = 1 << 32


class ToneTrack(MediaStreamTrack):
    """A live sine tone, paced in real time like a microphone."""

    kind = "audio"

    def __init__(self, frequency, amplitude=0.3):
        super().__init__()
        self.frequency = frequency
        self.amplitude = amplitude
        self.sent = 0
        self.started = None

    async def recv(self):
        if self.started is None:
            self.started = time.monotonic()
        due = self.started + self.sent / SAMPLE_RATE
        delay = due - time.monotonic()
        if delay > 0:
            await asyncio.sleep(delay)
        t = (numpy.arange(FRAME_SAMPLES) + self.sent) / SAMPLE_RATE
        wave = self.amplitude * numpy.sin(2 * math.pi * self.frequency * t)
        samples = (wave * 32767).astype(numpy.int16).reshape(1, -1)
        frame = AudioFrame.from_ndarray(samples, format="s16", layout="mono")
        frame.sample_rate = SAMPLE_RATE
        frame.pts = self.sent
        frame.time_base = fractions.Fraction(1, SAMPLE_RATE)
        self.sent += FRAME_SAMPLES
        return frame


# A frame louder than this carries sound (the bridge sends silence while nobody speaks).
AUDIBLE_FRAME_DB = -45.0


def level_db(samples):
    rms = float(numpy.sqrt(numpy.mean(samples ** 2))) if samples.size else 0.0
    return 20 * math.log10(rms) if rms > 0 else -200.0


class AudioMeter:
    """Level and dominant frequency of the last second of received audio; when sound last arrived
    (time.monotonic(), the clock of the system's CLOCK_MONOTONIC that the test reads too); and the longest
    silence between two loud frames since the last reset, in media time (the frames' RTP time), so a busy
    machine delivering frames late does not count as a gap."""

    def __init__(self):
        self.window = numpy.zeros(0, dtype=numpy.float64)
        self.frames = 0
        self.heard_at = None
        self.reset_gaps()

    def reset_gaps(self):
        self.loud_end = None  # RTP time where the last loud frame ended
        self.longest_gap = 0
        self.loud_samples = 0

    def add(self, frame):
        data = frame.to_ndarray().astype(numpy.float64) / 32768.0
        channels = len(frame.layout.channels)
        mono = data.reshape(-1, channels)[:, 0] if channels > 1 else data.reshape(-1)
        self.window = numpy.concatenate([self.window, mono])[-METER_WINDOW_SAMPLES:]
        self.frames += 1
        if level_db(mono) > AUDIBLE_FRAME_DB:
            self.heard_at = time.monotonic()
            self.track_gaps(frame, mono)

    def track_gaps(self, frame, mono):
        if frame.pts is None or mono.size == 0:
            return
        if self.loud_end is not None:
            gap = (frame.pts - self.loud_end) % RTP_TIME_WRAP
            if gap < RTP_TIME_WRAP // 2:  # not a reordered frame
                self.longest_gap = max(self.longest_gap, gap)
        self.loud_end = (frame.pts + mono.size) % RTP_TIME_WRAP
        self.loud_samples += mono.size

    def report(self):
        gaps = {"longest_gap_ms": round(self.longest_gap * 1000 / SAMPLE_RATE),
                "loud_ms": round(self.loud_samples * 1000 / SAMPLE_RATE)}
        if self.window.size == 0:
            return dict(frames=0, rms_db=-200.0, frequency_hz=0.0, **gaps)
        spectrum = numpy.abs(numpy.fft.rfft(self.window))
        spectrum[0] = 0
        peak = int(numpy.argmax(spectrum))
        frequency = peak * SAMPLE_RATE / self.window.size
        return dict(frames=self.frames, rms_db=level_db(self.window), frequency_hz=round(frequency, 1),
                    **gaps)


VIDEO_CLOCK_RATE = 90000


class VideoMeter:
    """Frames decoded, their size, the rate over the last report period, when the last one was decoded and
    when the last packet arrived; and the bytes of the packets by the sender's media time, which a lagging
    agent cannot stretch or squeeze."""

    def __init__(self):
        self.frames = 0
        self.width = 0
        self.height = 0
        self.last_frames = 0
        self.last_time = time.monotonic()
        self.frame_at = None
        self.packet_at = None
        self.media_bytes = 0
        self.first_timestamp = None
        self.media_ticks = None  # the newest packet's, from the first packet's
        self.frame_ticks = None  # the newest decoded frame's, from the first packet's
        self.media_offset = None  # the agent's clock less the media time, least over the packets

    def add(self, frame):
        self.frames += 1
        self.frame_at = time.monotonic()
        if self.first_timestamp is not None and frame.pts is not None:
            self.frame_ticks = self.ticks(frame.pts)
        changed = (frame.width, frame.height) != (self.width, self.height)
        self.width, self.height = frame.width, frame.height
        return changed

    def add_packet(self, packet, arrival):
        """Counts an RTP packet of the stream by its timestamp. The packet that arrived soonest after its
        capture places the media time on the agent's clock: a backlog only ever arrives later."""
        self.media_bytes += 12 + 4 * len(packet.csrc) + len(packet.payload) + packet.padding_size
        if self.first_timestamp is None:
            self.first_timestamp = packet.timestamp
        ticks = self.ticks(packet.timestamp)
        self.media_ticks = ticks if self.media_ticks is None else max(self.media_ticks, ticks)
        offset = arrival - ticks / VIDEO_CLOCK_RATE
        if self.media_offset is None or offset < self.media_offset:
            self.media_offset = offset

    def ticks(self, timestamp):
        """An RTP timestamp from the first packet's, across the wrap (earlier ones, reordered, below 0)."""
        ticks = (timestamp - self.first_timestamp) & 0xFFFFFFFF
        return ticks - 0x100000000 if ticks >= 0x80000000 else ticks

    def report(self):
        now = time.monotonic()
        elapsed = now - self.last_time
        fps = (self.frames - self.last_frames) / elapsed if elapsed > 0 else 0.0
        self.last_frames, self.last_time = self.frames, now
        media = {}
        if self.media_ticks is not None:
            media_time = self.media_ticks / VIDEO_CLOCK_RATE
            media = {"media_bytes": self.media_bytes, "media_time": media_time,
                     "media_at": media_time + self.media_offset}
            if self.frame_ticks is not None:
                media["frame_media_time"] = self.frame_ticks / VIDEO_CLOCK_RATE
        return {"frames": self.frames, "width": self.width, "height": self.height,
                "fps": round(fps, 1), **media}


class PatternTrack(VideoStreamTrack):
    """A moving test pattern, for checking the viewer side of the harness itself."""

    def __init__(self, width, height):
        super().__init__()
        self.width = width
        self.height = height
        self.count = 0

    async def recv(self):
        pts, time_base = await self.next_timestamp()
        x = (numpy.arange(self.width) + self.count * 4) % 256
        row = numpy.stack([x, numpy.full_like(x, 128), 255 - x], axis=-1).astype(numpy.uint8)
        image = numpy.repeat(row[numpy.newaxis, :, :], self.height, axis=0)
        frame = VideoFrame.from_ndarray(image, format="bgr24")
        frame.pts = pts
        frame.time_base = time_base
        self.count += 1
        return frame
