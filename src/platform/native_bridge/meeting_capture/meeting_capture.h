#pragma once

// The meeting capture bridge as plain C functions: one application's sound (or the whole
// system's) and optionally a microphone, delivered as 16 kHz mono tracks through a callback,
// with a polled JSON status; and what can be recorded. On this platform the sound server
// (PulseAudio, or PipeWire through it) does the capture.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { TRACK_MICROPHONE = 0, TRACK_SYSTEM_AUDIO = 1 };

// context, track, samples (16 kHz mono, valid for the call only), frames (at least 1),
// microseconds since the capture's origin, and the source's own rate and channel count.
typedef void (*MeetingSampleCallback)(uint64_t context, int32_t track, const float* samples,
                                      int32_t frames, int64_t timestamp_us, int32_t source_rate,
                                      int32_t source_channels);

// Returns at once; the outcome shows in the status. Null only when memory runs out.
// `process_id` 0 or less records all system sound except this program's own. `microphone_id`
// empty: the default source.
void* meeting_capture_start_apple(uint64_t context, int32_t process_id, const char* microphone_id,
                                  int32_t include_microphone, MeetingSampleCallback callback);
// {"state":…,"error":…}; blocks until the capture has handled what was asked before.
char* meeting_capture_status_apple(void* handle);
void meeting_capture_stop_apple(void* handle);
// Stops the capture and gives up the handle.
void meeting_capture_release_apple(void* handle);
void meeting_capture_free_string_apple(char* text);

char* meeting_capture_capabilities_apple(void);
void meeting_capture_request_permissions_apple(void);
// Bytes free for the volume holding `path`; -1 when that cannot be told.
int64_t meeting_capture_available_space_apple(const char* path);

#ifdef __cplusplus
}
#endif
