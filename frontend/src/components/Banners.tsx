import { useMemo, useState } from "react";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { LiveRegion } from "./LiveRegion";

export interface BannerSetters {
  setError: (text: string) => void;
  setInfo: (text: string) => void;
}

// A view's one error banner text and one info banner text, shared by all of its actions.
export function useBanners(): { error: string; info: string } & BannerSetters {
  const [error, setError] = useState("");
  const [info, setInfo] = useState("");
  return useMemo(() => ({ error, info, setError, setInfo }), [error, info]);
}

// The error banner as a destructive alert and the info banner as a default one, each only while
// its text is not empty. They tell how an action ended: the error at once, the news politely.
export function Banners({ error, info }: { error: string; info: string }) {
  return (
    <>
      <LiveRegion role="alert">
        {error && (
          <Alert variant="destructive" data-testid="error-banner">
            <AlertTitle className="font-normal">{error}</AlertTitle>
          </Alert>
        )}
      </LiveRegion>
      <LiveRegion role="status">
        {info && (
          <Alert data-testid="info-banner">
            <AlertTitle className="font-normal">{info}</AlertTitle>
          </Alert>
        )}
      </LiveRegion>
    </>
  );
}
