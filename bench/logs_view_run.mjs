// Runs inside the bed's PC namespace (bench/logs-view.sh starts it): the live logs view of the real
// program's page in Debian's headless chromium follows appliance 1's journal, which writes 200 lines
// a second for STEADY_S seconds and then BURST lines within one second (the simulator's journal
// writes at a rate, so a burst is a rate of BURST lines a second held for one second).
//
// Frames come from Chromium's own timeline (a trace of the renderer's animation frames). Figures: the longest
// and the 95th percentile frame while steady and during the burst and the 5 s after it; the page's
// JavaScript heap after a garbage collection when the 5000-line cap is first reached, at the end
// of the steady phase and after the burst (frames right after those collections are left out).
//
// Usage: node logs_view_run.mjs FIXDESK STEADY_S BURST

import { writeFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { lan, openServicePage } from "./service_page.mjs";

const [program, steadyArg, burstArg] = process.argv.slice(2);
const steadyS = Number(steadyArg ?? 60);
const burst = Number(burstArg ?? 20000);
const cap = 5000;
const rate = (perSecond) => lan("ctl", "1", JSON.stringify({ journal_rate: perSecond }));

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : 0;
}

// Chromium's own animation frames of the busiest renderer (from a frame's first task to the end of
// its rendering, as the Long Animation Frames API counts them), with the user-timing marks.
function framesOf(trace) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const perPid = new Map();
  for (const e of events) if (e.name === "AnimationFrame" && e.ph === "b") perPid.set(e.pid, (perPid.get(e.pid) ?? 0) + 1);
  const pid = [...perPid].sort((a, b) => b[1] - a[1])[0]?.[0];
  const begun = new Map();
  const frames = [];
  for (const e of events.filter((x) => x.pid === pid && x.name === "AnimationFrame").sort((a, b) => a.ts - b.ts)) {
    const id = e.id2?.local ?? e.id;
    if (e.ph === "b") begun.set(id, e.ts);
    else if (e.ph === "e" && begun.has(id)) {
      frames.push({ ts: begun.get(id), ms: (e.ts - begun.get(id)) / 1000 });
      begun.delete(id);
    }
  }
  const marks = {};
  for (const e of events) if (e.cat?.includes("blink.user_timing") && !(e.name in marks)) marks[e.name] = e.ts;
  return { frames, marks };
}

async function main() {
  rate(200);
  const { browser, page, close } = await openServicePage(program);
  try {
    const cdp = await page.context().newCDPSession(page);
    // A garbage collection, then the heap in MB; its frames are marked to be left out.
    const heap = async (name) => {
      await page.evaluate((n) => performance.mark(`gc-${n}`), name);
      await cdp.send("HeapProfiler.collectGarbage");
      const { usedSize } = await cdp.send("Runtime.getHeapUsage");
      await delay(200);
      await page.evaluate((n) => performance.mark(`gc-done-${n}`), name);
      return usedSize / 1e6;
    };
    const count = async () => Number(/(\d+) lines/.exec(await page.getByText(/^\d+ lines/).innerText())?.[1] ?? 0);
    await browser.startTracing(page, {
      categories: ["devtools.timeline", "disabled-by-default-devtools.timeline.frame", "toplevel", "blink.user_timing"],
    });
    await page.getByRole("tab", { name: "Logs" }).click();
    await page.evaluate(() => performance.mark("steady"));
    const steadyEnd = Date.now() + steadyS * 1000;
    const heaps = {};
    while (Date.now() < steadyEnd) {
      if (heaps.cap === undefined && (await count()) >= cap) heaps.cap = await heap("cap");
      await delay(500);
    }
    heaps.steady = await heap("steady");
    await page.evaluate(() => performance.mark("burst"));
    rate(burst);
    await delay(1000);
    rate(200);
    await delay(5000);
    await page.evaluate(() => performance.mark("burst-end"));
    const trace = await browser.stopTracing();
    if (process.env.FIXDESK_BENCH_TRACE) writeFileSync(process.env.FIXDESK_BENCH_TRACE, trace);
    heaps.burst = await heap("burst");

    const { frames, marks } = framesOf(trace);
    const excluded = (ts) =>
      ["cap", "steady"].some((n) => marks[`gc-${n}`] !== undefined && ts >= marks[`gc-${n}`] && ts <= marks[`gc-done-${n}`]);
    const between = (from, to) => frames.filter((f) => f.ts >= from && f.ts < to && !excluded(f.ts)).map((f) => f.ms);
    const steady = between(marks.steady, marks.burst);
    const bursty = between(marks.burst, marks["burst-end"]);
    const fmt = (v) => v.toFixed(1);
    console.log(`frames: steady ${steady.length}, burst ${bursty.length}; lines shown at the end ${await count()}`);
    console.log(`steady: p95 ${fmt(percentile(steady, 95))} ms, max ${fmt(Math.max(0, ...steady))} ms; ` +
      `burst: p95 ${fmt(percentile(bursty, 95))} ms, max ${fmt(Math.max(0, ...bursty))} ms`);
    console.log(`heap: at the cap ${fmt(heaps.cap ?? NaN)} MB, end of steady ${fmt(heaps.steady)} MB, after the burst ${fmt(heaps.burst)} MB`);
    console.log(`steady_p95_frame_ms=${fmt(percentile(steady, 95))} burst_p95_frame_ms=${fmt(percentile(bursty, 95))} ` +
      `heap_growth_after_cap_mb=${fmt(heaps.burst - (heaps.cap ?? heaps.steady))}`);
    console.log(`steady_max_frame_ms=${fmt(Math.max(0, ...steady))} burst_max_frame_ms=${fmt(Math.max(0, ...bursty))}`);
  } finally {
    await close();
    rate(1);
  }
}

await main();
