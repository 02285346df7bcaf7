// Any file as an MP3 file's frames: the walk ends, stays inside the bytes, and what it finds adds
// up. An ID3v2 tag in front changes nothing but where the audio starts.
#include "preview/media_error.h"
#include "preview/mp3_frames.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    const media::StreamLayout layout = media::walkStream(file);
    check(layout.error == media::NoError || layout.error == media::NotMpegAudio ||
          layout.error == media::NotLayer3);
    if (layout.error != media::NoError) {
        check(layout.frames == 0 && layout.samples == 0);
        return 0;
    }
    check(layout.audioStart >= 0 && layout.audioStart < file.size());
    check(layout.audioEnd <= file.size());
    check(layout.frames >= 0 && layout.samples >= 0 && layout.samples <= layout.frames * 1152 * 4);
    check(layout.sampleRate >= 8000 && layout.sampleRate <= 48000);
    check(layout.channels == 1 || layout.channels == 2);
    check(layout.truncated || layout.statedFrames <= layout.frames);

    const QByteArray tagged =
        QByteArray("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + QByteArray(5, '\0') + file.toByteArray();
    const media::StreamLayout behindTag = media::walkStream(tagged);
    if (!file.startsWith("ID3")) {
        check(behindTag.error == layout.error && behindTag.audioStart == layout.audioStart + 15);
        check(behindTag.frames == layout.frames && behindTag.samples == layout.samples);
        check(behindTag.truncated == layout.truncated);
    }
    return 0;
}
