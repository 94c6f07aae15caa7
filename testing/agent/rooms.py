"""What the agent does in the three rooms of a call."""

import asyncio
import json
import time
import uuid

from aiortc import RTCPeerConnection, RTCSessionDescription, RTCConfiguration

from janus_link import GatewayError
from media import AudioMeter, PatternTrack, ToneTrack, VideoMeter

AUDIO_BRIDGE = "janus.plugin.audiobridge"
VIDEO_ROOM = "janus.plugin.videoroom"
TEXT_ROOM = "janus.plugin.textroom"

PLUGINS = {"audiobridge": AUDIO_BRIDGE, "videoroom": VIDEO_ROOM, "textroom": TEXT_ROOM}


def new_peer():
    # Like the client: no ICE servers, host candidates only.
    return RTCPeerConnection(RTCConfiguration(iceServers=[]))


def jsep_of(pc):
    description = pc.localDescription
    return {"type": description.type, "sdp": description.sdp, "trickle": False}


async def create_room(link, plugin, room, pin, extra):
    handle = await link.attach(PLUGINS[plugin])
    try:
        body = {"request": "create", "room": room, "pin": pin}
        body.update(extra or {})
        data, _ = await handle.message(body)
        return data
    finally:
        await handle.detach()


class Activity:
    def __init__(self, link, emit, role):
        self.link = link
        self.emit = emit
        self.role = role
        self.pcs = []
        self.tasks = []
        self.handles = []

    def spawn(self, coroutine):
        async def guarded():
            try:
                await coroutine
            except asyncio.CancelledError:
                raise
            except Exception as error:
                self.emit({"event": "error", "role": self.role, "error": str(error)})
        self.tasks.append(asyncio.create_task(guarded()))

    async def close(self):
        for task in self.tasks:
            task.cancel()
        for pc in self.pcs:
            await pc.close()
        for handle in self.handles:
            try:
                await handle.detach()
            except Exception:
                pass

    def core_event(self, message):
        kind = message.get("janus")
        if kind == "webrtcup":
            self.emit({"event": "webrtcup", "role": self.role})
        elif kind == "hangup":
            self.emit({"event": "hangup", "role": self.role, "reason": message.get("reason")})
        elif kind == "media":
            self.emit({"event": "media", "role": self.role, "type": message.get("type"),
                       "receiving": message.get("receiving")})


class AudioRoom(Activity):
    """Joins the audio room, sends a tone and reports the level and pitch it hears."""

    def __init__(self, link, emit, report_interval):
        super().__init__(link, emit, "audio")
        self.meter = AudioMeter()
        self.report_interval = report_interval
        self.handle = None
        self.pc = None

    async def join(self, room, pin, display, frequency):
        self.handle = await self.link.attach(AUDIO_BRIDGE)
        self.handles.append(self.handle)
        self.handle.on_event = self.on_event
        self.pc = new_peer()
        self.pcs.append(self.pc)
        self.pc.addTrack(ToneTrack(frequency))

        @self.pc.on("track")
        def on_track(track):
            self.spawn(self.consume(track))

        body = {"request": "join", "room": room, "display": display}
        if pin:
            body["pin"] = pin
        data, _ = await self.handle.message(body)
        await self.pc.setLocalDescription(await self.pc.createOffer())
        _, answer = await self.handle.message({"request": "configure"}, jsep_of(self.pc))
        if answer is not None:
            await self.pc.setRemoteDescription(RTCSessionDescription(answer["sdp"], answer["type"]))
        self.spawn(self.report())
        return {"id": data.get("id"), "participants": data.get("participants", [])}

    async def consume(self, track):
        while True:
            self.meter.add(await track.recv())

    async def report(self):
        while True:
            await asyncio.sleep(self.report_interval)
            self.emit(dict(event="audio_report", **self.meter.report()))

    def on_event(self, message):
        if message.get("janus") != "event":
            self.core_event(message)
            return
        data = message.get("plugindata", {}).get("data", {})
        kind = data.get("audiobridge")
        if kind in ("talking", "stopped-talking"):
            self.emit({"event": "audio_talking", "id": data.get("id"),
                       "talking": kind == "talking"})
        elif "participants" in data:
            self.emit({"event": "audio_participants", "participants": data["participants"]})
        elif "leaving" in data:
            self.emit({"event": "audio_leaving", "id": data["leaving"]})


