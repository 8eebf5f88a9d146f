// What other parts of the page use of the remote-support feature.
export { RemoteSupportView } from "./RemoteSupportView";
