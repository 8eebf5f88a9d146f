import { createMemoryHistory } from "@tanstack/react-router";
import { act, render, screen } from "@testing-library/react";
import { App } from "@/app/App";
import { createAppRouter } from "@/app/router";
import type { Device, OperationState } from "@/bridge/types";
import { createQueryClient } from "@/lib/queries";
import { fakeBridge } from "./fake-bridge";
import { aDevice, anOperation, someSettings } from "./records";

export { aDevice, anOperation, someSettings };

// The whole page (frame, service mode, router) at a device's route over a fake bridge. The list
// answers with whatever `state.devices` holds when it is read, the operation with
// `state.operation` (an empty one unless told), as the core would after its events.
export function renderPage(
  options: {
    devices?: Device[];
    operation?: OperationState;
    handlers?: Record<string, (...args: unknown[]) => unknown>;
    path?: string;
  } = {},
) {
  const state: { devices: Device[]; operation: OperationState | undefined } = {
    devices: options.devices ?? [aDevice()],
    operation: options.operation,
  };
  const fake = fakeBridge({
    ListDevices: () => state.devices,
    OperationState: (key) => state.operation ?? anOperation({ key: key as string }),
    CheckPassword: (password) => password === "letmein",
    ReadSettings: () => someSettings(),
    ...options.handlers,
  });
  const queryClient = createQueryClient();
  const router = createAppRouter(createMemoryHistory({ initialEntries: [options.path ?? "/device/VF-1001"] }));
  render(<App bridge={fake.bridge} queryClient={queryClient} router={router} />);
  const callsOf = (name: string) => fake.calls.filter((c) => c.name === name).map((c) => c.args);
  // The cache tells its views on the next turn of the event loop: wait for that.
  const emitIn = (name: string, ...payload: unknown[]) =>
    act(async () => {
      fake.emit(name, ...payload);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  return { ...fake, state, router, queryClient, callsOf, emitIn };
}

// Ctrl+Shift+H and the right password, as a service engineer does it.
export async function unlockServiceMode(user: { keyboard: (keys: string) => Promise<void>; type: (el: Element, text: string) => Promise<void> }) {
  await user.keyboard("{Control>}{Shift>}H{/Shift}{/Control}");
  await user.type(screen.getByLabelText("Password", { selector: "input" }), "letmein{Enter}");
}
