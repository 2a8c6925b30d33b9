/*
 * Rewrites known pieces of Python source in an installed mlx_audio package. A table pairs each
 * file with a patch function; the pass reads the file, lets the function edit the text in memory,
 * and writes it back only when the function reports a change. The functions match literal text, so
 * source that differs from what they expect is left as it is and does not count as an error.
 * Repeat passes rely on either a marker in the inserted text or a replacement that no longer
 * matches the search.
 */
#include "tts/sidecar/mlx_audio_package_patches.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::mlx_audio";

// Every occurrence; true when anything changed.
bool replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search text must not be empty, because an empty one matches at every position and the
    // loop would not end.
    bool changed = false;
    // The search resumes behind the inserted text. The parakeet patch needs this: its replacement
    // begins with the search text itself, and starting again at the same place would match it
    // forever.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        changed = true;
    }
    return changed;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// For messages only, since bytes that are not valid UTF-8 may not survive; files are opened
// through the path itself.
std::string path_text(const fs::path& path) {
    return text::utf8_lossy(path.string());
}

// With the system's calls: a stream reading a folder throws instead of failing.
std::expected<std::string, std::string> read_text(const fs::path& path) {
    // Close-on-exec keeps the descriptor out of programs that another thread may start meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string text;
    char block[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, block, sizeof block);
        // A signal arrived before any byte was read, so nothing is lost by asking again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved first, because closing the descriptor may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(error)));
        }
        // Zero bytes means the end of the file; an empty file therefore gives empty text, not an
        // error.
        if (got == 0) {
            break;
        }
        // A read may return less than a full block, so only the bytes received are appended.
        text.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::expected<void, std::string> write_text(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    file << text;
    // Closing flushes what is still buffered, so an error such as a full disk may show only now;
    // the check below has to come after it.
    file.close();
    if (!file) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

// --- Voxtral: the end-of-sequence ids kept in a private list instead of on the tokenizer.

constexpr std::string_view kVoxtralEosSearch =
    "        model._processor.tokenizer.eos_token_ids = getattr(\n"
    "            model._processor.tokenizer, \"eos_token_ids\", [2, 4, 32000]\n"
    "        )\n";
// Tries the plural attribute, then the singular one, then the fixed list. A single id is wrapped,
// so 2 becomes [2], and other collections are copied into a list. The result goes on the
// processor, and nothing is assigned to the tokenizer. The tokenizer is held in a local name so
// that the later replacement of "self._processor.tokenizer.eos_token_ids" finds nothing in this
// block.
constexpr std::string_view kVoxtralEosBlock =
    "        _wim_dax_tokenizer = model._processor.tokenizer\n"
    "        tokenizer_eos_ids = getattr(_wim_dax_tokenizer, \"eos_token_ids\", None)\n"
    "        if tokenizer_eos_ids is None:\n"
    "            tokenizer_eos_ids = getattr(_wim_dax_tokenizer, \"eos_token_id\", None)\n"
    "        if tokenizer_eos_ids is None:\n"
    "            tokenizer_eos_ids = [2, 4, 32000]\n"
    "        if isinstance(tokenizer_eos_ids, int):\n"
    "            tokenizer_eos_ids = [tokenizer_eos_ids]\n"
    "        else:\n"
    "            tokenizer_eos_ids = list(tokenizer_eos_ids)\n"
    "        model._processor._wim_dax_eos_token_ids = tokenizer_eos_ids\n";

// Four independent replacements, each of which may match or not. Together they move both the
// writing and the reading of the ids to one attribute on the processor, so the attribute's name
// must stay the same in all of them.
bool patch_voxtral(std::string& text, const fs::path& path) {
    bool changed = replace_all(text, kVoxtralEosSearch, kVoxtralEosBlock);
    // The eight leading spaces are part of the search. After patching, the call follows "= " with
    // a single space before it, so a second pass no longer matches.
    changed |= replace_all(text, "        _ensure_eos_token_ids_list(model._processor.tokenizer)",
                           "        model._processor._wim_dax_eos_token_ids = "
                           "_ensure_eos_token_ids_list(model._processor.tokenizer)");
    // Code that read the ids from the tokenizer now reads the list stored by the replacements
    // above.
    changed |= replace_all(text, "self._processor.tokenizer.eos_token_ids",
                           "self._processor._wim_dax_eos_token_ids");
    changed |= replace_all(
        text, "with wired_limit(self, [generation_stream]):", "with wired_limit(self):");
    // Silence has two causes: something was replaced now, or the private attribute's name shows an
    // earlier pass did it. Only a file with neither is logged, and even then the pass goes on.
    if (!changed && !contains(text, "_wim_dax_eos_token_ids")) {
        log::warn(kLogTarget,
                  "Skipping mlx-audio Voxtral tokenizer patch because the expected upstream block "
                  "was not found in '{}'",
                  path_text(path));
    }
    return changed;
}

// --- KugelAudio: the tokenizer comes from the model's own folder.

bool patch_kugelaudio(std::string& text, const fs::path&) {
    // The replacement no longer names qwen_model, so the search text itself serves as the test for
    // an earlier pass.
    return replace_all(text,
                       "AutoTokenizer.from_pretrained(\n"
                       "            qwen_model, trust_remote_code=False\n"
                       "        )",
                       "AutoTokenizer.from_pretrained(\n"
                       "            str(model_path), trust_remote_code=False\n"
                       "        )");
}

// --- SNAC: the codec loads from the folder the renderer names, when it exists.

bool patch_snac(std::string& text, const fs::path&) {
    // The variable's name appears only in the inserted lines as far as this patch is concerned, so
    // finding it means the work is done.
    if (contains(text, "WIM_DAX_MLX_SNAC_24KHZ_DIR")) {
        return false;
    }
    constexpr std::string_view kLine =
        "snac_model = SNAC.from_pretrained(\"mlx-community/snac_24khz\").eval()";
    bool changed = false;
    for (auto at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at)) {
        // With no newline before the match, the statement is on the first line and the line starts
        // at 0.
        const auto line_start =
            text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const auto indent = text.substr(line_start, at - line_start);
        // The text before the match stays in place and indents "import os"; the other inserted
        // lines repeat it through {0}. With four spaces before the statement, all three new
        // statements start at column four, as Python's block structure requires. The "or" makes an
        // empty variable fall back to the repository name just as an unset one does.
        const auto block = fmt::format(
            "import os\n\n{0}_wim_dax_snac_repo = os.environ.get(\"WIM_DAX_MLX_SNAC_24KHZ_DIR\") "
            "or "
            "\"mlx-community/snac_24khz\"\n{0}snac_model = SNAC.from_pretrained(_wim_dax_snac_repo)"
            ".eval()",
            indent);
        text.replace(at, kLine.size(), block);
        // Continues behind the inserted block, so a second occurrence is found at its shifted
        // position.
        at += block.size();
        changed = true;
    }
    return changed;
}

