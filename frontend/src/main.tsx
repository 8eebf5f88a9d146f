import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "@/app/App";
import { createAppRouter } from "@/app/router";
import { connectBridge } from "@/bridge/connect";
import { createQueryClient } from "@/lib/queries";
import "./index.css";

// The bridge first: browser mode takes its token out of the address before the router reads it.
const bridge = connectBridge();
const root = document.getElementById("root");
if (!root) throw new Error("no #root in index.html");
createRoot(root).render(
  <StrictMode>
    <App bridge={bridge} queryClient={createQueryClient()} router={createAppRouter()} />
  </StrictMode>,
);
