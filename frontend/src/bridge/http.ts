import { readEventStream } from "./event-stream";
import { EventHandlers, streamResumed, type Transport } from "./transport";

// As a browser's own event source does after the stream ends or the connection drops.
export const reconnectMs = 3000;

const keepaliveBodyLimit = 4096;

const openEventStream = (url: string) => fetch(url, { headers: { Accept: "text/event-stream" }, cache: "no-store" });

// Browser mode: calls as POST /api/call/<name>, events as Server-Sent Events on one stream, opened
// when the page first listens.
export function httpTransport(token: string, openEvents: (url: string) => Promise<Response> = openEventStream): Transport {
  const listeners = new EventHandlers();
  let following = false;

  const follow = async () => {
    const url = `/api/events?token=${encodeURIComponent(token)}`;
    let opened = 0;
    for (;;) {
      try {
        const res = await openEvents(url);
        // A refused token or a missing stream does not get better by asking again.
        if (!res.ok || !res.body) return;
        if (opened++ > 0) listeners.dispatch(streamResumed, []);
        await readEventStream(res.body, (name, data) => {
          let payload: unknown;
          try {
            payload = JSON.parse(data);
          } catch {
            return;
          }
          listeners.dispatch(name, Array.isArray(payload) ? payload : [payload]);
        });
      } catch {
        // The connection dropped: open it again below.
      }
      await new Promise((resolve) => setTimeout(resolve, reconnectMs));
    }
  };

  return {
    async call(name, args, signal) {
      const request = JSON.stringify(args);
      const res = await fetch(`/api/call/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: request,
        signal,
        // A call made as the page goes away (closing its terminals) must still reach the core; the
        // browser lets such calls carry 64 KiB in all, which a large paste would use up.
        keepalive: request.length <= keepaliveBodyLimit,
      });
      const body = (await res.json().catch(() => null)) as unknown;
      if (res.ok) return body;
      const text =
        body && typeof body === "object" && "error" in body && typeof body.error === "string"
          ? body.error
          : `HTTP ${res.status}`;
      throw new Error(text);
    },
    subscribe(name, handler) {
      if (!following) {
        following = true;
        void follow();
      }
      return listeners.add(name, handler);
    },
  };
}

const tokenKey = "fixdesk.token";

// The token comes in the address's fragment once; it is kept for reloads of this tab only and
// taken out of the address bar.
export function takeToken(): string {
  const match = /(?:^#|&)token=([^&]*)/.exec(window.location.hash);
  if (match?.[1]) {
    const token = decodeURIComponent(match[1]);
    sessionStorage.setItem(tokenKey, token);
    history.replaceState(history.state, "", window.location.pathname + window.location.search);
    return token;
  }
  return sessionStorage.getItem(tokenKey) ?? "";
}
