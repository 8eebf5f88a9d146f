import { useCallback, useState } from "react";
import { remember, remembered } from "@/lib/storage";

// One of a few choices, remembered across starts under key; what was remembered and is no longer a
// choice gives way to the fallback.
export function useRememberedChoice<T extends string>(
  key: string,
  choices: readonly T[],
  fallback: T,
): [T, (choice: T) => void] {
  const [choice, setChoice] = useState<T>(() => {
    const saved = remembered(key);
    return (choices as readonly string[]).includes(saved ?? "") ? (saved as T) : fallback;
  });
  // The same function on every render: a list's toolbar is not drawn again with each new device.
  const choose = useCallback(
    (next: T) => {
      setChoice(next);
      remember(key, next);
    },
    [key],
  );
  return [choice, choose];
}
