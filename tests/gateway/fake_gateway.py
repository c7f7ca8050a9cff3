#!/usr/bin/python3
"""A stand-in for the realtime dictation service on 127.0.0.1, in its own process (so a
test can stop it with SIGSTOP). It prints one JSON line per thing it sees on stdout: its
port first, then each connection's Authorization header, each message, and the answer to
the ping it sends after every "prepared"."""

import asyncio
import json
import sys

import websockets


def say(**event):
    print(json.dumps(event), flush=True)


async def handle(socket, path=None):
    say(event="connected", authorization=socket.request_headers.get_all("Authorization"))
    try:
        async for message in socket:
            if isinstance(message, bytes):
                say(event="binary", size=len(message))
                continue
            control = json.loads(message)
            say(event="text", type=control.get("type"), sequence=control.get("sequence"))
            utterance = control.get("utteranceId")
            if control.get("type") == "prepare":
                await socket.send(json.dumps({"type": "prepared", "utteranceId": utterance}))
                pong = await socket.ping()
                await pong
                say(event="pong")
            elif control.get("type") == "flush":
                await socket.send(json.dumps({
                    "type": "final", "utteranceId": utterance,
                    "resultSource": "serverFormatted", "rawTranscript": "fake words",
                    "formattedTranscript": "Fake words."}))
    except websockets.ConnectionClosed:
        pass
    say(event="closed", code=socket.close_code)


async def main():
    async with websockets.serve(handle, "127.0.0.1", 0) as server:
        say(event="listening", port=server.sockets[0].getsockname()[1])
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
