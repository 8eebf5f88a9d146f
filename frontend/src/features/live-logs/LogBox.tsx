import { ArrowDownToLineIcon } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import type { DrawnLine } from "./log-buffer";

// Within this many pixels of the bottom counts as at the bottom.
const bottomSlack = 8;

const Line = memo(function Line({ text }: { text: string }) {
  return <div className="whitespace-pre-wrap [overflow-wrap:anywhere]">{text}</div>;
});

// Follows the newest line while the user stays at the bottom; scrolling up stops that until the
// user comes back down or asks for the newest line. Paused, the box stays where it is.
export function LogBox({ lines, paused }: { lines: DrawnLine[]; paused: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);
  useEffect(() => {
    if (!paused) setFollowing(true);
  }, [paused]);
  useLayoutEffect(() => {
    const el = box.current;
    if (el && following && !paused) el.scrollTop = el.scrollHeight;
  }, [lines, following, paused]);
  const onScroll = () => {
    const el = box.current;
    if (!el || paused) return;
    setFollowing(el.scrollHeight - el.scrollTop - el.clientHeight <= bottomSlack);
  };
  return (
    <div className="relative">
      <div
        ref={box}
        role="log"
        onScroll={onScroll}
        className="h-[60vh] overflow-y-auto rounded-lg border border-border bg-black/90 p-3 font-mono text-xs text-[#7bf1a8]"
      >
        {lines.length === 0 ? (
          <p className="text-muted-foreground">Waiting for logs…</p>
        ) : (
          lines.map((line) => <Line key={line.seq} text={line.text} />)
        )}
      </div>
      {!following && !paused && (
        <Button variant="outline" size="sm" className="absolute right-5 bottom-3" onClick={() => setFollowing(true)}>
          <ArrowDownToLineIcon />
          Newest lines
        </Button>
      )}
    </div>
  );
}
