import { useState } from "react";
import { remember, remembered } from "@/lib/storage";

const storageKey = "fixdesk.terminal.screenReader";

// Whether the widget keeps a text copy of its screen for screen readers; off at first, as it costs
// time on every output, and remembered once chosen.
export function useScreenReaderMode(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(() => remembered(storageKey) === "on");
  const choose = (next: boolean) => {
    remember(storageKey, next ? "on" : "off");
    setOn(next);
  };
  return [on, choose];
}
