const pill = document.getElementById("pill");
const levels = document.getElementById("levels");
const text = document.getElementById("text");
const bars = Array.from({ length: 5 }, () => levels.appendChild(document.createElement("span")));

function showLevels(values) {
  bars.forEach((bar, i) => {
    const value = Number(values?.[i] ?? 0) || 0;
    bar.style.height = `${Math.max(2, Math.min(14, value * 14))}px`;
  });
}

window.addEventListener("wim-dax-event", ({ detail: { event, payload } }) => {
  if (event === "show-overlay") {
    pill.dataset.state = payload.state;
    pill.dataset.style = payload.style;
    text.textContent = payload.state === "recording" ? "" : payload.state;
    pill.classList.add("shown");
  } else if (event === "hide-overlay") {
    pill.classList.remove("shown");
    text.textContent = "";
  } else if (event === "mic-level") {
    showLevels(payload);
  } else if (event === "partial-transcription") {
    text.textContent = payload;
  }
});
showLevels([]);

// The shell puts the window in place once the shown pill has been painted.
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
window.__WIM_DAX_OVERLAY_DRAWN__ = async () => {
  while (!pill.classList.contains("shown")) await nextFrame();
  await nextFrame();
  await nextFrame();
  return true;
};
