/*
 * Pins, at compile time, the checkpoint files that some speech models are made from, and answers
 * lookups by model id. Each small table lists one repository's files with the length and SHA-256
 * of each, and kSources ties a table to its model id, repository, commit and output weight type. A
 * caller takes either the whole list or one entry by id, and a separate lookup names the
 * repository of a model that the hub does not serve. Everything is constant data with static
 * storage, so the spans, pointers and views handed out stay valid for the life of the program and
 * need no locking.
 */
#include "models/hub_checkpoint_source.h"

#include <algorithm>

namespace wim_dax::models {
namespace {

// The multilingual and the English-only checkpoints share their vocabularies.
constexpr std::string_view kMultilingualVocab =
    "8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9";
// Used by the four ".en" tables. It belongs with kEnglishVocabSize: a length and a digest describe
// the same bytes, so neither can change without the other.
constexpr std::string_view kEnglishVocab =
    "3ba3c3109ff33976c4bd966589c11ee14fcaa1f4c9e5e154c2ed7f99d80709e7";
// Shared by the tables of tiny, base, small and medium. Turbo has a vocabulary of its own length
// and spells it out in its table.
constexpr std::uint64_t kMultilingualVocabSize = 835550;
constexpr std::uint64_t kEnglishVocabSize = 798156;

// Lengths are exact byte counts at the commit named in kSources. Moving a row to another commit
// means taking the length and digest of each changed file again; for this table the three files
// add up to 1983 + 835550 + 151061672 = 151899205 bytes.
constexpr PinnedHubFile kTiny[] = {
    {"config.json", "config.json", 1983,
     "ffdccec4f3211f4c63310f2b7098f309fe70f3952cedc5e4d11e43f5b2379b98"},
    {"vocab.json", "vocab.json", kMultilingualVocabSize, kMultilingualVocab},
    {"model.safetensors", "model.safetensors", 151061672,
     "7ebd0e69e78190ffe1438491fa05cc1f5c1aa3a4c4db3bc1723adbb551ea2395"},
};
// The English-only model is a separate repository with its own config and weights, so although its
// weights are only 1536 bytes shorter than tiny's, nothing but the file names is common to the two
// tables.
constexpr PinnedHubFile kTinyEn[] = {
    {"config.json", "config.json", 1937,
     "b5366317df280f79e6cc366f259f379674f81a8721d458acf2e00680ccb10b1d"},
    {"vocab.json", "vocab.json", kEnglishVocabSize, kEnglishVocab},
    {"model.safetensors", "model.safetensors", 151060136,
     "db59695928ded6043adaef491a53ef4e12da9611184d77c53baa691a60b958ad"},
};
constexpr PinnedHubFile kBase[] = {
    {"config.json", "config.json", 1983,
     "a153c53883a6799b6f056b4a8d1a515c9926d03994682ba88a7616618d7da0c1"},
    {"vocab.json", "vocab.json", kMultilingualVocabSize, kMultilingualVocab},
    {"model.safetensors", "model.safetensors", 290403936,
     "07cadb9f25677c8d50df603e66a98fbd842cce45047139baeb16e6219a1e807b"},
};
constexpr PinnedHubFile kBaseEn[] = {
    {"config.json", "config.json", 1937,
     "160c1df40a60d4ef5a6014d536fd845c33aabfd1f318458ac7f87cfe91ebbe76"},
    {"vocab.json", "vocab.json", kEnglishVocabSize, kEnglishVocab},
    {"model.safetensors", "model.safetensors", 290401888,
     "d4dd5542fd6a1d35639e21384238f3bfe6c557c849d392b5905d33ee29e71db5"},
};
constexpr PinnedHubFile kSmall[] = {
    {"config.json", "config.json", 1967,
     "e6a2b489da1b5aed65a8eb8d1e7466fa867ad5643a8bc138ba708bd56b2875c4"},
    {"vocab.json", "vocab.json", kMultilingualVocabSize, kMultilingualVocab},
    {"model.safetensors", "model.safetensors", 966995080,
     "1d7734884874f1a1513ed9aa760a4f8e97aaa02fd6d93a3a85d27b2ae9ca596b"},
};
constexpr PinnedHubFile kSmallEn[] = {
    {"config.json", "config.json", 1943,
     "3441094addfb2a31ef62ea117e95bd6e437bbad8e93d3697fe420a4a6d3603a5"},
    {"vocab.json", "vocab.json", kEnglishVocabSize, kEnglishVocab},
    {"model.safetensors", "model.safetensors", 966992008,
     "6014ac49b506df900f66f4aca6b0801eed7245594ace97bcaf73e0ae5b863066"},
};
// Two rows of kSources use this table, the f16 one and the q4_1 one, so an edit here changes what
// both of them fetch.
constexpr PinnedHubFile kMedium[] = {
    {"config.json", "config.json", 1991,
     "18706810eb740d1dc54d1db181358d5f8578600d0f449e51dfd4798c0223a1f5"},
    {"vocab.json", "vocab.json", kMultilingualVocabSize, kMultilingualVocab},
    {"model.safetensors", "model.safetensors", 3055544304,
     "62f73550fa6db24b0c6f6c5962bd0dae80fa644e93cde9cd9c3792971b47fd28"},
};
constexpr PinnedHubFile kMediumEn[] = {
    {"config.json", "config.json", 1945,
     "4601bc6340054a7573f10765e785177bab1545d9c83c4f238f7d72fc08b07add"},
    {"vocab.json", "vocab.json", kEnglishVocabSize, kEnglishVocab},
    {"model.safetensors", "model.safetensors", 3055540208,
     "8f731340f569588236c21f794c33e83b7cc5a297511d2bdc30117ea969004311"},
};
// The vocabulary here is 1036558 bytes against 835550 for the other multilingual models, which is
// why the shared constants are not used.
constexpr PinnedHubFile kTurbo[] = {
    {"config.json", "config.json", 1256,
     "c5b526b3e3cd64cd8940dabb45e8ba726629e22d8ed389c29b552f9140daf04a"},
    {"vocab.json", "vocab.json", 1036558,
     "e2aa043ef015641d363d8288e7c241c85e36a5c761fb303598e0710233344387"},
    {"model.safetensors", "model.safetensors", 1617824864,
     "542566a422ae4f3fd23f1ba11add198fca01bbf82e66e6a2857b3f608b1eb9d1"},
};

// A different set from the Whisper tables: the vocabulary comes from tokenizer.json instead of
// vocab.json, and processor_config.json is pinned as well.
constexpr PinnedHubFile kParakeetV3[] = {
    {"config.json", "config.json", 1153,
     "e747b85e1bdfd300c8b8ac63bac8dd5221f8fe9bc275b48d06c735fcd6971b6e"},
    {"processor_config.json", "processor_config.json", 392,
     "8346a93a3b987fa1dec57a78f045cd0817d21786589a5a096b41a57a446fd1d7"},
    {"tokenizer.json", "tokenizer.json", 1159960,
     "bd321b096832a3f270bd3b2a88823957920f1a5c5ada71114a26ea729d0cbe91"},
    {"model.safetensors", "model.safetensors", 2508311120,
     "3a2026366188c8c68598edbbff92f8d11590a08e0ae2e6775544e7b07d6a5e11"},
};

// Named once because two rows pin it together with kMedium. The digests in that table hold for
// this commit, so the two must move together.
constexpr std::string_view kMediumRevision = "abdf7c39ab9d0397620ccaea8974cc764cd0953e";

// The commits of tiny, base and small are the ones the real-weight tests pin.
constexpr HubCheckpointSource kSources[] = {
    {{"tiny", "openai/whisper-tiny", "169d4a4341b33bc18d8881c4b69c2e104e1cc0af", kTiny}, "f16"},
    {{"tiny.en", "openai/whisper-tiny.en", "87c7102498dcde7456f24cfd30239ca606ed9063", kTinyEn},
     "f16"},
    {{"base", "openai/whisper-base", "e37978b90ca9030d5170a5c07aadb050351a65bb", kBase}, "f16"},
    {{"base.en", "openai/whisper-base.en", "911407f4214e0e1d82085af863093ec0b66f9cd6", kBaseEn},
     "f16"},
    {{"small", "openai/whisper-small", "973afd24965f72e36ca33b3055d56a652f456b4d", kSmall}, "f16"},
    {{"small.en", "openai/whisper-small.en", "e8727524f962ee844a7319d92be39ac1bd25655a", kSmallEn},
     "f16"},
    {{"medium", "openai/whisper-medium", kMediumRevision, kMedium}, "f16"},
    // The same checkpoint, its matrices in whisper.cpp's q4_1 blocks.
    {{"whisper-medium-q4_1", "openai/whisper-medium", kMediumRevision, kMedium}, "q4_1"},
    {{"medium.en", "openai/whisper-medium.en", "2e98eb6279edf5095af0c8dedb36bdec0acd172b",
      kMediumEn},
     "f16"},
    {{"turbo", "openai/whisper-large-v3-turbo", "41f01f3fe87f28c78e2fbf8b568835947dd65ed9", kTurbo},
     "f16"},
    // NVIDIA's own; the hub here does not serve parakeet-tdt-0.6b-v2. In 8 bits, which the
    // engine multiplies in integers, faster than f16 at the same words.
    {{"parakeet-tdt-0.6b-v3", "nvidia/parakeet-tdt-0.6b-v3",
      "541d1f99c6b0c3cd0b11a95167540bb8edefd82b", kParakeetV3},
     "q8_0",
     EngineType::Parakeet},
};

}  // namespace

// Views the static table itself, without building anything, so calling it repeatedly costs
// nothing.
std::span<const HubCheckpointSource> hub_checkpoint_sources() {
    return kSources;
}

// Searches the table from the front for an exact, case-sensitive id. A null result is the normal
// answer for a model that is not made from a checkpoint, such as "large", so callers with an
// arbitrary id must test it before use.
const HubCheckpointSource* hub_checkpoint_source(std::string_view model_id) {
    const auto found =
        std::ranges::find(kSources, model_id, [](const auto& s) { return s.checkpoint.model_id; });
    // The address of the table's own element, not of a copy; the caller must not free it.
    return found == std::end(kSources) ? nullptr : &*found;
}

// An empty result does not mean that the hub serves the model: unknown ids and models that come
// from elsewhere get it too.
std::optional<std::string_view> unserved_checkpoint(std::string_view model_id) {
    if (model_id == "parakeet-tdt-0.6b-v2") {
        return "nvidia/parakeet-tdt-0.6b-v2";  // the hub answers 403
    }
    return std::nullopt;
}

}  // namespace wim_dax::models
