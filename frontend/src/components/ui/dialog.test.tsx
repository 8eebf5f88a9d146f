import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { describe, expect, it } from "vitest";
import { PageHeading } from "@/components/PageHeading";
import { Button } from "./button";
import { Dialog, DialogContent, DialogTitle } from "./dialog";

// A dialog opened by the page's state, as most of the page's are: no trigger of its own.
function Page({ goneOnClose = false, fallback = false }: { goneOnClose?: boolean; fallback?: boolean }) {
  const [open, setOpen] = useState(false);
  const [gone, setGone] = useState(false);
  const other = useRef<HTMLButtonElement>(null);
  return (
    <>
      <PageHeading>Devices</PageHeading>
      {!gone && <Button onClick={() => setOpen(true)}>Reboot</Button>}
      <Button ref={other}>Elsewhere</Button>
      <Dialog
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          if (!next && goneOnClose) setGone(true);
        }}
      >
        <DialogContent aria-describedby={undefined} fallbackFocus={fallback ? () => [other.current] : undefined}>
          <DialogTitle>Reboot device</DialogTitle>
        </DialogContent>
      </Dialog>
    </>
  );
}

async function openAndClose(props: Parameters<typeof Page>[0]) {
  const user = userEvent.setup();
  render(<Page {...props} />);
  screen.getByRole("button", { name: "Reboot" }).focus();
  await user.keyboard("{Enter}");
  expect(screen.getByRole("dialog", { name: "Reboot device" })).toBeInTheDocument();
  await user.keyboard("{Escape}");
  expect(screen.queryByRole("dialog")).toBeNull();
}

describe("dialog", () => {
  it("gives the focus back to the control that opened it", async () => {
    await openAndClose({});
    await waitFor(() => expect(screen.getByRole("button", { name: "Reboot" })).toHaveFocus());
  });

  it("gives it to the caller's fallback when that control has gone", async () => {
    await openAndClose({ goneOnClose: true, fallback: true });
    await waitFor(() => expect(screen.getByRole("button", { name: "Elsewhere" })).toHaveFocus());
  });

  it("gives it to the screen's heading when nothing else can take it", async () => {
    await openAndClose({ goneOnClose: true });
    await waitFor(() => expect(screen.getByRole("heading", { name: "Devices" })).toHaveFocus());
  });
});
