const answer = document.getElementById("bridge-answer");
const bridge = window.webkit?.messageHandlers?.bridge;

function show(status, text) {
  answer.dataset.status = status;
  answer.textContent = text;
}

async function checkBridge() {
  if (!bridge) {
    show("error", "this view has no command bridge");
    return;
  }
  try {
    const reply = await bridge.postMessage({ cmd: "get_app_settings", args: {} });
    if (reply.status === "ok") {
      show("ok", `get_app_settings answered with ${Object.keys(reply.data ?? {}).length} settings`);
    } else {
      show("error", `get_app_settings failed: ${reply.error}`);
    }
  } catch (error) {
    show("error", `get_app_settings failed: ${error}`);
  }
}

checkBridge();
