# Fixture: the source module of the pinned KittenTTS vocoder.
class SourceModule:
    def excite(self, fn, f0):
        # Generate sine waveforms
        sine_waves = self._f02sine(fn) * self.sine_amp

        # Generate UV signal
        uv = self._f02uv(f0)
        return sine_waves, uv, f0
