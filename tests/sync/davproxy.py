#!/usr/bin/env python3
"""A WebDAV proxy on 127.0.0.1 that misbehaves as real servers do, in front of a real server.

    davproxy.py UPSTREAM_PORT CONTROL_FILE LOG_FILE

Prints its own port on the first line of stdout. Every request is passed to 127.0.0.1:UPSTREAM_PORT
and written to LOG_FILE ("METHOD path"). CONTROL_FILE (JSON, read at each request) says what to do:
  page_size: n          PROPFIND Depth 1 answers in pages of n entries with Link: <...>; rel="next"
  fail_page: k          page k (from 1) of every paged listing answers fail_status
  fail_status: 503      with "BlockedTemporarily" and Retry-After: retry_after
  throttle: n           the next n requests answer 429 (or throttle_status) with Retry-After
  throttle_status, retry_after
  move_409: true        MOVE onto an existing file answers 409 (as 坚果云 does)
  shallow: true          PROPFIND Depth 1 answers with the folder alone, as if Depth 0
  put_status: 507       every PUT is answered with this status (a full account)
  delay_ms: n           every request waits n ms before it is passed on (a slow server)
  cut_put: n            a PUT with a longer body sends the server only its first n bytes, then the
                        connection drops on both sides (a cable pulled mid-upload)
  cut_get: n            a GET answer longer than n bytes sends only its first n, then the connection
                        drops (a cable pulled mid-download)
  stall_get: n          a GET answer longer than n bytes sends its first n, then waits stall_seconds
  stall_seconds: s      before the rest (a server that stops answering for a while)
  lose_move_after_delete: true
                        every MOVE after a DELETE never reaches the server and its connection
                        drops (the computer stopped between the two; a client's resend too)
  kill_group: pid       after the answer to the kill_count-th request of method kill_after, the
  kill_after, kill_count  server's process group pid is killed (a server that crashes mid-sync)
A server behind that does not answer (killed) drops the connection, as a dead server would.
Nothing outside the loopback is contacted.
"""
import http.client
import http.server
import json
import os
import re
import signal
import socket
import sys
import time
import threading
import urllib.parse

UPSTREAM = int(sys.argv[1])
CONTROL = sys.argv[2]
LOG = sys.argv[3]
lock = threading.Lock()
throttled = {"done": 0, "seen": None}
# What the control file asked for, counted since it last changed.
counted = {"control": None, "methods": {}, "deleted": False}


