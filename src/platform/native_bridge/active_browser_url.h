#pragma once

// The address of the front tab of a browser, asked on the main thread.

#ifdef __cplusplus
extern "C" {
#endif

// A malloc'ed copy of the trimmed address of the page that the browser `bundle_id` shows, or
// null: off the main thread, for a null id, for an application that is no known browser (ids
// are compared exactly), and when the browser shows no address to the accessibility bus within
// 400 ms. Blocks the main thread that long at most. Silent; the caller frees the text with free.
char* active_browser_url_for_bundle_id(const char* bundle_id);

#ifdef __cplusplus
}
#endif
