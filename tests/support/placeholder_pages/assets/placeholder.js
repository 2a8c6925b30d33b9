import { call } from "/assets/placeholder-bridge.js";

const answer = document.getElementById("bridge-answer");

function show(status, text) {
  answer.dataset.status = status;
  answer.textContent = text;
}

async function checkBridge() {
  try {
    const reply = await call("get_app_settings", {});
    if (reply.status === "ok") {
      show("ok", `get_app_settings answered with ${Object.keys(reply.data ?? {}).length} settings`);
    } else {
      show("error", `get_app_settings failed: ${reply.error}`);
    }
  } catch (error) {
    show("error", `get_app_settings failed: ${error.message}`);
  }
}

checkBridge();
