// What the device page uses of the terminal feature.
export { TerminalView } from "./TerminalView";
