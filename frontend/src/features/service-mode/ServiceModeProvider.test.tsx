import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { BridgeProvider } from "@/bridge/context";
import { fakeBridge } from "@/test/fake-bridge";
import { liveRegionOf } from "@/test/live";
import { useServiceMode } from "./context";
import { ServiceModeProvider } from "./ServiceModeProvider";

const chord = "{Control>}{Shift>}H{/Shift}{/Control}";

function Probe() {
  const { unlocked } = useServiceMode();
  return (
    <>
      <p>{unlocked ? "unlocked" : "locked"}</p>
      <input aria-label="search" />
    </>
  );
}

function setUp(check: (password: unknown) => unknown = (p) => p === "letmein") {
  const fake = fakeBridge({ CheckPassword: check });
  render(
    <BridgeProvider bridge={fake.bridge}>
      <ServiceModeProvider>
        <Probe />
      </ServiceModeProvider>
    </BridgeProvider>,
  );
  return { user: userEvent.setup(), calls: fake.calls };
}

const field = () => screen.getByLabelText("Password", { selector: "input" });
const unlockButton = () => screen.getByRole("button", { name: "Unlock" });

describe("service mode", () => {
  it("opens the prompt on Ctrl+Shift+H, also from a text field, typing nothing there", async () => {
    const { user } = setUp();
    await user.click(screen.getByLabelText("search"));
    await user.keyboard(chord);
    expect(screen.getByRole("dialog", { name: "Password" })).toBeInTheDocument();
    expect(screen.getByLabelText("search")).toHaveValue("");
    expect(field()).toHaveFocus();
    expect(unlockButton()).toBeDisabled();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.getByLabelText("search")).toHaveFocus());
  });

  it("shows the error for a wrong password, empties the field, and hides the error on typing", async () => {
    const { user, calls } = setUp();
    await user.keyboard(chord);
    await user.type(field(), "wrong");
    await user.click(unlockButton());
    expect(liveRegionOf(await screen.findByText("Incorrect password."))).toHaveAttribute("role", "alert");
    expect(field()).toBeInvalid();
    expect(field()).toHaveAccessibleDescription("Incorrect password.");
    expect(field()).toHaveValue("");
    expect(calls).toEqual([{ name: "CheckPassword", args: ["wrong"] }]);
    await user.type(field(), "l");
    expect(screen.queryByText("Incorrect password.")).not.toBeInTheDocument();
  });

  it("submits with Enter even when empty, and the chord clears an open prompt", async () => {
    const { user, calls } = setUp();
    await user.keyboard(chord);
    await user.keyboard("{Enter}");
    expect(await screen.findByText("Incorrect password.")).toBeInTheDocument();
    expect(calls).toEqual([{ name: "CheckPassword", args: [""] }]);
    await user.type(field(), "abc");
    await user.keyboard(chord);
    expect(field()).toHaveValue("");
    expect(screen.queryByText("Incorrect password.")).not.toBeInTheDocument();
  });

  it("unlocks with the right password, and the chord locks again without asking", async () => {
    const { user } = setUp();
    await user.keyboard(chord);
    await user.type(field(), "letmein{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(screen.getByText("unlocked")).toBeInTheDocument();
    await user.keyboard(chord);
    expect(screen.getByText("locked")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("stays locked when the check fails or the prompt is closed", async () => {
    const { user, calls } = setUp(() => Promise.reject(new Error("no answer")));
    await user.keyboard(chord);
    await user.type(field(), "letmein{Enter}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.queryByText("Incorrect password.")).not.toBeInTheDocument();
    expect(field()).toHaveValue("letmein");
    // The failed check is over: the user may try again.
    await user.keyboard("{Enter}");
    await waitFor(() => expect(calls).toHaveLength(2));
    await user.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(screen.getByText("locked")).toBeInTheDocument();
  });

  it("takes a held chord's repeats for nothing, and the key's position for the letter", async () => {
    const { user } = setUp();
    const held = { key: "Р", code: "KeyH", ctrlKey: true, shiftKey: true };
    fireEvent.keyDown(document.body, held);
    await user.type(field(), "abc");
    expect(fireEvent.keyDown(field(), { ...held, repeat: true })).toBe(false);
    expect(field()).toHaveValue("abc");
    await user.type(field(), "{Backspace>3/}letmein{Enter}");
    await waitFor(() => expect(screen.getByText("unlocked")).toBeInTheDocument());
    fireEvent.keyDown(document.body, { ...held, repeat: true });
    expect(screen.getByText("unlocked")).toBeInTheDocument();
  });

  describe("an answer that comes late", () => {
    function deferredCheck() {
      const answers: ((ok: boolean) => void)[] = [];
      const context = setUp(() => new Promise<boolean>((resolve) => answers.push(resolve)));
      const answer = async (index: number, ok: boolean) => {
        await act(async () => answers[index]?.(ok));
      };
      return { ...context, answer };
    }

    it("does not unlock once the prompt was closed", async () => {
      const { user, answer } = deferredCheck();
      await user.keyboard(chord);
      await user.type(field(), "letmein{Enter}");
      await user.click(screen.getByRole("button", { name: "Close" }));
      await answer(0, true);
      expect(screen.getByText("locked")).toBeInTheDocument();
    });

    it.each([true, false])("of %s changes nothing once the prompt was opened again", async (ok) => {
      const { user, answer } = deferredCheck();
      await user.keyboard(chord);
      await user.type(field(), "letmein{Enter}");
      await user.keyboard(chord);
      await user.type(field(), "ne");
      await answer(0, ok);
      expect(field()).toHaveValue("ne");
      expect(screen.queryByText("Incorrect password.")).not.toBeInTheDocument();
      expect(screen.getByText("locked")).toBeInTheDocument();
    });

    it("of false leaves alone what was typed while it was under way", async () => {
      const { user, answer } = deferredCheck();
      await user.keyboard(chord);
      await user.type(field(), "wrong{Enter}");
      await user.type(field(), "!");
      await answer(0, false);
      expect(field()).toHaveValue("wrong!");
      expect(screen.queryByText("Incorrect password.")).not.toBeInTheDocument();
    });

    it("is asked for once however often the user submits while it is under way", async () => {
      const { user, calls, answer } = deferredCheck();
      await user.keyboard(chord);
      await user.type(field(), "wrong{Enter}{Enter}");
      await user.click(unlockButton());
      expect(calls).toHaveLength(1);
      await answer(0, false);
      expect(await screen.findByText("Incorrect password.")).toBeInTheDocument();
      await user.type(field(), "letmein{Enter}");
      expect(calls).toHaveLength(2);
    });

    it("is asked again for text changed since, and only the newest answer counts", async () => {
      const { user, calls, answer } = deferredCheck();
      await user.keyboard(chord);
      await user.type(field(), "wron{Enter}g{Enter}");
      expect(calls.map((c) => c.args)).toEqual([["wron"], ["wrong"]]);
      await answer(1, false);
      expect(await screen.findByText("Incorrect password.")).toBeInTheDocument();
      await user.type(field(), "x");
      await answer(0, true);
      expect(screen.getByText("locked")).toBeInTheDocument();
      expect(field()).toHaveValue("x");
    });
  });
});
