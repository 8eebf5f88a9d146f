import { rmSync } from "node:fs";
import { afterAll, beforeAll, describe, it } from "vitest";
import { applianceUserEnv, lan, lanScript, net, savedState } from "./bed";
import { tempDir } from "./fixdesk";
import { keyboardRound, quickRecovery, type KeyboardDriver } from "./keyboard-flow";
import { openWindow, type WindowSession } from "./webdriver";

// The keyboard-only round in the real window under Xvfb inside the test bed's PC namespace.
// Appliance 1 is recovered (its address kept); its timings are put back.
const appliance = "1";

// WebDriver's codes for the keys the round uses; a letter stands for itself.
const keyCodes: Record<string, string> = {
  Tab: "\uE004",
  Enter: "\uE007",
  Escape: "\uE00C",
  ArrowRight: "\uE014",
  Shift: "\uE008",
  Control: "\uE009",
};

function windowDriver(win: WindowSession): KeyboardDriver {
  return {
    press: async (chord) => {
      const keys = chord.split("+").map((k) => keyCodes[k] ?? k);
      const actions = [
        ...keys.map((value) => ({ type: "keyDown", value })),
        ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
      ];
      await win.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    },
    type: async (text) => {
      const active = Object.values(await win.wd<Record<string, string>>("GET", "/element/active"))[0];
      await win.wd("POST", `/element/${active}/value`, { text });
    },
    run: (body) => win.run(body),
  };
}

const dirs: string[] = [];
let saved = "";
let win: WindowSession;

describe.skipIf(!net || !lanScript)("the window by keyboard alone", () => {
  beforeAll(async () => {
    saved = savedState(appliance);
    lan("ctl", appliance, quickRecovery);
    const config = tempDir("config");
    dirs.push(config);
    win = await openWindow(applianceUserEnv(config));
  });

  afterAll(async () => {
    await win?.close();
    if (saved) lan("ctl", appliance, saved);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("goes from the list to a recovery, the live logs and the terminal and out again", async () => {
    await keyboardRound(windowDriver(win), `SN-000${appliance}`);
  }, 180_000);
});
