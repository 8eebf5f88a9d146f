import type { RefObject } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";

export interface SessionToDelete {
  id: string;
  // The session that holds the device now: deleting it revokes its access first.
  current: boolean;
}

interface Props {
  session: SessionToDelete | undefined;
  onCancel: () => void;
  onDelete: (id: string) => void;
  // Where the focus goes when the session's row can no longer take it back.
  returnTo: RefObject<HTMLElement | null>;
}

// A deleted session is gone from the device's audit history for good: asked once more.
export function DeleteSessionDialog({ session, onCancel, onDelete, returnTo }: Props) {
  return (
    <Dialog open={session !== undefined} onOpenChange={(open) => !open && onCancel()}>
      {session && (
        <DialogContent fallbackFocus={() => [returnTo.current]}>
          <DialogHeader>
            <DialogTitle>{session.current ? "Revoke and delete this session?" : "Delete this session?"}</DialogTitle>
            <DialogDescription>
              {`Session ${session.id} is removed from the device's support history; this cannot be undone.${
                session.current ? " Its access is revoked first: a connected engineer is cut off." : ""
              }`}
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="ghost" onClick={onCancel}>
              Cancel
            </Button>
            <Button variant="destructive" onClick={() => onDelete(session.id)}>
              {session.current ? "Revoke and delete" : "Delete session"}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
