import type { Terminal } from "@xterm/xterm";

// The widget's drawing of changed rows, which it puts off to the next animation frame.
interface RowDrawing {
  _animationFrame?: number;
  _innerRefresh: () => void;
}

// An echo or a prompt, not a stream.
const smallWriteBytes = 1024;
const frameMs = 16;
// Keys typed quickly echo several times a frame; a stream of small pieces does not draw much more
// often than once a frame.
const drawingsPerFrame = 4;

// The widget draws what it parsed on the next animation frame, and in the window's engine that waits
// for the frame clock: up to a frame more on the echo of every key typed. A small write is drawn as
// soon as it is parsed instead, a few times a frame at most: a stream keeps to its drawing a frame. The
// widget has no public way to draw now, so this reaches into its renderer; the test of this file
// fails when an update of the widget moves it.
export function drawingAtOnce(term: Terminal): (writtenBytes: number) => void {
  let frameStart = Number.NEGATIVE_INFINITY;
  let drawn = 0;
  return (writtenBytes) => {
    const drawing = rowDrawingOf(term);
    if (drawing?._animationFrame === undefined || writtenBytes > smallWriteBytes) return;
    const now = performance.now();
    if (now - frameStart >= frameMs) [frameStart, drawn] = [now, 0];
    if (drawn === drawingsPerFrame) return;
    drawn++;
    cancelAnimationFrame(drawing._animationFrame);
    drawing._innerRefresh();
  };
}

function rowDrawingOf(term: Terminal): RowDrawing | undefined {
  const core = (term as unknown as { _core?: { _renderService?: { _renderDebouncer?: RowDrawing } } })._core;
  return core?._renderService?._renderDebouncer;
}