// --- Speech recognition: the "parakeet" model type maps to its own module.

bool patch_parakeet(std::string& text, const fs::path&) {
    // Either quote style counts as present. Without this test each pass would add another entry,
    // because the opening line that is searched for survives the replacement.
    if (contains(text, "\"parakeet\": \"parakeet\"") || contains(text, "'parakeet': 'parakeet'")) {
        return false;
    }
    return replace_all(text, "MODEL_REMAPPING = {\n",
                       "MODEL_REMAPPING = {\n    \"parakeet\": \"parakeet\",\n");
}

// --- KittenTTS: the sine excitation and the pitch track cut to a common length.

bool patch_kitten(std::string& text, const fs::path&) {
    // The inserted min() line doubles as the marker of an earlier pass.
    if (contains(text, "_wim_dax_target_len = min(sine_waves.shape[1], f0.shape[1])")) {
        return false;
    }
    // The cut sits before the UV signal so that the signal is computed from the shortened f0. With
    // 1200 sine frames and 1199 pitch frames, both are cut to 1199 along axis 1; equal lengths are
    // left alone. Whitespace and comments belong to the search text, so a reformatted file does
    // not match.
    return replace_all(text,
                       "        # Generate sine waveforms\n"
                       "        sine_waves = self._f02sine(fn) * self.sine_amp\n"
                       "\n"
                       "        # Generate UV signal\n"
                       "        uv = self._f02uv(f0)",
                       "        # Generate sine waveforms\n"
                       "        sine_waves = self._f02sine(fn) * self.sine_amp\n"
                       "        if sine_waves.shape[1] != f0.shape[1]:\n"
                       "            _wim_dax_target_len = min(sine_waves.shape[1], f0.shape[1])\n"
                       "            sine_waves = sine_waves[:, :_wim_dax_target_len, :]\n"
                       "            f0 = f0[:, :_wim_dax_target_len, :]\n"
                       "\n"
                       "        # Generate UV signal\n"
                       "        uv = self._f02uv(f0)");
}

