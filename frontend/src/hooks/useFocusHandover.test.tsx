import { act, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { useFocusHandover } from "./useFocusHandover";

let flip: () => void = () => {};

// Two different controls take turns in the region, as the request form and the access card do.
function Swapping() {
  const [on, setOn] = useState(false);
  flip = () => setOn((v) => !v);
  const region = useFocusHandover<HTMLDivElement>(on);
  return (
    <>
      <div ref={region}>
        {on ? (
          <button key="revoke" data-focus-successor>
            Revoke
          </button>
        ) : (
          <button key="request" data-focus-successor>
            Request
          </button>
        )}
      </div>
      <button>Elsewhere</button>
    </>
  );
}

describe("focus handover", () => {
  it("moves the focus to the control that replaced the focused one", () => {
    render(<Swapping />);
    screen.getByRole("button", { name: "Request" }).focus();
    act(() => flip());
    expect(screen.getByRole("button", { name: "Revoke" })).toHaveFocus();
    act(() => flip());
    expect(screen.getByRole("button", { name: "Request" })).toHaveFocus();
  });

  it("moves the focus on also when the engine tells of the removal while the control is still there", () => {
    render(<Swapping />);
    const request = screen.getByRole("button", { name: "Request" });
    request.focus();
    act(() => {
      // As chromium and the window's engine do when a focused control is removed.
      request.dispatchEvent(new FocusEvent("focusout", { bubbles: true, relatedTarget: null }));
      flip();
    });
    expect(screen.getByRole("button", { name: "Revoke" })).toHaveFocus();
  });

  it.each([
    ["another control", () => screen.getByRole("button", { name: "Elsewhere" }).focus()],
    ["nothing, by the user's own move", () => screen.getByRole("button", { name: "Request" }).blur()],
  ])("leaves the focus alone when it has gone to %s", async (_, move) => {
    render(<Swapping />);
    screen.getByRole("button", { name: "Request" }).focus();
    move();
    await Promise.resolve();
    const before = document.activeElement;
    act(() => flip());
    expect(document.activeElement).toBe(before);
  });
});