def control():
    try:
        with open(CONTROL, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def upstream(method, path, headers, body):
    conn = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=30)
    conn.request(method, path, body=body, headers=headers)
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp.status, resp.reason, resp.getheaders(), data


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this every answer waits for a delayed ACK.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def reply(self, status, reason, headers, body, length=None):
        self.send_response(status, reason)
        for name, value in headers:
            if name.lower() not in ("content-length", "connection", "transfer-encoding", "keep-alive", "date", "server"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        c = control()
        with lock:
            with open(LOG, "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path}\n")
            # A new control file (another throttle asked for) starts counting again.
            if throttled["seen"] != c.get("throttle_id"):
                throttled["seen"] = c.get("throttle_id")
                throttled["done"] = 0
            throttle = throttled["done"] < int(c.get("throttle", 0))
            if throttle:
                throttled["done"] += 1
            if counted["control"] != c:
                counted.update(control=c, methods={}, deleted=False)
            counted["methods"][self.command] = counted["methods"].get(self.command, 0) + 1
            seen = counted["methods"][self.command]
            lose_move = self.command == "MOVE" and c.get("lose_move_after_delete") and counted["deleted"]
            if self.command == "DELETE":
                counted["deleted"] = True
        if int(c.get("delay_ms", 0)):
            time.sleep(int(c["delay_ms"]) / 1000)
        if throttle:
            status = int(c.get("throttle_status", 429))
            self.reply(status, "Too Many Requests" if status == 429 else "Service Unavailable",
                       [("Retry-After", str(c.get("retry_after", 1)))], b"BlockedTemporarily")
            return
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "content-length", "connection")}
        headers["Host"] = f"127.0.0.1:{UPSTREAM}"
        if "Destination" in headers:
            d = urllib.parse.urlsplit(headers["Destination"])
            headers["Destination"] = f"http://127.0.0.1:{UPSTREAM}{d.path}"
        split = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(split.query)
        if self.command == "MOVE" and c.get("move_409"):
            st, _, _, _ = upstream("PROPFIND", urllib.parse.urlsplit(headers["Destination"]).path,
                                   {"Depth": "0", "Authorization": headers.get("Authorization", "")}, None)
            if st == 207:
                self.reply(409, "Conflict", [], b"")
                return
        if self.command == "PUT" and c.get("put_status"):
            self.reply(int(c["put_status"]), "Refused", [], b"")
            return
        if lose_move:
            self.drop()
            return
        cut = int(c.get("cut_put", 0))
        if self.command == "PUT" and cut and body and len(body) > cut:
            conn = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=30)
            conn.putrequest("PUT", split.path, skip_host=True, skip_accept_encoding=True)
            for name, value in headers.items():
                conn.putheader(name, value)
            conn.putheader("Content-Length", str(len(body)))
            conn.endheaders()
            conn.send(body[:cut])
            time.sleep(0.3)
            conn.close()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        try:
            status, reason, rheaders, data = upstream(self.command, split.path, headers, body)
        except OSError:
            self.drop()
            return
        if self.command == "PROPFIND" and status == 207 and c.get("shallow") and self.headers.get("Depth") == "1":
            parts = re.split(rb"(?=<D:response[ >])", data)
            if len(parts) > 2:
                last = parts[-1]
                data = parts[0] + parts[1] + last[last.rfind(b"</D:multistatus>"):]
        size = int(c.get("page_size", 0))
        if self.command == "PROPFIND" and status == 207 and size and self.headers.get("Depth") == "1":
            parts = re.split(rb"(?=<D:response[ >])", data)
            head, responses = parts[0], parts[1:]
            tail = b""
            if responses:
                last = responses[-1]
                cut = last.rfind(b"</D:multistatus>")
                responses[-1], tail = last[:cut], last[cut:]
            page = int(query.get("page", ["1"])[0])
            if int(c.get("fail_page", 0)) == page:
                self.reply(int(c.get("fail_status", 503)), "Service Unavailable",
                           [("Retry-After", str(c.get("retry_after", 600)))], b"BlockedTemporarily")
                return
            chunk = responses[(page - 1) * size:page * size]
            extra = []
            if page * size < len(responses):
                extra.append(("Link", f'<{split.path}?page={page + 1}>; rel="next"'))
            data = head + b"".join(chunk) + tail
            rheaders = [(k, v) for k, v in rheaders if k.lower() != "link"] + extra
        cut_get = int(c.get("cut_get", 0))
        stall_get = int(c.get("stall_get", 0))
        if self.command == "GET" and status == 200 and (cut_get or stall_get):
            at = cut_get or stall_get
            if len(data) > at:
                self.reply(status, reason, rheaders, data[:at], len(data))
                if cut_get:
                    self.drop()
                    return
                time.sleep(float(c.get("stall_seconds", 5)))
                try:
                    self.wfile.write(data[at:])
                except OSError:
                    self.drop()
                return
        self.reply(status, reason, rheaders, data)
        if c.get("kill_group") and c.get("kill_after") == self.command and seen == int(c.get("kill_count", 1)):
            self.wfile.flush()
            os.killpg(int(c["kill_group"]), signal.SIGKILL)

    def drop(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    do_GET = do_PUT = do_DELETE = do_MOVE = do_PROPFIND = do_MKCOL = do_OPTIONS = do_HEAD = do_COPY = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
