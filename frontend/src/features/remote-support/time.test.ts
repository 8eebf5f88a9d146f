import { describe, expect, it } from "vitest";
import { accessOf } from "./derive";
import { countdown, endsLine } from "./time";

const now = Date.parse("2026-12-15T22:00:00Z");
const inMs = (ms: number) => new Date(now + ms).toISOString();

describe("remote support time", () => {
  it.each([
    ["", ""],
    [inMs(61_500), "1m 1s"],
    [inMs(59_900), "59s"],
    [inMs(12 * 60_000 + 5_000), "12m 5s"],
    [inMs(0), "expired"],
    [inMs(-5_000), "expired"],
    ["not a time", ""],
  ])("expiry %j counts down as %j", (expiresAt, text) => {
    expect(countdown(expiresAt, now)).toBe(text);
  });

  it("tells the end in the PC's time zone with the whole minutes left", () => {
    expect(endsLine(inMs(58 * 60_000 + 59_000), now, "Europe/Berlin", "en-GB")).toMatch(
      /^Ends at 23:58 local time \(Europe\/Berlin\) — 58 minutes left\.$/,
    );
    expect(endsLine(inMs(61_000), now, "UTC", "en-GB")).toMatch(/— 1 minute left\.$/);
    expect(endsLine(inMs(30_000), now, "UTC", "en-GB")).toMatch(/— less than a minute left\.$/);
    expect(endsLine(inMs(26 * 3600_000), now, "UTC", "en-GB")).toMatch(/^Ends at 17 Dec 2026, 00:00 local time \(UTC\)/);
    expect(endsLine(inMs(-1), now, "UTC", "en-GB")).toBe("");
  });

  it("derives the current session only while access is active", () => {
    const status = { phase: "active", consent_active: true, session_id: "rs-1", expires_at: "", bytes_in: 0, bytes_out: 0 };
    const history = [{ session_id: "rs-1" }] as never[];
    expect(accessOf(status, history)).toEqual({
      active: true,
      engaged: true,
      currentId: "rs-1",
      engagement: "engineer connected",
      listed: true,
    });
    expect(accessOf({ ...status, consent_active: false, phase: "awaiting" }, history)).toMatchObject({
      currentId: "",
      engagement: "awaiting engineer",
      listed: false,
    });
  });
});
