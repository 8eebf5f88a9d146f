import { type RefObject, useCallback, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { DrawnLines } from "./line-filter";

// Every line is one text line high (leading-4): a long line scrolls sideways rather than wrapping,
// so where a line is follows from its place alone and nothing needs measuring.
const lineHeight = 16;
// Space above the first line and below the last, as the box's sides have (p-3).
const padding = 12;
// Within this many pixels of the bottom counts as at the bottom.
const bottomSlack = 8;
// Lines drawn beyond each edge of the box, so that a quick scroll shows text rather than nothing.
const overscan = 10;

// The line at the top of the box and how far into it the box is scrolled: what stays in sight while
// the user reads above the newest lines, as the cap drops lines or the filter changes.
interface Anchor {
  seq: number;
  offset: number;
}

export interface LinesInSight {
  contentHeight: number;
  // The drawn lines from place first up to, not including, last.
  first: number;
  last: number;
  offsetOf: (place: number) => number;
  following: boolean;
  follow: () => void;
  onScroll: () => void;
}

const clamp = (value: number, max: number) => Math.max(0, Math.min(max, value));
const offsetOf = (place: number) => padding + place * lineHeight;

// Which drawn lines a scrolled box shows. It follows the newest line while the user stays at the
// bottom; scrolling up stops that until the user comes back down or calls follow().
export function useLinesInSight(box: RefObject<HTMLDivElement | null>, drawn: DrawnLines): LinesInSight {
  const [height, setHeight] = useState(0);
  const [following, setFollowing] = useState(true);
  const [anchor, setAnchor] = useState<Anchor>({ seq: 0, offset: 0 });
  const contentHeight = drawn.count * lineHeight + 2 * padding;
  const top = following
    ? Math.max(0, contentHeight - height)
    : offsetOf(drawn.placeOf(anchor.seq)) + anchor.offset;
  const first = clamp(Math.floor((top - padding) / lineHeight) - overscan, drawn.count);
  const last = clamp(Math.ceil((top + height - padding) / lineHeight) + overscan, drawn.count);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setHeight(el.clientHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [box]);

  // The box grows from its bottom (a reversed column) and counts its scroll up from there, as a
  // negative number: while following, new lines push the older ones up without a scroll, which would
  // have the browser lay the page out in the middle of drawing every frame. Read above the newest
  // lines, the line in sight is held in place.
  const wasFollowing = useRef(following);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    if (!following) el.scrollTop = top - (contentHeight - height);
    else if (!wasFollowing.current) el.scrollTop = 0;
    wasFollowing.current = following;
  }, [box, following, top, contentHeight, height]);

  const follow = useCallback(() => setFollowing(true), []);
  const onScroll = () => {
    const el = box.current;
    if (!el) return;
    const atBottom = -el.scrollTop <= bottomSlack;
    if (atBottom && following) return;
    const scrolled = contentHeight - el.clientHeight + el.scrollTop;
    const place = clamp(Math.floor((scrolled - padding) / lineHeight), drawn.count - 1);
    const next = { seq: drawn.seqAt(place), offset: scrolled - offsetOf(place) };
    // Drawn at once: the frame's new lines must not be drawn at the place the user just left.
    flushSync(() => {
      setFollowing(atBottom);
      setAnchor((prev) => (prev.seq === next.seq && prev.offset === next.offset ? prev : next));
    });
  };

  return {
    contentHeight,
    first,
    last,
    offsetOf,
    following,
    follow,
    onScroll,
  };
}
