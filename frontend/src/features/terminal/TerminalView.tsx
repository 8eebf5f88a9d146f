import { RotateCwIcon, SearchIcon, TriangleAlertIcon } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import type { Bridge } from "@/bridge/client";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { Alert, AlertDescription } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { useLiveSession } from "@/hooks/useLiveSession";
import { useRememberedChoice } from "@/hooks/useRememberedChoice";
import { useTheme } from "@/hooks/useTheme";
import { base64FromBytes, binaryBytes, bytesFromBase64, utf8Bytes } from "./base64";
import { clipboardKeys } from "./clipboard-keys";
import { drawingAtOnce } from "./draw-at-once";
import { leaveHint, withLeaveKey } from "./leave-key";
import { orderedWriter } from "./ordered-writer";
import { sessionInput, type SessionInput } from "./session-input";
import { sizeSender } from "./size-sender";
import { createTerminal, fitTerminal, terminalTheme, writeOpenFailure } from "./terminal-widget";
import { TerminalSearch } from "./TerminalSearch";
import { useScreenReaderMode } from "./useScreenReaderMode";
import { defaultFontSize, fontSizes, viewKeysHint, withViewKeys, zoomed, type FontSize } from "./view-keys";

type Widget = ReturnType<typeof createTerminal> & { input: SessionInput; resize: ReturnType<typeof sizeSender> };

const pageTheme = () => terminalTheme(getComputedStyle(document.documentElement));

const endedText = "The shell on the device has ended. Open the Terminal tab again for a new one.";
const reconnectingLine = "\r\n\x1b[2m[reconnecting: a new shell on the device]\x1b[0m\r\n";

// Output to the widget as bytes (it keeps a character that two chunks split), input to the device
// as UTF-8 in the order typed; nothing is echoed here. Output that arrives while the widget is still
// parsing goes in with its next write: under a flood it takes large pieces, not thousands of small ones.
function attachSession(bridge: Bridge, id: string, { term, input, resize }: Widget, onEnded: () => void): () => void {
  resize(id, term.cols, term.rows);
  const drawNow = drawingAtOnce(term);
  const show = orderedWriter(
    (bytes) =>
      new Promise<void>((parsed) =>
        term.write(bytes, () => {
          drawNow(bytes.length);
          parsed();
        }),
      ),
  );
  const offData = bridge.subscribe(events.termData(id), (first) =>
    show(bytesFromBase64(typeof first === "string" ? first : "")),
  );
  const offExit = bridge.subscribe(events.termExit(id), () => {
    term.options.disableStdin = true;
    onEnded();
  });
  input.start(id);
  return () => {
    input.stop();
    offData();
    offExit();
  };
}

