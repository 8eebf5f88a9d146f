export type SendSize = (id: string, cols: number, rows: number) => Promise<unknown>;

// Sizes go to the core one at a time, the newest last: parallel calls may reach it in any order (each
// its own request in browser mode, its own worker in the window), and the shell must end at the
// widget's last size. A size the core already has is not sent again.
export function sizeSender(send: SendSize): (id: string, cols: number, rows: number) => void {
  let busy = false;
  let wanted: [string, number, number] | undefined;
  let known = "";
  const next = () => {
    const size = wanted;
    wanted = undefined;
    if (!size || size.join() === known) {
      busy = false;
      return;
    }
    known = size.join();
    void send(...size)
      .catch(() => (known = ""))
      .then(next);
  };
  return (id, cols, rows) => {
    wanted = [id, cols, rows];
    if (busy) return;
    busy = true;
    next();
  };
}