// --- Server: recognition inline on the request thread, with timings, and a raw PCM route.

constexpr std::string_view kTranscriptionRoute = "@app.post(\"/v1/audio/transcriptions\")";

// The samples go to a private folder under a fixed name: the client's file name never becomes
// part of a path.
constexpr std::string_view kRecognitionBlock = R"PY(_WIM_DAX_PCM_TRANSPORT_VERSION = 1


def _wim_dax_json_safe(value):
    import json as _wim_dax_json

    try:
        return _wim_dax_json.loads(
            _wim_dax_json.dumps(value, default=lambda o: getattr(o, "__dict__", str(o)))
        )
    except Exception:
        return str(value)


def _wim_dax_run_stt_inline(model_name, audio, sample_rate, gen_kwargs, filename):
    import inspect as _wim_dax_inspect
    import shutil as _wim_dax_shutil
    import tempfile as _wim_dax_tempfile
    import time as _wim_dax_time

    del filename  # the client's name never reaches the file system
    started = _wim_dax_time.perf_counter()
    timing = {}
    loaded = getattr(model_provider, "models", {}) or {}
    timing["model_was_cached"] = model_name in loaded
    mark = _wim_dax_time.perf_counter()
    stt_model = model_provider.load_model(model_name)
    timing["model_load"] = round((_wim_dax_time.perf_counter() - mark) * 1000.0, 3)
    try:
        accepted = set(_wim_dax_inspect.signature(stt_model.generate).parameters)
    except (TypeError, ValueError):
        accepted = set()
    extra = set(globals().get("STT_EXTRA_GENERATE_ARGS", ()))
    kwargs = {k: v for k, v in (gen_kwargs or {}).items() if k in accepted or k in extra}
    folder = _wim_dax_tempfile.mkdtemp(prefix="wim-dax-stt-")
    try:
        path = folder + "/audio.wav"
        mark = _wim_dax_time.perf_counter()
        audio_write(path, audio, sample_rate)
        timing["temp_wav_write"] = round((_wim_dax_time.perf_counter() - mark) * 1000.0, 3)
        mark = _wim_dax_time.perf_counter()
        result = stt_model.generate(path, **kwargs)
        if _wim_dax_inspect.isgenerator(result):
            pieces = []
            last = None
            for item in result:
                if isinstance(item, str):
                    pieces.append(item)
                else:
                    last = item
                    pieces.append(getattr(item, "text", "") or "")
            joined = "".join(pieces)
            safe = _wim_dax_json_safe(last) if last is not None else None
            if isinstance(safe, dict):
                payload = safe
                payload.setdefault("text", joined)
            else:
                payload = {"text": joined}
        else:
            safe = _wim_dax_json_safe(result)
            if not isinstance(safe, dict):
                payload = {"text": getattr(result, "text", None) or str(result)}
            else:
                payload = safe
                if "text" not in payload:
                    payload["text"] = getattr(result, "text", "")
        timing["inference"] = round((_wim_dax_time.perf_counter() - mark) * 1000.0, 3)
    finally:
        _wim_dax_shutil.rmtree(folder, ignore_errors=True)
    timing["server_total"] = round((_wim_dax_time.perf_counter() - started) * 1000.0, 3)
    return payload, timing


