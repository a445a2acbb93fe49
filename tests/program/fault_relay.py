"""Relays that sit between arena-sim and positioncontrol and break the links on command.

TrackingRelay: a TCP relay between arena-sim's tracking port and the program. It
forwards the stream line by line and can
- stall: forward nothing for N s, the connection kept open, discarding what arrives;
- drop the robot's own lines ("$PARTICLE,0,...") for N s, or for the first N s after
  the program connects, while every other line still passes;
- inject a line that never ends: "$PARTICLE" and then many "," in chunks, spread over
  a few seconds, then a line end; what arrives from the simulator meanwhile is
  discarded, and forwarding resumes with the next whole line.
close() ends both connections in order, as a tracking server that quits.
It reads the $FRAMENUMBER lines, so each fault knows the frame in which the robot's
particle was last forwarded before it began (the simulator's trace has the robot's
true pose for that frame) and the frame current when it ended.

RadioRelay: a UDP relay between the simulated radio library (the program gets the
relay's port as ARENA_SIM_RADIO_PORT) and arena-sim's radio port. It can drop every
datagram both ways for N s or until cleared, and it reads the wheel commands going to
the simulator, so a test can tell when the program spins or drives the robot without
reading the program's output.
"""
import select
import socket
import struct
import threading
import time

ROBOT_LINE = b"$PARTICLE,0,"
FRAME_LINE = b"$FRAMENUMBER,"


def frame_number(line):
    """n of a "$FRAMENUMBER,n*CS" line."""
    digits = line[len(FRAME_LINE):].split(b"*")[0].strip()
    return int(digits) if digits.isdigit() else None


class Fault:
    """One fault of a relay: when it began and ended (time.monotonic()), the frame of
    the robot's last forwarded sighting before it began (None if there was none),
    and the upstream frame current when it ended. done is set when it has ended."""

    def __init__(self, kind, duration_s, sighting_frame, frame):
        self.kind = kind
        self.began = time.monotonic()
        self.until = None if duration_s is None else self.began + duration_s
        self.sighting_frame = sighting_frame
        self.begin_frame = frame
        self.ended = None
        self.end_frame = None
        self.done = threading.Event()

    def active(self, now):
        return self.ended is None and (self.until is None or now < self.until)

    def finish(self, frame):
        if self.ended is None:
            self.ended = time.monotonic()
            self.end_frame = frame
            self.done.set()


