"""Round trips of one small call through either shell; bench/bridge.sh runs it. Prints one line:
<shell>_rtt_ms_p50=… <shell>_rtt_ms_p90=… <shell>_calls=…

  bridge_rtt.py serve PORT TOKEN CALLS   POSTs to `fixdesk --serve` over one kept-alive connection
  bridge_rtt.py window FIXDESK CALLS     drives the window's page through WebKitWebDriver (needs DISPLAY)
"""

import http.client
import json
import os
import socket
import statistics
import subprocess
import sys
import time

WARM_UP = 20
CALL = "ListDevices"


def report(shell, times_ms):
    times_ms = sorted(times_ms)
    p90 = times_ms[int(len(times_ms) * 0.9)]
    print(f"{shell}_rtt_ms_p50={statistics.median(times_ms):.3f} {shell}_rtt_ms_p90={p90:.3f} {shell}_calls={len(times_ms)}")


def serve(port, token, calls):
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.connect()
    conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)  # as browsers do
    headers = {"Authorization": f"Bearer {token}", "Content-Type": "application/json"}
    sock = conn.sock
    times = []
    for i in range(WARM_UP + calls):
        start = time.perf_counter()
        conn.request("POST", f"/api/call/{CALL}", body=b"[]", headers=headers)
        res = conn.getresponse()
        body = res.read()
        took = (time.perf_counter() - start) * 1000
        if res.status != 200:
            sys.exit(f"bench: {CALL} answered {res.status}: {body!r}")
        if i >= WARM_UP:
            times.append(took)
    if conn.sock is not sock:
        sys.exit("bench: the connection was not kept alive")
    report("serve", times)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
        self.session = ""

    def __call__(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        self.conn.request(method, path, body=data, headers={"Content-Type": "application/json"})
        res = self.conn.getresponse()
        value = json.loads(res.read() or b"null")
        if res.status != 200:
            raise RuntimeError(f"{method} {path}: {value}")
        return value["value"]

    def run(self, script, args):
        return self("POST", f"/session/{self.session}/execute/async", {"script": script, "args": args})


# Calls one after another from the page, each awaited as the page's bridge client does. The page's clock
# may be coarse (1 ms or so), so calls are timed in groups and each group's mean is one sample.
PAGE_LOOP = """
const [name, warmUp, groups, perGroup, done] = arguments;
const bridge = window.webkit.messageHandlers.bridge;
const message = JSON.stringify({ name, args: [] });
(async () => {
  for (let i = 0; i < warmUp; ++i) await bridge.postMessage(message);
  const samples = [];
  for (let g = 0; g < groups; ++g) {
    const start = performance.now();
    for (let i = 0; i < perGroup; ++i) await bridge.postMessage(message);
    samples.push((performance.now() - start) / perGroup);
  }
  done(samples);
})().catch((e) => done("error " + e));
"""


def window(fixdesk, calls):
    port = free_port()
    env = dict(os.environ, GSETTINGS_BACKEND="memory", WEBKIT_DISABLE_DMABUF_RENDERER="1")
    driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wd = Driver(port)
    try:
        for _ in range(200):  # the driver says nothing when it listens: ask, for at most 10 s
            try:
                wd("GET", "/status")
                break
            except OSError:
                wd.conn.close()
                time.sleep(0.05)
        else:
            sys.exit("bench: WebKitWebDriver did not start")
        caps = {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": fixdesk, "args": ["--automation"]}}}
        wd.session = wd("POST", "/session", {"capabilities": caps})["sessionId"]
        wd("POST", f"/session/{wd.session}/timeouts", {"implicit": 10_000, "script": 300_000})
        wd("POST", f"/session/{wd.session}/element", {"using": "css selector", "value": "header"})
        per_group = 20
        samples = wd.run(PAGE_LOOP, [CALL, WARM_UP, max(1, calls // per_group), per_group])
        if not isinstance(samples, list):
            sys.exit(f"bench: the page's loop failed: {samples}")
        report("window", samples)
    finally:
        if wd.session:
            try:
                wd("DELETE", f"/session/{wd.session}")
            except (OSError, RuntimeError):
                pass
        driver.terminate()
        driver.wait()


if __name__ == "__main__":
    if sys.argv[1:2] == ["serve"]:
        serve(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1:2] == ["window"]:
        window(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
