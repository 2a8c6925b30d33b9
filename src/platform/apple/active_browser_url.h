#pragma once

// The address of the front tab of a browser, asked on the main thread.

#ifdef __cplusplus
extern "C" {
#endif

// A malloc'ed copy of the trimmed address for the browser `bundle_id`, or null: off the main
// thread, for a null id, and for every application this system has no way to ask (all of them:
// no browser here answers such a question). Silent; the caller frees the text with free.
char* active_browser_url_for_bundle_id(const char* bundle_id);

#ifdef __cplusplus
}
#endif
