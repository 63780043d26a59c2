#!/usr/bin/python3
"""An independent WebRTC phone for the interop tests: aiortc (Debian's python3-aiortc) with
a small SIP user agent over a secure WebSocket, as a browser softphone registers and calls.

It registers at the registrar, then calls (offer) or waits for a call (answer), sends a sine
tone and measures the tone it receives. It reads commands from stdin and writes events to
stdout, one JSON object a line:

  commands: {"cmd": "call", "target": "agent"}   {"cmd": "hangup"}   {"cmd": "quit"}
  events:   {"event": "registered"} {"event": "incoming"} {"event": "established"}
            {"event": "audio", "share": 0.97, "rms": 3100.0}   (every 200 ms during a call)
            {"event": "reoffer", "direction": "sendonly"} {"event": "ended", "by": "remote"}
            {"event": "error", "text": "..."}

Only 127.0.0.1 is used: the ICE host candidates are limited to it.
"""

import argparse
import asyncio
import fractions
import hashlib
import json
import random
import ssl
import string
import sys
import time

import aioice.ice
import numpy
import websockets
from aiortc import MediaStreamTrack, RTCPeerConnection, RTCSessionDescription
from av import AudioFrame

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

RATE = 48000
FRAME = 960  # 20 ms


def token(length=10):
    return "".join(random.choice(string.ascii_lowercase + string.digits) for _ in range(length))


