export { AdminPasswordNotice } from "./AdminPasswordNotice";
export { SettingsDialog } from "./SettingsDialog";
