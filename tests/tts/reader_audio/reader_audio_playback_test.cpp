// Playing a Reader unit: rendered into the cache first, sounded as the speech manager's current
// playback, stopped by tts_stop and by newer playback.