@app.post("/v1/audio/transcriptions/pcm")
async def wim_dax_stt_transcriptions_pcm(
    request: Request, model: str, sample_rate: int = 16000, language: Optional[str] = None
):
    import math as _wim_dax_math
    import time as _wim_dax_time

    import numpy as _wim_dax_np

    started = _wim_dax_time.perf_counter()
    if sample_rate <= 0 or sample_rate > 192000:
        return JSONResponse(status_code=400, content={"error": "invalid sample rate"})
    body = await request.body()
    if not body or len(body) % 4 != 0:
        return JSONResponse(
            status_code=400, content={"error": "audio must be non-empty float32 PCM"}
        )
    if len(body) > sample_rate * 4 * 60 * 60 * 2:
        return JSONResponse(
            status_code=413, content={"error": "audio exceeds the two-hour PCM limit"}
        )
    audio = _wim_dax_np.frombuffer(body, dtype="<f4")
    step = 1 << 20
    for start in range(0, audio.shape[0], step):
        if not _wim_dax_np.isfinite(audio[start : start + step]).all():
            return JSONResponse(
                status_code=400, content={"error": "audio contains non-finite samples"}
            )
    decoded_ms = round((_wim_dax_time.perf_counter() - started) * 1000.0, 3)
    gen_kwargs = {"language": language} if language else {}
    payload, timing = _wim_dax_run_stt_inline(
        model, audio, sample_rate, gen_kwargs, "wim-dax-pcm.wav"
    )
    timing["transport_decode"] = decoded_ms
    payload["_wim_dax_timing_ms"] = timing
    payload["text"] = str(payload.get("text", "")).strip()
    return JSONResponse(content=payload)


)PY";

// Calls the helper that the recognition block defines, so the two are only ever inserted together.
// It expects payload, audio, sample_rate and file to be bound earlier in the handler. Fields that
// are None are dropped, which leaves the model's own defaults in force. Every path ends in a
// return: plain text, the whole result for verbose_json, or text with timings for any other
// format. The broker call that follows in the file is thus never reached.
constexpr std::string_view kHandlerBlock =
    R"PY(    # Wim Dax: run STT inline on the request thread so MLX stream
    # state stays valid, and report cold-load versus inference time separately.
    _wim_dax_fields = {
        key: value
        for key, value in payload.model_dump().items()
        if key != "model" and value is not None
    }
    payload_obj, timing_ms = _wim_dax_run_stt_inline(
        payload.model,
        audio,
        sample_rate,
        _wim_dax_fields,
        getattr(file, "filename", None) or "audio.wav",
    )
    payload_obj["_wim_dax_timing_ms"] = timing_ms
    _wim_dax_text = str(payload_obj.get("text", "")).strip()
    if payload.response_format == "text":
        return PlainTextResponse(_wim_dax_text)
    if payload.response_format == "verbose_json":
        return JSONResponse(content=payload_obj)
    return JSONResponse(content={"text": _wim_dax_text, "_wim_dax_timing_ms": timing_ms})
)PY";

