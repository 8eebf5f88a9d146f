import { createContext, useContext } from "react";

export interface ServiceMode {
  unlocked: boolean;
  lock: () => void;
  // Opens the unlock prompt with an empty field.
  promptUnlock: () => void;
}

export const ServiceModeContext = createContext<ServiceMode | null>(null);

export function useServiceMode(): ServiceMode {
  const mode = useContext(ServiceModeContext);
  if (!mode) throw new Error("useServiceMode outside ServiceModeProvider");
  return mode;
}
