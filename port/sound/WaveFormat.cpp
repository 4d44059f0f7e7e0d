/*
 * Checks that a PCM description is playable and consistent, and converts attenuations to linear
 * gain.
 */
#include "port/sound/WaveFormat.h"
#include "port/sound/Volume.h"

#include <cmath>

namespace port::sound {

bool IsPlayableFormat(const WaveFormat& format) {
    if (format.formatTag != 1) {
        return false;
    }
    if (format.channels != 1 && format.channels != 2) {
        return false;
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        return false;
    }
    // For 16-bit stereo this is 2 * 16 / 8 = 4.
    if (format.blockAlign != format.channels * format.bitsPerSample / 8) {
        return false;
    }
    if (format.samplesPerSecond < kFrequencyMin || format.samplesPerSecond > kFrequencyMax * 2) {
        return false;
    }
    // The checks above cap this at 200000 * 4 = 800000, so the product cannot wrap.
    return format.averageBytesPerSecond == format.samplesPerSecond * format.blockAlign;
}

float GainFromHundredths(int32_t hundredths) {
    if (hundredths > kVolumeMax) {
        hundredths = kVolumeMax;
    }
    if (hundredths < kVolumeMin) {
        hundredths = kVolumeMin;
    }
    // -2000 gives 0.1; the floor of -10000 gives 0.00001, not zero.
    return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f);
}

} // namespace port::sound