class ScreenViewer(Activity):
    """Waits for a screen-share publisher, subscribes and reports the frames it decodes."""

    def __init__(self, link, emit, report_interval):
        super().__init__(link, emit, "screen")
        self.meter = VideoMeter()
        self.report_interval = report_interval
        self.publishers = asyncio.Queue()
        self.bytes_received = 0
        self.feed = None

    async def subscribe(self, room, pin, suffix, timeout):
        watcher = await self.link.attach(VIDEO_ROOM)
        self.handles.append(watcher)
        watcher.on_event = self.on_watch_event
        body = {"request": "join", "ptype": "publisher", "room": room,
                "display": "agent-watcher"}
        if pin:
            body["pin"] = pin
        data, _ = await watcher.message(body)
        for publisher in data.get("publishers", []):
            self.publishers.put_nowait(publisher)
        publisher = await asyncio.wait_for(self.next_publisher(suffix), timeout)
        self.feed = publisher["id"]

        handle = await self.link.attach(VIDEO_ROOM)
        self.handles.append(handle)
        handle.on_event = self.core_event
        body = {"request": "join", "ptype": "subscriber", "room": room,
                "streams": [{"feed": self.feed}]}
        if pin:
            body["pin"] = pin
        _, offer = await handle.message(body)
        pc = new_peer()
        self.pcs.append(pc)

        @pc.on("track")
        def on_track(track):
            if track.kind == "video":
                for receiver in pc.getReceivers():
                    if receiver.track is track:
                        self.stamp_arrivals(receiver)
                self.spawn(self.consume(track))

        await pc.setRemoteDescription(RTCSessionDescription(offer["sdp"], offer["type"]))
        await pc.setLocalDescription(await pc.createAnswer())
        await handle.message({"request": "start"}, jsep_of(pc))
        self.spawn(self.report(pc))
        return {"feed": self.feed, "display": publisher.get("display")}

    def stamp_arrivals(self, receiver):
        """Notes when each of the screen's RTP packets arrives, before the decoder (which lags on a busy
        machine): the gateway forwards the screen only while the client sends it."""
        handle = receiver._handle_rtp_packet
        meter = self.meter

        async def stamped(packet, arrival_time_ms):
            meter.packet_at = time.monotonic()
            meter.add_packet(packet, meter.packet_at)
            await handle(packet, arrival_time_ms=arrival_time_ms)

        receiver._handle_rtp_packet = stamped

    async def next_publisher(self, suffix):
        while True:
            publisher = await self.publishers.get()
            if str(publisher.get("display", "")).endswith(suffix):
                return publisher

    def on_watch_event(self, message):
        data = message.get("plugindata", {}).get("data", {})
        for publisher in data.get("publishers", []):
            self.publishers.put_nowait(publisher)
        gone = data.get("unpublished", data.get("leaving"))
        if gone is not None and gone == self.feed:
            self.emit({"event": "video_unpublished", "feed": gone})

    async def consume(self, track):
        while True:
            frame = await track.recv()
            first = self.meter.frames == 0
            if self.meter.add(frame):
                self.emit({"event": "video_first_frame" if first else "video_size",
                           "width": frame.width, "height": frame.height})

    async def report(self, pc):
        while True:
            await asyncio.sleep(self.report_interval)
            report = self.meter.report()
            # aiortc counts bytes only per transport; this one carries just the video.
            received = 0
            for stats in (await pc.getStats()).values():
                if stats.type == "transport":
                    received += stats.bytesReceived
            kbps = (received - self.bytes_received) * 8 / 1000 / self.report_interval
            self.bytes_received = received
            self.emit(dict(event="video_report", kbps=round(kbps, 1),
                           bytes_received=received, at=time.monotonic(), **report))


class TextRoom(Activity):
    """Joins the text room over its data channel and sends messages there."""

    def __init__(self, link, emit):
        super().__init__(link, emit, "text")
        self.channel = None
        self.room = None
        self.replies = {}

    async def join(self, room, pin, username, display, timeout):
        self.room = room
        handle = await self.link.attach(TEXT_ROOM)
        self.handles.append(handle)
        handle.on_event = self.core_event
        _, offer = await handle.message({"request": "setup"})
        pc = new_peer()
        self.pcs.append(pc)
        await pc.setRemoteDescription(RTCSessionDescription(offer["sdp"], offer["type"]))
        self.channel = pc.createDataChannel("JanusDataChannel", protocol="janus-protocol")
        opened = asyncio.get_running_loop().create_future()

        @self.channel.on("open")
        def on_open():
            if not opened.done():
                opened.set_result(True)

        @self.channel.on("message")
        def on_message(text):
            self.on_text(text)

        await pc.setLocalDescription(await pc.createAnswer())
        await handle.message({"request": "ack"}, jsep_of(pc))
        await asyncio.wait_for(opened, timeout)
        join = {"textroom": "join", "room": room, "username": username, "display": display}
        if pin:
            join["pin"] = pin
        reply = await self.send(join, timeout)
        return {"participants": reply.get("participants", [])}

    async def message(self, text, timeout):
        await self.send({"textroom": "message", "room": self.room, "text": text}, timeout)

    async def send(self, payload, timeout):
        transaction = str(uuid.uuid4())
        payload = dict(payload, transaction=transaction)
        future = asyncio.get_running_loop().create_future()
        self.replies[transaction] = future
        self.channel.send(json.dumps(payload))
        try:
            return await asyncio.wait_for(future, timeout)
        finally:
            self.replies.pop(transaction, None)

    def on_text(self, text):
        data = json.loads(text)
        kind = data.get("textroom")
        future = self.replies.get(data.get("transaction"))
        if future is not None and kind in ("success", "error") and not future.done():
            if kind == "error":
                future.set_exception(GatewayError(
                    f"{data.get('error')} (error_code: {data.get('error_code')})"))
            else:
                future.set_result(data)
            return
        if kind == "message":
            self.emit({"event": "text_message", "from": data.get("from"),
                       "text": data.get("text")})
        elif kind == "join":
            self.emit({"event": "text_join", "username": data.get("username"),
                       "display": data.get("display")})
        elif kind == "leave":
            self.emit({"event": "text_leave", "username": data.get("username")})


class PatternPublisher(Activity):
    """Publishes a test pattern in the video room (used to check the viewer)."""

    def __init__(self, link, emit):
        super().__init__(link, emit, "publisher")

    async def publish(self, room, pin, display, width, height):
        handle = await self.link.attach(VIDEO_ROOM)
        self.handles.append(handle)
        handle.on_event = self.core_event
        body = {"request": "join", "ptype": "publisher", "room": room, "display": display}
        if pin:
            body["pin"] = pin
        data, _ = await handle.message(body)
        pc = new_peer()
        self.pcs.append(pc)
        pc.addTrack(PatternTrack(width, height))
        await pc.setLocalDescription(await pc.createOffer())
        _, answer = await handle.message({"request": "configure"}, jsep_of(pc))
        await pc.setRemoteDescription(RTCSessionDescription(answer["sdp"], answer["type"]))
        return {"id": data.get("id")}
