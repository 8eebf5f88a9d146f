// A stand-in for `fixdesk --serve` that speaks exactly what the page uses of browser mode: the page's
// files, POST /api/call/<name> with "Authorization: Bearer <token>", and the event stream
// GET /api/events?token=<token> (Server-Sent Events, "event: <name>" and "data: <JSON list of the
// payload items>"). Its scan announces a fixed set of devices at a set pace, as the real scan task does:
// the registry is emptied, "scan:started", then per device an Upsert followed by "scan:device-found"
// with the record, then "scan:done" with the count. ListDevices answers the registry sorted by device
// key. Listens on 127.0.0.1 only.

import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8", ".png": "image/png" };

const models = ["Velorin V1", "Velorin V1", "Velorin Hub 2", "Velorin V2 Pro"];
const releases = [
  ["4.2.0-3-x", "master"],
  ["4.2.0-3-x", "master"],
  ["4.1.7-12-g8a2c", "master"],
  ["4.3.0-rc2", "rc"],
];

// The display form the core computes: on the main branch the text before the first dash.
function displayVersion(version, branch) {
  const dash = version.indexOf("-");
  return branch === "master" && dash > 0 ? version.slice(0, dash) : version;
}

const hex = (n) => n.toString(16).padStart(2, "0");

// Records as a probe produces them (never connected, no agent version yet). Serials are shuffled
// against the order of discovery, so each new record lands somewhere inside the sorted list; a few
// appliances have a Wi-Fi address besides the wired one, a few are busy.
export function makeDevices(count) {
  const serials = Array.from({ length: count }, (_, i) => 100_000 + i * 7);
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  for (let i = serials.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [serials[i], serials[j]] = [serials[j], serials[i]];
  }
  return serials.map((serial, i) => {
    const [softwareVersion, branch] = releases[i % releases.length];
    const wifi = i % 5 === 0;
    const net = 16 + Math.floor(i / 250);
    const host = (i % 250) + 2;
    return {
      serial: `SN-${serial}`,
      model: models[Math.floor(i / 3) % models.length],
      addresses: wifi ? [`10.77.${net}.${host}`, `10.78.${net}.${host}`] : [`10.77.${net}.${host}`],
      macs: wifi ? [`02:fd:00:00:${hex(net)}:${hex(host)}`, `02:fd:01:00:${hex(net)}:${hex(host)}`] : [`02:fd:00:00:${hex(net)}:${hex(host)}`],
      version: "",
      branch,
      versionError: "",
      softwareVersion,
      softwareVersionDisplay: displayVersion(softwareVersion, branch),
      condition: i % 23 === 0 ? "busy" : "online_idle",
      connected: false,
    };
  });
}

const keyOf = (d) => d.serial || d.addresses[0] || "";

// dist: the page's build; scan: { devices, leadMs, intervalMs } — the first announcement leadMs after
// "scan:started", then one every intervalMs (0: all at once). Due announcements go out in one write,
// as the real stream sends whatever is queued in one chunk.
export function startFakeCore({ dist, token, scan }) {
  const registry = new Map();
  const streams = new Set();
  let held = []; // until the first stream opens, as the real hub holds them
  let timer;
  const stats = { listCalls: 0 };
  let scanning = false;

  const send = (items) => {
    const text = items.map(([name, payload]) => `event: ${name}\ndata: ${JSON.stringify(payload)}\n\n`).join("");
    if (streams.size === 0) held.push(text);
    for (const res of streams) res.write(text);
  };

  const runScan = () => {
    clearTimeout(timer);
    registry.clear();
    stats.listCalls = 0;
    scanning = true;
    const started = performance.now();
    send([["scan:started", []]]);
    let next = 0;
    const tick = () => {
      const due =
        scan.intervalMs > 0 ? Math.floor((performance.now() - started - scan.leadMs) / scan.intervalMs) + 1 : scan.devices.length;
      const items = [];
      for (; next < Math.min(due, scan.devices.length); next++) {
        const d = scan.devices[next];
        registry.set(keyOf(d), d);
        items.push(["scan:device-found", [d]]);
      }
      if (next === scan.devices.length) {
        items.push(["scan:done", [registry.size]]);
        scanning = false;
      }
      if (items.length) send(items);
      if (scanning) timer = setTimeout(tick, Math.max(1, scan.intervalMs));
    };
    timer = setTimeout(tick, scan.leadMs);
  };

  const cancelScan = () => {
    if (!scanning) return;
    clearTimeout(timer);
    scanning = false;
    send([["scan:done", [registry.size]]]);
  };

  const calls = {
    ListDevices: () => [...registry.values()].sort((a, b) => (keyOf(a) < keyOf(b) ? -1 : keyOf(a) > keyOf(b) ? 1 : 0)),
    StartScan: () => (runScan(), null),
    CancelScan: () => (cancelScan(), null),
    // What the real program answers in a network without appliances.
    AutoConnect: () => ({ error: "host unreachable" }),
    ReadSettings: () => ({
      adminUser: "velorinadmin",
      hostName: "velorin",
      adminPasswordPlace: "secretStore",
      adminPasswordWhere: "the desktop's secret store",
    }),
  };

  const reply = (res, status, body) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(body));
  };

  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname.startsWith("/api/")) {
      const given = url.pathname === "/api/events" ? url.searchParams.get("token") : (req.headers.authorization ?? "").replace(/^Bearer /, "");
      if (given !== token) return reply(res, 401, { error: "missing or wrong token" });
    }
    if (req.method === "POST" && url.pathname.startsWith("/api/call/")) {
      const name = decodeURIComponent(url.pathname.slice("/api/call/".length));
      req.resume();
      req.on("end", () => {
        const call = calls[name];
        if (!call) return reply(res, 400, { error: `unknown operation ${name}` });
        if (name === "ListDevices") stats.listCalls++;
        const result = call();
        if (result && typeof result === "object" && "error" in result) return reply(res, 422, result);
        reply(res, 200, result);
      });
      return;
    }
    if (url.pathname === "/api/events") {
      res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store" });
      res.flushHeaders();
      streams.add(res);
      for (const text of held) res.write(text);
      held = [];
      req.on("close", () => streams.delete(res));
      return;
    }
    // Everything else is a file of the page; unknown paths outside /assets/ get the index page.
    let path = normalize(url.pathname === "/" ? "/index.html" : url.pathname);
    let body;
    try {
      body = readFileSync(join(dist, path));
    } catch {
      if (path.startsWith("/assets/") || path.startsWith("/api/")) return reply(res, 404, { error: "not found" });
      path = "/index.html";
      body = readFileSync(join(dist, path));
    }
    res.writeHead(200, { "Content-Type": types[extname(path)] ?? "application/octet-stream", "Cache-Control": "no-cache" });
    res.end(body);
  });

  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        port: server.address().port,
        stats,
        close: () => {
          clearTimeout(timer);
          for (const res of streams) res.destroy();
          server.closeAllConnections();
          server.close();
        },
      });
    });
  });
}