// Makes two edits that depend on each other: the helper and PCM route go in front of the
// transcription route, and part of that route's handler is replaced by a call to the helper.
bool patch_server(std::string& text, const fs::path&) {
    // Both markers are required: the first stands for the helper block, the second for the call in
    // the handler. The PCM route's own call assigns to other names and so cannot pass for the
    // second.
    if (contains(text, "_WIM_DAX_PCM_TRANSPORT_VERSION = 1") &&
        contains(text, "payload_obj, timing_ms = _wim_dax_run_stt_inline(")) {
        return false;
    }
    const auto route = text.find(kTranscriptionRoute);
    if (route == std::string::npos) {
        return false;
    }
    // All edits go to a copy. If a later search fails, the caller's text is still untouched and no
    // half-patched server is written.
    std::string patched = text;
    patched.insert(route, kRecognitionBlock);
    // The insertion pushes the route back by the block's length: found at 5000, it now lies at
    // 5000 plus that length. Searching from there skips the inserted code and everything before
    // the handler.
    const auto moved_route = route + kRecognitionBlock.size();
    std::size_t start = std::string::npos;
    // The lines are tried in the order listed, not by position: the first one that occurs anywhere
    // behind the route sets the start, even if another occurs earlier in the file.
    for (const std::string_view line :
         {"    await _preflight_model_load(payload.model)",
          "    # Wim Dax: run STT inline on the server request thread.",
          "    # Wim Dax: STT models must load on the inference broker thread."}) {
        start = patched.find(line, moved_route);
        if (start != std::string::npos) {
            break;
        }
    }
    if (start == std::string::npos) {
        return false;
    }
    // The end is the first broker call behind the start. That line is kept; only the text from the
    // start up to it is replaced.
    const auto submit = patched.find("    handle = get_inference_broker().submit(", start);
    if (submit == std::string::npos) {
        return false;
    }
    patched.replace(start, submit - start, kHandlerBlock);
    // Reached only after every search has succeeded, so a true result means both edits are in the
    // text.
    text = std::move(patched);
    return true;
}

// One file of the package and the function that edits it. The function returns true only if it
// changed the text, which is what decides whether the file is written.
struct Target {
    std::string_view file;
    bool (*patch)(std::string& text, const fs::path& path);
    // Empty: read failures count as empty text and write failures are ignored.
    std::string_view write_failure;
};

// File names are relative to site-packages. A failure text needs two placeholders, the path and
// then the error, in that order. The two speech models that load SNAC share one patch function,
// and KugelAudio is the one entry with an empty failure text.
constexpr Target kTargets[] = {
    {"mlx_audio/stt/models/voxtral/voxtral.py", patch_voxtral,
     "Failed to write patched mlx-audio Voxtral file '{}': {}"},
    {"mlx_audio/tts/models/kugelaudio/kugelaudio.py", patch_kugelaudio, ""},
    {"mlx_audio/tts/models/llama/llama.py", patch_snac,
     "Failed to write patched mlx-audio SNAC dependency file '{}': {}"},
    {"mlx_audio/tts/models/qwen3/qwen3.py", patch_snac,
     "Failed to write patched mlx-audio SNAC dependency file '{}': {}"},
    {"mlx_audio/stt/utils.py", patch_parakeet,
     "Failed to write patched mlx-audio STT utils file '{}': {}"},
    {"mlx_audio/tts/models/kitten_tts/istftnet.py", patch_kitten,
     "Failed to write patched mlx-audio KittenTTS file '{}': {}"},
    {"mlx_audio/server.py", patch_server, "Failed to write patched mlx-audio server file '{}': {}"},
};

}  // namespace

std::expected<void, std::string> patch_mlx_audio_package(const fs::path& site_packages) {
    for (const auto& target : kTargets) {
        const auto path = site_packages / target.file;
        // With an error code the test does not throw; a path that cannot be examined counts as
        // missing and is skipped.
        std::error_code error;
        if (!fs::exists(path, error)) {
            continue;
        }
        const bool lenient = target.write_failure.empty();
        auto text = read_text(path);
        if (!text && !lenient) {
            return std::unexpected(
                fmt::format("Failed to read '{}': {}", path_text(path), text.error()));
        }
        // An unreadable lenient file becomes empty text. Its patch finds nothing there and reports
        // no change, so the file is not overwritten with nothing.
        std::string content = text ? std::move(*text) : std::string();
        if (!target.patch(content, path)) {
            continue;
        }
        // A strict failure returns at once, and later table entries are not tried; a lenient one
        // moves on to the next file.
        if (auto written = write_text(path, content); !written && !lenient) {
            // The format comes from the table, so it is checked only when it is used: a wrong
            // placeholder in an entry shows up at run time, not when compiling.
            return std::unexpected(
                fmt::format(fmt::runtime(target.write_failure), path_text(path), written.error()));
        }
    }
    return {};
}

}  // namespace wim_dax::tts::sidecar
