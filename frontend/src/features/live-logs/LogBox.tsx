import { ArrowDownToLineIcon } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import type { DrawnLine } from "./log-buffer";

// Within this many pixels of the bottom counts as at the bottom.
const bottomSlack = 8;

// Lines are drawn in blocks of consecutive running numbers: a new chunk redraws the last block and
// the first (when the cap drops lines), not all 5000 lines.
const blockSize = 100;

function blocksOf(lines: DrawnLine[]): DrawnLine[][] {
  const blocks: DrawnLine[][] = [];
  let current: DrawnLine[] = [];
  for (const line of lines) {
    const first = current[0];
    if (first && Math.floor(first.seq / blockSize) !== Math.floor(line.seq / blockSize)) {
      blocks.push(current);
      current = [];
    }
    current.push(line);
  }
  if (current.length > 0) blocks.push(current);
  return blocks;
}

// A running number always stands for the same text, so the ends and the length say it all.
const sameLines = (a: DrawnLine[], b: DrawnLine[]) =>
  a.length === b.length && a[0]?.seq === b[0]?.seq && a[a.length - 1]?.seq === b[b.length - 1]?.seq;

const Block = memo(
  function Block({ lines }: { lines: DrawnLine[] }) {
    return (
      <div>
        {lines.map((line) => (
          <div key={line.seq} className="whitespace-pre-wrap [overflow-wrap:anywhere]">
            {line.text}
          </div>
        ))}
      </div>
    );
  },
  (a, b) => sameLines(a.lines, b.lines),
);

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
          blocksOf(lines).map((block) => <Block key={Math.floor((block[0]?.seq ?? 0) / blockSize)} lines={block} />)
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