class TrackingRelay:
    CHUNK = 64 * 1024

    def __init__(self, upstream_port, drop_robot_first_s=0.0, accept_timeout_s=30.0, port=0):
        self.upstream_port = upstream_port
        self.drop_robot_first_s = drop_robot_first_s
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", port))
        self.server.listen(1)
        self.server.settimeout(accept_timeout_s)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.upstream_frame = None   # last frame number read from the simulator
        self.forwarded_frame = None  # last frame number passed to the program
        self.sighting_frame = None   # frame of the robot's last forwarded particle line
        self.faults = []
        self.injection = None        # [prefix still to send, commas still to send, pause, fault]
        self.closed = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    # Faults, started by the test.
    def _begin(self, kind, duration_s, injection=None):
        with self.lock:
            fault = Fault(kind, duration_s, self.sighting_frame, self.upstream_frame)
            self.faults.append(fault)
            if injection is not None:
                self.injection = injection + [fault]
            return fault

    def stall(self, seconds):
        return self._begin("stall", seconds)

    def drop_robot(self, seconds):
        return self._begin("drop robot", seconds)

    def inject_endless_line(self, total_bytes, spread_s):
        """ "$PARTICLE" and total_bytes of "," in chunks spread over spread_s, then CR LF."""
        chunks = max(1, total_bytes // self.CHUNK)
        return self._begin("endless line", None, [b"$PARTICLE", total_bytes, spread_s / chunks])

    def close(self):
        self.closed.set()
        self.thread.join(10)
        self.server.close()

    # The relay's thread.
    def _active(self, kind, now):
        return any(f.kind == kind and f.active(now) for f in self.faults)

    def _end_faults(self, now):
        for f in self.faults:
            if f.ended is None and f.until is not None and now >= f.until:
                f.finish(self.upstream_frame)

    def _line(self, client, line):
        with self.lock:
            if line.startswith(FRAME_LINE):
                self.upstream_frame = frame_number(line)
            now = time.monotonic()
            self._end_faults(now)
            if self.injection is not None or self._active("stall", now):
                return
            robot = line.startswith(ROBOT_LINE)
            if robot and self._active("drop robot", now):
                return
            client.sendall(line)
            if line.startswith(FRAME_LINE):
                self.forwarded_frame = self.upstream_frame
            elif robot:
                self.sighting_frame = self.forwarded_frame

    def _inject_step(self, client):
        """Sends the next piece of the endless line; the pause before the next one, or
        None once the line has ended."""
        prefix, left, pause_s, fault = self.injection
        size = min(self.CHUNK, left)
        client.sendall(prefix + b"," * size)
        self.injection[:2] = [b"", left - size]
        if left > size:
            return pause_s
        client.sendall(b"\r\n")
        with self.lock:
            fault.finish(self.upstream_frame)
            self.injection = None
        return None

    def _run(self):
        try:
            client, _ = self.server.accept()
        except OSError:
            return
        client.settimeout(15.0)  # a program that stops reading ends the relay, not the test
        try:
            with client, socket.create_connection(("127.0.0.1", self.upstream_port), 5) as upstream:
                if self.drop_robot_first_s > 0:
                    self._begin("drop robot", self.drop_robot_first_s)
                self._forward(client, upstream)
        except OSError:
            pass
        finally:
            with self.lock:
                for f in self.faults:
                    f.finish(self.upstream_frame)

    def _forward(self, client, upstream):
        pending = b""
        next_chunk = None
        while not self.closed.is_set():
            now = time.monotonic()
            if self.injection is not None and next_chunk is None:
                next_chunk = now
            wait = 0.02 if next_chunk is None else max(0.0, min(0.02, next_chunk - now))
            ready, _, _ = select.select([upstream], [], [], wait)
            if ready:
                data = upstream.recv(65536)
                if not data:
                    return
                pending += data
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    self._line(client, line + b"\n")
            else:
                with self.lock:
                    self._end_faults(time.monotonic())
            if next_chunk is not None and time.monotonic() >= next_chunk:
                pause = self._inject_step(client)
                next_chunk = None if pause is None else next_chunk + pause


class RadioRelay:
    def __init__(self, upstream_port):
        self.upstream = ("127.0.0.1", upstream_port)
        self.down = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)  # the library's side
        self.down.bind(("127.0.0.1", 0))
        self.port = self.down.getsockname()[1]
        self.up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)    # the simulator's side
        self.up.bind(("127.0.0.1", 0))
        self.library = None
        self.lock = threading.Lock()
        self.fault = None
        self.wheels = None          # last wheel commands (left, right) sent to the simulator
        self.spin_seen = threading.Event()   # wheels -20 20: identification or calibration
        self.drive_seen = threading.Event()  # left + right != 0: the robot is driven
        self.closed = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def drop(self, seconds=None):
        """Every datagram both ways is lost for seconds, or until clear()."""
        with self.lock:
            self.fault = Fault("radio loss", seconds, None, None)
            return self.fault

    def clear(self):
        with self.lock:
            if self.fault is not None:
                self.fault.finish(None)

    def driving_now(self):
        w = self.wheels
        return w is not None and w[0] + w[1] != 0

    def close(self):
        self.closed.set()
        self.thread.join(5)
        self.down.close()
        self.up.close()

    def _losing(self):
        with self.lock:
            f = self.fault
            if f is None or f.ended is not None:
                return False
            if f.active(time.monotonic()):
                return True
            f.finish(None)
            return False

    def _note_command(self, datagram):
        if len(datagram) >= 18 and datagram[:4] == b"PCRL" and datagram[5] == 1:
            left, right = struct.unpack_from("bb", datagram, 16)
            self.wheels = (left, right)
            if (left, right) == (-20, 20):
                self.spin_seen.set()
            elif left + right != 0:
                self.drive_seen.set()

    def _run(self):
        while not self.closed.is_set():
            try:
                ready, _, _ = select.select([self.down, self.up], [], [], 0.05)
                for sock in ready:
                    data, sender = sock.recvfrom(2048)
                    if sock is self.down:
                        self.library = sender
                    if self._losing():
                        continue
                    if sock is self.down:
                        self._note_command(data)
                        self.up.sendto(data, self.upstream)
                    elif self.library is not None:
                        self.down.sendto(data, self.library)
            except OSError:
                # Nobody on the other side yet ("port unreachable" comes back as an
                # error on the next call): the datagram is lost, as on a radio.
                continue
        self.clear()
