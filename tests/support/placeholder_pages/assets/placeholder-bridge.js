// Command calls of the placeholder pages.
const shell = window.__WIM_DAX_SHELL__;

// One call over the test bridge's WebSocket: the hello with the token, then the call.
function callOverSocket(cmd, args) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(shell.url);
    socket.onopen = () =>
      socket.send(JSON.stringify({ type: "hello", token: shell.token, label: shell.label }));
    socket.onmessage = ({ data }) => {
      const message = JSON.parse(data);
      if (message.type === "ready") {
        socket.send(JSON.stringify({ type: "invoke", id: 1, cmd, args }));
      } else if (message.type === "result" && message.id === 1) {
        resolve(message);
        socket.close();
      }
    };
    socket.onclose = ({ code }) => reject(new Error(`the bridge closed with ${code}`));
  });
}

// One call over the transport the start object names.
export function call(cmd, args) {
  if (shell?.bridge === "websocket") {
    return callOverSocket(cmd, args);
  }
  const bridge = window.webkit?.messageHandlers?.bridge;
  if (!bridge) {
    return Promise.reject(new Error("this view has no command bridge"));
  }
  return bridge.postMessage({ cmd, args });
}
