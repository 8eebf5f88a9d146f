// The device list page in headless chromium (Debian's /usr/bin/chromium, driven by playwright-core from
// frontend/node_modules) against the fake core of page_core.mjs, which announces DEVICES devices during
// the scan that the page starts when the list appears. bench/page.sh builds the page and starts this.
//
// Everything is measured inside the page, on its own clock (performance.now()):
// - event arrival: the page's event stream (a fetch of /api/events) passed to the page through a
//   stream that stamps each event as its bytes go by, before the page's own reader sees them;
// - "drawn": the first task after the frame that follows a change (requestAnimationFrame, then a
//   message posted from it), so style, layout and paint of that frame are included;
// - list changes: a MutationObserver on the list area; reads: the page's fetches of ListDevices, each
//   "settled" once its answer was parsed, handed to the view and the frame after it drawn;
// - list_render_ms: from the last event ("scan:done") until both the last change of the list and the
//   read that started after that event are drawn;
// - max_frame_ms: the longest frame from "scan:started" to that final render, after the Long Animation
//   Frames API: a frame's length is its main-thread work from its first task to the end of its
//   rendering, and the API reports every frame of 50 ms or more (with the scripts in it). When no frame
//   reached 50 ms, the figure is the longest gap between requestAnimationFrame callbacks instead (it
//   steps in vsyncs of 16.7 ms, so 33 means a frame was skipped, not 33 ms of work). The frame is
//   wall time: on a loaded machine it includes time the renderer waited for a core, hence the load
//   figure printed beside it;
// - search_ms: see searchKeystrokes below;
// - reads: the ListDevices calls the fake core answered from "scan:started" until the page settled
//   (reads_in_page counts the page's own fetches as a check).
// FIXDESK_BENCH_VERBOSE=1 also lists each long frame and the size of each answer.
//
// Usage: node page_run.mjs DIST DEVICES INTERVAL_MS LEAD_MS [SCREENSHOT.png]

import { createRequire } from "node:module";
import { availableParallelism, loadavg } from "node:os";
import { makeDevices, startFakeCore } from "./page_core.mjs";

const require = createRequire(new URL("../frontend/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const [dist, devicesArg, intervalArg, leadArg, screenshot] = process.argv.slice(2);
const count = Number(devicesArg);
const token = "bench-page-token";

// Installed before the page's own script: see the header.
function instrument(target) {
  const b = (window.__bench = { target, started: undefined, found: 0, done: undefined, reads: [], loaf: [], raf: [] });
  const afterPaint = (cb) =>
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => cb(performance.now());
      ch.port2.postMessage(0);
    });

  const onEvent = {
    "scan:started": () => (b.started = performance.now()),
    "scan:device-found": () => {
      b.found++;
      b.lastFound = performance.now();
    },
    "scan:done": () => (b.done = performance.now()),
  };
  // Stamps each event as its bytes pass on to the page's reader: never after the page has seen it.
  const watchEvents = () => {
    const decoder = new TextDecoder();
    let text = "";
    return new TransformStream({
      transform(chunk, controller) {
        text += decoder.decode(chunk, { stream: true });
        const lines = text.split("\n");
        text = lines.pop();
        for (const line of lines) if (line.startsWith("event: ")) onEvent[line.slice(7).trim()]?.();
        controller.enqueue(chunk);
      },
    });
  };

  const fetch = window.fetch;
  window.fetch = async (input, init) => {
    if (String(input).includes("/api/events")) {
      const res = await fetch(input, init);
      if (!res.body) return res;
      return new Response(res.body.pipeThrough(watchEvents()), {
        status: res.status,
        statusText: res.statusText,
        headers: res.headers,
      });
    }
    if (!String(input).endsWith("/api/call/ListDevices")) return fetch(input, init);
    const read = { start: performance.now() };
    b.reads.push(read);
    const res = await fetch(input, init);
    const json = res.json.bind(res);
    res.json = async () => {
      const value = await json();
      read.parsed = performance.now();
      read.size = Array.isArray(value) ? value.length : -1;
      // The cache hands the answer on in a timer of its own, queued after this one; the view renders
      // in that timer.
      setTimeout(() => setTimeout(() => afterPaint((t) => (read.settled = t))));
      return value;
    };
    return res;
  };

  // Only the list area is watched for changes, and the document only for which element that area
  // is: an observer of every attribute and text in the page would record each node that a scan adds,
  // inside the very frames being measured.
  let listArea = null;
  const listChanged = () => {
    // One card to each child of the grid: counted without a search of every card's insides.
    const cards = listArea.querySelector("[role=list]")?.childElementCount ?? 0;
    b.cards = cards;
    b.lastChange = performance.now();
    afterPaint((t) => (b.lastChangeDrawn = t));
    if (cards >= target && b.allCards === undefined) {
      b.allCards = -1;
      afterPaint((t) => (b.allCards = t));
    }
  };
  const listObserver = new MutationObserver(listChanged);
  new MutationObserver(() => {
    const found = document.querySelector("main section > div:last-child");
    if (found === listArea) return;
    listObserver.disconnect();
    listArea = found;
    if (!listArea) return;
    listObserver.observe(listArea, { childList: true, subtree: true, characterData: true, attributes: true });
    listChanged();
  }).observe(document, { childList: true, subtree: true });

  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      b.loaf.push({
        start: e.startTime,
        duration: e.duration,
        blocking: e.blockingDuration,
        work: e.scripts.reduce((sum, s) => sum + s.duration, 0),
        render: e.duration - (e.renderStart ? e.renderStart - e.startTime : e.duration),
        layout: e.styleAndLayoutStart ? e.startTime + e.duration - e.styleAndLayoutStart : 0,
        scripts: e.scripts.map((s) => `${s.invokerType}:${s.invoker} ${Math.round(s.duration)}ms`).slice(0, 4),
      });
    }
  }).observe({ type: "long-animation-frame", buffered: true });

  const tick = (t) => {
    b.raf.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

// search_ms: from a keystroke in the search box until the list it filters is drawn, with every device
// listed: "3" after "SN-10" (all devices to about a seventh of them), then Backspace (all of them again);
// the slower of the two counts.
async function searchKeystrokes(page) {
  const search = page.getByRole("searchbox", { name: "Search devices" });
  await search.fill("SN-10");
  const times = [];
  for (const key of ["3", "Backspace"]) {
    await page.evaluate(() => {
      const s = (window.__search = { pressed: 0, drawn: 0 });
      document.querySelector("input[type=search]").addEventListener("keydown", () => (s.pressed = performance.now()), { once: true });
      const changes = new MutationObserver(() => {
        changes.disconnect();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => (s.drawn = performance.now());
          channel.port2.postMessage(0);
        });
      });
      changes.observe(document.querySelector("[role=list]"), { childList: true, subtree: true, attributeFilter: ["hidden"] });
    });
    await search.press(key);
    await page.waitForFunction(() => window.__search.drawn > 0, undefined, { timeout: 10_000 });
    times.push(await page.evaluate(() => window.__search.drawn - window.__search.pressed));
    if (process.env.FIXDESK_BENCH_VERBOSE) {
      const frames = await page.evaluate(() => window.__bench.loaf.filter((e) => e.start + e.duration >= window.__search.pressed));
      for (const e of frames) console.log(`search ${key}: frame ${Math.round(e.duration)} ms, style and layout ${Math.round(e.layout)} ms, scripts ${e.scripts.join(", ")}`);
    }
  }
  return times;
}

