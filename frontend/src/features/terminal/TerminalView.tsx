import { TriangleAlertIcon } from "lucide-react";
import { useEffect, useRef } from "react";
import type { Bridge } from "@/bridge/client";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { Alert, AlertDescription } from "@/components/ui/alert";
import { useLiveSession } from "@/hooks/useLiveSession";
import { base64FromBytes, binaryBytes, bytesFromBase64, utf8Bytes } from "./base64";
import { clipboardKeys } from "./clipboard-keys";
import { orderedWriter } from "./ordered-writer";
import { createTerminal, fitTerminal, terminalBackground, writeOpenFailure } from "./terminal-widget";

type Widget = ReturnType<typeof createTerminal>;

// Output to the widget as bytes (it keeps a character that two chunks split), input to the device
// as UTF-8 in the order typed; nothing is echoed here. Output that arrives while the widget is still
// parsing goes in with its next write: under a flood it takes large pieces, not thousands of small ones.
function attachSession(bridge: Bridge, id: string, { term }: Widget): () => void {
  void bridge.ResizeTerminal(id, term.cols, term.rows);
  const show = orderedWriter((bytes) => new Promise<void>((parsed) => term.write(bytes, parsed)));
  const offData = bridge.subscribe(events.termData(id), (first) =>
    show(bytesFromBase64(typeof first === "string" ? first : "")),
  );
  const write = orderedWriter((bytes) => bridge.WriteTerminal(id, base64FromBytes(bytes)));
  const typed = term.onData((text) => write(utf8Bytes(text)));
  const binary = term.onBinary((data) => write(binaryBytes(data)));
  return () => {
    offData();
    typed.dispose();
    binary.dispose();
  };
}

// A shell on the device for as long as the view is shown.
export function TerminalView({ deviceKey }: { deviceKey: string }) {
  const bridge = useBridge();
  const box = useRef<HTMLDivElement>(null);
  const widget = useRef<Widget | undefined>(undefined);
  const sessionId = useRef<string | undefined>(undefined);

  useEffect(() => {
    const w = createTerminal();
    widget.current = w;
    if (box.current) w.term.open(box.current);
    fitTerminal(w.fit);
    w.term.attachCustomKeyEventHandler(clipboardKeys(w.term, navigator.clipboard));
    // After the click that chose the tab has moved the focus to the tab.
    const focusing = setTimeout(() => w.term.focus(), 0);
    // Only the window's size changes refit: the box is a share of the window's height.
    const onResize = () => {
      fitTerminal(w.fit);
      if (sessionId.current !== undefined) void bridge.ResizeTerminal(sessionId.current, w.term.cols, w.term.rows);
    };
    window.addEventListener("resize", onResize);
    return () => {
      clearTimeout(focusing);
      window.removeEventListener("resize", onResize);
      widget.current = undefined;
      w.term.dispose();
    };
  }, [bridge]);

  useLiveSession(deviceKey, {
    open: () => bridge.OpenTerminal(deviceKey),
    close: (id) => void bridge.CloseTerminal(id),
    attach: (id) => {
      const w = widget.current;
      if (!w) return () => undefined;
      sessionId.current = id;
      const detach = attachSession(bridge, id, w);
      return () => {
        sessionId.current = undefined;
        detach();
      };
    },
    failed: () => {
      if (widget.current) writeOpenFailure(widget.current.term);
    },
  });

  return (
    <div className="mt-2 flex flex-col gap-2">
      <Alert>
        <TriangleAlertIcon />
        <AlertDescription>
          Commands run on the live device with the connected user's privileges. Act deliberately.
        </AlertDescription>
      </Alert>
      <div className="h-[58vh] w-full rounded-lg border border-border p-2" style={{ background: terminalBackground }}>
        <div ref={box} className="h-full w-full" data-testid="terminal" />
      </div>
    </div>
  );
}
