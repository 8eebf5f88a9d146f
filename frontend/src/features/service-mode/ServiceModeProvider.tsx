import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useBridge } from "@/bridge/context";
import { ServiceModeContext, type ServiceMode } from "./context";
import { isServiceChord } from "./key-chord";
import { UnlockPrompt } from "./UnlockPrompt";

// Held in memory only: a reload or a restart locks again.
export function ServiceModeProvider({ children }: { children: ReactNode }) {
  const bridge = useBridge();
  const [unlocked, setUnlocked] = useState(false);
  const [open, setOpen] = useState(false);
  const [password, setPassword] = useState("");
  const [showError, setShowError] = useState(false);
  const unlockedRef = useRef(unlocked);
  unlockedRef.current = unlocked;
  // The check under way, if any: only its answer counts. Each opening and closing of the prompt
  // drops it, and so does a submit of other text.
  const checks = useRef(0);
  const checking = useRef<{ id: number; text: string } | null>(null);
  const typed = useRef(password);
  typed.current = password;

  const lock = useCallback(() => setUnlocked(false), []);
  const promptUnlock = useCallback(() => {
    checking.current = null;
    setPassword("");
    setShowError(false);
    setOpen(true);
  }, []);
  const close = () => {
    checking.current = null;
    setOpen(false);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isServiceChord(e)) return;
      e.preventDefault();
      // Holding the chord would otherwise lock and unlock by turns, or keep emptying the field.
      if (e.repeat) return;
      if (unlockedRef.current) setUnlocked(false);
      else promptUnlock();
    };
    // Capture phase, so that a focused text field neither swallows the chord nor types the H.
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [promptUnlock]);

  const submit = () => {
    const attempt = password;
    if (checking.current?.text === attempt) return;
    const id = ++checks.current;
    checking.current = { id, text: attempt };
    const current = () => checking.current?.id === id;
    bridge.CheckPassword(attempt).then(
      (ok) => {
        if (!current()) return;
        checking.current = null;
        if (ok) {
          close();
          setUnlocked(true);
        } else if (typed.current === attempt) {
          // Otherwise the user has typed on since and the answer is about text no longer there.
          setShowError(true);
          setPassword("");
        }
      },
      // A failed check changes nothing and says nothing.
      () => {
        if (current()) checking.current = null;
      },
    );
  };

  const mode = useMemo<ServiceMode>(() => ({ unlocked, lock, promptUnlock }), [unlocked, lock, promptUnlock]);

  return (
    <ServiceModeContext.Provider value={mode}>
      {children}
      <UnlockPrompt
        open={open}
        password={password}
        showError={showError}
        onPasswordChange={(next) => {
          setPassword(next);
          setShowError(false);
        }}
        onSubmit={submit}
        onClose={close}
      />
    </ServiceModeContext.Provider>
  );
}