const core = await startFakeCore({
  dist,
  token,
  scan: { devices: makeDevices(count), intervalMs: Number(intervalArg), leadMs: Number(leadArg) },
});
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  // The program's window size.
  const page = await browser.newPage({ viewport: { width: 1100, height: 800 } });
  page.on("pageerror", (err) => console.error(`bench: page error: ${err.message}`));
  await page.addInitScript(instrument, count);
  await page.goto(`http://127.0.0.1:${core.port}/#token=${token}`);

  // Settled: the scan is over in the page, every card is there, and the read that started after the
  // last event has been drawn.
  await page.waitForFunction(
    () => {
      const b = window.__bench;
      if (b.done === undefined || b.cards !== b.target || !(b.allCards > 0)) return false;
      const last = b.reads.at(-1);
      return last.start > b.done && last.settled !== undefined;
    },
    undefined,
    { timeout: 120_000, polling: 100 },
  ).catch(async (err) => {
    const b = await page.evaluate(() => {
      const { reads, loaf, raf, ...rest } = window.__bench;
      return { ...rest, reads: reads.length, lastRead: reads.at(-1) };
    });
    throw new Error(`the page never settled: ${JSON.stringify(b)}`, { cause: err });
  });
  // Trailing frames and observer entries.
  await page.waitForTimeout(500);
  const b = await page.evaluate(() => window.__bench);
  if (screenshot) await page.screenshot({ path: screenshot });
  const searchMs = await searchKeystrokes(page);

  const lastRead = b.reads.at(-1);
  const finalDrawn = Math.max(lastRead.settled, b.lastChangeDrawn);
  const inScan = (t) => t >= b.started && t <= finalDrawn;
  const loaf = b.loaf.filter((e) => inScan(e.start) || inScan(e.start + e.duration));
  const raf = b.raf.filter(inScan);
  const gaps = raf.slice(1).map((t, i) => t - raf[i]);
  const longest = loaf.reduce((m, e) => (e.duration > (m?.duration ?? 0) ? e : m), undefined);
  const maxGap = Math.max(0, ...gaps);
  const maxFrame = longest ? longest.duration : maxGap;
  const readsInPage = b.reads.filter((r) => r.start >= b.started).length;

  const round = (x) => Math.round(x);
  console.log(`devices=${count} interval_ms=${intervalArg} lead_ms=${leadArg}`);
  console.log(`announcements_ms=${round(b.done - b.started)}`);
  console.log(`all_cards_ms=${round(b.allCards - b.started)}`);
  console.log(`long_frames=${loaf.length} longest_loaf_ms=${longest ? round(longest.duration) : 0} max_raf_gap_ms=${round(maxGap)}`);
  if (longest) console.log(`longest_frame_scripts=${JSON.stringify(longest.scripts)}`);
  if (process.env.FIXDESK_BENCH_VERBOSE) {
    for (const e of loaf) console.log(`frame at ${round(e.start - b.started)} ms: ${round(e.duration)} ms, rendering ${round(e.render)} ms (style and layout ${round(e.layout)} ms), blocking ${round(e.blocking)} ms, scripts over 5 ms ${round(e.work)} ms: ${e.scripts.join(", ")}`);
    const sizes = b.reads.filter((r) => r.start >= b.started && r.parsed).map((r) => r.size);
    console.log(`read sizes: ${sizes.join(" ")}`);
  }
  console.log(`load_1m=${loadavg()[0].toFixed(1)} cpus=${availableParallelism()}`);
  console.log(`reads_in_page=${readsInPage} reads_completed=${b.reads.filter((r) => r.start >= b.started && r.parsed).length}`);
  console.log(`search_keystrokes_ms=${searchMs.map(round).join(" ")}`);
  console.log(
    `list_render_ms=${round(finalDrawn - b.done)} max_frame_ms=${round(maxFrame)} reads=${core.stats.listCalls} search_ms=${round(Math.max(...searchMs))}`,
  );
} finally {
  await browser.close();
  core.close();
}
