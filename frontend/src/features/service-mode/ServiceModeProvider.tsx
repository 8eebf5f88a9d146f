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

  const lock = useCallback(() => setUnlocked(false), []);
  const promptUnlock = useCallback(() => {
    setPassword("");
    setShowError(false);
    setOpen(true);
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isServiceChord(e)) return;
      e.preventDefault();
      if (unlockedRef.current) setUnlocked(false);
      else promptUnlock();
    };
    // Capture phase, so that a focused text field neither swallows the chord nor types the H.
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [promptUnlock]);

  const submit = () => {
    const attempt = password;
    bridge.CheckPassword(attempt).then(
      (ok) => {
        if (ok) {
          setUnlocked(true);
          setOpen(false);
        } else {
          setShowError(true);
          setPassword("");
        }
      },
      // A failed check changes nothing and says nothing.
      () => {},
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
        onClose={() => setOpen(false)}
      />
    </ServiceModeContext.Provider>
  );
}
