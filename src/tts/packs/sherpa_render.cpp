/*
 * Speaks one piece of text by running the offline speech program as a child process that writes a
 * temporary WAV file. The pack's manifest and the tempo are first turned into command line
 * arguments, then the child is started and awaited while the stop flag is watched. From the moment
 * the temporary file exists, every failing or cancelled path deletes it, and only a successful
 * return hands it to the caller. A new early return has to keep that rule.
 */
#include "tts/packs/sherpa_render.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/server_child.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCancelled = "Story rendering was cancelled.";
constexpr std::size_t kOutputChars = 64 * 1024;

std::string path_text(const fs::path& path) {
    return text::utf8_lossy(path.string());
}

// Joins the rule files into one comma-separated argument, each resolved against the pack folder:
// `a.fst` and `b.fst` in `/p` give `/p/a.fst,/p/b.fst`.
std::string joined_fsts(const PreparedSherpaPack& pack) {
    std::string joined;
    for (const auto& fst : pack.manifest.rule_fsts) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += path_text(pack.pack_dir / fst);
    }
    return joined;
}

// Prefers what the child wrote to standard error and falls back to its standard output; text that
// is blank after trimming is passed over.
std::string failure_text(const stt::servers::CapturedChild& child) {
    const auto errors = process::stderr_tail_after_exit(child.stderr_tail, kOutputChars);
    const auto output = process::stderr_tail_after_exit(child.stdout_tail, kOutputChars);
    for (const auto& said : {errors, output}) {
        const auto trimmed = text::trim(said);
        if (!trimmed.empty()) {
            return fmt::format("Sherpa-ONNX TTS failed: {}", trimmed);
        }
    }
    return "Sherpa-ONNX TTS failed without a detailed error.";
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

// The scale stretches duration, so it is the inverse of tempo: 1.5 gives "0.667", and 4.0 is first
// clamped to 2.0 and gives "0.500". Clamping the tempo first also keeps a zero from being a
// divisor.
std::string sherpa_length_scale(float tempo) {
    const float scale = std::clamp(1.0f / std::clamp(tempo, 0.5f, 2.0f), 0.5f, 2.0f);
    return fmt::format("{:.3f}", scale);
}

std::vector<std::string> sherpa_arguments(std::string_view text, const PreparedSherpaPack& pack,
                                          const fs::path& output, float tempo) {
    const auto& manifest = pack.manifest;
    std::vector<std::string> arguments{
        "--output-filename=" + path_text(output),
        "--num-threads=2",
        "--vits-model=" + path_text(pack.pack_dir / manifest.model_file),
        "--vits-tokens=" + path_text(pack.pack_dir / manifest.tokens_file),
        "--vits-length-scale=" + sherpa_length_scale(tempo),
    };
    // The optional parts of a manifest add an argument only when present, so a pack without them
    // passes no empty path.
    if (manifest.data_dir) {
        arguments.push_back("--vits-data-dir=" + path_text(pack.pack_dir / *manifest.data_dir));
    }
    if (manifest.lexicon_file) {
        arguments.push_back("--vits-lexicon=" + path_text(pack.pack_dir / *manifest.lexicon_file));
    }
    if (!manifest.rule_fsts.empty()) {
        arguments.push_back("--tts-rule-fsts=" + joined_fsts(pack));
    }
    // The "--" ends the options, so a text that begins with a dash is still taken as text.
    arguments.insert(arguments.end(), {"--", std::string(text)});
    return arguments;
}

std::expected<fs::path, std::string> render_sherpa_wav(std::string_view text,
                                                       const PreparedSherpaPack& pack,
                                                       const std::atomic<bool>& stop, float tempo) {
    // A stop that is already set costs neither a temporary file nor a child process.
    if (stop.load()) {
        return std::unexpected(std::string(kCancelled));
    }
    // Made before the child runs, so that what it writes there is private to this user.
    const auto made = new_temp_audio_file("wim-dax-sherpa", "wav");
    if (!made) {
        return std::unexpected("Failed to run Sherpa-ONNX TTS: " + made.error());
    }
    const fs::path& output = *made;
    // The program is started from the runtime's own `bin`, and the library path points at the
    // `lib` beside it, where its shared libraries lie.
    auto child = stt::servers::spawn_captured_child(
        pack.runtime_dir / "bin" / "sherpa-onnx-offline-tts",
        sherpa_arguments(text, pack, output, tempo),
        {{"LD_LIBRARY_PATH", path_text(pack.runtime_dir / "lib")}}, "sherpa-tts");
    if (!child) {
        remove_quietly(output);
        return std::unexpected("Failed to run Sherpa-ONNX TTS: " + child.error());
    }
    const auto end = stt::servers::await_child_or_stop(child->process, stop);
    if (!end) {
        remove_quietly(output);
        return std::unexpected("Failed to run Sherpa-ONNX TTS: " + end.error());
    }
    if (*end == stt::servers::ChildEnd::Stopped) {
        remove_quietly(output);
        return std::unexpected(std::string(kCancelled));
    }
    // The child has ended by itself here, so its status can be read; any non-zero value is a
    // failure, even if a WAV was written.
    if (child->process.exit_status()->wait_status != 0) {
        remove_quietly(output);
        return std::unexpected(failure_text(*child));
    }
    // A stop may arrive after the wait has ended; the finished file is then discarded and the call
    // still reports a cancellation.
    if (stop.load()) {
        remove_quietly(output);
        return std::unexpected(std::string(kCancelled));
    }
    return output;
}

}  // namespace wim_dax::tts
