// What other parts of the page use of the service-mode feature.
export { useServiceMode } from "./context";
export { ServiceModeProvider } from "./ServiceModeProvider";
