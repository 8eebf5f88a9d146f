import { ArrowDownToLineIcon } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import type { DrawnLines } from "./log-buffer";

// Within this many pixels of the bottom counts as at the bottom.
const bottomSlack = 8;

// Lines are drawn in blocks of consecutive running numbers: a new chunk redraws the last block and
// the first (when the cap drops lines), not all 5000 lines.
const blockSize = 100;

// A block: drawn.places[from] up to, not including, drawn.places[to].
interface BlockRange {
  from: number;
  to: number;
}

function blocksOf({ state, places }: DrawnLines): BlockRange[] {
  const blocks: BlockRange[] = [];
  const blockOf = (i: number) => Math.floor((state.firstSeq + (places[i] ?? 0)) / blockSize);
  for (let from = 0, to = 1; from < places.length; to++) {
    if (to === places.length || blockOf(to) !== blockOf(from)) {
      blocks.push({ from, to });
      from = to;
    }
  }
  return blocks;
}

interface BlockProps {
  drawn: DrawnLines;
  range: BlockRange;
}

// A running number always stands for the same text, so under the same filter the ends and the
// length say it all.
const seqAt = ({ state, places }: DrawnLines, i: number) => state.firstSeq + (places[i] ?? 0);
const sameLines = (a: BlockProps, b: BlockProps) =>
  a.drawn.filter === b.drawn.filter &&
  a.range.to - a.range.from === b.range.to - b.range.from &&
  seqAt(a.drawn, a.range.from) === seqAt(b.drawn, b.range.from) &&
  seqAt(a.drawn, a.range.to - 1) === seqAt(b.drawn, b.range.to - 1);

const Block = memo(function Block({ drawn: { state, places }, range }: BlockProps) {
  const rows = [];
  for (let i = range.from; i < range.to; i++) {
    const place = places[i] ?? 0;
    rows.push(
      <div key={state.firstSeq + place} className="whitespace-pre-wrap [overflow-wrap:anywhere]">
        {state.lines[place]}
      </div>,
    );
  }
  // The browser skips laying out and painting the blocks out of sight.
  return <div className="[contain-intrinsic-size:auto_1600px] [content-visibility:auto]">{rows}</div>;
}, sameLines);

// Follows the newest line while the user stays at the bottom; scrolling up stops that until the
// user comes back down or asks for the newest line. Paused, the box stays where it is.
export function LogBox({ drawn, paused }: { drawn: DrawnLines; paused: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [following, setFollowing] = useState(true);
  useEffect(() => {
    if (!paused) setFollowing(true);
  }, [paused]);
  useLayoutEffect(() => {
    const el = box.current;
    if (el && following && !paused) el.scrollTop = el.scrollHeight;
  }, [drawn, following, paused]);
  const onScroll = () => {
    const el = box.current;
    if (!el || paused) return;
    const atBottom = el.scrollHeight - el.scrollTop - el.clientHeight <= bottomSlack;
    // Our own scroll to the bottom comes here every frame; it changes nothing.
    if (atBottom !== following) setFollowing(atBottom);
  };
  return (
    <div className="relative">
      <div
        ref={box}
        // A log, but not read out line by line: a journal comes too fast to listen to. The keyboard
        // scrolls it once it has the focus.
        role="log"
        aria-live="off"
        aria-label="Journal"
        tabIndex={0}
        onScroll={onScroll}
        className="h-[60vh] overflow-y-auto rounded-lg border border-border bg-log p-3 font-mono text-xs text-log-foreground"
      >
        {drawn.places.length === 0 ? (
          <p className="text-muted-foreground">Waiting for logs…</p>
        ) : (
          blocksOf(drawn).map((range) => (
            <Block key={Math.floor(seqAt(drawn, range.from) / blockSize)} drawn={drawn} range={range} />
          ))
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
