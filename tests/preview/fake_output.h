#pragma once
// An audio output that plays nothing and remembers what it was asked to do.

#include "preview/audio_output.h"
#include "preview/media_error.h"
#include "tests/support/fixtures.h"

#include <memory>

struct FakeOutputLog {
    int created = 0;
    int destroyed = 0;
    int starts = 0;
    int stops = 0;
    media::PcmSource* source = nullptr;
    int startResult = media::NoError;
    // The output's clock, moved by the test; start() sets it back to 0 as a real output does.
    qint64 playedUs = 0;
    // The last gain the layer set: 0.0 .. 1.0.
    double volume = 1.0;
};

class FakeOutput final : public media::AudioOutput {
public:
    explicit FakeOutput(std::shared_ptr<FakeOutputLog> log) : m_log(std::move(log)) { ++m_log->created; }
    ~FakeOutput() override { ++m_log->destroyed; }
    int start(media::PcmSource* source) override {
        ++m_log->starts;
        m_log->source = source;
        m_log->playedUs = 0;
        return m_log->startResult;
    }
    void stop() override { ++m_log->stops; }
    qint64 playedMicroseconds() const override { return m_log->playedUs; }
    void setVolume(double gain) override { m_log->volume = gain; }

    static media::AudioOutputFactory factory(const std::shared_ptr<FakeOutputLog>& log) {
        return [log] { return std::unique_ptr<media::AudioOutput>(new FakeOutput(log)); };
    }

private:
    std::shared_ptr<FakeOutputLog> m_log;
};
