import { Link, Outlet } from "@tanstack/react-router";
import logo from "@/assets/logo.png";
import { Rediscovery } from "@/features/network";
import { useOperationEvents } from "@/features/operations";
import { SettingsDialog } from "@/features/settings";
import { useReadAgainAfterLostEvents } from "@/hooks/useReadAgainAfterLostEvents";
import { ThemeControl } from "./ThemeControl";
import { useRouteFocus } from "./useRouteFocus";

export function Frame() {
  useOperationEvents();
  useReadAgainAfterLostEvents();
  useRouteFocus();
  return (
    <div className="min-h-screen">
      <header className="w-full bg-header text-header-foreground">
        <div className="mx-auto flex max-w-[72rem] items-center px-6 py-[14px]">
          <Link to="/" className="flex shrink-0">
            <img src={logo} alt="Velorin" className="h-6 w-auto" />
          </Link>
          <span aria-hidden className="mx-3 h-6 w-px bg-header-line" />
          <span className="text-sm text-header-muted">Fixdesk</span>
          <ThemeControl />
          <SettingsDialog />
        </div>
      </header>
      <main className="mx-auto max-w-[72rem] p-6">
        <Rediscovery>
          <Outlet />
        </Rediscovery>
      </main>
    </div>
  );
}
