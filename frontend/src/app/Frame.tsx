import { Link, Outlet } from "@tanstack/react-router";
import logo from "@/assets/logo.png";
import { Rediscovery } from "@/features/network";
import { useOperationEvents } from "@/features/operations";

export function Frame() {
  useOperationEvents();
  return (
    <div className="min-h-screen">
      <header className="w-full bg-header text-white">
        <div className="mx-auto flex max-w-[72rem] items-center px-6 py-[14px]">
          <Link to="/" className="flex shrink-0">
            <img src={logo} alt="Velorin" className="h-6 w-auto" />
          </Link>
          <span aria-hidden className="mx-3 h-6 w-px bg-[rgba(255,255,255,0.2)]" />
          <span className="text-sm text-[rgba(255,255,255,0.7)]">Fixdesk</span>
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
