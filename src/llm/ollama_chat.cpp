/*
 * Sends one chat request and assembles the streamed answer. ollama_chat_stream hands each block of
 * the body to a StreamReader, which cuts it into lines, parses each line as a JSON chunk and
 * appends its text to the answer, passing the whole text so far to the sender. Reading stops at
 * the first chunk marked done, or at the end of the body, when finish() handles what is left in
 * the buffer. Any failure returns an error instead of the answer, even if parts of it were already
 * sent.
 */
#include "llm/ollama_chat.h"

#include <chrono>

#include <fmt/core.h>

#include "llm/json_describe.h"
#include "llm/llm_http_client.h"
#include "llm/openai_chat.h"
#include "llm/token_estimate.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::llm_client";

using Clock = std::chrono::steady_clock;

struct OllamaChatChunk {
    std::optional<std::string> content;
    bool done = false;
    std::optional<std::string> error;
};

// Unknown keys are ignored and all three known ones may be absent. A null "message" or "error"
// counts as absent, but a null "done" is a type error, as only a boolean is accepted there.
std::expected<OllamaChatChunk, std::string> read_chunk(std::string_view line) {
    auto parsed = json::parse_json_text(line);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_object()) {
        return std::unexpected(invalid_type(*parsed, "struct OllamaChatChunk"));
    }
    OllamaChatChunk chunk;
    if (const auto message = parsed->find("message");
        message != parsed->end() && !message->is_null()) {
        // Shares the reader of the OpenAI-style answer, so a message without content, or with null
        // content, gives no text and no error.
        auto content = read_message_content(*message);
        if (!content) {
            return std::unexpected(content.error());
        }
        chunk.content = std::move(*content);
    }
    if (const auto done = parsed->find("done"); done != parsed->end()) {
        if (!done->is_boolean()) {
            return std::unexpected(invalid_type(*done, "a boolean"));
        }
        chunk.done = done->get<bool>();
    }
    if (const auto error = parsed->find("error"); error != parsed->end() && !error->is_null()) {
        if (!error->is_string()) {
            return std::unexpected(invalid_type(*error, "a string"));
        }
        chunk.error = error->get<std::string>();
    }
    return chunk;
}

