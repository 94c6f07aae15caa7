"""A small client of the gateway's WebSocket API for the agent peer.

Requests carry a fresh transaction and the token; plugin messages follow the ack -> event
two-step. Events that answer no request are handed to the handle named by "sender".
"""

import asyncio
import json
import uuid

import websockets

from redact import redacted

REQUEST_TIMEOUT = 30.0
KEEPALIVE_INTERVAL = 20.0


class GatewayError(Exception):
    pass


class Handle:
    def __init__(self, link, handle_id, plugin):
        self.link = link
        self.id = handle_id
        self.plugin = plugin
        self.events = asyncio.Queue()
        self.on_event = None

    async def message(self, body, jsep=None):
        """Sends a plugin message; gives (plugindata.data, jsep) of the reply."""
        request = {"janus": "message", "body": body, "handle_id": self.id}
        if jsep is not None:
            request["jsep"] = jsep
        reply = await self.link.request(request, ack_is_final=False)
        data = reply.get("plugindata", {}).get("data", {})
        if "error_code" in data:
            raise GatewayError(f"{data.get('error')} (error_code: {data['error_code']})")
        return data, reply.get("jsep")

    async def trickle(self, candidate):
        await self.link.request({"janus": "trickle", "candidate": candidate,
                                 "handle_id": self.id}, ack_is_final=True)

    async def detach(self):
        await self.link.request({"janus": "detach", "handle_id": self.id})
        self.link.handles.pop(self.id, None)

    def deliver(self, event):
        if self.on_event is not None:
            self.on_event(event)
        else:
            self.events.put_nowait(event)


class JanusLink:
    def __init__(self, url, token, log):
        self.url = url
        self.token = token
        self.log = log
        self.ws = None
        self.session_id = None
        self.pending = {}
        self.handles = {}
        self.tasks = []

    async def open(self):
        self.ws = await websockets.connect(self.url, subprotocols=["janus-protocol"],
                                           max_size=None)
        self.tasks.append(asyncio.create_task(self._read()))
        reply = await self.request({"janus": "create"})
        self.session_id = reply["data"]["id"]
        self.tasks.append(asyncio.create_task(self._keepalive()))

    async def close(self):
        for task in self.tasks:
            task.cancel()
        if self.ws is not None:
            try:
                if self.session_id is not None:
                    await asyncio.wait_for(self.request({"janus": "destroy"}), 2.0)
            except Exception:
                pass
            await self.ws.close()

    async def attach(self, plugin):
        reply = await self.request({"janus": "attach", "plugin": plugin})
        handle = Handle(self, reply["data"]["id"], plugin)
        self.handles[handle.id] = handle
        return handle

    async def request(self, request, ack_is_final=False):
        transaction = str(uuid.uuid4())
        request["transaction"] = transaction
        if self.token:
            request["token"] = self.token
        if self.session_id is not None and request["janus"] != "create":
            request["session_id"] = self.session_id
        future = asyncio.get_running_loop().create_future()
        self.pending[transaction] = (future, ack_is_final)
        self.log("send " + json.dumps(redacted(request)))
        await self.ws.send(json.dumps(request))
        try:
            return await asyncio.wait_for(future, REQUEST_TIMEOUT)
        finally:
            self.pending.pop(transaction, None)

    async def _keepalive(self):
        while True:
            await asyncio.sleep(KEEPALIVE_INTERVAL)
            try:
                await self.request({"janus": "keepalive"}, ack_is_final=True)
            except Exception as error:
                self.log(f"keepalive failed: {error}")

    async def _read(self):
        try:
            async for text in self.ws:
                self._dispatch(json.loads(text))
        except websockets.ConnectionClosed:
            pass
        for future, _ in self.pending.values():
            if not future.done():
                future.set_exception(GatewayError("gateway connection closed"))

    def _dispatch(self, message):
        kind = message.get("janus")
        self.log("recv " + json.dumps(redacted(message))[:400])
        entry = self.pending.get(message.get("transaction"))
        if entry is not None:
            future, ack_is_final = entry
            if kind == "ack" and not ack_is_final:
                return
            if not future.done():
                if kind == "error":
                    error = message.get("error", {})
                    future.set_exception(GatewayError(
                        f"{error.get('reason')} (error_code: {error.get('code')})"))
                else:
                    future.set_result(message)
            if kind != "event":
                return
        handle = self.handles.get(message.get("sender"))
        if handle is not None and kind not in ("ack", "success"):
            handle.deliver(message)
