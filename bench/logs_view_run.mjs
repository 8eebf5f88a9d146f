// Runs inside the bed's PC namespace (bench/logs-view.sh starts it): the live logs view of the real
// program's page in Debian's headless chromium follows appliance 1's journal, which writes 200 lines
// a second for STEADY_S seconds and then BURST lines within one second (the simulator's journal
// writes at a rate, so a burst is a rate of BURST lines a second held for one second).
//
// Frames come from Chromium's own timeline (a trace of the renderer's animation frames). Figures: the longest
// and the 95th percentile frame while steady and during the burst and the 5 s after it; the page's
// JavaScript heap after a garbage collection when the 5000-line cap is first reached, at the end
// of the steady phase and after the burst (frames that overlap those collections are left out).
// A frame so counted runs from its first task to the end of its rendering, idle time between them
// included, so at 60 frames a second most are about 16.7 ms whatever the page does; the page's own
// work in each frame (the main thread's tasks within it: scripting, garbage collection, style,
// layout and paint) is printed beside it, as the thread's CPU time in them (*_work_ms) and as their
// wall-clock time (*_work_wall_ms), which also holds the time the renderer waited for a core that
// other programs had: on a shared machine the two part.
//
// Usage: node logs_view_run.mjs FIXDESK STEADY_S BURST

import { writeFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { byRole, lan, openServicePage } from "./service_page.mjs";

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
function framesOf(events) {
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
  const mainThread = events.find((e) => e.pid === pid && e.name === "thread_name" && e.args?.name === "CrRendererMain")?.tid;
  const tasks = events
    .filter((e) => e.pid === pid && e.tid === mainThread && e.ph === "X" && e.name === "ThreadControllerImpl::RunTask")
    .sort((a, b) => a.ts - b.ts);
  // Only the part of a task within the frame counts, so a task that straddles two frames is not
  // counted twice; its CPU time is shared out in the same proportion.
  let next = 0;
  for (const f of frames) {
    const end = f.ts + f.ms * 1000;
    while (next < tasks.length && tasks[next].ts + tasks[next].dur <= f.ts) next++;
    f.work = 0;
    f.wall = 0;
    for (let i = next; i < tasks.length && tasks[i].ts < end; i++) {
      const { ts, dur, tdur } = tasks[i];
      const within = Math.max(0, Math.min(end, ts + dur) - Math.max(f.ts, ts));
      f.wall += within / 1000;
      f.work += dur > 0 ? (within * (tdur ?? dur)) / dur / 1000 : 0;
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
    // A garbage collection, then the heap in MB; its frames are marked to be left out.
    const heap = async (name) => {
      await page.evaluate((n) => performance.mark(`gc-${n}`), name);
      await page.send("HeapProfiler.collectGarbage");
      const { usedSize } = await page.send("Runtime.getHeapUsage");
      await delay(200);
      await page.evaluate((n) => performance.mark(`gc-done-${n}`), name);
      return usedSize / 1e6;
    };
    // Asked twice a second while the view runs: the count is looked for in the whole page once, so
    // that the asking costs the page next to nothing and does not count as its work.
    const count = () =>
      page.evaluate(() => {
        window.__benchCount ??= [...document.querySelectorAll("body *")].find(
          (el) => el.childElementCount === 0 && /^\d+ lines/.test(el.textContent ?? ""),
        );
        return Number(/(\d+) lines/.exec(window.__benchCount?.textContent ?? "")?.[1] ?? 0);
      });
    const trace = [];
    browser.on("Tracing.dataCollected", ({ value }) => trace.push(...value));
    const traced = new Promise((done) => browser.on("Tracing.tracingComplete", done));
    await browser.send("Tracing.start", {
      transferMode: "ReportEvents",
      traceConfig: {
        includedCategories: ["devtools.timeline", "disabled-by-default-devtools.timeline.frame", "toplevel", "blink.user_timing"],
      },
    });
    await page.click(byRole, { role: "tab", name: "Logs" });
    await page.evaluate(() => performance.mark("steady"));
    const steadyEnd = Date.now() + steadyS * 1000;
    const heaps = {};
    while (Date.now() < steadyEnd) {
      if (heaps.cap === undefined && (await count()) >= cap) heaps.cap = await heap("cap");
      await delay(500);
    }
    // The figures are of a view that follows the newest line throughout: say whether it did.
    const following = () =>
      page.evaluate(() => {
        const box = document.querySelector("[role=log]");
        // The box counts its scroll up from the newest line.
        return box !== null && -box.scrollTop <= 8;
      });
    const followed = { steady: await following() };
    heaps.steady = await heap("steady");
    await page.evaluate(() => performance.mark("burst"));
    rate(burst);
    await delay(1000);
    rate(200);
    await delay(5000);
    followed.burst = await following();
    await page.evaluate(() => performance.mark("burst-end"));
    await browser.send("Tracing.end");
    await traced;
    if (process.env.FIXDESK_BENCH_TRACE) writeFileSync(process.env.FIXDESK_BENCH_TRACE, JSON.stringify(trace));
    heaps.burst = await heap("burst");

    const { frames, marks } = framesOf(trace);
    // A frame that overlaps a collection of ours at all is left out (trace times are in µs).
    const excluded = (f) =>
      ["cap", "steady"].some(
        (n) => marks[`gc-${n}`] !== undefined && f.ts <= marks[`gc-done-${n}`] && f.ts + f.ms * 1000 >= marks[`gc-${n}`],
      );
    const between = (from, to) => frames.filter((f) => f.ts >= from && f.ts < to && !excluded(f));
    const steadyFrames = between(marks.steady, marks.burst);
    const burstFrames = between(marks.burst, marks["burst-end"]);
    const steady = steadyFrames.map((f) => f.ms);
    const bursty = burstFrames.map((f) => f.ms);
    const steadyWork = steadyFrames.map((f) => f.work);
    const burstWork = burstFrames.map((f) => f.work);
    const steadyWall = steadyFrames.map((f) => f.wall);
    const burstWall = burstFrames.map((f) => f.wall);
    const fmt = (v) => v.toFixed(1);
    console.log(`frames: steady ${steady.length}, burst ${bursty.length}; lines shown at the end ${await count()}; ` +
      `at the newest line after steady ${followed.steady ? "yes" : "NO"}, after the burst ${followed.burst ? "yes" : "NO"}`);
    console.log(`steady: p95 ${fmt(percentile(steady, 95))} ms, max ${fmt(Math.max(0, ...steady))} ms; ` +
      `burst: p95 ${fmt(percentile(bursty, 95))} ms, max ${fmt(Math.max(0, ...bursty))} ms`);
    console.log(`work in a frame (CPU): steady p95 ${fmt(percentile(steadyWork, 95))} ms, max ${fmt(Math.max(0, ...steadyWork))} ms; ` +
      `burst: p95 ${fmt(percentile(burstWork, 95))} ms, max ${fmt(Math.max(0, ...burstWork))} ms`);
    console.log(`work in a frame (wall clock): steady p95 ${fmt(percentile(steadyWall, 95))} ms, max ${fmt(Math.max(0, ...steadyWall))} ms; ` +
      `burst: p95 ${fmt(percentile(burstWall, 95))} ms, max ${fmt(Math.max(0, ...burstWall))} ms`);
    console.log(`heap: at the cap ${fmt(heaps.cap ?? NaN)} MB, end of steady ${fmt(heaps.steady)} MB, after the burst ${fmt(heaps.burst)} MB`);
    const figures = {
      steady_p95_work_ms: percentile(steadyWork, 95),
      steady_max_work_ms: Math.max(0, ...steadyWork),
      burst_p95_work_ms: percentile(burstWork, 95),
      burst_max_work_ms: Math.max(0, ...burstWork),
      steady_p95_work_wall_ms: percentile(steadyWall, 95),
      steady_max_work_wall_ms: Math.max(0, ...steadyWall),
      burst_p95_work_wall_ms: percentile(burstWall, 95),
      burst_max_work_wall_ms: Math.max(0, ...burstWall),
      steady_p95_frame_ms: percentile(steady, 95),
      steady_max_frame_ms: Math.max(0, ...steady),
      burst_p95_frame_ms: percentile(bursty, 95),
      burst_max_frame_ms: Math.max(0, ...bursty),
      heap_growth_after_cap_mb: heaps.burst - (heaps.cap ?? heaps.steady),
    };
    console.log(Object.entries(figures).map(([name, value]) => `${name}=${fmt(value)}`).join(" "));
  } finally {
    await close();
    rate(1);
  }
}

await main();
