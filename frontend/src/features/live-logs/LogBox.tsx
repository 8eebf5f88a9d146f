import { ArrowDownToLineIcon } from "lucide-react";
import { memo, useEffect, useRef } from "react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import type { DrawnLines } from "./line-filter";
import { useLinesInSight } from "./useLinesInSight";

// Lines are drawn in blocks of consecutive running numbers, each block one text: a new line redraws
// the newest block only, and a selection in the others stays.
const blockSize = 4;

interface BlockProps {
  drawn: DrawnLines;
  // Places: from up to, not including, to.
  from: number;
  to: number;
}

// A running number always stands for the same text, so under the same filter the ends and the
// length say it all.
const sameLines = (a: BlockProps, b: BlockProps) =>
  a.drawn.filter === b.drawn.filter &&
  a.to - a.from === b.to - b.from &&
  a.drawn.seqAt(a.from) === b.drawn.seqAt(b.from) &&
  a.drawn.seqAt(a.to - 1) === b.drawn.seqAt(b.to - 1);

const Block = memo(function Block({ drawn, from, to }: BlockProps) {
  const lines = [];
  for (let place = from; place < to; place++) lines.push(drawn.state.lines.at(drawn.seqAt(place)));
  return <div className="whitespace-pre">{lines.join("\n")}</div>;
}, sameLines);

// The whole blocks that hold the lines from place first up to, not including, last.
function blocksOf(drawn: DrawnLines, first: number, last: number): BlockProps[] {
  const blocks: BlockProps[] = [];
  const blockOf = (place: number) => Math.floor(drawn.seqAt(place) / blockSize);
  let from = first < last ? drawn.placeOf(blockOf(first) * blockSize) : last;
  while (from < last) {
    const to = Math.min(drawn.count, drawn.placeOf((blockOf(from) + 1) * blockSize));
    blocks.push({ drawn, from, to });
    from = to;
  }
  return blocks;
}

// Draws only the lines in sight, following the newest while the user stays at the bottom. Paused,
// the lines stand still; resuming follows the newest again.
export function LogBox({ drawn, paused }: { drawn: DrawnLines; paused: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const sight = useLinesInSight(box, drawn);
  const { follow } = sight;
  useEffect(() => {
    if (!paused) follow();
  }, [paused, follow]);
  const blocks = blocksOf(drawn, sight.first, sight.last);
  return (
    <div className="relative">
      <div
        ref={box}
        // A log, but not read out line by line: a journal comes too fast to listen to. The keyboard
        // scrolls it once it has the focus. Contained, so that a new line lays out this box alone; the
        // lines in sight are kept in place by useLinesInSight, not by the browser's scroll anchoring.
        // A reversed column: see useLinesInSight.
        role="log"
        aria-live="off"
        aria-label="Journal"
        tabIndex={0}
        onScroll={sight.onScroll}
        className={cn(
          "h-[60vh] overflow-auto rounded-lg [contain:strict] [overflow-anchor:none] border border-border bg-log px-3 font-mono text-xs leading-4 text-log-foreground",
          drawn.count > 0 && "flex flex-col-reverse",
        )}
      >
        {drawn.count === 0 ? (
          <p className="py-3 text-muted-foreground">Waiting for logs…</p>
        ) : (
          // At least the box's height: a few lines stand at its top, not its bottom.
          <div className="relative min-h-full shrink-0" style={{ height: sight.contentHeight }}>
            <div
              className="absolute left-0 min-w-full"
              style={{ transform: `translateY(${sight.offsetOf(blocks[0]?.from ?? 0)}px)` }}
            >
              {blocks.map((block) => (
                <Block key={Math.floor(drawn.seqAt(block.from) / blockSize)} {...block} />
              ))}
            </div>
          </div>
        )}
      </div>
      {!sight.following && !paused && (
        <Button variant="outline" size="sm" className="absolute right-5 bottom-3" onClick={follow}>
          <ArrowDownToLineIcon />
          Newest lines
        </Button>
      )}
    </div>
  );
}
