#pragma once
// The seam between the media layer and the computer's audio: a source of 16-bit PCM and an
// output that plays it. Tests can put their own output in place of the real one.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace media {

// Interleaved signed 16-bit samples in native byte order.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual int sampleRate() const = 0;
    virtual int channelCount() const = 0;
    // Up to maxBytes of whole sample frames; 0 only at the end of the stream.
    virtual qint64 read(char* data, qint64 maxBytes) = 0;
    virtual bool atEnd() const = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts playing source from its current position and returns at once: NoError or
    // NoAudioOutput. The source stays the caller's and must outlive stop() or the output.
    virtual int start(PcmSource* source) = 0;
    // Silences at once; the source keeps its position. Harmless when not playing.
    virtual void stop() = 0;
    // Microseconds of the source actually heard since the last start(), from the output's own
    // clock (what was read less what is still buffered); it keeps its value after stop() and
    // at the end of the source.
    virtual qint64 playedMicroseconds() const = 0;
    // Whether sound can be played at all (an audio server and a device are there): NoError or
    // NoAudioOutput. Asked when a file is opened, so a preview that cannot sound is refused.
    virtual int available() const { return 0; }
    // Gain 0.0 (silent) to 1.0 (as decoded), for this start and later ones.
    virtual void setVolume(double gain) { (void)gain; }
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

} // namespace media
