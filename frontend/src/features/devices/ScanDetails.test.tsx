import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { createQueryClient, keys } from "@/lib/queries";
import { renderScreen } from "./test-screen";

const report = {
  state: "done",
  networks: [],
  announced: ["10.84.1.23"],
  unanswered: [{ address: "10.84.1.23", outcome: "silent" }],
  sweepOnly: null,
  summary: ["10.84.0.0/24 on eth0: 253 of 253 addresses probed: 2 appliances, 0 something else, 0 refused, 251 did not answer in time; multicast DNS usable."],
  causes: ["Another subnet: the appliance at 10.84.1.23 announced itself by multicast DNS, but that address is outside this PC's networks (10.84.0.0/24)."],
};

async function shown(handlers: Record<string, (...args: unknown[]) => unknown> = {}) {
  const client = createQueryClient();
  client.setQueryDefaults(keys.scanReport, { retry: false });
  const fake = renderScreen({ ListDevices: () => [], ScanReport: () => report, ...handlers }, client);
  await screen.findByText("No devices found");
  return fake;
}

const link = () => screen.queryByRole("button", { name: "Nothing missing? Scan details" });

describe("scan details", () => {
  it("is offered beside the scan control only once a scan has ended, and not while one runs", async () => {
    const { emit } = await shown();
    expect(link()).toBeNull();
    act(() => emit("scan:started"));
    expect(link()).toBeNull();
    act(() => emit("scan:done", 0));
    expect(link()).toBeInTheDocument();
    act(() => emit("scan:started"));
    expect(link()).toBeNull();
  });

  it("reads the report when opened and shows what was searched and the likely causes", async () => {
    const { emit, callsOf } = await shown();
    act(() => emit("scan:started"));
    act(() => emit("scan:done", 0));
    expect(callsOf("ScanReport")).toHaveLength(0);
    await userEvent.click(link()!);
    const dialog = await screen.findByRole("dialog", { name: "Scan details" });
    expect(await within(dialog).findByText(report.summary[0]!)).toBeInTheDocument();
    expect(within(dialog).getByText("Why an appliance may be missing")).toBeInTheDocument();
    expect(within(dialog).getByText(report.causes[0]!)).toBeInTheDocument();
    expect(callsOf("ScanReport")).toHaveLength(1);
  });

  it("shows a failed read by its message", async () => {
    const { emit } = await shown({ ScanReport: () => Promise.reject(new Error("core gone")) });
    act(() => emit("scan:done", 0));
    await userEvent.click(link()!);
    expect(await screen.findByText("core gone")).toBeInTheDocument();
  });
});