// A shell on the device for as long as the view is shown.
export function TerminalView({ deviceKey }: { deviceKey: string }) {
  const bridge = useBridge();
  const hintId = useId();
  const readerId = useId();
  const frame = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const widget = useRef<Widget | undefined>(undefined);
  const sessionId = useRef<string | undefined>(undefined);
  const [ended, setEnded] = useState(false);
  // A session that ended or could not be opened: a new one can be asked for.
  const [over, setOver] = useState(false);
  const [generation, setGeneration] = useState(0);
  const [searching, setSearching] = useState(false);
  const [fontSize, setFontSize] = useRememberedChoice<FontSize>("fixdesk.terminalFontSize", fontSizes, defaultFontSize);
  const zoom = useRef((step: 1 | -1 | 0) => setFontSize(zoomed(fontSize, step)));
  useEffect(() => {
    zoom.current = (step) => setFontSize(zoomed(fontSize, step));
  });
  const initialFontSize = useRef(Number(fontSize));

  useEffect(() => {
    const w = {
      ...createTerminal(pageTheme(), initialFontSize.current),
      input: sessionInput((id, bytes) => bridge.WriteTerminal(id, base64FromBytes(bytes))),
      resize: sizeSender((id, cols, rows) => bridge.ResizeTerminal(id, cols, rows)),
    };
    widget.current = w;
    if (box.current) w.term.open(box.current);
    // The keyboard comes in through the frame (Enter), not by tabbing straight into the widget.
    w.term.textarea?.setAttribute("tabindex", "-1");
    fitTerminal(w.fit);
    w.term.onData((text) => w.input.type(utf8Bytes(text)));
    w.term.onBinary((data) => w.input.type(binaryBytes(data)));
    w.term.attachCustomKeyEventHandler(
      withLeaveKey(
        withViewKeys(clipboardKeys(w.term, navigator.clipboard), {
          zoom: (step) => zoom.current(step),
          search: () => setSearching(true),
        }),
        () => frame.current?.focus(),
      ),
    );
    // The tab was chosen by a click or Enter (arrowing only moves between tabs): after that has
    // moved the focus to the tab, the terminal takes it.
    const focusing = setTimeout(() => w.term.focus(), 0);
    // Only the window's size changes refit: the box is a share of the window's height.
    const onResize = () => {
      fitTerminal(w.fit);
      if (sessionId.current !== undefined) w.resize(sessionId.current, w.term.cols, w.term.rows);
    };
    window.addEventListener("resize", onResize);
    return () => {
      clearTimeout(focusing);
      window.removeEventListener("resize", onResize);
      widget.current = undefined;
      w.term.dispose();
    };
  }, [bridge]);

  // The theme's class is on the page before this runs (the theme sets it in a layout effect).
  const { theme } = useTheme();
  useEffect(() => {
    if (widget.current) widget.current.term.options.theme = pageTheme();
  }, [theme]);
  useEffect(() => {
    const w = widget.current;
    if (!w || w.term.options.fontSize === Number(fontSize)) return;
    w.term.options.fontSize = Number(fontSize);
    fitTerminal(w.fit);
    if (sessionId.current !== undefined) w.resize(sessionId.current, w.term.cols, w.term.rows);
  }, [fontSize, bridge]);
  const [readerMode, setReaderMode] = useScreenReaderMode();
  useEffect(() => {
    if (widget.current) widget.current.term.options.screenReaderMode = readerMode;
  }, [readerMode]);

  useLiveSession(deviceKey, {
    open: () => bridge.OpenTerminal(deviceKey),
    close: (id) => void bridge.CloseTerminal(id),
    attach: (id) => {
      const w = widget.current;
      if (!w) return () => undefined;
      sessionId.current = id;
      const detach = attachSession(bridge, id, w, () => {
        setEnded(true);
        setOver(true);
      });
      return () => {
        sessionId.current = undefined;
        detach();
      };
    },
    failed: () => {
      const w = widget.current;
      if (w) {
        writeOpenFailure(w.term);
        w.term.options.disableStdin = true;
        w.input.drop();
      }
      setOver(true);
    },
  }, generation);

  // The old scroll-back stays above the new shell.
  const reconnect = () => {
    const w = widget.current;
    if (!w) return;
    setEnded(false);
    setOver(false);
    w.term.options.disableStdin = false;
    w.term.write(reconnectingLine);
    setGeneration((g) => g + 1);
    w.term.focus();
  };

  return (
    <div className="mt-2 flex flex-col gap-2">
      <Alert>
        <TriangleAlertIcon />
        <AlertDescription>
          Commands run on the live device with the connected user's privileges. Act deliberately.
        </AlertDescription>
      </Alert>
      <div className="flex flex-wrap items-center justify-between gap-2">
        <p id={hintId} className="text-xs text-muted-foreground">
          {`${leaveHint} ${viewKeysHint}`}
        </p>
        <div className="flex items-center gap-2">
          <Button variant="outline" size="sm" aria-keyshortcuts="Control+Shift+F" onClick={() => setSearching(true)}>
            <SearchIcon />
            Search
          </Button>
          <Switch id={readerId} checked={readerMode} onCheckedChange={setReaderMode} />
          <Label htmlFor={readerId}>Screen reader mode</Label>
        </div>
      </div>
      {searching && widget.current && (
        <TerminalSearch
          search={widget.current.search}
          onClose={() => {
            setSearching(false);
            widget.current?.term.focus();
          }}
        />
      )}
      <div
        ref={frame}
        role="group"
        aria-label="Terminal"
        aria-describedby={hintId}
        tabIndex={0}
        onKeyDown={(e) => {
          if (e.key !== "Enter" || e.target !== frame.current) return;
          e.preventDefault();
          widget.current?.term.focus();
        }}
        // The widget takes the keyboard through a hidden field: the frame shows where it went.
        className="h-[58vh] w-full rounded-lg border border-border bg-(--terminal-background) p-2 focus-within:outline-2 focus-within:outline-offset-2 focus-within:outline-ring"
      >
        <div ref={box} className="h-full w-full" data-testid="terminal" />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <p role="status" className="text-sm font-medium">
          {ended ? endedText : ""}
        </p>
        {over && (
          <Button variant="outline" size="sm" onClick={reconnect}>
            <RotateCwIcon />
            Reconnect
          </Button>
        )}
      </div>
    </div>
  );
}