def emit(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


class ToneTrack(MediaStreamTrack):
    """A microphone that plays a sine tone in real time."""

    kind = "audio"

    def __init__(self, hz):
        super().__init__()
        self.hz = hz
        self.pts = 0
        self.start = None

    async def recv(self):
        if self.start is None:
            self.start = time.monotonic()
        wait = self.start + self.pts / RATE - time.monotonic()
        if wait > 0:
            await asyncio.sleep(wait)
        t = (numpy.arange(FRAME) + self.pts) / RATE
        samples = (numpy.sin(2 * numpy.pi * self.hz * t) * 8000).astype(numpy.int16)
        frame = AudioFrame.from_ndarray(samples.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate = RATE
        frame.pts = self.pts
        frame.time_base = fractions.Fraction(1, RATE)
        self.pts += FRAME
        return frame


def goertzel_share(samples, rate, hz):
    if len(samples) == 0:
        return 0.0, 0.0
    x = samples.astype(numpy.float64)
    energy = float(numpy.dot(x, x))
    rms = (energy / len(x)) ** 0.5
    if energy <= 0:
        return 0.0, 0.0
    n = numpy.arange(len(x))
    re = float(numpy.dot(x, numpy.cos(2 * numpy.pi * hz * n / rate)))
    im = float(numpy.dot(x, numpy.sin(2 * numpy.pi * hz * n / rate)))
    return min(1.0, 2 * (re * re + im * im) / (len(x) * energy)), rms


class Listener:
    """Keeps the last 400 ms of what the far end sends and reports the tone's share."""

    def __init__(self, hz):
        self.hz = hz
        self.buffer = numpy.zeros(0, dtype=numpy.int16)
        self.last_frame = 0.0

    async def consume(self, track):
        while True:
            try:
                frame = await track.recv()
            except Exception:
                return
            data = frame.to_ndarray()
            channels = len(frame.layout.channels)
            mono = data.reshape(-1)[::channels] if data.ndim == 2 and data.shape[0] == 1 else data[0]
            rate = frame.sample_rate
            self.rate = rate
            self.buffer = numpy.concatenate([self.buffer, mono.astype(numpy.int16)])[-(rate * 2 // 5):]
            self.last_frame = time.monotonic()

    def report(self):
        # Nothing received for a while is silence.
        if time.monotonic() - self.last_frame > 0.3 or len(self.buffer) == 0:
            return 0.0, 0.0
        return goertzel_share(self.buffer, getattr(self, "rate", RATE), self.hz)


def digest(method, uri, challenge, user, password):
    fields = {}
    for part in challenge.split(" ", 1)[1].split(","):
        if "=" in part:
            key, value = part.strip().split("=", 1)
            fields[key] = value.strip('"')
    realm, nonce = fields["realm"], fields["nonce"]
    ha1 = hashlib.md5(f"{user}:{realm}:{password}".encode()).hexdigest()
    ha2 = hashlib.md5(f"{method}:{uri}".encode()).hexdigest()
    header = f'Digest username="{user}", realm="{realm}", nonce="{nonce}", uri="{uri}"'
    if "qop" in fields:
        cnonce, nc = token(8), "00000001"
        response = hashlib.md5(f"{ha1}:{nonce}:{nc}:{cnonce}:auth:{ha2}".encode()).hexdigest()
        header += f', qop=auth, nc={nc}, cnonce="{cnonce}"'
    else:
        response = hashlib.md5(f"{ha1}:{nonce}:{ha2}".encode()).hexdigest()
    header += f', response="{response}", algorithm=MD5'
    return header


class Message:
    def __init__(self, text):
        head, _, self.body = text.partition("\r\n\r\n")
        lines = head.split("\r\n")
        self.first = lines[0]
        self.headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers.append((name.strip(), value.strip()))
        parts = self.first.split(" ", 2)
        self.is_response = parts[0].startswith("SIP/")
        self.status = int(parts[1]) if self.is_response else 0
        self.method = None if self.is_response else parts[0]
        self.uri = None if self.is_response else parts[1]

    def get(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def all(self, name):
        return [value for key, value in self.headers if key.lower() == name.lower()]

    def cseq_method(self):
        return (self.get("CSeq") or "0 X").split()[1]


class Phone:
    def __init__(self, args):
        self.args = args
        self.domain = args.domain
        self.aor = f"sip:{args.user}@{self.domain}"
        self.contact_host = token(8) + ".invalid"
        self.contact = f"<sip:{args.user}@{self.contact_host};transport=ws>"
        self.cseq = random.randint(1, 1000)
        self.pending = {}
        self.call = None
        self.listener = None
        self.pc = None

    def via(self):
        return f"SIP/2.0/WSS {self.contact_host};branch=z9hG4bK{token(12)}"

    async def send(self, text):
        await self.ws.send(text)

    async def request(self, method, uri, headers, body="", auth=None):
        """Sends a request and returns its final response (answering digest challenges)."""
        for attempt in range(2):
            self.cseq += 1
            lines = [f"{method} {uri} SIP/2.0", f"Via: {self.via()}", "Max-Forwards: 70"]
            lines += headers
            lines.append(f"CSeq: {self.cseq} {method}")
            if auth:
                lines.append(auth)
            lines.append("User-Agent: aiortc interop peer")
            if body:
                lines.append("Content-Type: application/sdp")
            lines.append(f"Content-Length: {len(body.encode())}")
            key = (self.cseq, method)
            future = asyncio.get_event_loop().create_future()
            self.pending[key] = future
            await self.send("\r\n".join(lines) + "\r\n\r\n" + body)
            response = await asyncio.wait_for(future, 15)
            if response.status in (401, 407) and attempt == 0:
                if method == "INVITE":
                    await self.ack_failure(response, uri, headers)
                name = "WWW-Authenticate" if response.status == 401 else "Proxy-Authenticate"
                header = "Authorization" if response.status == 401 else "Proxy-Authorization"
                auth = f"{header}: " + digest(method, uri, response.get(name), self.args.user, self.args.password)
                continue
            return response
        return response

    async def ack_failure(self, response, uri, headers):
        via = response.get("Via")
        keep = [h for h in headers if h.split(":")[0] in ("From", "Call-ID", "Route")]
        lines = [f"ACK {uri} SIP/2.0", f"Via: {via}", "Max-Forwards: 70"] + keep
        lines += [f"To: {response.get('To')}", f"CSeq: {response.get('CSeq').split()[0]} ACK", "Content-Length: 0"]
        await self.send("\r\n".join(lines) + "\r\n\r\n")

    async def register(self):
        call_id = token(16)
        headers = [f"From: <{self.aor}>;tag={token()}", f"To: <{self.aor}>", f"Call-ID: {call_id}",
                   f"Contact: {self.contact};expires=600", "Expires: 600"]
        response = await self.request("REGISTER", f"sip:{self.domain}", headers)
        if response.status != 200:
            raise RuntimeError(f"REGISTER answered {response.status}")
        emit(event="registered")

    async def new_peer(self):
        self.pc = RTCPeerConnection()
        self.pc.addTrack(ToneTrack(self.args.tone))
        self.listener = Listener(self.args.listen)

        @self.pc.on("track")
        def on_track(track):
            asyncio.ensure_future(self.listener.consume(track))

    async def call_out(self, target):
        await self.new_peer()
        await self.pc.setLocalDescription(await self.pc.createOffer())
        offer = self.pc.localDescription.sdp
        call_id = token(16)
        tag = token()
        uri = f"sip:{target}@{self.domain}"
        headers = [f"From: <{self.aor}>;tag={tag}", f"To: <{uri}>", f"Call-ID: {call_id}",
                   f"Contact: {self.contact}"]
        response = await self.request("INVITE", uri, headers, offer)
        if response.status != 200:
            emit(event="ended", by="remote", status=response.status)
            return
        routes = list(reversed(response.all("Record-Route")))
        self.call = {"call_id": call_id, "from": f"<{self.aor}>;tag={tag}", "to": response.get("To"),
                     "target": response.get("Contact").strip("<>").split(">")[0], "routes": routes}
        await self.send_ack(response)
        await self.pc.setRemoteDescription(RTCSessionDescription(response.body, "answer"))
        emit(event="established")

    async def send_ack(self, response):
        call = self.call
        lines = [f"ACK {call['target']} SIP/2.0", f"Via: {self.via()}", "Max-Forwards: 70"]
        lines += [f"Route: {r}" for r in call["routes"]]
        lines += [f"From: {call['from']}", f"To: {call['to']}", f"Call-ID: {call['call_id']}",
                  f"CSeq: {response.get('CSeq').split()[0]} ACK", "Content-Length: 0"]
        await self.send("\r\n".join(lines) + "\r\n\r\n")

    async def hangup(self):
        if not self.call:
            return
        call, self.call = self.call, None
        headers = [f"Route: {r}" for r in call["routes"]]
        headers += [f"From: {call['from']}", f"To: {call['to']}", f"Call-ID: {call['call_id']}"]
        try:
            await self.request("BYE", call["target"], headers)
        finally:
            await self.close_media()
            emit(event="ended", by="local")

    async def close_media(self):
        if self.pc:
            await self.pc.close()
            self.pc = None

    def reply(self, request, status, reason, extra=(), body=""):
        lines = [f"SIP/2.0 {status} {reason}"]
        lines += [f"Via: {v}" for v in request.all("Via")]
        to = request.get("To")
        if status > 100 and ";tag=" not in to:
            to += f";tag={self.local_tag}"
        lines += [f"From: {request.get('From')}", f"To: {to}", f"Call-ID: {request.get('Call-ID')}",
                  f"CSeq: {request.get('CSeq')}"]
        lines += list(extra)
        if body:
            lines.append("Content-Type: application/sdp")
        lines.append(f"Content-Length: {len(body.encode())}")
        return "\r\n".join(lines) + "\r\n\r\n" + body

    async def on_request(self, request):
        emit(event="request", method=request.method)
        if request.method == "INVITE" and self.call and request.get("Call-ID") == self.call["call_id"]:
            # a re-offer (hold, resume) inside the call
            offer = request.body
            direction = next((d for d in ("sendonly", "recvonly", "inactive") if f"a={d}" in offer), "sendrecv")
            await self.pc.setRemoteDescription(RTCSessionDescription(offer, "offer"))
            await self.pc.setLocalDescription(await self.pc.createAnswer())
            await self.send(self.reply(request, 200, "OK", [f"Contact: {self.contact}"], self.pc.localDescription.sdp))
            emit(event="reoffer", direction=direction)
        elif request.method == "INVITE":
            self.local_tag = token()
            await self.send(self.reply(request, 180, "Ringing", [f"Contact: {self.contact}"]))
            emit(event="incoming")
            await self.new_peer()
            await self.pc.setRemoteDescription(RTCSessionDescription(request.body, "offer"))
            await self.pc.setLocalDescription(await self.pc.createAnswer())
            routes = request.all("Record-Route")
            self.call = {"call_id": request.get("Call-ID"), "from": request.get("To") + f";tag={self.local_tag}",
                         "to": request.get("From"), "target": request.get("Contact").strip("<>").split(">")[0],
                         "routes": routes}
            extra = [f"Contact: {self.contact}"] + [f"Record-Route: {r}" for r in routes]
            await self.send(self.reply(request, 200, "OK", extra, self.pc.localDescription.sdp))
            emit(event="established")
        elif request.method == "BYE":
            await self.send(self.reply(request, 200, "OK"))
            self.call = None
            await self.close_media()
            emit(event="ended", by="remote")
        elif request.method == "ACK":
            pass
        elif request.method in ("OPTIONS", "NOTIFY"):
            await self.send(self.reply(request, 200, "OK"))
        else:
            await self.send(self.reply(request, 405, "Method Not Allowed"))

    async def receive(self):
        async for text in self.ws:
            message = Message(text if isinstance(text, str) else text.decode())
            if message.is_response:
                if message.status < 200:
                    continue
                key = (int(message.get("CSeq").split()[0]), message.cseq_method())
                future = self.pending.pop(key, None)
                if future and not future.done():
                    future.set_result(message)
            else:
                if message.method != "ACK" and not hasattr(self, "local_tag"):
                    self.local_tag = token()
                try:
                    await self.on_request(message)
                except Exception as error:  # a broken request must not end the phone
                    emit(event="error", text=f"{message.method}: {error}")

    async def report_audio(self):
        while True:
            await asyncio.sleep(0.2)
            if self.listener and self.call:
                share, rms = self.listener.report()
                emit(event="audio", share=round(share, 3), rms=round(rms, 1))

    async def commands(self):
        loop = asyncio.get_event_loop()
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line:
                return
            command = json.loads(line)
            try:
                if command["cmd"] == "call":
                    await self.call_out(command["target"])
                elif command["cmd"] == "hangup":
                    await self.hangup()
                elif command["cmd"] == "quit":
                    return
            except Exception as error:
                emit(event="error", text=f"{command['cmd']}: {error}")

    async def run(self):
        context = ssl.create_default_context(cafile=self.args.ca)
        async with websockets.connect(self.args.url, subprotocols=["sip"], ssl=context) as ws:
            self.ws = ws
            receiving = asyncio.ensure_future(self.receive())
            reporting = asyncio.ensure_future(self.report_audio())
            await self.register()
            await self.commands()
            if self.call:
                await self.hangup()
            receiving.cancel()
            reporting.cancel()
            await self.close_media()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--domain", default="127.0.0.1")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tone", type=int, default=900)
    parser.add_argument("--listen", type=int, default=700)
    args = parser.parse_args()
    try:
        asyncio.run(Phone(args).run())
    except Exception as error:
        emit(event="error", text=str(error))
        sys.exit(1)


if __name__ == "__main__":
    main()