std::string request_body(std::string_view model, std::string_view user_text,
                         const std::optional<std::string>& system_prompt,
                         std::uint64_t max_tokens) {
    nlohmann::ordered_json body;
    body["model"] = std::string(model);
    body["messages"] = chat_messages(user_text, system_prompt);
    body["stream"] = true;
    // Asks Ollama to keep the model loaded for 30 minutes after the request, so that a following
    // one need not load it again.
    body["keep_alive"] = "30m";
    // num_predict caps the tokens generated; temperature 0 asks for the most likely token at each
    // step.
    body["options"] = {{"num_predict", max_tokens}, {"temperature", 0.0}};
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw here.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The answer of one streamed request as it is read.
class StreamReader {
public:
    // Keeps a reference to the provider and a view of the model name, so both must outlive the
    // reader.
    StreamReader(const settings::PostProcessProvider& provider, std::string_view model,
                 std::uint64_t prompt_estimate, std::uint64_t max_tokens,
                 const StreamSender* sender)
        : provider_(provider),
          model_(model),
          prompt_estimate_(prompt_estimate),
          max_tokens_(max_tokens),
          sender_(sender) {}

    // Splits the block into lines; true once a chunk ended the stream.
    std::expected<bool, std::string> take_block(std::string_view block) {
        // Blocks may break anywhere, even inside a character, so bytes wait here until a newline
        // completes the line. The blocks {"done":tr and ue} plus a newline give nothing at first,
        // then one chunk that ends the stream.
        buffer_.append(block);
        std::size_t newline = 0;
        while ((newline = buffer_.find('\n')) != std::string::npos) {
            // Copied before the erase, which would shift the bytes under a view.
            const std::string line = buffer_.substr(0, newline + 1);
            buffer_.erase(0, newline + 1);
            auto ended = take_line(line, "Failed to decode Ollama stream chunk: ",
                                   "Failed to parse Ollama stream chunk: ");
            // An error or a done chunk ends the work at once; lines after it in the buffer are not
            // read.
            if (!ended || *ended) {
                return ended;
            }
        }
        return false;
    }

    // The body ended without a done chunk: the unterminated rest is the last line.
    std::expected<void, std::string> finish() {
        if (!buffer_.empty()) {
            auto ended = take_line(buffer_, "Failed to decode final Ollama stream chunk: ",
                                   "Failed to parse final Ollama stream chunk: ");
            if (!ended) {
                return std::unexpected(ended.error());
            }
            // This chunk was done and process() has already logged the completion, so returning
            // here avoids a second log entry.
            if (*ended) {
                return {};
            }
        }
        log_completion(" without explicit done marker");
        return {};
    }

    std::optional<std::string> answer() const {
        // An answer without any text is reported as none, not as an empty string.
        return answer_.empty() ? std::nullopt : std::optional<std::string>(answer_);
    }

private:
    // The two prefixes name the failures of this line.
    std::expected<bool, std::string> take_line(std::string_view line, std::string_view decode_error,
                                               std::string_view parse_error) {
        // Checked on the whole line, since a single block may hold half a character, and before
        // parsing, so that bad bytes are reported with the decode prefix.
        if (!text::is_valid_utf8(line)) {
            return std::unexpected(fmt::format("{}invalid utf-8 sequence", decode_error));
        }
        const std::string_view text = text::trim(line);
        // Blank lines between chunks are skipped and do not end the stream.
        if (text.empty()) {
            return false;
        }
        auto chunk = read_chunk(text);
        if (!chunk) {
            return std::unexpected(fmt::format("{}{}", parse_error, chunk.error()));
        }
        return process(*chunk);
    }

    std::expected<bool, std::string> process(const OllamaChatChunk& chunk) {
        // An error outranks the rest of its chunk: text or a done mark beside it is ignored.
        if (chunk.error) {
            return std::unexpected(fmt::format("Ollama returned an error: {}", *chunk.error));
        }
        // Handled before the done mark, so text carried by the last chunk is kept. The sender gets
        // the running total: pieces "Hel" and "lo" send "Hel", then "Hello".
        if (chunk.content && !chunk.content->empty()) {
            if (!first_token_) {
                first_token_ = Clock::now() - started_;
            }
            answer_ += *chunk.content;
            send_stream_update(sender_, answer_);
        }
        if (chunk.done) {
            log_completion("");
            return true;
        }
        return false;
    }

    void log_completion(std::string_view manner) const {
        const std::string first_token =
            first_token_ ? fmt::format("Some({})", format_elapsed(*first_token_)) : "None";
        log::debug(kLogTarget,
                   "Ollama request completed in {}{} (provider='{}', model='{}', "
                   "prompt_tokens_est={}, max_output_tokens={}, time_to_first_token={})",
                   format_elapsed(Clock::now() - started_), manner, provider_.id, model_,
                   prompt_estimate_, max_tokens_, first_token);
    }

    const settings::PostProcessProvider& provider_;
    std::string_view model_;
    std::uint64_t prompt_estimate_;
    std::uint64_t max_tokens_;
    const StreamSender* sender_;
    // Set when the reader is built, which is before the request is posted, so the logged times
    // include connecting and waiting for the server.
    Clock::time_point started_ = Clock::now();
    std::optional<Clock::duration> first_token_;
    std::string buffer_;
    std::string answer_;
};

}  // namespace

std::string ollama_chat_url(std::string_view base_url) {
    std::string_view base = without_trailing_slashes(base_url);
    // Lets a base URL meant for the OpenAI-style interface serve here too: "host/v1/" loses its
    // slash, then "/v1", and gives "host/api/chat". Repeated suffixes such as "/v1/v1" go as well.
    while (base.ends_with("/v1")) {
        base.remove_suffix(3);
    }
    return fmt::format("{}/api/chat", base);
}

ChatAnswer ollama_chat_stream(std::string_view api_key, std::string_view user_text,
                              const std::optional<std::string>& system_prompt,
                              const settings::PostProcessProvider& provider, std::string_view model,
                              const StreamSender* stream_sender, const LlmHttpLimits& limits) {
    const std::string url = ollama_chat_url(provider.base_url);
    // Used only for the log, unlike the output limit below, which also goes into the request.
    const std::uint64_t prompt_estimate =
        prompt_token_estimate(user_text, system_prompt, std::nullopt);
    const std::uint64_t max_tokens = output_token_limit(user_text, system_prompt);
    StreamReader reader(provider, model, prompt_estimate, max_tokens, stream_sender);
    log::debug(kLogTarget, "Sending Ollama chat request to: {}", url);

    auto response = post_chat_request(provider, api_key, limits, url,
                                      request_body(model, user_text, system_prompt, max_tokens));
    if (!response) {
        return std::unexpected(response.error());
    }
    while (true) {
        auto block = response->next_chunk();
        if (!block) {
            return std::unexpected(
                fmt::format("Failed to read Ollama stream: {}", block.error().message));
        }
        // A successful read without a block is the end of the body; a failed read was handled
        // above.
        if (!*block) {
            break;
        }
        auto ended = reader.take_block(**block);
        if (!ended) {
            return std::unexpected(ended.error());
        }
        if (*ended) {
            return reader.answer();
        }
    }
    if (auto finished = reader.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    return reader.answer();
}

}  // namespace wim_dax::llm
