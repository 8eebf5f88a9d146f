import { EventHandlers, type Transport } from "./transport";

// Browser mode: calls as POST /api/call/<name>, events as Server-Sent Events.
export function httpTransport(token: string, makeEventSource = (url: string) => new EventSource(url)): Transport {
  const listeners = new EventHandlers();
  let source: EventSource | undefined;

  return {
    async call(name, args) {
      const res = await fetch(`/api/call/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify(args),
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
      source ??= makeEventSource(`/api/events?token=${encodeURIComponent(token)}`);
      const { first, remove } = listeners.add(name, handler);
      if (first) {
        source.addEventListener(name, (e) => {
          listeners.dispatch(name, JSON.parse((e as MessageEvent<string>).data) as unknown[]);
        });
      }
      return remove;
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
