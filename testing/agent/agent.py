"""The agent's side of a call, driven by a test over JSON lines.

stdin: one command a line, {"id": n, "cmd": name, ...arguments}.
stdout: one line per reply, {"id": n, "ok": true, "result": {...}} or {"id": n, "ok": false,
"error": text}, and unsolicited events {"event": name, ...}. Logs go to stderr, never a token or pin.
"""

import asyncio
import json
import sys
import time

from janus_link import JanusLink
from redact import redacted
from rooms import AudioRoom, PatternPublisher, ScreenViewer, TextRoom, create_room

DEFAULT_REPORT_INTERVAL = 0.5
DEFAULT_WAIT = 20.0
QUIET_CHECK_INTERVAL = 0.02


def log(text):
    print(text, file=sys.stderr, flush=True)


def emit(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


class Agent:
    def __init__(self):
        self.link = None
        self.audio = None
        self.screen = None
        self.text = None
        self.publisher = None
        self.quiet_watch = None

    async def connect(self, url, token=""):
        self.link = JanusLink(url, token, log)
        await self.link.open()
        return {"session_id": self.link.session_id}

    async def create_room(self, plugin, room, pin="", options=None):
        return await create_room(self.link, plugin, room, pin, options)

    async def join_audio(self, room, pin="", display="Agent", frequency=880.0,
                         report_interval=DEFAULT_REPORT_INTERVAL):
        self.audio = AudioRoom(self.link, emit, report_interval)
        return await self.audio.join(room, pin, display, frequency)

    async def reset_audio_gaps(self):
        if self.audio is not None:
            self.audio.meter.reset_gaps()
        return {}

    async def leave_audio(self):
        if self.audio is not None:
            await self.audio.close()
            self.audio = None
        return {}

    async def subscribe_screen(self, room, pin="", suffix="_screenshare", timeout=DEFAULT_WAIT,
                               report_interval=DEFAULT_REPORT_INTERVAL):
        self.screen = ScreenViewer(self.link, emit, report_interval)
        return await self.screen.subscribe(room, pin, suffix, timeout)

    async def stop_screen(self):
        if self.screen is not None:
            await self.screen.close()
            self.screen = None
        return {}

    async def publish_pattern(self, room, pin="", display="Agent_screenshare", width=320,
                              height=240):
        self.publisher = PatternPublisher(self.link, emit)
        return await self.publisher.publish(room, pin, display, width, height)

    async def join_text(self, room, pin="", username="agent_1", display="Agent",
                        timeout=DEFAULT_WAIT):
        self.text = TextRoom(self.link, emit)
        return await self.text.join(room, pin, username, display, timeout)

    async def send_text(self, text, timeout=DEFAULT_WAIT):
        await self.text.message(text, timeout)
        return {}

    def _times(self):
        return {"now": time.monotonic(),
                "audio_heard_at": self.audio.meter.heard_at if self.audio else None,
                "video_frame_at": self.screen.meter.frame_at if self.screen else None,
                "video_packet_at": self.screen.meter.packet_at if self.screen else None}

    async def media_times(self):
        """When sound and the screen last arrived, on the monotonic clock the test reads as well."""
        return self._times()

    async def watch_quiet(self, quiet=0.5, kinds=("audio", "video")):
        """Emits media_quiet once none of `kinds` (sound, the screen) has arrived for `quiet` seconds."""
        keys = [{"audio": "audio_heard_at", "video": "video_packet_at"}[kind] for kind in kinds]

        async def watch():
            while True:
                times = self._times()
                last = max((times[key] for key in keys if times[key]), default=None)
                if last is None or times["now"] - last >= quiet:
                    emit(dict(event="media_quiet", **times))
                    return
                await asyncio.sleep(QUIET_CHECK_INTERVAL)
        self.quiet_watch = asyncio.create_task(watch())
        return {}

    async def close(self):
        if self.quiet_watch is not None:
            self.quiet_watch.cancel()
        for activity in (self.audio, self.screen, self.text, self.publisher):
            if activity is not None:
                await activity.close()
        if self.link is not None:
            await self.link.close()


async def run_command(agent, command):
    ident = command.pop("id", None)
    name = command.pop("cmd", "")
    log("command " + json.dumps(redacted(dict(command, cmd=name))))
    try:
        method = getattr(agent, name, None)
        if name.startswith("_") or name == "close" or method is None:
            raise ValueError(f"unknown command: {name}")
        result = await method(**command)
        emit({"id": ident, "ok": True, "result": result})
    except Exception as error:
        emit({"id": ident, "ok": False, "error": f"{type(error).__name__}: {error}"})


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader(limit=1 << 20)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    agent = Agent()
    running = set()
    emit({"event": "ready"})
    while True:
        line = await reader.readline()
        if not line:
            break
        command = json.loads(line)
        if command.get("cmd") == "quit":
            break
        task = asyncio.create_task(run_command(agent, command))
        running.add(task)
        task.add_done_callback(running.discard)
    for task in running:
        task.cancel()
    await agent.close()
    emit({"event": "bye"})


if __name__ == "__main__":
    asyncio.run(main())
