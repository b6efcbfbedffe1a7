#!/usr/bin/env python3
"""Raw-socket clients for what curl and nghttp cannot do: hold a connection open across a
service stop, or send a request in two halves around it.

  rawclient.py hold-http1 STATUSFILE   GET /ping, then wait for the server to close
  rawclient.py hold-http2 STATUSFILE   HTTP/2 preface + SETTINGS, then wait for GOAWAY and close
  rawclient.py slow-start STATUSFILE   POST /start headers and half a body; the rest once
                                       STATUSFILE.go exists; records the reply

Progress goes to STATUSFILE, one word per line: "ready", then the outcome.
"""
import os
import socket
import struct
import sys
import time

ADDR = ("127.0.0.1", 47992)
LIMIT = 60.0


def note(path, text):
    with open(path, "a") as f:
        f.write(text + "\n")


def wait_closed(sock):
    """Reads until the peer closes; returns everything read."""
    sock.settimeout(LIMIT)
    data = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except (ConnectionResetError, socket.timeout):
            return data, False
        if not chunk:
            return data, True
        data += chunk


def hold_http1(status):
    sock = socket.create_connection(ADDR)
    sock.sendall(b"GET /ping HTTP/1.1\r\nHost: 127.0.0.1:47992\r\n\r\n")
    sock.settimeout(10)
    reply = b""
    while b"\r\n\r\n" not in reply or len(reply.split(b"\r\n\r\n", 1)[1]) < 64:
        reply += sock.recv(4096)
    note(status, "ready")
    _, closed = wait_closed(sock)
    note(status, "closed" if closed else "not-closed")


def frames(data):
    """Splits HTTP/2 frames: yields (type, flags, stream, payload)."""
    while len(data) >= 9:
        length = int.from_bytes(data[0:3], "big")
        if len(data) < 9 + length:
            return
        yield data[3], data[4], struct.unpack(">I", data[5:9])[0] & 0x7FFFFFFF, data[9 : 9 + length]
        data = data[9 + length :]


def hold_http2(status):
    sock = socket.create_connection(ADDR)
    sock.sendall(b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + b"\x00\x00\x00\x04\x00\x00\x00\x00\x00")
    sock.settimeout(10)
    data = b""
    while not any(t == 4 for t, _, _, _ in frames(data)):
        data += sock.recv(65536)
    note(status, "ready")
    rest, closed = wait_closed(sock)
    goaway = any(t == 7 for t, _, _, _ in frames(data + rest))
    note(status, ("goaway " if goaway else "no-goaway ") + ("closed" if closed else "not-closed"))


def slow_start(status):
    body = b'{"path":"C:\\\\nowhere\\\\missing.exe","arg":"x"}'
    half = len(body) // 2
    sock = socket.create_connection(ADDR)
    sock.sendall(
        b"POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        + b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body[:half]
    )
    note(status, "ready")
    deadline = time.time() + LIMIT
    while not os.path.exists(status + ".go") and time.time() < deadline:
        time.sleep(0.05)
    sock.sendall(body[half:])
    reply = read_reply(sock)
    head, _, payload = reply.partition(b"\r\n\r\n")
    code = head.split(b" ")[1].decode() if head else "none"
    note(status, "status=" + code + " body=" + payload.decode(errors="replace"))


def read_reply(sock):
    sock.settimeout(LIMIT)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


if __name__ == "__main__":
    {"hold-http1": hold_http1, "hold-http2": hold_http2, "slow-start": slow_start}[sys.argv[1]](sys.argv[2])
